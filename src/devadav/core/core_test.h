// What this module's tests share: the admin app's core over the stand-ins, with a clock that moves
// only when told to.
#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file/file.h"
#include "base/http/loopback.h"
#include "devadav/account/account.h"
#include "devadav/core/devadav.h"
#include "devadav/core/process.h"
#include "org/companies/registry.h"
#include "org/syncconfig/built_in.h"
#include "sync/jobs/sync_filter.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"

namespace ovra::appcore {

inline constexpr char kOrgA[] = "100000010";  // Ulvmark, to which the user belongs at first.

class CoreTest : public testing::Test {
 protected:
  CoreTest() {
    servers_.storage();
    servers_.config().ServeOnlyTheClient(true);
    servers_.PublishLayers(CollectionsOf(kOrgA));
    servers_.PublishLayers(CollectionsOf(org_b_));
    servers_.auth().AddOrganisation(org_b_, "Tarnvald");
  }

  static orgconfig::ConfigSyncCollections CollectionsOf(const std::string& org_num) {
    return syncconfig::HardCodedSyncConfig(syncconfig::kAdminAppName, true, std::vector{org_num})
        ->Build(std::vector{companies::PrefixForOrgNum(org_num)})
        .collections;
  }

  StartOptions Options() {
    return {.DataFolder = dir_.path(),
            .Config = config_,
            .isTestBuild = true,
            .syncFilter =
                [](auto&, const auto&) {
                  return std::make_shared<jobsync::SyncFilter>(std::set<std::string>(),
                                                               jobsync::AllowAll);
                },
            .configClient = NewConfigClient(http::SplitUrl(servers_.config().url())).value(),
            .clock = &clock_};
  }

  // As a new process would, over the same folder.
  Status Restart() {
    core_.reset();
    ASSIGN_OR_RETURN(core_, InitAndStart(Options()));
    core_->SetCallbacks(events_);
    return {};
  }

  auth::ActivationResult LogIn(const std::string& phone = fixture::kOwner) {
    EXPECT_EQ(account::RequestActivationCode_PhoneNumber(core_->snapshot(), phone).Failure, "");
    return core_->ValidateActivationCode_PhoneNumber_Code(phone, servers_.auth().LastCode(phone));
  }

  void StartLoggedIn() {
    ASSERT_OK(Restart());
    ASSERT_EQ(LogIn().Failure, "");
  }

  // Stores a job as a local change.
  void EditJob(const std::string& global_id) {
    const appstate::Snapshot app = core_->snapshot();
    ASSERT_OK_AND_ASSIGN(const auto jobs, app.GetSyncDb(fixture::kJobs));
    const auto values =
        fixture::ValuesOf(**jobs->db().GetTheCollection(), {{"_globalId", global_id}});
    ASSERT_OK(
        jobs->db().InsertOrUpdateGeometry({}, global_id, values, nullptr, app.login().ClientID));
  }

  // Lets time pass, a second at a time, until the server has the job.
  bool IsPushed(const std::string& global_id) {
    return Eventually([&] {
      clock_.Advance(1s);
      return servers_.sync().Rows(fixture::kJobs).contains(global_id);
    });
  }

  // Asks the feature server for the jobs around fixture::kInsideStand.
  std::string MapQuery() const {
    return Sprintf("%s/%s/query?geometry=%s",
                   http::LoopbackOrigin(core_->snapshot().login().FeatureServer->Port()),
                   fixture::kJobs, http::QueryEscape(R"({"x":300050,"y":6700050})"));
  }

  size_t TakeLoggedInEvents() {
    return std::ranges::count_if(events_->Take(), &pb::PBCallback::has_loggedincallback);
  }

  std::vector<std::string> DatabaseFiles() const {
    std::vector<std::string> names;
    const auto files = file::ListDir(dir_.Path("Zedavudav/test"));
    for (const file::FileInfo& info : files.value()) {
      if (info.name.ends_with(".sync.db")) names.push_back(info.name);
    }
    return names;
  }

  FakeClock clock_;
  fixture::AppServers servers_{clock_};
  const fixture::TempDir dir_;
  const std::string org_b_ = companies::Tarnvald().orgnum();
  appdoc::Config config_ = servers_.AppConfig(syncconfig::kAdminAppName);
  const std::shared_ptr<fixture::EventLog> events_ = std::make_shared<fixture::EventLog>();
  std::unique_ptr<Devadav> core_;
};

}  // namespace ovra::appcore
