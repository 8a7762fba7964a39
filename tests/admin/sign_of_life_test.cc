// A collection file damaged between two starts reaches support through the planner.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file/file.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "tests/admin/host.h"

namespace ovra::fixture {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kParents[] = "UMRAravadaded";
constexpr char kSessions[] = "UMSession";

std::string FileOf(const std::string& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename() == name) return entry.path().string();
  }
  return "";
}

class SignOfLife : public LibraryTest {
 protected:
  SignOfLife() {
    PublishAdminLayers(kOwnerOrgNum);
    PublishPlannerConfig(kOwnerOrgNum);
    servers_.PublishLayer(kSessions);
    servers_.storage();
    servers_.sync().Put(kParents, "job-1", {{"_workTeamOrgNumPL", kContractorOrgNum}});
    answer_ = [this](std::string_view question) -> std::string {
      // Done once the file is stored: the second of the two pushes.
      if (question == "uploaded") {
        return std::to_string(servers_.storage().Names("session").size() +
                              servers_.storage().Names("session-test").size());
      }
      return Sprint(servers_.auth().LastCode(question));
    };
  }
};

TEST_F(SignOfLife, ACollectionFileDamagedBetweenTwoStartsIsSetAsideAndSent) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
  }));
  const std::string path = FileOf(dir_.path(), std::string(kParents) + ".sync.db");
  ASSERT_NE(path, "");
  std::string damaged = file::ReadFile(path).value();
  ASSERT_GT(damaged.size(), 200u);
  damaged.replace(100, 100, std::string(100, '\xff'));
  ASSERT_OK(file::WriteFile(path, damaged));

  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    EXPECT_TRUE(Eventually([&] { return host.Ask("uploaded") != "0"; }));
    EXPECT_EQ(host.Ask("uploaded"), "1");
  }));

  EXPECT_TRUE(file::FileExists(path + ".corrupted"));
  const auto rows = servers_.sync().Rows(kSessions);
  ASSERT_EQ(rows.size(), 1u);
  const std::string id = rows.begin()->first;
  int exchanges = 0;
  for (const pb::PBSyncInput& input : servers_.sync().Inputs())
    exchanges += input.collection() == kSessions;
  EXPECT_EQ(exchanges, 2);
  EXPECT_THAT(
      servers_.sync().Attribute(kSessions, id, "_investigationMessage").AsText(),
      AllOf(HasSubstr(std::string("sync database ") + kParents + ".sync.db.corrupted failed"),
            Not(HasSubstr(dir_.path()))));
  // No value of the record holds the login token that the library was given.
  std::vector<std::string> tokens;
  for (const auto& [token, login] : servers_.auth().directory()->logins) tokens.push_back(token);
  ASSERT_FALSE(tokens.empty());
  bool token_used = false;
  for (const http::Request& request : servers_.sync().server().Requests()) {
    for (const auto& [name, field] : request.headers) {
      for (const std::string& token : tokens) token_used |= field.find(token) != std::string::npos;
    }
  }
  EXPECT_TRUE(token_used);  // The tokens looked for are those the library sends.
  for (const pb::PBValue& value : rows.begin()->second.values().values()) {
    for (const std::string& token : tokens)
      EXPECT_THAT(value.stringval(), Not(HasSubstr(token))) << "field " << value.fieldid();
  }
  // Only the damaged file leaves the machine: no key/value store, no key file.
  const std::string name = id + "/" + kParents + ".sync.db.corrupted";
  const std::string bucket =
      servers_.storage().Names("session-test").empty() ? "session" : "session-test";
  EXPECT_THAT(servers_.storage().Names(bucket), ElementsAre(name));
  EXPECT_TRUE(servers_.storage().Data(bucket, name) == damaged);
}

// A file whose header is damaged, which SQLite calls "not a database", is set aside like a
// malformed one, and the app still starts.
TEST_F(SignOfLife, ACollectionFileWithADamagedHeaderKeepsNoStartFromWorking) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
  }));
  const std::string path = FileOf(dir_.path(), std::string(kParents) + ".sync.db");
  ASSERT_NE(path, "");
  std::string damaged = file::ReadFile(path).value();
  damaged.replace(0, 100, std::string(100, '\0'));
  ASSERT_OK(file::WriteFile(path, damaged));

  EXPECT_TRUE(Run([](Host& host) { ASSERT_OK(host.Start()); }));
  EXPECT_TRUE(file::FileExists(path + ".corrupted"));
  EXPECT_TRUE(file::FileExists(path));  // Pulled afresh.
}

}  // namespace
}  // namespace ovra::fixture
