// The admin application's map: the model of one job or page type that GetMapModel sends the host,
// and identify at a point of the model sent last.
//
//   ASSIGN_OR_RETURN(auto built, map.GetMapModel(app, planner, is_test_build, request));
//   svc::EmptyResponse started = map.IdentifyMap(app, token_url, click);
//
// The admin service owns one AdminMap. Threads may share it: the current map is an immutable
// model that each GetMapModel replaces whole, and an identify works on the one it read.
#pragma once

#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/task/guarded.h"
#include "devadav/state/snapshot.h"
#include "org/orgconfig/map_config.h"
#include "planner/planner/planner.h"
#include "schema/messages/messages.h"

namespace ovra::adminmap {

// The model as it was sent to the host, and the organisation it was built for. Never changed once
// published.
struct CurrentMap {
  std::shared_ptr<const pb::PBMapViewModel> model;  // Never null.
  std::string orgNum;
  std::shared_ptr<const orgconfig::MapConfig> config;  // Reads `model`.
};

class AdminMap {
 public:
  // The base maps, the customer's own layers, the synced collections and the planner's layers;
  // for a job only that job's features, and its measure's entry for adding features while the job
  // is a draft or ordered. Fails only when the planner's model or the encoding fails.
  Result<svc::MapModelResponse> GetMapModel(const appstate::Snapshot& app,
                                            planner::Planner* planner, bool is_test_build,
                                            const svc::MapModelRequest& request);

  // Starts an identify over the requested layers of the current map, whose results reach the host
  // as events. Failures are answered as an alert.
  svc::EmptyResponse IdentifyMap(const appstate::Snapshot& app, const std::string& token_url,
                                 const svc::MapIdentifyRequest& request) const;

  // Null before the first GetMapModel.
  std::shared_ptr<const CurrentMap> Current() const { return current_.Load(); }

 private:
  void Publish(pb::PBMapViewModel model, const std::string& org_num);
  Status identify(const appstate::Snapshot& app, const std::string& token_url,
                  const svc::MapIdentifyRequest& request) const;

  task::Guarded<std::shared_ptr<const CurrentMap>> current_;
};

// "https://" + the vector-tile front's host + "/vtfront"; the test host for test builds.
std::string vtFrontURL(bool is_test_build);

}  // namespace ovra::adminmap
