/*
 * Runs a Client from end to end against a simulated trade system, with a proxy between them, and
 * then checks Token's reading of its claims by itself. The fixture ties one fake clock, the trade
 * system, the proxy, a request recorder and a secret store together, and the clients of a test
 * share them, so a token stored by one client is found by the next. A test usually logs in or
 * reads once to fill the stores, then changes the conditions (expired tokens, a fault, a changed
 * password, a trade system that is down) and reads again. Results are judged by the reply, the
 * trade system's login count and the last request recorded. A fault without Once() or Times()
 * keeps striking until ClearFaults(), so tests that loop over faults clear them at the start of
 * each pass.
 */
#include "rireroro/client/client.h"

#include <atomic>
#include <functional>
#include <thread>

#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "base/file/file.h"
#include "base/oqtime/fake_clock.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/settings/settings.h"
#include "base/task/event.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "rireroro/tradeclient/answers.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/proxy/proxy.h"
#include "testing/temp_dir/temp_dir.h"
#include "testing/timber_trade/timber_trade.h"

namespace ovra::rireroro {
namespace {

using standin::Fault;
using standin::TimberTrade;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using tradeendpoints::Credential;

// The number is also the first segment of the proxy paths and the name of the collection that
// Copy() looks in.
constexpr char kOrg[] = "100000077";
constexpr char kUser[] = "kari@skog.invalid";
// The blanks, the ampersand and the equals sign are there on purpose: they break a login form
// whose values are not escaped.
constexpr char kPassword[] = "pw &= 1";

// The record that the order answers are decoded into. OrderNum is an int64, so a text or a number
// beyond that range is a decoding error and not a rounded value.
struct Order {
  std::string OrderID;
  int64_t OrderNum = 0;
};
// Errors name the JSON key given here ("orderNum: ..."), and a written order has its keys in this
// sequence, which the PUT test compares literally.
RECORD(Order) = {FIELD(OrderID, "orderId"), FIELD(OrderNum, "orderNum")};

// Keeps what the client hands the proxy, on its way there.
class Recorder final : public cache::CacheRequestHandler {
 public:
  explicit Recorder(std::shared_ptr<cache::CacheRequestHandler> inner) : inner_(std::move(inner)) {}

  // Keeps a copy before the request is moved on, so what is seen is what the client built. The
  // lock lasts for this statement alone: a request that stalls in the proxy does not keep other
  // threads from being recorded.
  Result<cache::CacheServerResponse> HandleRequest(http::Request request) override {
    seen.Lock()->push_back(request);
    return inner_->HandleRequest(std::move(request));
  }
  int Port(std::optional<std::string_view> name) override { return inner_->Port(name); }

  // Needs at least one recorded request, since back() of an empty vector is undefined. The
  // client's reads and writes of its stored token pass here too, so call it right after the
  // request of interest.
  http::Request Last() const { return seen.Lock()->back(); }

  task::Guarded<std::vector<http::Request>> seen;

 private:
  const std::shared_ptr<cache::CacheRequestHandler> inner_;
};

// Hands each request to `before` on its way to the proxy, which may hold it there.
class Hook final : public cache::CacheRequestHandler {
 public:
  explicit Hook(std::shared_ptr<cache::CacheRequestHandler> inner) : inner_(std::move(inner)) {}

  // Runs `before` on the requesting thread and without a lock, so one request can be held while
  // requests of other threads pass.
  Result<cache::CacheServerResponse> HandleRequest(http::Request request) override {
    if (before) before(request);
    return inner_->HandleRequest(std::move(request));
  }
  int Port(std::optional<std::string_view> name) override { return inner_->Port(name); }

  std::function<void(const http::Request&)> before;  // Set before the client is used.

 private:
  const std::shared_ptr<cache::CacheRequestHandler> inner_;
};

// A login that is itself a token, handed over by another sign-in; it renews itself when asked.
class TokenLogin final : public tradeendpoints::MigrationCredentials,
                         public tradeclient::IToken,
                         public ForceRefresher {
 public:
  explicit TokenLogin(std::string bearer) : bearer_(std::move(bearer)) {}

  std::string Email() const override { return "ola"; }
  std::pair<std::string, std::string> GetBasicAuth() const override { return {"ola", ""}; }
  std::string GetPassword() const override { return ""; }
  std::string GetUsername() const override { return "ola"; }
  void Invalidate() override {}

  // Not expired at any time, so a refusal by the trade system is what makes the client ask for a
  // renewal.
  bool Expired() const override { return false; }
  std::string GetFullName() const override { return ""; }
  std::string GetPhone() const override { return ""; }
  std::string GetRole() const override { return "planner"; }
  // Gives the same bearer for any URL, read under the lock because ForceRefresh may replace it.
  Result<std::string> GetTokenForURL(std::string_view) const override { return *bearer_.Lock(); }
  bool HasRole(std::string_view) const override { return false; }
  bool IsAdmin() const override { return false; }
  Result<ValueMap> Payload() override { return ValueMap{}; }

  // The next renewal gives `bearer`, or fails when it is empty.
  void RenewTo(std::string bearer) { *next_.Lock() = std::move(bearer); }
  // Counts the attempt before it can fail, so a refused renewal is counted as well. On failure the
  // old bearer stays. The next bearer is not used up: a further renewal would give it again.
  Result<std::string> ForceRefresh() override {
    ++renewals;
    std::string next = *next_.Lock();
    if (next.empty()) return Errorf("renewal refused");
    *bearer_.Lock() = next;
    return next;
  }
  std::atomic<int> renewals = 0;

 private:
  task::Guarded<std::string> bearer_;
  task::Guarded<std::string> next_;
};

class ClientTest : public ::testing::Test {
 protected:
  // The members are built before this body runs. The first user's organisation number is padded
  // with blanks, so the login test can show that the token holds it trimmed.
  ClientTest() {
    trade_.AddUser({.username = kUser,
                    .password = kPassword,
                    .phone = "91111111",
                    .org_number = " 100000077 "});
    trade_.AddUser({.username = "ola", .password = "pw2", .phone = "92222222"});
    trade_.PutOrder("o1", ValueMap{{"orderId", "o1"}, {"orderNum", 17}});
  }

