// The list of municipalities, in the three forms that callers want. Any thread may call these.
#pragma once

#include <string>

#include "base/error/error.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"

namespace ovra::location {

Result<std::string> GetMunicipalitiesBytes(const appstate::Snapshot& app);  // JSON.
Result<pb::PBMunicipalities> GetMunicipalities(const appstate::Snapshot& app);
results::PBByteResult GetMunicipalities_PBMunicipalities(const appstate::Snapshot& app);

}  // namespace ovra::location
