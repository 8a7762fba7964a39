#include "bench/sync/passes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/sqlite/database.h"
#include "geo/geometry/wkb.h"
#include "schema/wire/wire.h"
#include "testing/collection/collection.h"
#include "testing/registry/registry.h"

namespace ovra::syncdbs {
namespace {

// With pages of 1000, these rows make 50 transactions in the bare insert.
constexpr int kRows = 50'000;
constexpr int kPageSize = 1000;
constexpr int kCollections = 57;
constexpr int kPullRounds = 3;
constexpr int kIdleRounds = 200;

// Unlike assert(), this also runs its check in builds with NDEBUG, where the timed work inside the
// condition would otherwise vanish.
void Require(bool holds) {
  if (!holds) std::abort();
}

template <class Work>
double Seconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Stands of 24 corners, 120 m across, side by side.
geometry::Geometry Outline(int number) {
  constexpr int kCorners = 24;
  // Rows of 250 stands, 130 m apart, leave 10 m between neighbours: number 251 lies at x 300,130
  // and y 6,700,130.
  const double x = 300'000 + number % 250 * 130;
  const double y = 6'700'000 + number / 250 * 130;
  geometry::Ring ring;
  for (int corner = 0; corner <= kCorners; ++corner) {
    // The modulo brings corner 24 back to angle 0, so the ring closes on exactly its first point;
    // the minus sign makes it run clockwise.
    const double angle = -2 * std::numbers::pi * (corner % kCorners) / kCorners;
    ring.push_back({x + 60 * std::cos(angle), y + 60 * std::sin(angle)});
  }
  return geometry::MultiPolygon{{geometry::Polygon{{ring}}}};
}

// Gives the server the collection with so many rows, and answers them.
std::vector<pb::PBSlimFeature> Fill(standin::SyncServer& server, const std::string& name,
                                    int count) {
  const model::CollectionPtr col = server.SetLayer(
      name, fixture::LayerWith({{"owner"}, {"job"}, {"area", "Double"}, {"plants", "Integer"}}));
  std::vector<pb::PBSlimFeature> rows(count);
  for (int i = 0; i < count; ++i) {
    // The id goes into both the geometry and the values, and the two must agree.
    const std::string global_id = crypto::NewUuid();
    rows[i].mutable_geometry()->set_globalid(global_id);
    rows[i].mutable_geometry()->set_geom(geometry::MarshalWkb(Outline(i)));
    *rows[i].mutable_values() = fixture::ValuesOf(*col, {{"_globalId", global_id},
                                                         {"owner", Sprintf("Skogeier %d", i)},
                                                         {"job", Sprintf("job-%d", i / 10)},
                                                         {"area", i * 0.37},
                                                         {"plants", i}});
  }
  server.Put(name, rows);
  server.server().SetLogging(false);
  return rows;
}

// The floor: the rows' bytes into one table that is keyed by global id, a page to a transaction.
double InsertBare(std::span<const pb::PBSlimFeature> rows) {
  std::vector<std::string> values;
  // Encoded before the clock starts, so that the floor holds only the database's work.
  for (const pb::PBSlimFeature& row : rows) values.push_back(wire::Encode(row.values()).value());
  const fixture::TempDir dir;
  const auto db = sqlite::Database::Open(dir.Path("bare.db")).value();
  Require(db->Write()
              .Exec("CREATE TABLE feature(globalid TEXT UNIQUE, geom BLOB, attributes BLOB)")
              .has_value());
  return Seconds([&] {
    for (size_t page = 0; page < rows.size(); page += kPageSize) {
      sqlite::Transaction tx = db->Begin().value();
      // The upper bound is cut to the row count, for a last page that is not full.
      for (size_t i = page; i < std::min(page + kPageSize, rows.size()); ++i) {
        const pb::PBGeometry& geom = rows[i].geometry();
        Require(tx.Exec("INSERT INTO feature VALUES(?,?,?)",
                        {geom.globalid(), sqlite::Blob{geom.geom()}, sqlite::Blob{values[i]}})
                    .has_value());
      }
      Require(tx.Commit().has_value());
    }
  });
}

double Pull(const standin::SyncServer& server, const std::string& name) {
  // A new registry for each call, made outside the timing, so that every round is a first pull.
  const fixture::Registry dbs(server);
  return Seconds([&] {
    const auto added = dbs->AddSyncDatabase({}, {.Collection = name, .BatchSize = kPageSize});
    // Holds only for a collection that was filled with kRows rows.
    Require(added && added->summary.ReceivedUpdates == kRows);
  });
}

class Everything final : public ShouldSync {
  bool ColShouldBeSynced(std::string_view) const override { return true; }
};

// The admin app when all is in sync: every second it exchanges with all its collections.
class IdleApp {
 public:
  explicit IdleApp(int rows) {
    for (int i = 0; i < kCollections; ++i) {
      const std::string name = Sprintf("AB%02d", i);
      // Adding i before dividing spreads the remainder, so that the counts add up to rows: of
      // 50,000, the first 46 collections get 877 and the last 11 get 878. With 0 rows each gets
      // none.
      Fill(server_, name, (rows + i) / kCollections);
      // Without any position to ask from, it would be sent its layer document in every pass.
      server_.Delete(name, "gone");
      dbs_.Add(name);
    }
  }