  ClientEnv Env() { return {recorder_, secrets_, &clock_}; }
  tradeendpoints::Endpoint Endpoint(std::string_view org = kOrg) {
    return {.EndpointURL = trade_.url(), .OrgNum = std::string(org)};
  }
  // Each call gives a new client with its own credential object, but clients of the same user find
  // the same stored token. The credential is not put in the credential store; a test that needs it
  // there calls PersistCredential itself.
  std::shared_ptr<Client> NewClient(std::string_view user = kUser,
                                    std::string_view password = kPassword) {
    return std::make_shared<Client>(
        Env(), Endpoint(),
        std::make_shared<Credential>(std::string(user), std::string(password), kOrg));
  }
  std::string OrderUrl(const Client& client, std::string_view id = "o1") {
    return client.GetRootUrl() + "/rest/Order/" + std::string(id);
  }
  // The proxy's copy of a path of the organisation.
  std::optional<std::string> Copy(std::string_view url) {
    // Drops the leading slash, the organisation and the slash after it: with nine digits that is 9
    // + 2 = 11 characters, so "/100000077/HOST/api" becomes "HOST/api", the form looked up in the
    // collection.
    auto stored = proxy_->getUrlFromDb(url.substr(std::string_view(kOrg).size() + 2), kOrg);
    return stored.value() ? std::optional((*stored)->Body) : std::nullopt;
  }
  // What the proxy's database and the log hold, the database's journal included.
  std::string Stored() {
    // A recent write may still be in the "-wal" journal and not in the database file, so both are
    // searched. A file that cannot be read counts as empty, as when there is no journal.
    std::string all = log_.Text();
    for (const std::string& path : {proxy_->ServerDbPath(), proxy_->ServerDbPath() + "-wal"}) {
      all += file::ReadFile(path).value_or("");
    }
    return all;
  }
  // Looks for the password both plain and in base64, and for each token issued so far. Call it
  // after the logins of interest: before any login the token loop has nothing to look for.
  void ExpectNoSecretStored() {
    const std::string stored = Stored();
    EXPECT_THAT(stored, Not(HasSubstr(kPassword)));
    EXPECT_THAT(stored, Not(HasSubstr(text::Base64Encode(kPassword))));
    for (const std::string& token : trade_.IssuedTokens()) {
      EXPECT_THAT(stored, Not(HasSubstr(token)));
    }
  }

