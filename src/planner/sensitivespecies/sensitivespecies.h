// Observations of sensitive species, which the platform's service builds for the user as a ready
// sync database of the collection "SensitiveArter". The planner downloads it into its working
// folder, remembers when, asks the service now and then to rebuild it, and shows it on its maps.
// The organisation may switch it off per user with the feature "sensitivearter".
//
// Any thread may call these. A download or a rebuild request may take up to half an hour.
#pragma once

#include <string>

#include "base/oqtime/clock.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

inline constexpr char kSensitiveArterCollection[] = "SensitiveArter";
inline constexpr char kSensitiveArterStampKey[] = "sensitive arter stamp";
inline constexpr char kSensitiveArterUserKey[] = "sensitiveArterUser";

// The time of the last download in seconds since 1970, 0 when there was none, or "Ikke lastet ned"
// when the file or the caching proxy is missing. With the feature switched off: now. Finding a
// download sends a rebuild request in the background, when a user name is given.
FloatResult WhenWasSensitiveArterDownloaded(PlannerEnv& env, const PlannerStatePtr& state,
                                            const std::string& user, const std::string& password,
                                            const Clock& clock = SystemClock());

// Downloads the database with the user's credentials, puts it in place of the old one and tells
// the host that the collection changed. A failure keeps the old file and its stamp.
BoolResult DownloadSensitiveArter(PlannerEnv& env, const PlannerStatePtr& state,
                                  const std::string& user, const std::string& password,
                                  const Clock& clock = SystemClock());

// Asks the service to rebuild the data, unless no user or address is given, or a request is
// already under way. Returns at once; the outcome is only logged.
void triggerServerSensitiveArterRecreation(PlannerEnv& env, const PlannerStatePtr& state,
                                           const std::string& user, const std::string& password);

// Adds the sensitive-species layer to the map once the data is there, and the matching layer to
// the organisation's map configuration in the state, so that look-ups by name know it.
void considerAddingSensitiveArter(PlannerEnv& env, const PlannerStatePtr& state,
                                  pb::PBMapViewModel& map);

}  // namespace ovra::planner
