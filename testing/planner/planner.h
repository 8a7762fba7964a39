// A planner set up for Ulvmark over a logged-in admin application core, for tests of the planner's
// operations.
//
//   fixture::PlannerApp app({.org_config = R"({"admin": {"superusers": ["kari@ulvmark.no"]}})"});
//   EXPECT_TRUE(IsSuperUser(app.env(), app.state()));
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planner/planner/planner.h"
#include "testing/app/app.h"

namespace ovra::fixture {

// What a collection of this name has beside AppLayer's fields: those that the job rules read.
std::vector<FieldSpec> PlannerFields(std::string_view collection);

struct PlannerAppOptions {
  std::string user = kOwner;
  // The planner's configuration of Ulvmark, and the planner's application configuration.
  std::string org_config = "{}";
  std::string app_config = R"({"name": "Planner"})";
};

// Call these from the test's own thread. What fails ends the process.
class PlannerApp {
 public:
  explicit PlannerApp(PlannerAppOptions options = {});

  App& app() { return app_; }
  planner::Planner& planner() { return *planner_; }
  planner::PlannerEnv& env() { return planner_->env(); }
  planner::PlannerStatePtr state() const { return planner_->state(); }
  void Update(const std::function<void(planner::PlannerState&)>& change) {
    planner_->Update(change);
  }
  // The events that the planner sent to the host.
  EventLog& events() { return *events_; }
  standin::SyncServer& sync() { return app_.servers().sync(); }

  // The trade system at `url` serves the organisation `org_num`: the configuration's list of trade
  // endpoints says so.
  void PublishTradeEndpoint(std::string_view org_num, std::string_view url);

  // Opens the collection with PlannerFields, if need be.
  syncdbs::SyncClientDatabasePtr Open(std::string_view collection);
  // Lets the feature arrive from the sync server.
  void Put(std::string_view collection, std::string_view global_id, ValueMap attributes = {},
           const std::optional<geometry::Geometry>& geom = std::nullopt);
  // One attribute as stored; null when there is no such feature or value.
  Value Stored(std::string_view collection, std::string_view global_id,
               std::string_view name) const {
    return app_.Stored(collection, global_id, name);
  }
  // The stored feature, or none.
  std::optional<model::DBFeature> Feature(std::string_view collection,
                                          std::string_view global_id) const;
  // The values of a new feature of the collection, with these attributes.
  pb::PBValues Values(std::string_view collection, const ValueMap& attributes);

 private:
  App app_;
  const std::shared_ptr<EventLog> events_ = std::make_shared<EventLog>();
  std::shared_ptr<planner::Planner> planner_;
};

}  // namespace ovra::fixture
