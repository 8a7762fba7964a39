/*
 * Runs the sync client against a test HTTP server and checks what the server received as well as
 * what the caller gets back as a value, an error or log text. The tests share one fixture, which
 * builds the client on a changeable token source and a fake clock and captures the log. A test
 * sets the server's answer or injects a fault, makes the call, and then reads the recorded
 * request. Deadlines run on the fake clock, so a test that needs one to pass advances it by hand.
 */
#include "sync/server/wired_client.h"

#include <atomic>

#include "base/http/client.h"
#include "base/oqtime/fake_clock.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/task/future.h"
#include "schema/wire/wire.h"
#include "sync/messages/exchange.h"
#include "sync/server/batch.h"
#include "sync/server/errors.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/http/server.h"

namespace ovra::syncserver {
namespace {

using standin::Fault;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The client holds this same object, so a test that assigns `token` changes what the next request
// gets. It may hold a text, an empty text or an error, and the last two stop a request with
// different messages.
struct Tokens : http::TokenSource {
  // This name goes out in the BearerSource header and also appears in the error for an empty
  // token.
  std::string GetBearerSource() const override { return "oq"; }
  std::string GetTemplateKey() const override { return "oqtoken"; }
  Result<std::string> GetTokenForURL(std::string_view) override { return token; }

  Result<std::string> token = "secret-token";
};

class WiredClient : public ::testing::Test {
 protected:
  WiredClient() {
    input_.set_collection("ABStand");
    // The space, "&" and "/" would break a query string if sent raw, so this id shows whether the
    // client escapes it.
    input_.set_clientid("a b&c/d");
    // With exactly one request in the batch, an answer without items is one short, which
    // BatchAnswers relies on.
    batch_.add_items()->set_requestid("r");
    *batch_.mutable_items(0)->mutable_input() = input_;
    // A default response counts as a plain 200 with an empty body, so a test that sets no answer
    // of its own still gets a success.
    Answer({});
  }

  // The empty pattern catches requests that have no route of their own. A later call replaces the
  // earlier answer.
  void Answer(http::Response response) { server_.Route("", std::move(response)); }
  // Call it after at least one request has reached the server, as it takes the last element of the
  // list.
  http::Request LastRequest() const { return server_.Requests().back(); }