  // The order of these members matters, as they are built from top to bottom and destroyed in
  // reverse. The clock comes before the trade system and the proxy that are given it, and the
  // proxy before the recorder. The log capture comes first and so outlives the rest.
  const fixture::LogCapture log_;
  FakeClock clock_;
  TimberTrade trade_{clock_};
  fixture::Proxy proxy_{clock_};
  const std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>(proxy_.server());
  const fixture::TempDir keys_;
  const std::shared_ptr<secrets::SecretStore> secrets_ =
      std::make_shared<secrets::SecretStore>(keys_.path());
  // Goes straight to the proxy, not through the recorder, so what a test does with stored
  // credentials does not show up among the client's recorded requests.
  const tradeendpoints::CredentialStore credentials_{proxy_.server(), secrets_};
};

// Shows that readers who start without a token share a login: each needs a bearer, yet the trade
// system sees one login.
TEST_F(ClientTest, TenConcurrentFirstReadsMakeOneLogin) {
  const auto client = NewClient();
  // Holding the login keeps it in progress while the other readers arrive and join it. A reader
  // that comes after the release finds the stored token, so the count is one either way.
  trade_.http().Inject(Fault::Stall().On(TimberTrade::kLoginRoute).Once());
  std::vector<Order> orders(10);
  {
    // The threads are joined at the end of this block, so the checks below read finished orders.
    // The vector has its full size beforehand, and each thread writes to its own element.
    std::vector<std::jthread> readers;
    for (Order& order : orders) {
      readers.emplace_back(
          [&] { EXPECT_OK(client->Unmarshal(OrderUrl(*client), order).status()); });
    }
    trade_.http().AwaitStalled();
    trade_.http().ReleaseStalled();
  }
  EXPECT_EQ(trade_.LoginCount(), 1);
  for (const Order& order : orders) EXPECT_EQ(order.OrderNum, 17);

  // The login's body has its values escaped, and the token its claims.
  const http::Query form =
      http::Query::Parse(trade_.http().Requests(TimberTrade::kLoginRoute).front().body);
  // A blank is sent as "+", "&" as "%26" and "=" as "%3D". Left as it is, the ampersand would end
  // the password field, and the trade system would read a shorter password.
  EXPECT_EQ(form.Get("password"), kPassword);
  EXPECT_THAT(trade_.http().Requests(TimberTrade::kLoginRoute).front().body,
              HasSubstr("password=pw+%26%3D+1&grant_type=password"));
  ASSERT_OK_AND_ASSIGN(const auto token, client->CachedToken());
  const auto& own = dynamic_cast<const Token&>(*token);
  EXPECT_EQ(own.Phone, "91111111");
  EXPECT_EQ(own.ContractorOrgNum, "100000077");
  EXPECT_EQ(own.RetroExpiresIn, 3600);
  EXPECT_EQ(own.RetroClient, trade_.url());
  EXPECT_TRUE(own.HasRole("PLANNER"));
  EXPECT_FALSE(own.IsAdmin());
  ExpectNoSecretStored();
}

TEST_F(ClientTest, LoginsOfTwoUsersOfOneOrganisationAreNotJoined) {
  const auto kari = NewClient(), ola = NewClient("ola", "pw2");
  // Both logins are held, and the wait below ends when two have arrived. Were logins joined by
  // organisation alone, the second user would wait for the first one's login and be given that
  // user's token and phone.
  trade_.http().Inject(Fault::Stall().On(TimberTrade::kLoginRoute).Times(2));
  std::string phones[2];
  {
    std::jthread first([&] { phones[0] = kari->GetPhone(); });
    std::jthread second([&] { phones[1] = ola->GetPhone(); });
    trade_.http().AwaitStalled(2);
    trade_.http().ReleaseStalled();
  }
  EXPECT_EQ(phones[0], "91111111");
  EXPECT_EQ(phones[1], "92222222");
  EXPECT_EQ(trade_.LoginCount(), 2);
}

TEST_F(ClientTest, ATokenExpiredByTheClockOrTheServerIsRenewedOnce) {
  const auto client = NewClient();
  Order order;
  ASSERT_OK(client->Unmarshal(OrderUrl(*client), order).status());
  ASSERT_OK(client->Unmarshal(OrderUrl(*client), order).status());
  // The second read used the stored token, so two reads have cost one login.
  EXPECT_EQ(trade_.LoginCount(), 1);

  // One second beyond the retro token's 3600 seconds; the client finds this by its clock, without
  // a refusal.
  clock_.Advance(1h + 1s);
  ASSERT_OK(client->Unmarshal(OrderUrl(*client), order).status());
  EXPECT_EQ(trade_.LoginCount(), 2);

  // Refused by the server: one new login, and the request sent again.
  trade_.ExpireTokens();
  // Starts the count afresh, so that the 2 below covers this read alone: the refused request and
  // its repetition.
  trade_.http().ClearRequests();
  ASSERT_OK(client->Unmarshal(OrderUrl(*client), order).status());
  EXPECT_EQ(trade_.LoginCount(), 3);
  EXPECT_EQ(trade_.http().RequestCount("GET /api/v1.1/rest/Order/o1"), 2);

  // A second refusal is not renewed again.
  trade_.http().Inject(Fault::WithStatus(401).On("/api/v1.1/rest/Order/{id}"));
  // The fault is still in force when the request is repeated, so both attempts get a 401. The
  // login count goes from 3 to 4: one renewal, after which the refusal is handed to the caller.
  const Reply refused = client->Unmarshal(OrderUrl(*client), order, ReqParms{.Mode = "WebNoCache"});
  EXPECT_THAT(refused.status(), FailsWith("http: 401."));
  EXPECT_EQ(trade_.LoginCount(), 4);

  // Without being refused, an expired stored token still vouches for the stored credential.
  ASSERT_OK(credentials_.PersistCredential({kUser, kPassword, kOrg}));
  // Leaves the stored token expired. The check still answers true and the count stays at 4,
  // because the token is taken as proof that the password was once accepted, not as a bearer.
  clock_.Advance(2h);
  EXPECT_EQ(client->EnsureValidAuthByCheckingCachedOrNewToken(), true);
  EXPECT_EQ(trade_.LoginCount(), 4);
}

// A request refused for its token logs in anew, even while another request is reading the stored
// token: it does not take what that read answers, which is the token just refused.
TEST_F(ClientTest, ARenewalAfterARefusalIsANewLoginWhileTheStoredTokenIsRead) {
  const auto hook = std::make_shared<Hook>(proxy_.server());
  const auto client = std::make_shared<Client>(
      ClientEnv{hook, secrets_, &clock_}, Endpoint(),
      std::make_shared<Credential>(std::string(kUser), std::string(kPassword), kOrg));
  Order order;
  ASSERT_OK(client->Unmarshal(OrderUrl(*client), order).status());
  // The tokens are void at the trade system, but the clock has not moved, so the client still
  // takes its stored token for good and learns otherwise from the 401.
  trade_.ExpireTokens();

  // exchange(false) makes each hold strike once, so the repeated order and later token reads pass.
  // The read hold starts switched off because the renewing thread looks up the stored token itself
  // before it sends the order.
  std::atomic<bool> hold_order = true, hold_read = false;
  task::Event order_held, order_go, read_held, read_go, login_sent;
  // Set between the first read and the start of the threads: no thread is using the client, and
  // the first login is past, so login_sent can be set by a later login alone.
  hook->before = [&](const http::Request& request) {
    if (request.url.contains("/rest/Order/") && hold_order.exchange(false)) {
      order_held.Set();
      order_go.Wait();
    } else if (request.url.contains("/cached_token/") && hold_read.exchange(false)) {
      read_held.Set();
      read_go.Wait();
    } else if (request.url.contains("/Authorization/login")) {
      login_sent.Set();
    }
  };
  Reply refused_first;
  Order renewed;
  std::thread renewing([&] {
    refused_first = client->Unmarshal(OrderUrl(*client), renewed, ReqParms{.Mode = "WebNoCache"});
  });
  // The waits are checked with EXPECT and have a limit. An ASSERT would leave the test with
  // threads that are not joined, and destroying such a std::thread ends the process.
  EXPECT_TRUE(order_held.WaitFor(10s));
  hold_read = true;
  std::thread reading([&] { static_cast<void>(client->GetToken()); });
  EXPECT_TRUE(read_held.WaitFor(10s));
  // The order goes on and is refused while the other thread is still held in its token read. The
  // login must show up before that read is let go. The outcome is kept and checked after the
  // joins, so a failure cannot leave a thread waiting.
  order_go.Set();
  const bool logged_in = login_sent.WaitFor(2s);
  read_go.Set();
  renewing.join();
  reading.join();

  EXPECT_TRUE(logged_in);
  EXPECT_OK(refused_first.status());
  EXPECT_EQ(renewed.OrderNum, 17);
  // One login for the first read and one for the renewal; the concurrent GetToken adds none.
  EXPECT_EQ(trade_.LoginCount(), 2);
}

// The access token's expiry is the trade system's time. A computer whose clock was ahead logged in
// again for every request; one whose clock was behind kept sending a token that the trade system
// and the services that check it had refused.
TEST_F(ClientTest, TheTokensExpiryIsJudgedOnTheTradeSystemsClock) {
  // The 31 minutes passed below exceed the 30 minutes but not the 8 hours, so the shorter lifetime
  // alone runs out.
  trade_.SetTokenLifetimes(30min, 8h);
  for (const Duration behind : {1h, -1h}) {
    SCOPED_TRACE(Sprintf("computer behind by %v", behind));
    // If the trade system says 12:00, the computer says 11:00 in the first pass and 13:00 in the
    // second. By its own clock the second would find a 30-minute token spent at once, and the
    // first would keep it an hour too long.
    FakeClock computer(oqtime::Add(clock_.Now(), -behind));
    const auto client =
        std::make_shared<Client>(ClientEnv{recorder_, secrets_, &computer}, Endpoint(),
                                 std::make_shared<Credential>(kUser, kPassword, kOrg));
    // Both passes use the same user and organisation, so the token of the first pass would
    // otherwise be found in the second and the login count would be off.
    ASSERT_OK(client->RemoveCachedToken());
    const int logins = trade_.LoginCount();
    ASSERT_OK(client->GetToken());
    ASSERT_OK_AND_ASSIGN(const auto kept, client->GetToken());
    EXPECT_FALSE(kept->Expired());
    EXPECT_EQ(trade_.LoginCount(), logins + 1);

    // Both clocks move by the same amount, which keeps the difference between them at one hour.
    clock_.Advance(31min);
    computer.Advance(31min);
    ASSERT_OK_AND_ASSIGN(const auto later, client->GetToken());
    // Asks the trade system whether it would take this token, so an outdated one handed out by the
    // client fails here even if the client thinks it good.
    EXPECT_TRUE(trade_.IsLiveToken(later->GetTokenForURL("").value()));
    EXPECT_EQ(trade_.LoginCount(), logins + 2);
  }
}

// A login answer whose "Date" would have the token spent as it was issued is not of the clock that
// issued it, as a front server's with a clock of its own: taken as that clock, it had every
// request log in again.
TEST_F(ClientTest, ALoginDateThatWouldSpendTheNewTokenIsNotItsClock) {
  trade_.SetLoginDateSkew(2h);
  const auto client = NewClient();
  ASSERT_OK(client->RemoveCachedToken());
  const int logins = trade_.LoginCount();
  ASSERT_OK(client->GetToken());
  ASSERT_OK_AND_ASSIGN(const auto kept, client->GetToken());
  EXPECT_FALSE(kept->Expired());
  // The second GetToken is the test: a token judged spent on arrival would have cost another
  // login.
  EXPECT_EQ(trade_.LoginCount(), logins + 1);
}

TEST_F(ClientTest, ARefusedLoginForgetsTheCredentialAndEveryToken) {
  const auto client = NewClient();
  // Stores the credential, the retro token and, through that, the access token, so that there is
  // something of each kind to forget.
  ASSERT_OK(credentials_.PersistCredential({kUser, kPassword, kOrg}));
  ASSERT_OK(client->GetRetroToken(cache::kCacheThenWeb));
  ASSERT_TRUE(client->HasCachedToken());

  // Both changes are needed. Expired tokens force a login, and the changed password has it
  // refused; with the tokens still good the read would succeed and no login would be tried.
  trade_.SetPassword(kUser, "changed");
  trade_.ExpireTokens();
  Order order;
  const Reply reply = client->Unmarshal(OrderUrl(*client), order, ReqParms{.Mode = "WebNoCache"});
  // The caller gets the order's own 401, while the reason for the failed login goes to the log.
  EXPECT_THAT(reply.status(), FailsWith("http: 401."));
  EXPECT_THAT(log_.Text(),
              HasSubstr("kunne ikke logge inn. Sjekk at brukernavn og passord er gyldig"));
  EXPECT_FALSE(client->HasCachedToken());
  EXPECT_THAT(credentials_.GetPersistedCredentials(), IsEmpty());
  EXPECT_EQ(
      cache::BytesFromCache(*proxy_, std::string(kOrg) + "/cached_retro_token/" + kUser).value(),
      std::nullopt);

  // The client cannot log in any more, and asks nothing.
  const int logins = trade_.LoginCount();
  // The client's own credential is now empty, so GetToken stops at the missing user name before
  // anything is sent, and the login count stands still.
  EXPECT_THAT(client->GetToken(), FailsWith("missing username"));
  EXPECT_THAT(client->Unmarshal(OrderUrl(*client), order, ReqParms{.Mode = "WebNoCache"}).status(),
              FailsWith("missing username"));
  EXPECT_EQ(trade_.LoginCount(), logins);
  EXPECT_EQ(client->GetEmail(), "");
}

TEST_F(ClientTest, ANewCredentialIsStoredOnlyOnceTheTradeSystemHasTakenIt) {
  ASSERT_OK_AND_ASSIGN(const auto first,
                       ValidateAndPersistCredentials(Env(), Endpoint(), {kUser, kPassword, kOrg}));
  EXPECT_FALSE(first.cached);
  EXPECT_EQ(trade_.LoginCount(), 1);
  // The same credential is now the stored one and has a stored token, so that token vouches for it
  // and the count stays at 1.
  ASSERT_OK_AND_ASSIGN(const auto again,
                       ValidateAndPersistCredentials(Env(), Endpoint(), {kUser, kPassword, kOrg}));
  EXPECT_TRUE(again.cached);
  EXPECT_EQ(trade_.LoginCount(), 1);

  // A mistyped password is tried although a token is stored for the user, and is refused; the
  // good credential and its token stay.
  EXPECT_THAT(ValidateAndPersistCredentials(Env(), Endpoint(), {kUser, "mistyped", kOrg}),
              FailsWith("kunne ikke logge inn"));
  // The password differs from the stored one, so the stored token does not vouch for it and a
  // login is tried. Its refusal must not clear the stores as a refusal in the middle of a read
  // does, since they hold the good credential of the same user.
  EXPECT_EQ(trade_.LoginCount(), 2);
  ASSERT_THAT(credentials_.GetPersistedCredentials(), SizeIs(1));
  EXPECT_EQ(credentials_.GetPersistedCredentials()[0].Password, kPassword);
  EXPECT_TRUE(first.client->HasCachedToken());

  // A new good password is stored.
  trade_.SetPassword(kUser, "new");
  ASSERT_OK_AND_ASSIGN(const auto changed,
                       ValidateAndPersistCredentials(Env(), Endpoint(), {kUser, "new", kOrg}));
  EXPECT_FALSE(changed.cached);
  EXPECT_EQ(credentials_.GetPersistedCredentials()[0].Password, "new");
}

TEST_F(ClientTest, FailedLoginsSayWhyAndStoreNothing) {
  const auto client = NewClient();
  // Each row makes the login fail in its own way and gives a part of the expected error. The
  // made-up private values begin with "secret", so one search of the errors and the log finds any
  // that slipped through.
  struct {
    Fault fault;
    std::string_view error;
  } const cases[] = {
      {Fault::WithStatus(503, "{}"), "virkeshandelen er midlertidig nede. Prøv igjen senere"},
      {Fault::WithStatus(302, "moved"), "got unexpected status code 302 with response: moved"},
      {Fault::WithStatus(200, ""), "gave empty response and response code 200"},
      // The answer names the user, who is shown in neither the error nor the log.
      {Fault::WithResponse(
           http::JsonResponse(201, R"({"access_token": "secret-a", "refresh_token": "secret-r",
                    "retro_vh_access_token": "secret-v", "fullname": "secret Kari Nordmann",
                    "phone": "secret-91111111"})")),
       R"(token fetch got unexpected status code 201 with response: {"access_token":"")"},
      {Fault::WithStatus(409, R"({"error": "conflict", "userName": "secret-kari"})"),
       R"(got unexpected status code 409 with response: {"error":"conflict","userName":""})"},
      // An answer that is not JSON may repeat what the user typed.
      {Fault::WithStatus(423, "Bruker kari@skog.invalid er sperret (pw &= 1)"),
       "got unexpected status code 423 with response: Bruker  er sperret ()"},
      {Fault::WithStatus(200, "not json"), "invalid JSON"},
      {Fault::CutShort(), "fetch new token got error"},
  };
  for (const auto& c : cases) {
    trade_.http().ClearFaults();
    trade_.http().Inject(c.fault.On(TimberTrade::kLoginRoute));
    const Result<tradeclient::ITokenPtr> token = client->GetToken();
    EXPECT_THAT(token, FailsWith(c.error));
    // EXPECT does not stop the test, and error() may be read only when there is one.
    if (!token) {
      EXPECT_THAT(token.error().text(), Not(HasSubstr("secret")));
      EXPECT_THAT(token.error().text(), Not(HasSubstr(kUser)));
    }
    EXPECT_FALSE(client->HasCachedToken());
  }
  EXPECT_THAT(log_.Text(), Not(HasSubstr("secret")));
  trade_.http().ClearFaults();
  // The login itself now succeeds, but a claim that the client needs is absent. The token must
  // then be refused as a whole and not stored half filled.
  trade_.OmitClaim("retro_vh_client_uri");
  EXPECT_THAT(client->GetToken(), FailsWith("Unable to fetch retro clientStr"));
  EXPECT_FALSE(client->HasCachedToken());
  EXPECT_EQ(client->Phone(), "");
  EXPECT_THAT(NewClient(kUser, "")->GetToken(), FailsWith("missing password"));

  // A password that is part of the user name leaves nothing of the name behind.
  trade_.http().Inject(
      Fault::WithStatus(423, "Bruker kari@skog.invalid er sperret").On(TimberTrade::kLoginRoute));
  // The password here is the beginning of the user name. Were it blanked out first, the full name
  // would no longer be found in the message and its remainder would stay readable.
  const Result<tradeclient::ITokenPtr> locked = NewClient(kUser, "kari")->GetToken();
  EXPECT_THAT(locked, FailsWith("with response: Bruker  er sperret"));
  if (!locked) EXPECT_THAT(locked.error().text(), Not(HasSubstr("skog.invalid")));
}

TEST_F(ClientTest, AStoredTokenThatCannotBeOpenedCountsAsNone) {
  const auto client = NewClient();
  EXPECT_EQ(client->Phone(), "");
  EXPECT_EQ(trade_.LoginCount(), 0);
  // Puts bytes that are not a sealed token where the client keeps its token. They must count as no
  // token, not as an error that blocks the login.
  ASSERT_OK(cache::BytesToCache(*proxy_, std::string(kOrg) + "/cached_token/" + kUser, "{}"));
  EXPECT_FALSE(client->HasCachedToken());
  // GetPhone logs in, and the new token replaces the unreadable bytes. Phone never logs in, which
  // is why it gave an empty text above and gives the number below.
  EXPECT_EQ(client->GetPhone(), "91111111");
  EXPECT_EQ(trade_.LoginCount(), 1);
  EXPECT_TRUE(client->HasCachedToken());
  EXPECT_EQ(client->Phone(), "91111111");
}

TEST_F(ClientTest, WithTheTradeSystemDownReadsAnswerTheCopiesAndWritesFail) {
  const auto client = NewClient();
  trade_.PutOrder("o2", ValueMap{{"orderId", "o2"}, {"orderNum", 18}});
  const std::string first = OrderUrl(*client), second = OrderUrl(*client, "o2");
  Order order;
  // One order is read web first and the other copy first; either way the proxy must keep a copy,
  // which the reads below depend on.
  ASSERT_OK(client->Unmarshal(first, order).status());
  ASSERT_OK(client->Unmarshal(second, order, ReqParms{.Mode = "CacheThenWeb"}).status());
  const std::optional<std::string> copies[] = {Copy(first), Copy(second)};
  ASSERT_TRUE(copies[0] && copies[1]);

  trade_.http().SetDown(true);
  // The first pass has a token that is still good. The clock moves at the end of a pass, so the
  // second one runs with an expired token and no way to log in.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Order read;
    ASSERT_OK(client->Unmarshal(first, read).status());
    EXPECT_EQ(read.OrderNum, 17);
    ASSERT_OK(client->Unmarshal(second, read, ReqParms{.Mode = "CacheThenWeb"}).status());
    EXPECT_EQ(read.OrderNum, 18);
    EXPECT_THAT(client->Post(first, order, std::nullopt).status(), FailsWith("unable to fetch"));
    // With the token expired no login can be made, and the reads fall back on the copies. A
    // query sent as a POST only reads the copy.
    clock_.Advance(2h);
  }
  Order queried;
  const Reply query = client->Unmarshal(
      second, queried,
      ReqParms{.Mode = "CacheThenWeb", .method = "POST", .body = R"({"orderNum": 99})"});
  ASSERT_OK(query.status());
  EXPECT_EQ(queried.OrderNum, 18);
  // The POST went to the proxy as a GET. Sent as it was, its answer could have been stored over
  // the order's copy, which the comparisons below rule out.
  EXPECT_EQ(recorder_->Last().method, "GET");
  EXPECT_EQ(Copy(first), copies[0]);
  EXPECT_EQ(Copy(second), copies[1]);
  // This order has not been read before, so there is no copy to fall back on and the proxy's 404
  // comes through.
  EXPECT_THAT(client->Unmarshal(OrderUrl(*client, "o3"), queried).status(),
              FailsWith("unexpected status code 404"));
}

TEST_F(ClientTest, ARequestCarriesTheHeadersOfItsParameters) {
  const auto client = NewClient();
  const std::string url = OrderUrl(*client);
  // An empty text means that the header is expected to be absent. The rows show the defaults: no
  // parameters give web first with a timeout of 60, copy first gives an expiration of 3600, and a
  // PUT without a mode is sent as "WebNoCache".
  const struct {
    OptParms parms;
    std::string_view mode, timeout, expiration;
    std::string_view method = "GET";
  } cases[] = {
      {std::nullopt, "WebThenCache", "60", ""},
      {ReqParms{.Mode = "CacheThenWeb"}, "CacheThenWeb", "", "3600"},
      {ReqParms{.Timeout = 2.5}, "", "2.5", ""},
      {ReqParms{.method = "PUT", .Expiration = 5}, "WebNoCache", "", "5", "PUT"},
      {ReqParms{.Mode = "WebRefreshWithCacheFallback", .WebRefreshWithCacheFallbackTimeout = 3},
       "WebRefreshWithCacheFallback", "", ""},
  };
  for (const auto& c : cases) {
    // The outcome does not matter here, and the PUT may well be refused; the request handed to the
    // proxy is what is checked.
    static_cast<void>(client->Unmarshal(url, std::nullopt, c.parms));
    const http::Request sent = recorder_->Last();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.headers.Get("collectionMode"), c.mode);
    // Get gives an empty text both for an absent header and for an empty one, so Has is needed to
    // tell them apart.
    EXPECT_EQ(sent.headers.Has("collectionMode"), !c.mode.empty());
    EXPECT_EQ(sent.headers.Get("Timeout"), c.timeout);
    EXPECT_EQ(sent.headers.Get("Expiration"), c.expiration);
    EXPECT_EQ(sent.headers.Get("Content-Type"), "application/json; charset=utf-8");
    // A JSON Web Token starts with the base64 of an opening brace and a quote, which gives "ey".
    EXPECT_THAT(sent.headers.Get("Authorization"), testing::StartsWith("Bearer ey"));
  }
  EXPECT_EQ(recorder_->Last().headers.Get("WebRefreshWithCacheFallbackTimeout"), "3");

