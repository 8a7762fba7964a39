// The admin map as a host asks for it: the admin's own layers, then the planner's layers of the
// organisation chosen, also while another thread changes the organisation.
#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "base/format/format.h"
#include "base/http/client.h"
#include "base/http/loopback.h"
#include "base/log/log.h"
#include "org/companies/registry.h"
#include "testing/check/check.h"
#include "testing/jobs_app/jobs_app.h"
#include "tests/jobs/jobs_host.h"

// Each run is a process forked from the test's, which has the stand-ins' threads; the thread
// sanitizer follows it there too.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
#endif
#endif

namespace ovra::fixture {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

constexpr char kOtherOrgNum[] = "100000011";  // Tarnvald, whose collections begin with "TV".

// The planner's map of an organisation draws one service of each kind, named after its prefix.
std::string PlannerConfig(std::string_view prefix, std::string_view add_to) {
  return Sprintf(R"({"name": "Planlegging", "sync": {"orgPrefix": "%s"}, "map": {
      "addFeatures": [{"collection": "%s", "displayName": "Ny jobb"}],
      "layers": [
        {"name": "%s-wmts", "type": "wmts", "URL": "https://tiles.invalid/wmts"},
        {"name": "%s-vt", "type": "vector", "URL": "https://tiles.invalid/vt"},
        {"name": "%s-foto", "type": "raster", "URL": "https://tiles.invalid/foto"}]}})",
                 prefix, add_to, prefix, prefix, prefix);
}

std::vector<std::string> Names(
    const google::protobuf::RepeatedPtrField<pb::PBMapViewModelLayer>& layers) {
  std::vector<std::string> names;
  for (const auto& layer : layers) names.push_back(layer.name());
  return names;
}

std::vector<std::string> Adding(const pb::PBMapViewModel& map) {
  std::vector<std::string> collections;
  for (const auto& entry : map.addfeatures()) collections.push_back(entry.collection());
  return collections;
}

Result<pb::PBMapViewModel> MapOf(Host& host, const std::string& global_id) {
  svc::MapModelRequest request;
  request.mutable_jobid()->set_globalid(global_id);
  request.mutable_jobid()->set_collection(kJobs);
  request.mutable_jobid()->set_subcollection(kStands);
  request.set_maptype(svc::SilviCultureJobs);
  ASSIGN_OR_RETURN(const svc::MapModelResponse built,
                   host.Call<svc::MapModelResponse>("GetMapModel", request));
  return wire::Decode<pb::PBMapViewModel>(built.mapviewmodelprotobufbytes());
}

// The prefix of the organisation whose planner layers close each list, or why there is none.
std::string PlannerOf(const pb::PBMapViewModel& map) {
  if (map.wmtslayers_size() != 1 || map.vectorlayers().empty() || map.rasterlayers().empty()) {
    return "no planner layers";
  }
  const std::string prefix = map.wmtslayers(0).name().substr(0, 2);
  if (map.vectorlayers(map.vectorlayers_size() - 1).name() != prefix + "-vt" ||
      map.rasterlayers(map.rasterlayers_size() - 1).name() != prefix + "-foto" ||
      map.vectorlayers(0).name() != "geocachenames") {
    return "mixed or misplaced planner layers";
  }
  return prefix;
}

class AdminMapTest : public JobsHostTest {
 protected:
  AdminMapTest() {
    servers_.auth().AddOrganisation(kOtherOrgNum, "Tarnvald");
    {
      const auto directory = servers_.auth().directory();
      standin::Account& kari = *directory->FindAccount(kOwner);
      kari.org_nums.push_back(kOtherOrgNum);
      kari.admin_for.push_back(kOtherOrgNum);
    }
    servers_.PutOrgConfig("TV", "{}");
    PublishAdminLayers(kOtherOrgNum);
    for (const auto& [org_num, prefix] :
         {std::pair{std::string(kOwnerOrgNum), "UM"}, std::pair{std::string(kOtherOrgNum), "TV"}}) {
      servers_.config().Put("planner-" + companies::ConfigFileForOrgNum(org_num) + "-beta.json",
                            PlannerConfig(prefix, std::string(prefix) + "RAravadaded"));
    }
    servers_.config().Put("planner-beta.json", R"({"name": "Planlegger"})");
  }
};

