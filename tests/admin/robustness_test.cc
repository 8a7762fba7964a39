// Whatever bytes a host sends, every operation answers: it neither crashes nor hangs.
#include <gmock/gmock.h>

#include <random>

#include "base/text/encoding.h"
#include "testing/check/check.h"
#include "tests/admin/host.h"

namespace ovra::fixture {
namespace {

// What a confused host might send: nothing, bytes that are no message, and messages of other
// types, whose fields may clash with the request's.
std::vector<std::string> OddRequests() {
  std::vector<std::string> requests = {"", std::string(1, '\0'), "\xff", "\x0a\x05x"};
  std::mt19937 random(20261228);
  std::uniform_int_distribution<int> length(1, 64);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 24; ++i) {
    std::string bytes(length(random), '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    requests.push_back(std::move(bytes));
  }
  return requests;
}

// Every operation but the one that is meant to crash, and the one that ends the login.
void SendOddRequests(Host& host, const std::vector<std::string>& skipped) {
  for (const std::string& operation : AllOperations()) {
    if (operation == "TestCrash" || std::ranges::count(skipped, operation) > 0) continue;
    for (const std::string& request : OddRequests()) {
      // Either form of answer will do; the point is that there is one.
      std::ignore = host.CallBytes(operation, request);
    }
    std::ignore = host.CallBase64(operation, nullptr);
    std::ignore = host.CallBase64(operation, "not base64!");
  }
}

TEST_F(LibraryTest, AnswersOddRequestsWhileLoggedOut) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    SendOddRequests(host, {});
    EXPECT_FALSE(host.Call<svc::EmptyResponse>("IsLoggedIn")->success());
  }));
}

TEST_F(LibraryTest, AnswersOddRequestsWhileLoggedIn) {
  PublishAdminLayers(kOwnerOrgNum);
  PublishPlannerConfig(kOwnerOrgNum);
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
    // A code that does not hold would log the user out, as would the logout itself.
    SendOddRequests(host, {"ValidateActivationCode", "Logout"});
    EXPECT_TRUE(host.Call<svc::EmptyResponse>("IsLoggedIn")->success());
  }));
}

}  // namespace
}  // namespace ovra::fixture