  static_cast<void>(client->Delete(url, std::nullopt));
  EXPECT_EQ(recorder_->Last().method, "DELETE");
  EXPECT_EQ(recorder_->Last().body, "null");
  EXPECT_EQ(recorder_->Last().headers.Get("collectionMode"), "WebNoCache");

  // substr(7) cuts the seven characters of the "http" scheme and its "://". The case below has the
  // longer "https" scheme and a path, which must stay in front of "/api/v1.1"; it needs no
  // credential, as the root comes from the endpoint.
  EXPECT_EQ(client->GetRootUrl(),
            std::string("/") + kOrg + "/" + trade_.url().substr(7) + "/api/v1.1");
  EXPECT_EQ(
      Client(Env(), {.EndpointURL = "https://vh.invalid/x", .OrgNum = "1"}, nullptr).GetRootUrl(),
      "/1/vh.invalid/x/api/v1.1");
}

TEST_F(ClientTest, RefusalsAreErrorsOfTheirKind) {
  const auto client = NewClient();
  const std::string url = OrderUrl(*client, "missing");
  Order order;
  // The trade system has no such thing: an error of its own kind, whatever the procedure, and no
  // sign of a token that is no longer good.
  const struct {
    // The last row calls for the web-only procedure, whose 404 is not wrapped in kErrClient.
    // Callers should therefore recognise a missing thing with IsNotFound, which holds in all three
    // rows.
    OptParms parms;
    std::string text;
    bool client_error;
  } missing[] = {
      {std::nullopt, "client error: not found", true},
      {ReqParms{.Mode = "CacheThenWeb"}, "client error: not found", true},
      {ReqParms{.Mode = "WebNoCache"}, url + " returned 404", false},
  };
  for (const auto& c : missing) {
    SCOPED_TRACE(c.text);
    const Reply reply = client->Unmarshal(url, order, c.parms);
    ASSERT_THAT(reply.status(), FailsWith(c.text));
    EXPECT_TRUE(tradeclient::IsNotFound(*reply.error));
    EXPECT_EQ(reply.error->Is(kErrClient), c.client_error);
    EXPECT_NE(reply.error->As<EmptyResult>(), nullptr);
    // A 404 must not be taken for a refused token, which would cost a login for each missing
    // order.
    EXPECT_EQ(trade_.LoginCount(), 1);
  }

  // Names no route, so it strikes whatever is asked for. The token is already stored, so no login
  // gets in its way, and the three reads below meet the same 422 in three procedures, each with
  // its own wording.
  trade_.http().Inject(Fault::WithResponse(
      http::JsonResponse(422, R"({"Message": "Invalid", "ModelState": {"Volume": ["too big"]}})")));
  const Reply pretty = client->Unmarshal(OrderUrl(*client), order, ReqParms{.Mode = "WebNoCache"});
  EXPECT_EQ(pretty.error->text(), "http: 422. too big\nKode 422");
  ASSERT_NE(pretty.error->As<HTTPStatusError>(), nullptr);
  EXPECT_EQ(pretty.error->As<HTTPStatusError>()->StatusCode, 422);
  EXPECT_THAT(client->Unmarshal(OrderUrl(*client), order).status(),
              FailsWith("client error: unable to GET " + OrderUrl(*client) +
                        ", got status code 422: Invalid, volume: too big"));
  EXPECT_THAT(
      client->Unmarshal(OrderUrl(*client), order, ReqParms{.Mode = "CacheThenWeb"}).status(),
      FailsWith("client error: unexpected status code 422\nInvalid"));

  trade_.http().ClearFaults();
  // The order read next has no copy, so copy first has to go to the web and meets the 500. A body
  // that is not JSON is quoted as it stands.
  trade_.http().Inject(Fault::WithStatus(500, "<html>down</html>"));
  const Reply server =
      client->Unmarshal(OrderUrl(*client, "o9"), order, ReqParms{.Mode = "CacheThenWeb"});
  EXPECT_TRUE(server.error->Is(kErrServer));
  EXPECT_THAT(server.status(), FailsWith("unexpected status code 500\n<html>down</html>"));
}

