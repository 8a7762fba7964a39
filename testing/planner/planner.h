// A planner set up for Ulvmark over a logged-in admin application core, for tests of the planner's
// operations.
//
//   fixture::PlannerApp app({.org_config = R"({"admin": {"superusers": ["kari@ulvmark.no"]}})"});
//   EXPECT_TRUE(IsSuperUser(app.env(), app.state()));
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "planner/planner/planner.h"
#include "testing/app/app.h"

namespace ovra::fixture {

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

 private:
  App app_;
  const std::shared_ptr<EventLog> events_ = std::make_shared<EventLog>();
  std::shared_ptr<planner::Planner> planner_;
};

}  // namespace ovra::fixture
