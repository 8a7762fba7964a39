// How the export tables' cost grows with the server's rows: self-control rows in no order, sorted
// newest first. The figure is the time for 50,000 rows over the time for 5,000; n log n gives
// about 11.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/format/format.h"
#include "base/log/log.h"
#include "bench/exports/sort.h"
#include "testing/bench/timing.h"
#include "zedavudav/exports/exports.h"

namespace ovra::exports {
namespace {

constexpr int kRounds = 5;

// The fixed seed gives the same rows on each run, and the 5,000 rows equal the first 5,000 of the
// 50,000.
syncreports::FeatureModel Rows(int count) {
  syncreports::FeatureModel section;
  uint32_t seed = 7;
  for (int i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps at 32 bits by definition. The low bits of such a generator repeat
    // quickly, so the next step shifts 8 of them away.
    seed = seed * 1103515245 + 12345;
    const uint32_t minute = (seed >> 8) % (60 * 24 * 365);
    // Minute 100,000 becomes 2024-03-14T10:40:00Z. Taking days modulo 28 keeps the date valid in
    // every month.
    section.Rows.push_back(
        {{"Ordrenummer", Sprintf("%d", i)},
         {"DbCreated", Sprintf("2024-%02d-%02dT%02d:%02d:00Z", minute / 43200 % 12 + 1,
                               minute / 1440 % 28 + 1, minute / 60 % 24, minute % 60)},
         {"TotalAreal", i * 0.5}});
  }
  return section;
}

// The array holds a pointer to the section, not a copy, so the section must outlive the call.
double SortSeconds(const syncreports::FeatureModel& section, const tables::TableConfig& config) {
  const std::array sections = {&section};
  return fixture::BestSeconds(kRounds, [&] {
    svc::TableResponse table = buildTableResponseFromSections(sections, nullptr, config);
    // A table that dropped rows would have less to sort, so its time must not count.
    if (table.rows_size() != static_cast<int>(section.Rows.size())) std::abort();
    return table;
  });
}

}  // namespace

void MeasureSort() {
  const tables::TableConfig config = {.AppFeature = "Egenkontroll",
                                      .DefaultSortField = "DbCreated",
                                      .Fields = {{.Name = "Ordrenummer"},
                                                 {.Name = "DbCreated"},
                                                 {.Name = "TotalAreal", .Summable = true}}};
  const double small = SortSeconds(Rows(5'000), config);
  // Ten times the rows: a sort with quadratic cost would come near 100 times the small figure.
  const double large = SortSeconds(Rows(50'000), config);
  std::printf("  5000 rows: %.2f ms, 50000 rows: %.2f ms\n", small * 1000, large * 1000);
  std::printf("exports.sort_growth %.2f\n", large / small);
}

}  // namespace ovra::exports