// The time an answer asks the client to wait goes with the failure, in seconds or by a date, which
// is read on the clock of the answer's "Date" when it has one, else on the client's; an answer
// that asks nothing of use asks for no time.
TEST_F(ClientTest, ARefusalTellsHowLongItAsksToWait) {
  const auto client = NewClient();
  // Gives a time relative to the client's clock in the form of HTTP headers. With the client at
  // 12:00, date(-1h) is 11:00 and date(-1h + 5min) is 11:05: measured from the answer's own "Date"
  // the wait is 5 minutes, while on the client's clock that moment is long past.
  const auto date = [&](Duration from_now) {
    return oqtime::Format(oqtime::Add(clock_.Now(), from_now), oqtime::kHttpDate,
                          oqtime::Zone::Utc());
  };
  const std::string in_five_minutes = date(5min);
  const struct {
    int status;
    http::Headers headers;
    Duration wait;
  } cases[] = {
      {429, {{"Retry-After", "120"}}, 120s},
      {503, {{"retry-after", in_five_minutes}}, 5min},
      {429, {}, 0s},
      {429, {{"Retry-After", "later"}}, 0s},
      // A trade system whose clock is an hour behind, or ahead, of the client's.
      {503, {{"Date", date(-1h)}, {"Retry-After", date(-1h + 5min)}}, 5min},
      {503, {{"Date", date(1h)}, {"Retry-After", date(1h + 5min)}}, 5min},
      {503, {{"Date", "whenever"}, {"Retry-After", in_five_minutes}}, 5min},
  };
  ASSERT_OK(client->GetToken());  // The faults strike the order alone.
  Order order;
  for (const auto& c : cases) {
    SCOPED_TRACE(Sprintf("%d %v", c.status, c.headers));
    trade_.http().ClearFaults();
    trade_.http().Inject(Fault::WithResponse({.status = c.status, .headers = c.headers}));
    // Web only, because its failures carry the HTTPStatusError whose fields are checked below.
    const Reply reply = client->Unmarshal(OrderUrl(*client), order, ReqParms{.Mode = "WebNoCache"});
    ASSERT_FALSE(reply.ok());
    const auto* refused = reply.error->As<HTTPStatusError>();
    ASSERT_NE(refused, nullptr) << reply.error->text();
    EXPECT_EQ(refused->StatusCode, c.status);
    EXPECT_EQ(refused->RetryAfter, c.wait);
  }
}