TEST_F(AdminMapTest, ThePlannersLayersFollowTheAdminsOwnAlsoWhileTheOrganisationChanges) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, MapOf(host, "job-2"));
    EXPECT_EQ(PlannerOf(map), "UM");
    // Ulvmark's own services come first.
    EXPECT_THAT(Names(map.vectorlayers()), ElementsAre("geocachenames", "planner", "UM-vt"));
    EXPECT_THAT(Names(map.rasterlayers()), ElementsAre("umdata", "UM-foto"));
    // The planner's entry, then the draft job's measures.
    EXPECT_THAT(Adding(map), ElementsAre(kJobs, kStands));

    // Maps asked for from several threads while the organisation changes each have the layers of
    // one organisation's planner. A set-up drops the old organisation's configuration before it
    // reads the new one, and a map asked for in between is refused.
    std::atomic<bool> switching = true;
    std::vector<std::string> seen[4];
    {
      std::vector<std::jthread> threads;
      for (auto& answers : seen) {
        threads.emplace_back([&host, &switching, &answers] {
          do {
            const Result<pb::PBMapViewModel> built = MapOf(host, "job-1");
            answers.push_back(built ? PlannerOf(*built) : built.error().text());
          } while (switching);
        });
      }
      for (const char* org_num : {kOtherOrgNum, kOwnerOrgNum, kOtherOrgNum}) {
        const svc::EmptyResponse chosen = Choose(host, org_num);
        EXPECT_TRUE(chosen.success()) << chosen.alert().message();
      }
      switching = false;
    }
    for (const auto& answers : seen) {
      for (const std::string& answer : answers) {
        EXPECT_TRUE(answer == "UM" || answer == "TV" || answer == "missing org config") << answer;
      }
    }
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel after, MapOf(host, "job-1"));
    EXPECT_EQ(PlannerOf(after), "TV");
    EXPECT_THAT(Names(after.vectorlayers()), IsSupersetOf({"geocachenames", "TV-vt"}));
  }));
}

// Hosts keep the log in files that support uploads carry, so what another user could read or
// a support upload could send is kept out of it, and a caller's text cannot make a line huge.
TEST_F(AdminMapTest, NoLogLineHoldsThePhoneNumberTheOwnersNameTheCapabilityOrIsOverlong) {
  EXPECT_TRUE(Run([](Host& host) {
    std::mutex mutex;
    std::vector<std::string> lines;
    host.WatchLog([&](std::string_view level, std::string_view message) {
      const std::lock_guard lock(mutex);
      lines.push_back(Sprintf("%s %s", level, message));
    });
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, MapOf(host, "job-2"));
    ASSERT_GT(map.wmtslayers_size(), 0);

    // A field id that the job does not have, with what the user typed.
    svc::DetailsValueChangeRequest change;
    svc::EditModelFieldSource& source = *change.add_source();
    source.set_globalid("job-1");
    source.set_collection(kJobs);
    source.set_fieldid(9999);
    change.mutable_shorttext()->set_value("Ola Nordmann 99887766");
    change.mutable_pagerequest()->set_tabletype(svc::SilviCultureJobs);
    change.mutable_pagerequest()->mutable_jobid()->set_globalid("job-1");
    change.mutable_pagerequest()->mutable_jobid()->set_collection(kJobs);
    change.mutable_pagerequest()->mutable_jobid()->set_subcollection(kStands);
    ASSERT_OK(host.Call<svc::EditModelPage>("DetailsPage", change.pagerequest()));
    std::ignore = host.Call<svc::EmptyResponse>("DetailsValueChanged", change);

    // A page with the capability asks the proxy for a target of 100,000 characters.
    const std::string tile = map.wmtslayers(0).url() + "/" + std::string(100'000, 'x');
    ASSERT_OK(http::Client().Get(tile));

    host.WatchLog(nullptr);
    const std::lock_guard lock(mutex);
    ASSERT_GT(lines.size(), 50u);
    const std::string phone = std::string(kOwner).substr(1);
    for (const std::string& line : lines) {
      for (const std::string& secret : {phone, std::string("Bjørn Sæther"), std::string("Åse Lien"),
                                        std::string("Ola Nordmann"), http::LoopbackCapability()}) {
        EXPECT_FALSE(line.contains(secret)) << line.substr(0, 300);
      }
      EXPECT_LE(line.size(), log::kLongestLine + 6) << line.substr(0, 300);
    }
  }));
}

}  // namespace
}  // namespace ovra::fixture
