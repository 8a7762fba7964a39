// The count tab of a job's tabbed list: its build against reading and decoding the job's stands and
// counts once, and its growth from a job ten times smaller.
#include "bench/lists/count_tab.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/http/url.h"
#include "base/value/json.h"
#include "devadav/screens/view_model.h"
#include "testing/app/app.h"
#include "testing/bench/timing.h"
#include "testing/list_floor/list_floor.h"

namespace ovra::benchlists {
namespace {

constexpr int kRounds = 5;
// Check derives the tab's title from this: 30 stands give 30 * 5 = 150 counts, so it looks for
// "Tellinger (150)".
constexpr int kCountsPerStand = 5;
// Must equal what the template "{{forestCompany}}{{jobType}}Telling" in Configure comes to for the
// job, here UM, Planting and Telling put together. Otherwise the tab would look in another
// collection than the one that Job fills, and Check would abort.
constexpr char kCounts[] = "UMPlantingTelling";

// Defines the one view model that Job's route asks for by its name, "counts". The name here and
// the one in the route must stay the same.
void Configure(appdoc::Config& config) {
  config.ViewModels = ParseJson<std::vector<appdoc::ViewModel>>(R"([
    {"name": "counts", "title": "", "tabbedList": {"tabs": [{"id": "countreports", "name": "",
       "tabName": "Tellinger", "info": "", "intent": {},
       "dataSource": {"collection": "{{forestCompany}}{{jobType}}Telling",
                      "valueFilter": {"key": "_parentGlobalId"}},
       "protoItem": {"id": "", "title": "{{count}} {{customCountStr}}", "subTitle": "",
                     "intent": {}, "remove": {}, "sectionKey": "bestand_str",
                     "sortKey": "count"}}]}}])")
                          .value();
}

// A job with `stands` stands of 10 decares, each with its counts.
struct Job {
  explicit Job(int stands) : app({.user = fixture::kContractor, .config = Configure}) {
    app.servers().PutOrgConfig("UM",
                               R"({"controlCountRules": {"defaultScaling": {"divisor": 2}}})");
    app.AddJob();
    const auto stand_db = app.Open(fixture::kStands);
    const auto count_db = app.Open(kCounts);
    // Stands lie 200 apart and are 100 wide, so neighbours leave a gap of 100 and do not overlap.
    for (int i = 0; i < stands; ++i) {
      const std::string stand = "stand-b" + std::to_string(i);
      app.servers().sync().Put(fixture::kStands, stand,
                               {{"_parentGlobalId", fixture::kJobId},
                                {"_type", "Planting"},
                                {"_title", std::to_string(i)}},
                               fixture::Rectangle({i * 200.0, 0}, 100, 100));
      // All the counts share one geometry, whichever stand they are for, so it is _geomGlobalId
      // that ties a count to its stand.
      for (int c = 0; c < kCountsPerStand; ++c) {
        app.servers().sync().Put(kCounts, stand + "-" + std::to_string(c),
                                 {{"_parentGlobalId", fixture::kJobId},
                                  {"_geomGlobalId", stand},
                                  {"bestand_str", "old"},
                                  {"count", c}},
                                 fixture::kInsideStand);
      }
    }
    // A figure over missing rows would mean nothing, so a failed sync ends the program.
    if (!stand_db->TriggerSync({}) || !count_db->TriggerSync({})) std::abort();
    // The destination is encoded and escaped once, here, so that this work stays out of the timed
    // builds.
    route = http::QueryEscape(ToJson(appdoc::Destination{.TargetType = "tabbedList",
                                                         .ViewModelName = "counts",
                                                         .Collection = fixture::kJobs,
                                                         .SubCollection = fixture::kStands,
                                                         .GlobalID = fixture::kJobId})
                                  .value());
  }

  // Every stand has its section, and every count its item.
  void Check(size_t stands) const {
    const results::PBByteResult screen = screens::ViewModel(app, table, route, "");
    const Value tab = ParseJson(screen.Bytes).value().Get("tabbedList").Get("tabs").AsList()[0];
    // For 300 stands this wants 301 sections and the title "Tellinger (1500)". Each count is
    // stored with the same bestand_str, "old", so grouping by the stored text alone could not give
    // a section per stand.
    if (tab.Get("sections").AsList().size() != stands + 1 ||
        tab.Get("tabName").AsText() != Sprintf("Tellinger (%d)", stands * kCountsPerStand)) {
      std::abort();
    }
  }

  double Build() const {
    return fixture::BestSeconds(kRounds, [&] {
      const results::PBByteResult screen = screens::ViewModel(app, table, route, "");
      // A build that fails early would otherwise pass for a fast one.
      if (!screen.Failure.empty()) std::abort();
      benchmark::DoNotOptimize(screen.Bytes);
    });
  }

  // Every row of the two collections, decoded to its texts and geometry.
  double ReadOnce() const {
    // The same two collections that the tab draws on, so that this time is a floor for Build over
    // the same rows.
    return fixture::BestSeconds(kRounds, [&] {
      benchmark::DoNotOptimize(
          fixture::DecodeEveryRow(app.snapshot(), {fixture::kStands, kCounts}));
    });
  }

  fixture::App app;
  const rendering::ScreenTable table;
  // Set at the end of the constructor; Check and Build both need it.
  std::string route;
};

}  // namespace

// Each job is checked before it is timed, so a wrong screen stops the run before its figure is
// printed. The floor is read from the large job, the one whose build it is divided into.
void MeasureCountTab() {
  fixture::SilenceLog();
  const Job small(30);
  small.Check(30);
  const double small_build = small.Build();
  const Job large(300);
  large.Check(300);
  const double large_build = large.Build();
  const double read = large.ReadOnce();
  std::printf("300 stands: build %.4f s, reading %.4f s; 30 stands: build %.4f s\n", large_build,
              read, small_build);
  std::printf("lists.count_tab_ratio %.2f\n", large_build / read);
  // The job grows tenfold, so a build linear in the stands gives about 10, and one that compares
  // every stand with every other would tend towards 100.
  std::printf("lists.count_tab_growth %.2f\n", large_build / small_build);
}

}  // namespace ovra::benchlists