TEST_F(ClientTest, GarbledCutAndWrongAnswersGiveClearErrors) {
  const auto client = NewClient();
  Order order;
  ASSERT_OK(client->Unmarshal(OrderUrl(*client), order).status());
  // A cut answer leaves the proxy's copy, which web then cache answers. A garbled one the proxy
  // keeps as its copy, so web then cache has nothing better and fails too.
  const struct {
    // The order of the rows matters. The cut and dropped answers come first, while the proxy still
    // holds the good copy; a garbled answer replaces that copy, and after it web then cache has
    // nothing good to give.
    Fault fault;
    std::string_view error;
    bool copy_answers = false;
  } cases[] = {
      {Fault::CutShort(), "unable to fetch", true},
      {Fault::Drop(), "unable to fetch", true},
      {Fault::WithStatus(200, "{\"orderId\": "), "invalid JSON"},
      {Fault::WithResponse(http::JsonResponse(200, R"({"orderNum": "x"})")),
       "orderNum: cannot read a text as int64"},
      {Fault::WithResponse(http::JsonResponse(200, "[1, 2]")), "cannot read a list as Order"},
      // Out of range for the record.
      {Fault::WithResponse(http::JsonResponse(200, R"({"orderNum": 1e30})")),
       "orderNum: cannot read the number 1e+30 as int64"},
      {Fault::WithResponse(http::JsonResponse(200, R"({"orderNum": 99999999999999999999})")),
       "orderNum: cannot read the number"},
  };
  for (const auto& c : cases) {
    trade_.http().ClearFaults();
    // Limited to the order's route, so that a login would not be struck instead.
    trade_.http().Inject(c.fault.On("/api/v1.1/rest/Order/{id}"));
    Order read;
    const Reply reply = client->Unmarshal(OrderUrl(*client), read);
    if (c.copy_answers) {
      EXPECT_OK(reply.status());
      EXPECT_EQ(read.OrderNum, 17);
    } else {
      EXPECT_THAT(reply.status(), FailsWith(c.error));
    }
    // The same fault without a fall-back: this read must fail in all rows, also where the copy
    // answered above.
    EXPECT_THAT(client->Unmarshal(OrderUrl(*client), read, ReqParms{.Mode = "WebNoCache"}).status(),
                FailsWith(c.error));
    // With no copy there is nothing to fall back on.
    EXPECT_FALSE(client->Unmarshal(OrderUrl(*client, "o2"), read).ok());
  }
  EXPECT_THAT(log_.Text(), HasSubstr("was unable to unmarshal '"));
}

TEST_F(ClientTest, ALoginThatIsATokenIsUsedAsItIsAndRenewsItselfOnARefusal) {
  // Gets a live access token by forcing a login through an ordinary client. Each call raises the
  // login count, which is why the count is taken after the first call.
  const auto bearer = [&] {
    const auto token = NewClient()->GetToken(/*force=*/true).value();
    return dynamic_cast<const Token&>(*token).AccessToken;
  };
  const auto login = std::make_shared<TokenLogin>(bearer());
  const Client client(Env(), Endpoint(), login);
  const int logins = trade_.LoginCount();
  Order order;
  ASSERT_OK(client.Unmarshal(OrderUrl(client), order).status());
  EXPECT_EQ(order.OrderNum, 17);
  EXPECT_EQ(trade_.LoginCount(), logins);

  // Refused: the login renews itself once and the request goes again.
  trade_.ExpireTokens();
  // The new bearer is fetched after ExpireTokens; fetched before, it would have been made void
  // together with the old one.
  login->RenewTo(bearer());
  ASSERT_OK(client.Unmarshal(OrderUrl(client), order, ReqParms{.Mode = "WebNoCache"}).status());
  EXPECT_EQ(login->renewals, 1);
  // A renewal that fails is not sent again.
  trade_.ExpireTokens();
  // An empty bearer makes the renewal fail. The client then has nothing better to send, so the
  // first 401 is the result, and the attempt shows in the count of 2.
  login->RenewTo("");
  EXPECT_THAT(client.Unmarshal(OrderUrl(client), order, ReqParms{.Mode = "WebNoCache"}).status(),
              FailsWith("http: 401."));
  EXPECT_EQ(login->renewals, 2);
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to refresh token"));

  EXPECT_THAT(client.GetRetroToken(cache::kCacheThenWeb),
              FailsWith("retro token fetch is unavailable for token credentials"));
}