  fixture::LogCapture log_;
  FakeClock clock_;
  standin::HttpServer server_;
  std::shared_ptr<Tokens> tokens_ = std::make_shared<Tokens>();
  // Must be declared after the server, the tokens and the clock: members are built in order, and
  // this one uses all three. It keeps a reference to the clock, which therefore has to outlive it.
  WiredSyncServerClientWithAuth client_{server_.url(), "s", std::make_shared<http::Client>(),
                                        tokens_, clock_};
  pb::PBSyncInput input_;
  pb::PBSyncBatchInput batch_;
};

TEST_F(WiredClient, SendsAnExchangeInItsWireForm) {
  // Neither this version nor the integer filter value below is in wire form. The server must see
  // version 1 and the text "4" instead.
  input_.set_clientprotocolversion(9);
  input_.mutable_filter()->add_attributequeryfilter()->set_int32val(4);
  // For a single exchange 204 is a success that gives an empty output; for a batch the same status
  // is a refusal.
  Answer({.status = 204});
  ASSERT_OK_AND_ASSIGN(const auto output, client_.PerformSync({}, input_));
  EXPECT_EQ(output.ByteSizeLong(), 0);

  const http::Request request = LastRequest();
  EXPECT_EQ(request.method + " " + request.url, "POST /sync?c=ABStand&u=a+b%26c%2Fd&b=26100107");
  EXPECT_EQ(request.headers.Get("Collection"), "ABStand");
  EXPECT_EQ(request.headers.Get("BearerSource"), "oq");
  EXPECT_EQ(request.headers.Get("Authorization"), "Bearer secret-token");
  // A single exchange names no content type, whereas a batch is labelled as protobuf.
  EXPECT_FALSE(request.headers.Has("Content-Type"));
  ASSERT_OK_AND_ASSIGN(const auto sent, wire::Decode<pb::PBSyncInput>(request.body));
  EXPECT_EQ(sent.clientprotocolversion(), 1);
  EXPECT_EQ(sent.filter().attributequeryfilter(0).stringval(), "4");
}

TEST_F(WiredClient, TellsTheNetworksFailuresFromOthers) {
  // The flag says whether ClassifyNetworkError recognises the failure. A bad status or an
  // undecodable body means that the server did answer, so those are not network errors; a dropped
  // or shortened connection is one.
  const std::tuple<Fault, std::string, bool> kCases[] = {
      {Fault::WithStatus(404), "collection ABStand not found on mobile", false},
      {Fault::WithStatus(500, "boom"), "gave unexpected status code 500: boom", false},
      {Fault::WithStatus(200, "\xff\xff"), "Unable to unmarshal body to PBSyncOutput", false},
      {Fault::Drop(), "sync ABStand: network connection: ", true},
      {Fault::CutShort(), "Unable to read resp.Body ", true},
  };
  // The body must not be empty, so that CutShort has something to cut off.
  Answer({.body = "0123456789"});
  for (const auto& [fault, text, is_network] : kCases) {
    server_.Inject(fault.Once());
    const auto output = client_.PerformSync({}, input_);
    ASSERT_THAT(output, FailsWith(text));
    EXPECT_EQ(ClassifyNetworkError(output.error()).has_value(), is_network) << text;
  }
  EXPECT_THAT(log_.Text(), Not(HasSubstr("secret-token")));

  // Cancelled before the call. The caller's own cancellation must not be taken for a network
  // failure.
  const CancelContext cancelled;
  cancelled.Cancel();
  const auto output = client_.PerformSync(cancelled, input_);
  ASSERT_THAT(output, FailsWith("sync ABStand failed: context canceled"));
  EXPECT_FALSE(ClassifyNetworkError(output.error()));
}

// A redirect of 301, 302 or 303 would send the exchange on as a GET without its body: the
// server would never get the changes, and its answer would seem to confirm them.
TEST_F(WiredClient, FollowsNoRedirectThatDropsTheExchange) {
  // The title marks the body, so that the redirect followed at the end can be shown to carry it.
  input_.add_features()->set_title("g1");
  server_.Route("GET /elsewhere", http::Response{});
  for (const int status : {301, 302, 303}) {
    for (const char* path : {"POST /sync", "POST /sync/query_sync_orders"}) {
      server_.Route(path,
                    http::Response{.status = status, .headers = {{"Location", "/elsewhere"}}});
    }
    // The redirect status itself comes back as the failure.
    EXPECT_THAT(client_.PerformSync({}, input_),
                FailsWith(Sprintf("gave unexpected status code %d", status)));
    EXPECT_THAT(client_.QuerySyncOrders({}), FailsWith("unexpected status code"));
  }
  EXPECT_EQ(server_.RequestCount("GET /elsewhere"), 0);

  // One that sends it on whole is followed.
  server_.Route("POST /elsewhere", http::Response{.status = 204});
  // A 307 requires the method and body to be kept, so following it loses nothing.
  server_.Route("POST /sync",
                http::Response{.status = 307, .headers = {{"Location", "/elsewhere"}}});
  EXPECT_OK(client_.PerformSync({}, input_));
  ASSERT_OK_AND_ASSIGN(const auto sent, wire::Decode<pb::PBSyncInput>(LastRequest().body));
  EXPECT_EQ(sent.features(0).title(), "g1");
}

// A client id begins with the user's phone number; it is sent whole, and failures name the URL
// with only the rest of it.
TEST_F(WiredClient, FailuresShowTheClientIdWithoutThePhoneNumber) {
  input_.set_clientid("4791234567_ab12_stg");
  Answer({.body = "0123456789"});
  // These cover an answer with a bad status, no answer at all, and an answer that breaks off.
  const Fault kFaults[] = {Fault::WithStatus(500, "boom"), Fault::Drop(), Fault::CutShort()};
  for (const Fault& fault : kFaults) {
    server_.Inject(fault.Once());
    const auto output = client_.PerformSync({}, input_);
    ASSERT_FALSE(output.has_value());
    // The part before the first "_" becomes "*", which is escaped as %2A: "4791234567_ab12_stg" is
    // shown as "*_ab12_stg".
    EXPECT_THAT(output.error().text(), AllOf(HasSubstr("/sync?"), HasSubstr("u=%2A_ab12_stg"),
                                             Not(HasSubstr("4791234567"))));
  }
  EXPECT_THAT(LastRequest().url, HasSubstr("&u=4791234567_ab12_stg&"));
  EXPECT_THAT(log_.Text(),
              AllOf(HasSubstr("Unable to read resp.Body"), Not(HasSubstr("4791234567"))));
}

TEST_F(WiredClient, KeepsAnUnreadableAnswersFeaturesOutOfItsFailure) {
  const std::string owner = "Kari Nordmann 41234567";
  // The leading bytes make decoding fail while the readable text follows them, so a message that
  // quoted the body would reveal it.
  server_.Inject(Fault::WithStatus(200, "\xff\xff" + owner).Once());
  const auto output = client_.PerformSync({}, input_);
  ASSERT_THAT(output, FailsWith("Unable to unmarshal body to PBSyncOutput"));
  EXPECT_THAT(output.error().text(), Not(HasSubstr(owner)));
  EXPECT_THAT(log_.Text(), Not(HasSubstr(owner)));
}

TEST_F(WiredClient, SendsNothingWithoutATokenAndKeepsItsSlots) {
  tokens_->token = "";
  // Runs seven times for six slots. If a failed token lookup kept its slot, the seventh ping would
  // wait without end instead of failing.
  for (int i = 0; i <= kMaxRequestsInFlight; ++i) {
    EXPECT_THAT(client_.Ping({}), FailsWith("got empty bearer token from oq token source"));
  }
  tokens_->token = Result<std::string>(std::unexpect, "logged out");
  EXPECT_THAT(client_.Ping({}), FailsWith("got error getting token string: logged out"));
  EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(WiredClient, NeverHasMoreThanSixRequestsInFlight) {
  server_.Inject(Fault::Stall().Times(6));
  std::vector<task::Future<Status>> pings;
  for (int i = 0; i < 6; ++i) pings.push_back(task::Async([this] { return client_.Ping({}); }));
  // All six slots must be taken before further pings start, or one of those could rightly be sent
  // early.
  server_.AwaitStalled(6);

  // Any further request is to arrive only after the six have been let go.
  std::atomic<bool> released = false;
  // A ping that slips past the limit gets 429 and so fails the final check.
  server_.Route("", [&](const standin::Call&) { return http::Response{released ? 200 : 429}; });
  for (int i = 0; i < 20; ++i) pings.push_back(task::Async([this] { return client_.Ping({}); }));

  // The deadline is fixed here, before the clock moves, so it has passed after Advance even if the
  // ping's task starts late.
  const CancelContext limited = Context().WithTimeout(1s, clock_);
  const auto impatient = task::Async([&] { return client_.Ping(limited); });
  clock_.Advance(1s);
  EXPECT_THAT(impatient.Get(), FailsWith("context deadline exceeded"));
  EXPECT_EQ(server_.RequestCount(), 6);

  // Must come before the release: a waiting ping may get a freed slot at once and would otherwise
  // be answered with 429.
  released = true;
  server_.ReleaseStalled();
  for (const auto& ping : pings) EXPECT_OK(ping.Get());
}

TEST_F(WiredClient, BatchAnswers) {
  Answer({.status = 204, .headers = {{"Retry-After", "120"}}});
  const auto refused = client_.PerformSyncBatch({}, batch_);
  ASSERT_THAT(refused, FailsWith("sync batch is disabled by server policy"));
  // The refusal can be matched by the general error and also read as the typed one, which carries
  // the wait.
  EXPECT_TRUE(refused.error().Is(ErrSyncBatchDisabled));
  EXPECT_EQ(refused.error().As<SyncBatchDisabledError>()->RetryAfter, 120s);
  EXPECT_EQ(LastRequest().url, "/sync/batch?b=26100107");
  EXPECT_EQ(LastRequest().headers.Get("Content-Type"), "application/x-protobuf");

  // An empty body decodes as a batch output without items, so it is the count check that fails
  // here.
  Answer({});
  EXPECT_THAT(client_.PerformSyncBatch({}, batch_), FailsWith("has 0 items for 1 requests"));
  // A body of exactly the limit is still read, and the status is reported. One byte more, below,
  // fails on size even though the status is also an error.
  Answer({.status = 500, .body = std::string(kMaxSyncBatchResponseBytes, 'x')});
  EXPECT_THAT(client_.PerformSyncBatch({}, batch_), FailsWith("server returned HTTP 500"));
  Answer({.status = 500, .body = std::string(kMaxSyncBatchResponseBytes + 1, 'x')});
  const auto too_long = client_.PerformSyncBatch({}, batch_);
  EXPECT_THAT(too_long, FailsWith("response exceeds 33554432 bytes"));
  EXPECT_TRUE(too_long.error().Is(ErrSyncBatchResponseTooLarge));
}

// A date in the Retry-After of a refused batch is on the server's clock: it is read from the
// answer's own Date, so that a device whose clock is off waits as long as it was asked.
TEST_F(WiredClient, ARefusedBatchWaitsFromTheServersDate) {
  const auto date = [&](Duration from_now) {
    return oqtime::Format(oqtime::Add(clock_.Now(), from_now), oqtime::kHttpDate,
                          oqtime::Zone::Utc());
  };
  // In the first case the server's clock is an hour slow: its Date is now - 60 min and Retry-After
  // is now - 58 min, so the wait is 2 min. An unreadable Date falls back to the device's clock,
  // and a wait given in seconds ignores Date altogether.
  const struct {
    http::Headers headers;
    Duration wait;
  } cases[] = {
      {{{"Date", date(-1h)}, {"Retry-After", date(-1h + 2min)}}, 2min},
      {{{"Date", date(1h)}, {"Retry-After", date(1h + 2min)}}, 2min},
      {{{"Date", "whenever"}, {"Retry-After", date(2min)}}, 2min},
      {{{"Date", date(1h)}, {"Retry-After", "120"}}, 120s},
  };
  for (const auto& c : cases) {
    Answer({.status = 204, .headers = c.headers});
    const auto refused = client_.PerformSyncBatch({}, batch_);
    ASSERT_THAT(refused, FailsWith("sync batch is disabled by server policy"));
    EXPECT_EQ(refused.error().As<SyncBatchDisabledError>()->RetryAfter, c.wait)
        << c.headers.Get("Date") << " " << c.headers.Get("Retry-After");
  }
}

TEST_F(WiredClient, SendsABatchInItsWireFormAndOneThatIsSoAlreadyAsItIs) {
  Answer({.status = 500});
  // Refers into the batch, so the edits through it below change what is sent. It stays valid while
  // an item is added and removed, because a repeated message field holds its elements by pointer.
  pb::PBSyncInput& input = *batch_.mutable_items(0)->mutable_input();
  input.set_clientprotocolversion(9);
  input.mutable_filter()->add_attributequeryfilter()->set_int32val(4);
  EXPECT_THAT(client_.PerformSyncBatch({}, batch_), FailsWith("HTTP 500"));
  ASSERT_OK_AND_ASSIGN(const auto sent, wire::Decode<pb::PBSyncBatchInput>(LastRequest().body));
  EXPECT_EQ(sent.items(0).input().clientprotocolversion(), 1);
  EXPECT_EQ(sent.items(0).input().filter().attributequeryfilter(0).stringval(), "4");

  syncmessages::ToWireForm(input);
  EXPECT_THAT(client_.PerformSyncBatch({}, batch_), FailsWith("HTTP 500"));
  // With the input already in wire form, the body must equal the plain encoding of the batch byte
  // for byte.
  EXPECT_EQ(LastRequest().body, wire::Encode(batch_).value());

  // The rules hold for it all the same.
  const size_t requests = server_.RequestCount();
  *batch_.add_items() = batch_.items(0);
  EXPECT_THAT(client_.PerformSyncBatch({}, batch_), FailsWith("duplicate request ID"));
  // Takes the duplicate out again, so that the next failure can come from size alone.
  batch_.mutable_items()->RemoveLast();
  // This text alone fills the limit, so the field tags and the rest of the batch push the encoded
  // request over it.
  input.mutable_filter()->mutable_attributequeryfilter(0)->set_stringval(
      std::string(kMaxSyncBatchRequestBytes, 'x'));
  EXPECT_THAT(client_.PerformSyncBatch({}, batch_), FailsWith("sync batch request is"));
  // The unchanged count shows that both batches were turned down before anything was sent.
  EXPECT_EQ(server_.RequestCount(), requests);
}

TEST_F(WiredClient, PingAndCounter) {
  EXPECT_OK(client_.Ping({}));
  EXPECT_EQ(LastRequest().headers.Get("Timeout"), "5");
  // The answer is still the empty default body, which is not a number.
  EXPECT_THAT(client_.GetAtomicInt({}, "AB"), FailsWith("Unable to parse atomic int body"));

  // Ping insists on 200, while the counter accepts 201 and reads its body.
  Answer({.status = 201, .body = "17"});
  EXPECT_THAT(client_.Ping({}), FailsWith("/ping gave unexpected status code 201"));
  EXPECT_EQ(client_.GetAtomicInt({}, "AB").value(), 17);
  EXPECT_EQ(LastRequest().url, "/sync/AB/atomic_int");
  // A long error body is cut in the message: of 1500 characters the first 1000 stay and 500 are
  // reported as skipped.
  Answer({.status = 502, .body = std::string(1500, 'x')});
  const auto page = client_.GetAtomicInt({}, "AB");
  ASSERT_THAT(page, FailsWith("x... (skipped 500 characters)"));
  EXPECT_THAT(page.error().text(), Not(HasSubstr(std::string(1001, 'x'))));
}

TEST_F(WiredClient, OrderQuery) {
  pb::PBQuerySyncOrdersResponses orders;
  orders.add_responses()->set_ordernum(7);
  Answer({.body = *wire::Encode(orders)});
  // The outer value is the call's success, the inner one the answer, which a 204 leaves out.
  EXPECT_EQ(client_.QuerySyncOrders({}).value().value().responses(0).ordernum(), 7);
  Answer({.status = 404});
  EXPECT_THAT(client_.QuerySyncOrders({}), FailsWith("query_sync_orders not implemented"));
  Answer({.status = 204});
  EXPECT_FALSE(client_.QuerySyncOrders({}).value().has_value());
  Answer({.status = 503, .body = "busy"});
  EXPECT_THAT(client_.QuerySyncOrders({}),
              FailsWith("/sync/query_sync_orders returned unexpected status code 503"));
  EXPECT_TRUE(log_.Holds("returned unexpected status code 503: busy"));

  server_.Inject(Fault::Stall());
  const auto stalled = task::Async([this] { return client_.QuerySyncOrders({}); });
  // The clock may move only once the request has arrived. Otherwise the 30 seconds could start
  // after the advance, and the query would never time out.
  server_.AwaitStalled();
  clock_.Advance(30s);
  EXPECT_THAT(stalled.Get(), FailsWith("context deadline exceeded"));
}

TEST_F(WiredClient, AnOrderQueryKeepsTheSearchTextOutOfErrorsAndLog) {
  pb::PBQuerySyncOrdersRequest query;
  query.set_query("Kari Nordmann");
  query.set_collection("POrdre");
  // The second answer has the search text in its undecodable body, so it could leak from the
  // response as well as from the request.
  for (const Fault& fault : {Fault::Drop(), Fault::WithStatus(200, "\x0a\x05Kari Nordmann")}) {
    server_.Inject(fault);
    const auto answer = client_.QuerySyncOrders(query);
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error().text(), Not(HasSubstr("Kari")));
  }
  EXPECT_THAT(log_.Text(), HasSubstr("Wired sync server error performing query"));
  // The collection stays in the log, so a failed query can still be traced to it.
  EXPECT_THAT(log_.Text(), HasSubstr("POrdre"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Kari")));
}

TEST_F(WiredClient, PresignedUpload) {
  Answer({.body = R"({"url":"u","method":"PUT","expiresAt":5,"headers":{"a":"b"}})"});
  ASSERT_OK_AND_ASSIGN(const auto upload,
                       client_.RequestPresignedUploadURL({}, {"b", "c", "g", "k", ""}));
  // The empty content type is left out of the JSON altogether.
  EXPECT_EQ(LastRequest().body,
            R"({"bucket":"b","collection":"c","globalID":"g","objectKey":"k"})");
  EXPECT_EQ(upload.Headers.at("a"), "b");
  Answer({.status = 403, .body = "no"});
  EXPECT_THAT(client_.RequestPresignedUploadURL({}, {}), FailsWith("returned status 403: no"));

  // An answer that names no address to upload to is no answer.
  for (const char* empty : {"{}", "null", R"({"url":"","method":"PUT"})"}) {
    Answer({.body = empty});
    EXPECT_THAT(client_.RequestPresignedUploadURL({}, {"b", "c", "g", "k", ""}),
                FailsWith("unmarshal presigned upload response"))
        << empty;
  }
}

}  // namespace
}  // namespace ovra::syncserver
