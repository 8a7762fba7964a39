/*
 * Fetches the municipalities and hands them out as JSON, as a parsed message or as a result for
 * the host, each form built on the one before. An error gathers a prefix at each step, so its text
 * tells whether the fetch or the parsing failed.
 */
#include "devadav/location/municipalities.h"

#include "base/error/kinds.h"
#include "base/value/json.h"
#include "schema/json/message_json.h"
#include "services/municipalities/municipalities.h"

namespace ovra::location {

Result<std::string> GetMunicipalitiesBytes(const appstate::Snapshot& app) {
  return municipalities::GetMunicipalities(app.store(), app.clock());
}

Result<pb::PBMunicipalities> GetMunicipalities(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const std::string json, GetMunicipalitiesBytes(app),
                   "failed to get municipalities");
  ASSIGN_OR_RETURN(auto list, ParseJson<pb::PBMunicipalities>(json),
                   "failed to unmarshal municipalities");
  // "null" or "{}" parses as an empty list, and Norway is never without municipalities.
  if (list.codes().empty()) {
    // Carries the same prefix as a parse error, so callers see one kind of failure for an unusable
    // answer.
    return Errorf("failed to unmarshal municipalities: %w",
                  NewLocalizedError({.Norwegian = "svaret har ingen kommuner",
                                     .English = "the answer lists no municipalities"}));
  }
  return list;
}

results::PBByteResult GetMunicipalities_PBMunicipalities(const appstate::Snapshot& app) {
  const auto list = GetMunicipalities(app);
  // The Norwegian text goes in front of the error, as in "Klarte ikke laste kommuner. failed to
  // get municipalities: ".
  if (!list) return results::NewByteResultErr(list.error(), "Klarte ikke laste kommuner");
  return results::NewByteResultProto(*list);
}

}  // namespace ovra::location