TEST_F(ClientTest, TheOlderInterfacesTokenIsKeptSealed) {
  const auto client = NewClient();
  ASSERT_OK_AND_ASSIGN(const SDRetroToken first, client->GetRetroToken(cache::kCacheThenWeb));
  const auto sent = trade_.http().Requests(TimberTrade::kRetroTokenRoute);
  ASSERT_THAT(sent, SizeIs(1));
  EXPECT_THAT(sent[0].url, EndsWith(std::string("/vhx/token?u") + kUser));
  // The answer holds the token in plain text, so it must be asked for in the mode that leaves no
  // copy with the proxy; the client stores its own sealed copy instead.
  for (const http::Request& request : *recorder_->seen.Lock()) {
    if (request.url.contains("/vhx/token"))
      EXPECT_EQ(request.headers.Get("collectionMode"), "WebNoCache");
  }
  EXPECT_FALSE(first.AccessToken.empty());

  // The copy is answered first in one mode, and only when the web fails in the other.
  ASSERT_OK_AND_ASSIGN(const SDRetroToken again, client->GetRetroToken(cache::kCacheThenWeb));
  EXPECT_EQ(again.AccessToken, first.AccessToken);
  // Web first fetches a second token although a copy exists, and that token becomes the copy: the
  // fall-back below gives the fresh one, not the first.
  ASSERT_OK_AND_ASSIGN(const SDRetroToken fresh, client->GetRetroToken(cache::kWebThenCache));
  EXPECT_NE(fresh.AccessToken, first.AccessToken);
  trade_.http().SetDown(true);
  ASSERT_OK_AND_ASSIGN(const SDRetroToken fallback, client->GetRetroToken(cache::kWebThenCache));
  EXPECT_EQ(fallback.AccessToken, fresh.AccessToken);
  ExpectNoSecretStored();

  ASSERT_OK(client->RemoveCachedToken());
  // With the trade system down and the sealed copy removed, neither source is left.
  EXPECT_FALSE(client->GetRetroToken(cache::kWebThenCache));
  // Of the calls above, the first and the fresh one reached the trade system; the others were
  // answered from the copy or failed while it was down.
  EXPECT_EQ(trade_.http().RequestCount(TimberTrade::kRetroTokenRoute), 2);
  // The proxy's lines about the stored tokens, whose keys end in the user name, leave it out.
  EXPECT_THAT(log_.Text(), Not(HasSubstr(kUser)));

  // An organisation without the trade system asks nothing.
  const Client without(Env(), Endpoint("NO100000015SE"),
                       std::make_shared<Credential>(kUser, kPassword, "NO100000015SE"));
  // The trade system is still down, so a success with an empty token shows that it was not asked.
  ASSERT_OK_AND_ASSIGN(const SDRetroToken none, without.GetRetroToken(cache::kWebThenCache));
  EXPECT_EQ(none.AccessToken, "");
}

TEST_F(ClientTest, AnOlderTokenAnswerWithoutATokenFailsAndKeepsTheCopy) {
  const auto client = NewClient();
  ASSERT_OK_AND_ASSIGN(const SDRetroToken good, client->GetRetroToken(cache::kWebThenCache));
  // All four are answers of status 200 without a usable token. They are failures even in the
  // web-then-cache mode, whose copy stands in only when the trade system cannot be reached, and
  // they must not overwrite that copy.
  for (const std::string_view body : {"{}", "null", R"({"access_token": ""})", "[]"}) {
    trade_.http().ClearFaults();
    trade_.http().Inject(Fault::WithResponse(http::JsonResponse(200, std::string(body)))
                             .On(TimberTrade::kRetroTokenRoute));
    EXPECT_FALSE(client->GetRetroToken(cache::kWebThenCache)) << body;
    ASSERT_OK_AND_ASSIGN(const SDRetroToken copy, client->GetRetroToken(cache::kCacheThenWeb));
    EXPECT_EQ(copy.AccessToken, good.AccessToken) << body;
  }
}

TEST_F(ClientTest, TheOlderInterfacesRootIsCutAtTheDomain) {
  const auto client = NewClient();
  const std::string host = trade_.url().substr(7);
  EXPECT_EQ(client->GetRetroRootUrl(), std::string("/") + kOrg + "/" + host);
  trade_.SetRetroClientUri(trade_.url() + ".trade.invalid/Retro/");
  // The address of the older interface is a claim inside the token, so a change at the trade
  // system is seen only after a new login.
  ASSERT_OK(client->GetToken(/*force=*/true));
  EXPECT_EQ(client->GetRetroRootUrl(),
            std::string("/") + kOrg + "/" + host + ".trade.invalid/Retro/");
  // With the domain set, the address is cut where the domain begins, which drops both
  // ".trade.invalid" and the path after it; without it the whole address was kept above. The
  // setting lasts until the end of the test.
  const ScopedSettings settings([](Settings& s) { s.TimberTrade.Domain = ".trade.invalid"; });
  EXPECT_EQ(client->GetRetroRootUrl(), std::string("/") + kOrg + "/" + host);

  // The older interface's bearer goes to its paths in either spelling.
  ASSERT_OK_AND_ASSIGN(const auto token, client->GetToken());
  const auto& own = dynamic_cast<const Token&>(*token);
  // The path decides the bearer: "/VHX/" in capitals still selects the retro token, and the other
  // path gets the access token.
  EXPECT_EQ(token->GetTokenForURL("/1/h/VHX/api").value(), own.RetroToken);
  EXPECT_EQ(token->GetTokenForURL("/1/h/api/v1.1").value(), own.AccessToken);
}

TEST_F(ClientTest, TheOlderInterfacesRoutineReadsAndWrites) {
  const auto client = NewClient();
  trade_.SetCodebook(ValueMap{{"Countries", ValueList{}}});
  Value answer;
  ASSERT_OK_AND_ASSIGN(const std::string body,
                       client->doWeb("/vhx/api/v2/Register/GetCodebook", std::nullopt, answer));
  EXPECT_THAT(body, HasSubstr("Countries"));
  EXPECT_EQ(recorder_->Last().method, "GET");
  EXPECT_EQ(recorder_->Last().headers.Get("collectionMode"), "WebThenCache");
  EXPECT_THAT(recorder_->Last().headers.Get("Authorization"), HasSubstr("retro-"));

  const Order order{"o1", 1};
  // DELETE is given a body here but must send null, while PUT below sends the same order as JSON.
  static_cast<void>(client->doWeb("/vhx/api/x", order, std::nullopt, "DELETE"));
  EXPECT_EQ(recorder_->Last().body, "null");
  static_cast<void>(client->doWeb("/vhx/api/x", order, std::nullopt, "PUT"));
  EXPECT_EQ(recorder_->Last().body, R"({"orderId":"o1","orderNum":1})");
  EXPECT_EQ(recorder_->Last().headers.Get("collectionMode"), "WebNoCache");
  EXPECT_THAT(client->doWeb("/vhx/api/x", std::nullopt, std::nullopt), FailsWith("returned 404"));
}

