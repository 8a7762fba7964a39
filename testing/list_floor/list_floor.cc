/*
 * Reads the latest features of each named collection and adds up what decoding them yields.
 */
#include "testing/list_floor/list_floor.h"

#include "model/collection/value_texts.h"

namespace ovra::fixture {

size_t DecodeEveryRow(const appstate::Snapshot& app,
                      std::initializer_list<const char*> collections) {
  size_t decoded = 0;
  for (const char* collection : collections) {
    const auto db = app.GetSyncDb(collection).value();
    const auto col = db->db().GetTheCollection().value();
    const model::DBFeatures rows = db->db().GetLatestFeatures({}).value();
    for (const model::DBFeature& row : rows) {
      // A row with four texts and a geometry adds 5; one without a geometry adds only its texts.
      decoded += model::KeyValueStrings(*col, row.Values).size();
      if (row.Geometry.Geometry() != nullptr) ++decoded;
    }
  }
  return decoded;
}

}  // namespace ovra::fixture
