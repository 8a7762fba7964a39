// What this module's tests share: a fresh database of a small polygon collection.
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "base/oqtime/fake_clock.h"
#include "base/sqlite/database.h"
#include "store/features/database.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::store {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using Texts = std::vector<std::string>;
using Ids = std::vector<int64_t>;

// The ring repeats its first corner to close itself. Square(100, 100) spans 100 to 200 on both
// axes.
inline geometry::Geometry Square(double x, double y, double side = 100) {
  const geometry::Ring ring = {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
  return geometry::MultiPolygon{{geometry::Polygon{{ring}}}};
}

// Keeps the order of the rows, so a test can check sorting with ElementsAre. The result must hold
// a value.
inline Texts GlobalIdsOf(const Result<DBGeometries>& rows) {
  Texts ids;
  for (const auto& row : rows.value()) ids.push_back(row.GlobalId);
  return ids;
}

inline Texts GlobalIdsOf(const Result<model::DBFeatures>& features) {
  Texts ids;
  for (const auto& feature : features.value()) ids.push_back(feature.Geometry.GlobalId);
  return ids;
}

// Gives each test its own directory, clock and database file. The order of the fields matters:
// `path` is built from `dir`, and since destruction runs backwards, `db` is released before the
// clock it was given and the directory its file is in.
class StoreTest : public ::testing::Test {
 protected:
  static constexpr int64_t kNow = 1'715'947'200'000;  // The fake clock's start, as a change id.
  // Follows the order of the fields in `stands`, from kName = 1 to kTags = 5, so the two lists
  // must change together.
  enum FieldId { kName = 1, kTrees, kArea, kPhoto, kTags };

  void SetUp() override {
    Reopen();
    ASSERT_OK(db->InsertCollection(stands));
  }

  void Reopen() {
    // Assignment alone would open the file again while the old handle was still held. The
    // collection record is in the file, so only SetUp() inserts it.
    db.reset();
    db = NewOrOpenDatabase(path, clock).value();
  }

  InsertOrUpdateItem Item(const std::string& global_id, ValueMap attributes = {},
                          std::optional<geometry::Geometry> geom = Square(100, 100),
                          std::string client_id = "me") const {
    // Replaces any "_globalId" that the caller gave, so the attribute and the item's own id agree.
    attributes["_globalId"] = global_id;
    return {global_id, fixture::ValuesOf(*stands, attributes), std::move(geom),
            std::move(client_id)};
  }

  // Answers the feature's change id.
  int64_t Save(const InsertOrUpdateItem& item) {
    EXPECT_OK(db->InsertOrUpdate({}, item));
    // Read back from the store, so a save that changed nothing answers the id the feature already
    // had.
    return Stored(item.GlobalId).Geometry.GeometryId;
  }

  model::DBFeature Stored(std::string_view global_id) const {
    // The first value() is for the query, the second for the feature, which must exist.
    return db->GetFeatureForGlobalId(global_id).value().value();
  }

  Value Attribute(std::string_view global_id, std::string_view name) const {
    return fixture::StoredValue(*stands, Stored(global_id).Values, name);
  }

  Texts AllIds() const { return db->GetAllGlobalIds().value(); }
  Texts DeletedIds() const { return db->GetDeletedGlobalIds(0, "").value().global_ids; }

  // These two go past the store, straight to the file.
  void Exec(std::string_view script) const {
    // A second connection sees only what is committed. A failed assertion leaves this function,
    // but the calling test runs on.
    ASSERT_OK(sqlite::Database::Open(path).value()->Write().ExecScript(script));
  }
  Texts Query(std::string_view sql) const {
    return sqlite::Database::Open(path).value()->Read().QueryTexts(sql).value();
  }

  const fixture::LogCapture logged;
  const fixture::TempDir dir;
  std::string path = dir.Path("Stand.sync.db");
  FakeClock clock;
  const model::CollectionPtr stands = fixture::CollectionWith({{"name"},
                                                               {"trees", "Integer"},
                                                               {"area", "Double"},
                                                               {"photo", "Blob"},
                                                               {"tags", "StringList"},
                                                               {"_modified_Date", "Double"}});
  std::shared_ptr<Database> db;
};

}  // namespace ovra::store
