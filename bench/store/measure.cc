/*
 * Times the feature store on generated stands in temporary databases, in two parts that print
 * their own figures. The first saves 50,000 features with BulkSave and sets that against plain
 * SQLite inserts of the same features, encoded beforehand. The second replaces a stand and then
 * queries a fixed extent, in collections of 1,000 and of 100,000, to show how the cost grows with
 * size. Errors travel up as Status or Result, and the first one ends the run, so figures after it
 * are not printed.
 */
#include "bench/store/measure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "base/sqlite/database.h"
#include "geo/geometry/wkb.h"
#include "org/gridkeys/cache_keys.h"
#include "schema/wire/wire.h"
#include "store/features/database.h"
#include "store/features/outline_keys.h"
#include "testing/collection/collection.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::store {
namespace {

using Items = std::vector<InsertOrUpdateItem>;

constexpr size_t kRowsPerTransaction = 500;  // As in a bulk save.

// Times one run of `work` on the steady clock, which changes to the system time do not move. If
// `work` fails, its error comes back in place of a time.
template <class Work>
Result<double> Milliseconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  RETURN_IF_ERROR(work());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Sorts a copy, so the caller's list keeps its order. An even count gives the upper of the two
// middle values: 200 times give index 100. The list must not be empty.
double Median(std::vector<double> times) {
  std::ranges::sort(times);
  return times[times.size() / 2];
}

// The order of the fields matters: TimeBareInserts reads value 0 as the order, and MeasureGrowth
// renames through value 1.
const model::CollectionPtr& Stands() {
  static const auto stands = fixture::CollectionWith(
      {{"order"}, {"name"}, {"comment"}, {"trees", "Integer"}, {"area", "Double"}});
  return stands;
}

// Stands of 20 corners, 300 m apart, in rows of 30. A longer list begins with the shorter ones.
Items MakeStands(int count) {
  // The fixed seed gives the same ids on every run.
  std::mt19937_64 random(1);
  Items items;
  for (int i = 0; i < count; ++i) {
    geometry::Ring ring;
    // Corner 20 wraps to angle 0 and repeats corner 0 exactly, which closes the ring; the minus
    // sign makes it run clockwise.
    for (int corner = 0; corner <= 20; ++corner) {
      const double angle = -2 * std::numbers::pi * (corner % 20) / 20;
      ring.push_back({250'000 + 300 * (i % 30) + 100 * std::cos(angle),
                      6'600'000 + 300 * (i / 30) + 100 * std::sin(angle)});
    }
    const std::string global_id = Sprintf("%016x%016x", random(), random());
    const ValueMap attributes = {{"_globalId", global_id},
                                 {"order", Sprintf("order-%d", i / 10)},
                                 {"name", Sprintf("Stand %d", i)},
                                 {"comment", "Planted with spruce in the spring"},
                                 {"trees", i},
                                 {"area", 31.4}};
    items.push_back({global_id, fixture::ValuesOf(*Stands(), attributes),
                     geometry::MultiPolygon{{geometry::Polygon{{ring}}}}, "server"});
  }
  return items;
}

Result<std::shared_ptr<Database>> NewDatabase(const std::string& path) {
  ASSIGN_OR_RETURN(auto db, NewOrOpenDatabase(path));
  RETURN_IF_ERROR(db->InsertCollection(Stands()));
  RETURN_IF_ERROR(db->CreateAttributeIndexForFieldName("order"));
  return db;
}

// A feature that has been encoded beforehand, so that the floor is SQLite's time alone.
struct BareRow {
  std::string global_id;
  std::string wkb;
  std::string values;
  std::string order;
  std::vector<std::string> keys;
};

// Writes one feature straight into the tables that NewDatabase made, so the SQL must follow their
// layout. attr_ix_1 takes the order, the one attribute that NewDatabase indexes.
Status InsertBare(sqlite::Connection& tx, int64_t id, const BareRow& row) {
  RETURN_IF_ERROR(tx.Exec("INSERT INTO geometry VALUES(?,?,?,-1,'server')",
                          {id, row.global_id, sqlite::Blob{row.wkb}}));
  for (const std::string& key : row.keys) {
    RETURN_IF_ERROR(tx.Exec("INSERT INTO cachekey VALUES(?,?)", {id, key}));
  }
  RETURN_IF_ERROR(tx.Exec("INSERT INTO attr_ix_1 VALUES(?,?)", {id, row.order}));
  return tx.Exec("INSERT INTO attributes VALUES(?,?)", {id, sqlite::Blob{row.values}});
}

Result<double> TimeBareInserts(const Items& items) {
  std::vector<BareRow> rows;
  for (const InsertOrUpdateItem& item : items) {
    ASSIGN_OR_RETURN(auto values, wire::Encode(item.Values));
    ASSIGN_OR_RETURN(auto keys, cacheKeysForGeoColl(&*item.Geometry));
    rows.push_back({item.GlobalId, geometry::MarshalWkb(*item.Geometry), std::move(values),
                    item.Values.values(0).stringval(), std::move(keys.keys)});
  }
  const fixture::TempDir dir;
  // Gives the floor the same tables and index as the bulk save; the inserts then go through a
  // plain connection to that file.
  RETURN_IF_ERROR(NewDatabase(dir.Path("bare.db")));
  ASSIGN_OR_RETURN(const auto db, sqlite::Database::Open(dir.Path("bare.db")));
  // Counts up from the current time, so no id repeats within the run.
  int64_t id = oqtime::EpochMs();
  return Milliseconds([&]() -> Status {
    for (size_t first = 0; first < rows.size(); first += kRowsPerTransaction) {
      ASSIGN_OR_RETURN(auto tx, db->Begin());
      for (size_t i = first; i < std::min(rows.size(), first + kRowsPerTransaction); ++i) {
        RETURN_IF_ERROR(InsertBare(tx, ++id, rows[i]));
      }
      RETURN_IF_ERROR(tx.Commit());
    }
    return {};
  });
}

// As a pull does it: with the check of every row for unpushed changes.
Result<double> TimeBulkSave(const Items& items) {
  // Declared before the database, so that it is destroyed after it.
  const fixture::TempDir dir;
  ASSIGN_OR_RETURN(const auto db, NewDatabase(dir.Path("bulk.db")));
  return Milliseconds([&] { return db->BulkSave({}, items, Unpushed{0, "server"}).status; });
}

Status MeasureBulkSave() {
  const Items items = MakeStands(50'000);
  std::vector<double> bare;
  std::vector<double> bulk;
  for (int round = 0; round < 3; ++round) {
    ASSIGN_OR_RETURN(bare.emplace_back(), TimeBareInserts(items));
    ASSIGN_OR_RETURN(bulk.emplace_back(), TimeBulkSave(items));
  }
  std::printf("store.bare_ms %.0f\n", Median(bare));
  std::printf("store.bulk_ms %.0f\n", Median(bulk));
  std::printf("store.bulk_ratio %.2f\n", Median(bulk) / Median(bare));
  return {};
}

// A collection of one size, and the times taken in it.
struct Sample {
  std::shared_ptr<Database> db;
  std::vector<double> replace_ms = {};
  std::vector<double> query_ms = {};
  size_t found = 0;

  // The write empties the cells in memory, so the query goes to the file.
  Status ReplaceAndQuery(const InsertOrUpdateItem& item) {
    ASSIGN_OR_RETURN(replace_ms.emplace_back(),
                     Milliseconds([&] { return db->InsertOrUpdate({}, item); }));
    ASSIGN_OR_RETURN(query_ms.emplace_back(), Milliseconds([&] { return Query(); }));
    return {};
  }

  Status Query() {
    // A square of 3 km within the ground of the first 1,000 stands, whose centres reach 8.7 km
    // east and 9.9 km north of the first, so both collections have the same stands there.
    const geometry::Extent extent{
        .Xmax = 255'000, .Xmin = 252'000, .Ymax = 6'605'000, .Ymin = 6'602'000};
    ASSIGN_OR_RETURN(
        auto rows, db->GetGeometriesForCacheKeys(gridkeys::CacheKeysForExtent(&extent, db.get())));
    ASSIGN_OR_RETURN(const auto features, db->getFeaturesForGeometries({}, std::move(rows)));
    found = features.size();
    return {};
  }
};

Status MeasureGrowth() {
  Items items = MakeStands(100'000);
  const fixture::TempDir dir;
  Sample small;
  Sample large;
  ASSIGN_OR_RETURN(small.db, NewDatabase(dir.Path("small.db")));
  ASSIGN_OR_RETURN(large.db, NewDatabase(dir.Path("large.db")));
  RETURN_IF_ERROR(small.db->BulkSave({}, std::span(items).first(1000)).status);
  RETURN_IF_ERROR(large.db->BulkSave({}, items).status);

  // Replaces 200 stands, numbers 0, 5 and so on to 995, which both collections hold.
  for (size_t i = 0; i < 1000; i += 5) {
    items[i].Values.mutable_values(1)->set_stringval("Renamed");
    RETURN_IF_ERROR(small.ReplaceAndQuery(items[i]));
    RETURN_IF_ERROR(large.ReplaceAndQuery(items[i]));
  }
  // The growth figures compare like with like only if both queries found the same number of
  // features, and some at all. The counts are those of the last query in each.
  if (small.found == 0 || small.found != large.found) {
    return Errorf("the queries found %d and %d features", small.found, large.found);
  }
  std::printf("store.replace_ms %.3f\n", Median(large.replace_ms));
  // Large over small: medians of 0.6 ms and 0.5 ms print 1.20, and a figure near 1 means that size
  // hardly matters.
  std::printf("store.replace_growth %.2f\n", Median(large.replace_ms) / Median(small.replace_ms));
  std::printf("store.query_ms %.3f\n", Median(large.query_ms));
  std::printf("store.query_growth %.2f\n", Median(large.query_ms) / Median(small.query_ms));
  return {};
}

}  // namespace

Status MeasureStore() {
  RETURN_IF_ERROR(MeasureBulkSave());
  return MeasureGrowth();
}

}  // namespace ovra::store
