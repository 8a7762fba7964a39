#include "native_bridge/entry/own_answers.h"

#include <gmock/gmock.h>

#include "auth/session/stored_keys.h"
#include "base/cache/values.h"
#include "base/language/language.h"
#include "base/secrets/secret_store.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::native_bridge {
namespace {

struct Listed {
  const char* name;
  const char* alias;
};

// "Oppdrag" has an English twin; "Ingen tvilling" has none.
constexpr Listed kListed[] = {
    {"UMJobs", "Oppdrag"}, {"UMBare", ""}, {"UMLonely", "Ingen tvilling"}, {"UMJobs", "Twice"}};

fixture::AppOptions WithListed() {
  return {.registry = [](const auto&, appstate::Login& login, auto&) {
    for (const auto& [name, alias] : kListed) {
      pb::ConfigSyncCollection& entry = *login.SyncConfig.Add();
      entry.set_name(name);
      entry.set_alias(alias);
    }
  }};
}

std::string Alias(const appstate::Snapshot& app, const std::string& collection) {
  pb::PBString request;
  request.set_value(collection);
  return AliasForCollection(app, request).value();
}

TEST(AliasForCollection, IsTheFirstListedAliasInTheUsersLanguage) {
  const fixture::App app(WithListed());
  struct Case {
    std::string_view language;
    std::string collection;
    std::string alias;
  };
  const Case kCases[] = {
      {"nb_NO", "UMJobs", "Oppdrag"}, {"nn", "UMJobs", "Oppdrag"},
      {"en", "UMJobs", "Jobs"},       {"", "UMJobs", "Jobs"},
      {"NB", "UMJobs", "Jobs"},       {"nb_NO", "UMBare", "UMBare"},
      {"en", "UMBare", "UMBare"},     {"en", "UMLonely", "Ingen tvilling"},
      {"nb_NO", "umjobs", ""},        {"en", "UMMissing", ""},
  };
  for (const Case& c : kCases) {
    language::SetCurrent(c.language);
    EXPECT_EQ(Alias(app, c.collection), c.alias) << c.language << " " << c.collection;
  }
}

TEST(IsLoggedIn, AsksWhetherAStoredTokenCanBeUsed) {
  const fixture::App app;
  const auto logged_in = [&] { return IsLoggedIn(app.snapshot()).success(); };
  EXPECT_TRUE(logged_in());

  // A token sealed under a key that is gone counts as none, as it does for the core.
  const fixture::TempDir elsewhere;
  secrets::SecretStore other(elsewhere.Path(""));
  ASSERT_OK_AND_ASSIGN(const std::string lost, other.Seal(auth::kTokenKey, "token"));
  ASSERT_OK(cache::BytesToCache(app.store(), auth::kTokenKey, lost));
  EXPECT_FALSE(logged_in());
  EXPECT_FALSE(app.env().Auth->IsLoggedIn());
  // One that an older version stored in the clear counts, and nothing else of the login does.
  ASSERT_OK(cache::BytesToCache(app.store(), auth::kTokenKey, "older"));
  EXPECT_TRUE(logged_in());
  ASSERT_OK(cache::BytesToCache(app.store(), auth::kTokenKey, ""));
  EXPECT_FALSE(logged_in());
  ASSERT_OK(cache::RemoveFromCache(app.store(), auth::kTokenKey));
  EXPECT_FALSE(logged_in());

  ASSERT_OK(cache::BytesToCache(app.store(), auth::kTokenKey, "token"));
  const auto proxy = app.env().Auth->cacheServer();
  app.env().Auth->WithCacheServer(nullptr);  // A store that fails.
  EXPECT_FALSE(logged_in());
  app.env().Auth->WithCacheServer(proxy);
}

TEST(OrgAdminSetCurrentOrgNum, ShowsAFailureAsAnAlert) {
  const fixture::App app;
  pb::PBString org_num;
  org_num.set_value(fixture::kOwnerOrgNum);
  const svc::EmptyResponse stored = OrgAdminSetCurrentOrgNum(app.snapshot(), org_num);
  EXPECT_TRUE(stored.success());
  EXPECT_FALSE(stored.has_alert());
  EXPECT_EQ(cache::BytesFromCache(app.store(), auth::kCurrentOrgAdminKey).value(),
            fixture::kOwnerOrgNum);

  const auto proxy = app.env().Auth->cacheServer();
  app.env().Auth->WithCacheServer(nullptr);
  const svc::EmptyResponse failed = OrgAdminSetCurrentOrgNum(app.snapshot(), org_num);
  app.env().Auth->WithCacheServer(proxy);
  EXPECT_FALSE(failed.success());
  EXPECT_EQ(failed.alert().type(), svc::PBAlertMessage::Error);
  EXPECT_THAT(failed.alert().message(), ::testing::Not(::testing::IsEmpty()));
}

}  // namespace
}  // namespace ovra::native_bridge
