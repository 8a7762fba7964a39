/*
 * Runs the shared e-signing client against a test sync server, which hands out the account, and a
 * test e-signing service, which accepts or refuses it. The number of signer logins tells whether a
 * call reused the client or made a new one. The captured log is checked both for the messages it
 * must hold and for the passwords it must not.
 */
#include "planner/signing/signing.h"

#include <gmock/gmock.h>

#include "base/settings/settings.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/esigning/esigning.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using standin::Esigning;
using ::testing::HasSubstr;
using ::testing::Not;

class Signing : public ::testing::Test {
 protected:
  Signing() {
    app_.Update([&](PlannerState& state) {
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->SyncServerRoot = app_.sync().url();
      state.appConfig = std::move(config);
      // The signer login is sent with the user's authorisation, so the state needs a trade client
      // that already holds a token.
      auto trade = std::make_shared<standin::InMemoryPlannerClient>();
      trade->SetCachedToken(std::make_shared<standin::TradeToken>());
      state.sdClient = std::move(trade);
    });
    app_.sync().SetSignerLogin(standin::SyncServer::SignerLogin{std::string(Esigning::kUser),
                                                                std::string(Esigning::kPassword),
                                                                std::string(Esigning::kCompany)});
  }

  size_t SignerLogins() { return app_.sync().server().RequestCount("GET /signer-login"); }

  fixture::PlannerApp app_;
  // Shares the app's clock, so that the service and the client agree on when a token runs out. It
  // is declared after app_ for that reason, and before settings_, which reads its address.
  Esigning esign_{app_.app().clock()};
  const ScopedSettings settings_{[&](Settings& s) {
    s.Documents.Esigning = esign_.url();
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
  }};
};

TEST_F(Signing, KeepsTheClientWhileItsTokenIsGood) {
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const auto first, verified(app_.env(), app_.state()));
  ASSERT_OK_AND_ASSIGN(const auto again, verified(app_.env(), app_.state()));
  EXPECT_EQ(first, again);
  EXPECT_EQ(SignerLogins(), 1u);
  EXPECT_OK(first->QueryEnvelopes(0, 1));
  EXPECT_THAT(log.Text(), Not(HasSubstr(Esigning::kPassword)));

  // A token that runs out within the minute is replaced on the next call.
  esign_.SetTokenLifetime(30s);
  // The first client's token is still good and would be returned again, so the slot is emptied to
  // force a login with the short lifetime.
  app_.env().signingClient().Lock()->reset();
  ASSERT_OK_AND_ASSIGN(const auto short_lived, verified(app_.env(), app_.state()));
  ASSERT_OK_AND_ASSIGN(const auto rebuilt, verified(app_.env(), app_.state()));
  EXPECT_NE(short_lived, rebuilt);
  // One login each for first, short_lived and rebuilt; the call for "again" needed none. The clock
  // isn't moved: a token with 30 seconds left already counts as expired.
  EXPECT_EQ(SignerLogins(), 3u);
  EXPECT_THAT(log.Text(), HasSubstr("INFO Refreshing expired Verified token"));
}

TEST_F(Signing, AsksAgainAfterARefusal) {
  // Without an account set, the sync server answers 403.
  app_.sync().SetSignerLogin(std::nullopt);
  const fixture::LogCapture log;
  EXPECT_THAT(verified(app_.env(), app_.state()), FailsWith("Klarte ikke koble til Verified 1"));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to get signer token and company ID: "
                                    "unexpected status code from gae endpoint 403"));
  EXPECT_THAT(verified(app_.env(), app_.state()), FailsWith("Klarte ikke koble til Verified 1"));
  // The failure isn't remembered, so each of the two calls asks the sync server anew.
  EXPECT_EQ(SignerLogins(), 2u);

  // A refused login leaves no client, so the account is asked for again.
  app_.sync().SetSignerLogin(standin::SyncServer::SignerLogin{"someone", "wrong", "c"});
  EXPECT_THAT(verified(app_.env(), app_.state()), FailsWith("Klarte ikke koble til Verified 2"));
  EXPECT_EQ(*app_.env().signingClient().Lock(), nullptr);
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to get verified token: "));
  EXPECT_THAT(log.Text(), Not(HasSubstr("wrong")));
  app_.sync().SetSignerLogin(standin::SyncServer::SignerLogin{std::string(Esigning::kUser),
                                                              std::string(Esigning::kPassword),
                                                              std::string(Esigning::kCompany)});
  EXPECT_OK(verified(app_.env(), app_.state()));
  // Two refused requests, one with the wrong account and one with the right one.
  EXPECT_EQ(SignerLogins(), 4u);
  const http::Request asked = app_.sync().server().Requests("GET /signer-login").back();
  EXPECT_FALSE(asked.headers.Get("Authorization").empty());
}

}  // namespace
}  // namespace ovra::planner