TEST(Token, ClaimsFillTheToken) {
  // Builds a token of three parts joined by dots, the first two in unpadded base64 of the URL
  // alphabet, which is the form that Payload takes apart.
  const auto jwt = [](const ValueMap& claims) {
    return text::Join({text::Base64Encode(R"({"alg":"none"})", text::Base64::kUrlRaw),
                       text::Base64Encode(ToJson(claims).value(), text::Base64::kUrlRaw), "sig"},
                      ".");
  };
  // The kinds of the values matter: the expiry is a number, the retro lifetime a text, and the
  // organisation number a number that must come out as plain digits.
  const ValueMap good = {{"retro_vh_access_token", "r"},      {"exp", 1000.0},
                         {"retro_vh_token_expires_in", "60"}, {"retro_vh_client_uri", "u"},
                         {"org_number", 123456789.0},         {"role", ValueList{"a", "Admin"}}};
  FakeClock clock(oqtime::FromUnix(1000));
  Token token(clock);
  token.Roles = {"first"};
  // The retro token lives from Created for the claimed 60 seconds, here until 1050, so it is still
  // good at 1000.
  token.Created = 990;
  token.AccessToken = jwt(good);
  ASSERT_OK(token.Payload());
  EXPECT_EQ(token.ContractorOrgNum, "123456789");
  // The roles of the claims are added after those already there and do not replace them.
  EXPECT_EQ(token.Roles, (std::vector<std::string>{"first", "a", "Admin"}));
  EXPECT_TRUE(token.IsAdmin());
  EXPECT_EQ(token.GetRole(), "planner");
  // The expiry is 1000 and the clock stands at exactly 1000: a token is still good at the second
  // it names.
  EXPECT_FALSE(token.Expired());
  clock.Advance(1ms);  // Spent at any moment after the second it names; the fraction is cut off.
  EXPECT_TRUE(token.Expired());
  // The clock is at 1000.001. The expiry of 1000.9 is cut to 1000, so the token is spent although
  // the full number still lies ahead.
  token.Expires = 1000.9;
  EXPECT_TRUE(token.expired());
  // Moves the access token's expiry far away, leaving the retro token to decide. Created at 950 it
  // lasts until 1010 and is good; created at 940 it ends at 1000, just before the clock's
  // 1000.001.
  token.Expires = 5000;
  token.Created = 950;
  EXPECT_FALSE(token.Expired());
  token.Created = 940;
  EXPECT_TRUE(token.retroExpired());

  // Each row spoils one claim of the good set; a null value means that the claim is left out. The
  // number 3600.0 fails as a retro lifetime because that claim must be a text.
  const struct {
    std::string_view claim;
    Value value;
    std::string_view error;
  } cases[] = {
      {"retro_vh_access_token", Value(), "Unable to fetch retro access token"},
      {"exp", Value("soon"), "Unable to fetch exp"},
      {"retro_vh_token_expires_in", Value(3600.0), "Unable to fetch retro exp"},
      {"retro_vh_token_expires_in", Value("an hour"), "Unable to parse exp: an hour"},
      {"retro_vh_client_uri", Value(), "Unable to fetch retro clientStr"},
  };
  for (const auto& c : cases) {
    ValueMap claims = good;
    if (c.value.IsNull()) {
      claims.erase(std::string(c.claim));
    } else {
      claims[std::string(c.claim)] = c.value;
    }
    Token bad(clock);
    bad.AccessToken = jwt(claims);
    EXPECT_THAT(bad.Payload(), FailsWith(c.error));
  }
  // Numbers out of range saturate: a huge organisation number, expiry or lifetime.
  ValueMap huge = good;
  huge["org_number"] = 1e30;
  huge["exp"] = 1e300;
  // The largest int64. Adding it to the creation time of 1000 would overflow, so the sum has to
  // stop at the limit; a wrapped sum would be negative and the token would look long expired.
  huge["retro_vh_token_expires_in"] = "9223372036854775807";
  Token lasting(clock);
  lasting.AccessToken = jwt(huge);
  lasting.Created = 1000;
  ASSERT_OK(lasting.Payload());
  EXPECT_EQ(lasting.ContractorOrgNum, "9223372036854775807");
  EXPECT_FALSE(lasting.Expired());

  Token garbled(clock);
  garbled.AccessToken = "not a token";
  EXPECT_THAT(garbled.Payload(), FailsWith("Unable to decode to retro token"));
}

}  // namespace
}  // namespace ovra::rireroro

namespace ovra::rireroro {
namespace {

TEST_F(ClientTest, TheIdentityKeyIsEqualForEqualLoginsAndTellsNothingOfThePassword) {
  const std::string key = NewClient()->SyncBatchAuthContextKey();
  // Three characters for the prefix "sd:" and 32 for the rest.
  EXPECT_EQ(key.size(), 3u + 32u);
  EXPECT_TRUE(key.starts_with("sd:"));
  // The second key comes from another client object, so equality shows that the key depends on the
  // login and not on the client.
  EXPECT_EQ(NewClient()->SyncBatchAuthContextKey(), key);
  EXPECT_NE(NewClient(kUser, "other")->SyncBatchAuthContextKey(), key);
  EXPECT_NE(NewClient("ola", kPassword)->SyncBatchAuthContextKey(), key);
  // The credential is the same and still names the first organisation; only the endpoint differs,
  // and that must be enough to change the key.
  const Client other_org(Env(), Endpoint("100000099"),
                         std::make_shared<Credential>(std::string(kUser), kPassword, kOrg));
  EXPECT_NE(other_org.SyncBatchAuthContextKey(), key);
  EXPECT_EQ(NewClient(kUser, "")->SyncBatchAuthContextKey(), "");
  EXPECT_THAT(key, Not(HasSubstr(text::HexEncode(kPassword))));
}

TEST_F(ClientTest, TheUserNameComesWithoutItsQuotes) {
  ASSERT_OK_AND_ASSIGN(const std::string name, NewClient()->GetVHUsername());
  EXPECT_EQ(name, kUser);
  // This fault also strikes later requests of the route, so the loop below clears it before it
  // sets its own.
  trade_.http().Inject(standin::Fault::WithStatus(503).On("/api/v1.1/Authorization/username"));
  EXPECT_FALSE(NewClient()->GetVHUsername().has_value());
  // An answer of success that names no one is no user name.
  for (const char* body : {"null", "", " \"\" "}) {
    trade_.http().ClearFaults();
    trade_.http().Inject(standin::Fault::WithResponse(http::JsonResponse(200, body))
                             .On("/api/v1.1/Authorization/username"));
    EXPECT_THAT(NewClient()->GetVHUsername(), FailsWith("no user name")) << body;
  }
}

}  // namespace
}  // namespace ovra::rireroro
