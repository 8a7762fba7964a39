// The map operations given texts and bytes that no host sends: each fails or finds nothing, and
// none crashes, hangs or writes.
#include <gmock/gmock.h>

#include <random>

#include "devadav/jobmap/heights.h"
#include "devadav/jobmap/identify.h"
#include "devadav/jobmap/job_map.h"
#include "devadav/jobmap/offline.h"
#include "devadav/jobmap/overview_map.h"
#include "devadav/jobmap/search.h"
#include "devadav/state/job_lists.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::jobmap {
namespace {

using fixture::kJobs;
using fixture::kStands;

// Known awkward texts followed by 40 random ones of 0 to 63 bytes. The seed is fixed and the
// generator local, so each call gives the same list and a failing input comes back in the next
// run.
std::vector<std::string> Inputs() {
  std::vector<std::string> inputs = {
      "",
      "%",
      "%7B",
      "{}",
      "null",
      "[[[[[[[[[[[[[[[[[[[[",
      std::string(1, '\0'),
      "\xc3\x28",
      R"({"collection": "UMRAravadaded", "_globalId": "' OR 1=1 --"})",
      std::string(100'000, 'x')};
  std::mt19937 random(26);
  for (int i = 0; i < 40; ++i) {
    std::string bytes(random() % 64, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    inputs.push_back(std::move(bytes));
  }
  return inputs;
}

// Counted before and after the inputs to show that nothing was added.
int64_t Rows(fixture::App& app, std::string_view collection) {
  return app.dbs().GetSyncDb(collection).value()->db().GetGeometryCount().value();
}

void Exercise(fixture::App& app, const std::string& input) {
  // Points at this machine, so no real height service is asked.
  const elevation::Client heights({.base_url = "http://127.0.0.1:1/none", .clock = &app.clock()});
  EXPECT_NE(MapProto(app, input).Failure, "") << input.size();
  // Either outcome will do at this point near the stand; the call only has to return. The next
  // one, with all zeros, must fail.
  std::ignore = Identify(app, {.Values = {input}}, 300'050, 6'700'050, 100, 25833, true);
  EXPECT_NE(Identify(app, {.Values = {input}}, 0, 0, 0, 3857, true).Failure, "");
  EXPECT_FALSE(MapSearch(app, input));
  EXPECT_FALSE(DoMapSearch(app, input, {}));
  EXPECT_FALSE(MapSearchAutoComplete(app, input, input));
  EXPECT_FALSE(ElevationForEsriGeometry_PBElevation(app, heights, input));
  EXPECT_FALSE(PrepOffline(app, input, input));
  // The input serves as key as well as value, so odd field names are tried too.
  EXPECT_TRUE(OverviewMapButtonsForFeature(app, input, input, {{"_job_nrs", input}, {input, input}})
                  .empty());
}

TEST(OutsideInput, FailsAndWritesNothingLoggedInAndOut) {
  fixture::App app;
  app.clock().SkipSleeps();
  app.servers().PutOrgConfig("UM", R"({"search": [{"title": "Vei", "type": "vtfront"}]})");
  app.AddJob();
  const int64_t jobs = Rows(app, kJobs);
  const int64_t stands = Rows(app, kStands);
  for (const std::string& input : Inputs()) Exercise(app, input);
  EXPECT_EQ(Rows(app, kJobs), jobs);
  EXPECT_EQ(Rows(app, kStands), stands);
  EXPECT_TRUE(appstate::ReadJobList(app.store(), appstate::kActivatedJobs).value().empty());

  // The same inputs again without a login, when the organisation's state is gone and the
  // operations must still fail in an orderly way.
  app.env().clearLoggedInRuntimeState();
  for (const std::string& input : Inputs()) Exercise(app, input);
  EXPECT_NE(OverviewMapProto(app).Failure, "");
}

}  // namespace
}  // namespace ovra::jobmap
