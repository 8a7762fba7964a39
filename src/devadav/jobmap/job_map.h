// The map of one job: the organisation's configured layers, and the job's own layers served by the
// local feature server. A map that is built becomes the current job, which identify and map search
// read. Any thread may call these.
//
//   const results::PBByteResult answer = jobmap::MapProto(app, escaped_destination);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/documents/view_model.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::jobmap {

// The map of the job that the URL-escaped JSON destination names, encoded, or a failure.
results::PBByteResult MapProto(const appstate::Snapshot& app, std::string_view arguments);

// The configured view model that the route names, filled for the route's job and routed.
results::PBByteResult MapViewModelJSON(const appstate::Snapshot& app, const appdoc::Route& route);

// Builds the map of job `global_id` of `collection`, showing its part `sub_collection`, and makes
// it the current job. A job without its id has no map. On failure the current job stays as it was.
Result<pb::PBMapViewModel> mapVM(const appstate::Snapshot& app, std::string_view collection,
                                 std::string_view sub_collection, std::string_view global_id);

// Around the job's geometries, with a margin; none for a job without geometries.
Result<std::optional<pb::PBExtent>> getExtent(const appstate::Snapshot& app,
                                              std::string_view sub_collection,
                                              std::string_view global_id);

// The suffixes of the registration collections that the map shows itself: those for which the
// configured map has no layer of its own. `config` may be null.
std::vector<std::string> jobMapRegistrationLayerNames(std::string_view prefix,
                                                      const pb::Config* config);

// The templates of the track-log collection; none when it cannot be had.
std::vector<pb::PBTemplate> gpsTrackingTemplates(const appstate::Snapshot& app,
                                                 std::string_view collection);

// Whether the map offers adding control counts: always to a contractor, and to the owner of the
// collection as the configuration or the all-feature-access configurations say.
bool shouldAddRegisterCountAction(const appstate::Snapshot& app, std::string_view collection,
                                  const pb::Config* config);
bool shouldAddRegisterCountActionForCollectionOwner(const appstate::Snapshot& app,
                                                    std::string_view collection,
                                                    const pb::Config* config);
// Appends the control-count collection of the job type; a failure is logged and adds nothing.
void addRegisterCountAction(const appstate::Snapshot& app, std::string_view sub_collection,
                            pb::PBMapViewModel& map);

// Starts warming the proxy for the configured map, once per organisation and process, and returns
// at once. `config` may be null.
void warmupOfflineMappingAsync(const appstate::Snapshot& app,
                               std::shared_ptr<const pb::Config> config);

// Whether the map's texts are Norwegian: the language code begins with "nb" or "no".
bool MapTextsNorwegian();

}  // namespace ovra::jobmap
