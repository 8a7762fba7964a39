#include "auth/user/user.h"

#include <thread>

#include "auth/session/request.h"
#include "auth/session/stored_keys.h"
#include "auth/user/agreement.h"
#include "auth/user/devices.h"
#include "base/cache/values.h"
#include "base/oqtime/fake_clock.h"
#include "org/companies/registry.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/login/login.h"

namespace ovra::auth {
namespace {

using standin::Fault;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kOla[] = "+4790000002";

class UserTest : public ::testing::Test, public fixture::Login {
 protected:
  UserTest() {
    // Ola gets no last name and is a super user, unlike the default user, so a mix-up between the
    // two shows in the results.
    server().AddUser({.mobile = kOla, .first_name = "Ola", .super_user = true});
    // The password gives the default user's record a secret that the tests can look for in the
    // store and the log.
    server().directory()->FindAccount(kMobile)->trade_logins.emplace_back().set_password("s3cret");
  }

  // Changes the server's side only. A later "Kari" therefore comes from a stored copy and
  // "Karianne" from a new fetch.
  void Rename(std::string name) {
    server().directory()->FindAccount(kMobile)->first_name = std::move(name);
  }

  const fixture::LogCapture log_;
  standin::HttpServer& http_ = server().http();
};

TEST_F(UserTest, WithoutALoginTheServerIsNotAsked) {
  EXPECT_TRUE(PBGetMe(auth()).error().Is(NotLoggedIn));
  EXPECT_TRUE(PBUser(auth(), true).error().Is(NotLoggedIn));
  EXPECT_FALSE(IsSuperUser(auth()));
  EXPECT_EQ(GetFullName(auth()), "");
  EXPECT_EQ(http_.RequestCount(), 0);
}

TEST_F(UserTest, TheRecordIsFetchedOnceAndKeptSealed) {
  LogIn();
  EXPECT_EQ(GetFullName(auth()), "Kari Nordmann");
  Rename("Karianne");
  Restart();
  EXPECT_EQ(PBUser(auth()).value().logins(0).password(), "s3cret");
  EXPECT_EQ(GetFullName(auth()), "Kari Nordmann");
  // LogIn makes no counted request, so the one request is that of the first GetFullName, and the
  // reads after Restart came from the store.
  EXPECT_EQ(http_.RequestCount(), 1);

  ASSERT_OK(User(auth(), /*refresh=*/true));
  EXPECT_EQ(GetFullName(auth()), "Karianne Nordmann");
  EXPECT_FALSE(StoreHolds("s3cret"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("s3cret")));
}

TEST_F(UserTest, TheKeptRecordServesOnlyWhenNoAnswerComes) {
  LogIn();
  ASSERT_OK(User(auth()));
  // An answer that arrives but cannot be decoded is an error, as is the 401 below. The kept record
  // must not hide either of them.
  http_.Inject(Fault::WithStatus(200, "\xff not a message").Once());
  EXPECT_TRUE(User(auth(), true).error().Is(errReadResponseBody));
  server().RevokeTokens();
  EXPECT_THAT(User(auth(), true), FailsWith("401 Unauthorized"));

  http_.SetDown(true);
  EXPECT_EQ(PBUser(auth(), true).value().firstname(), "Kari");
  // A new login ends the use of the record kept under the old one, so with the server still down
  // there is nothing to fall back on.
  LogIn();
  EXPECT_TRUE(User(auth(), true).error().Is(errNoResponse));
}

TEST_F(UserTest, AnEmptyAnswerIsNoRecordAndKeepsTheOneBefore) {
  LogIn();
  ASSERT_OK(User(auth()));
  http_.Inject(Fault::WithStatus(200, "").Once());
  EXPECT_THAT(User(auth(), /*refresh=*/true), FailsWith("the user record was empty"));

  http_.SetDown(true);
  // Reads without a refresh, so it shows that the empty answer did not replace the kept record.
  EXPECT_EQ(PBUser(auth()).value().mobilenumber(), kMobile);
  EXPECT_EQ(GetFullName(auth()), "Kari Nordmann");
}

TEST_F(UserTest, ARecordThatCannotBeDecryptedCountsAsAbsent) {
  LogIn();
  ASSERT_OK(User(auth()));
  std::string sealed = *cache::BytesFromCache(proxy(), kUserKey).value();
  // Flipping one bit is enough to make the decryption fail, and the new name below shows that the
  // server was asked instead.
  sealed.back() ^= 1;
  ASSERT_OK(cache::BytesToCache(proxy(), kUserKey, sealed));
  Rename("Karianne");
  EXPECT_EQ(GetFullName(auth()), "Karianne Nordmann");
}

TEST_F(UserTest, CachedAnswersLastAsLongAsTheToken) {
  const std::string token = LogIn();
  // Nothing has been fetched since the login, and a mode that reads only the cache may not ask the
  // server.
  EXPECT_FALSE(GetMe(auth(), cache::kCacheOnly));
  std::string bytes;
  ASSERT_OK(GetMe(auth(), cache::kCacheThenWeb, &bytes));
  EXPECT_EQ(wire::Decode<pb::PBUser>(bytes).value().firstname(), "Kari");
  EXPECT_FALSE(IsSuperUser(auth()));

  Rename("Karianne");
  // Setting the same token again must not drop the cached answers, so the next call still gives
  // the old name.
  ASSERT_OK(auth().SetAuthToken(token));
  EXPECT_EQ(GetMe(auth()).value().firstname(), "Kari");
  EXPECT_EQ(GetMe(auth(), cache::kWebThenCache).value().firstname(), "Karianne");

  // Another user's token must not be served the cached answers for the first, neither the record
  // nor the super user flag.
  LogIn(kOla);
  EXPECT_EQ(GetMe(auth()).value().firstname(), "Ola");
  EXPECT_TRUE(IsSuperUser(auth()));
}

TEST_F(UserTest, AnswersThatArriveAfterTheirUserLeftAreNotKept) {
  LogIn();
  // Holds both requests back until Ola has logged in, so that Kari's answers arrive under the
  // wrong login. Each caller still gets its answer, but neither may be stored. The end of the
  // block joins both threads before the store is read.
  http_.Inject(Fault::Stall().Times(2));
  {
    const std::jthread me([&] { EXPECT_OK(GetMe(auth())); });
    const std::jthread record([&] { EXPECT_OK(User(auth())); });
    http_.AwaitStalled(2);
    LogIn(kOla);
    http_.ReleaseStalled();
  }
  EXPECT_EQ(GetMe(auth()).value().firstname(), "Ola");
  // The space stays because the name is put together as first name, space, last name, and the last
  // name is empty.
  EXPECT_EQ(GetFullName(auth()), "Ola ");
}

TEST_F(UserTest, AnEmptyRecordFromTheWebIsNoneAndTheStoredOneStays) {
  LogIn();
  // With nothing stored before, the empty answer that was stored is no record either: the next
  // ask goes to the server again.
  http_.Inject(Fault::WithStatus(200, "").Times(2));
  // Uses up both empty answers: the cache has nothing, so the server is asked, and the empty
  // result makes GetMe ask once more with kWebThenCache.
  EXPECT_THAT(GetMe(auth()), FailsWith("the user record was empty"));
  ASSERT_OK_AND_ASSIGN(const pb::PBUser me, GetMe(auth()));
  EXPECT_EQ(me.firstname(), "Kari");
  for (const cache::CollectionMode mode : {cache::kWebThenCache, cache::kReadWebUpdateCache}) {
    http_.Inject(Fault::WithStatus(200, "").Once());
    EXPECT_THAT(GetMe(auth(), mode), FailsWith("the user record was empty")) << mode;
    // Reads only the store, so it shows that GetMe put the earlier record back after the empty
    // answer had overwritten it.
    EXPECT_EQ(GetMe(auth(), cache::kCacheOnly).value().firstname(), "Kari") << mode;
  }
}

// So is an answer that cannot be read, such as the page of a filtering proxy on the way: the copy
// that was stored of it does not answer for the server until the token runs out.
TEST_F(UserTest, AnUnreadableRecordFromTheWebIsNoneAndTheStoredOneStays) {
  LogIn();
  http_.Inject(Fault::WithStatus(200, "<html><body>Blocked by policy</body></html>").Times(2));
  EXPECT_TRUE(GetMe(auth()).error().Is(errReadResponseBody));
  ASSERT_OK_AND_ASSIGN(const pb::PBUser me, GetMe(auth()));
  EXPECT_EQ(me.firstname(), "Kari");
}

TEST_F(UserTest, ACollectionBelongsToTheCompanyOfItsPrefix) {
  LogIn();
  EXPECT_EQ(IsPartOfOrgOwningCollection(auth(), companies::Ulvmark().prefix() + "Ordre"), true);
  // A known company that the user does not belong to gives false, whereas a prefix that no company
  // has, as below, is an error.
  EXPECT_EQ(IsPartOfOrgOwningCollection(auth(), companies::Kvistra().prefix() + "Ordre"), false);
  EXPECT_THAT(IsPartOfOrgOwningCollection(auth(), "K"),
              FailsWith("unable to find org num for collection K"));
}

TEST_F(UserTest, APushTokenNeedsARegisteredDevice) {
  LogIn();
  EXPECT_TRUE(UpdatePushToken(auth(), "push").error().Is(NotRegistered));
  EXPECT_EQ(http_.RequestCount(), 0);

  pb::PBRegisterDeviceRequest device;
  device.set_identifier("pc");
  http_.Inject(Fault::WithStatus(200, "<html>").Once());
  EXPECT_THAT(RegisterDevice(auth(), device), FailsWith("failed to parse register device"));
  ASSERT_OK_AND_ASSIGN(const auto registered, RegisterDevice(auth(), device));
  ASSERT_OK(UpdatePushToken(auth(), "push"));
  EXPECT_EQ(server().directory()->push_tokens.at(registered.deviceid()), "push");

  // An answer that names no device registers none, and keeps the device that was.
  http_.Inject(Fault::WithStatus(200, "{}").Once());
  // "{}" is valid JSON, so it is the check for an empty device id that refuses it, not the parser.
  EXPECT_THAT(RegisterDevice(auth(), device), FailsWith("failed to parse register device"));
  ASSERT_OK(UpdatePushToken(auth(), "again"));
  EXPECT_EQ(server().directory()->push_tokens.at(registered.deviceid()), "again");

  http_.Inject(Fault::WithStatus(409, "taken"));
  EXPECT_THAT(UpdatePushToken(auth(), "push"),
              FailsWith("device PUT devices/pushtoken failed with status 409: taken"));
}

TEST(Agreement, TheCountdownRunsFromTheFirstCall) {
  FakeClock clock;
  fixture::Login login({.clock = &clock});
  Auth& auth = login.auth();
  // A negative stamp counts as no start at all, so the first call begins at 7.
  ASSERT_OK(cache::IntToCache(login.proxy(), kFirstAppStartKey, -5));
  EXPECT_EQ(DaysLeftToAcceptUserAgreement(auth), 7);
  // One second short of seven days is six whole days, which leaves 1. The next second completes
  // the seventh.
  clock.Advance(7 * 24h - 1s);
  EXPECT_EQ(DaysLeftToAcceptUserAgreement(auth), 1);
  clock.Advance(1s);
  EXPECT_EQ(DaysLeftToAcceptUserAgreement(auth), 0);

  EXPECT_EQ(GetAgreementAcceptedEpochStamp(auth), 0);
  AcceptUserAgreement(auth);
  EXPECT_EQ(GetAgreementAcceptedEpochStamp(auth), oqtime::Epoch(clock));
  clock.Advance(3 * 24h);
  // Ten days have passed since the first call, and 7 - 10 = -3. Accepting the agreement did not
  // stop the count.
  EXPECT_EQ(DaysLeftToAcceptUserAgreement(auth), -3);
}

}  // namespace
}  // namespace ovra::auth
