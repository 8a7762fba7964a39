// Layer definitions from a local configuration server, an aid for whoever edits them.
//
// While such a server is in use, its /layerdefinitions/NAME.json takes the place of a collection's
// stored document. Its answer, or the lack of one, is kept for a few seconds, so an edit shows at
// once without a request for every feature of a list. Without such a server nothing is fetched and
// all of these answer none. Every failure answers none too. Safe to call from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "model/collection/collection.h"

namespace ovra::model {

bool LocalConfigServerInUse();

struct LocalDefinition {
  std::string json;
  Result<LayerInfoPtr> info;  // `json` parsed.
};
std::shared_ptr<const LocalDefinition> LocalDefinitionFor(std::string_view collection_name,
                                                          const Clock& clock = SystemClock());

std::optional<std::string> ReadLayerDefFromLocal(std::string_view collection_name);
LayerInfoPtr ReadLayerInfoFromLocal(std::string_view collection_name);

// Its version is the current time in milliseconds.
CollectionPtr ReadCollectionFromLocal(std::string_view collection_name);

}  // namespace ovra::model