  double Pass() const {
    return Seconds(
        [&] { Require(dbs_->Sync({}, {.pushOnly = true}).Summaries.size() == kCollections); });
  }

 private:
  // Declared before the registry, which is built from it and must be destroyed first.
  standin::SyncServer server_;
  const fixture::Registry dbs_{
      server_, [](auto& options) { options.ShouldSync = std::make_shared<Everything>(); }};
};

// Takes a copy, so the caller's samples keep their order. There must be at least one; for an even
// count it takes the upper of the middle two, such as index 100 of 200.
double Median(std::vector<double> samples) {
  std::ranges::sort(samples);
  return samples[samples.size() / 2];
}

void LogOnlyTrouble() {
  struct Quiet : log::Sink {
    void Write(log::Level level, std::string_view message) override {
      // Goes to stderr, which keeps the figures on stdout free of log lines.
      if (level >= log::Level::kWarn) std::fputs(Sprintf("%s\n", message).c_str(), stderr);
    }
  };
  log::SetSink(std::make_shared<Quiet>());
}

}  // namespace

// In both measurements the two sides take turns, so that a busy machine hurts them alike.

void MeasureFirstPull() {
  LogOnlyTrouble();
  standin::SyncServer server;
  // Both sides store these same rows, so the ratio compares equal data.
  const std::vector<pb::PBSlimFeature> rows = Fill(server, "ABStand", kRows);
  std::vector<double> bare;
  std::vector<double> pull;
  for (int round = 0; round < kPullRounds; ++round) {
    bare.push_back(InsertBare(rows));
    pull.push_back(Pull(server, "ABStand"));
  }
  std::printf("sync.bare_insert_ms %.0f\n", Median(bare) * 1000);
  std::printf("sync.pull_ms %.0f\n", Median(pull) * 1000);
  std::printf("sync.pull_ratio %.2f\n", Median(pull) / Median(bare));
}

void MeasureIdlePass() {
  LogOnlyTrouble();
  // Both apps are filled before the first round and live through all of them, so a sample holds
  // nothing but a pass.
  const IdleApp empty_app(0);
  const IdleApp full_app(kRows);
  std::vector<double> empty;
  std::vector<double> full;
  for (int round = 0; round < kIdleRounds; ++round) {
    empty.push_back(empty_app.Pass());
    full.push_back(full_app.Pass());
  }
  std::printf("sync.idle_empty_ms %.2f\n", Median(empty) * 1000);
  std::printf("sync.idle_full_ms %.2f\n", Median(full) * 1000);
  std::printf("sync.idle_growth %.2f\n", Median(full) / Median(empty));
}

}  // namespace ovra::syncdbs
