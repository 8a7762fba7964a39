#include "base/http/named_client.h"

#include <thread>

#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/http/traced_transport.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/span.h"
#include "testing/check/check.h"
#include "testing/http/server.h"

namespace ovra::http {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

struct RecordingSpan : trace::Span {
  void AddEvent(std::string_view name, std::vector<trace::Attribute> attributes) override {
    for (const auto& [key, value] : attributes) {
      const auto text = std::visit([](const auto& held) { return Sprintf("%v", held); }, value);
      events.push_back(Sprintf("%s %s=%s", name, key, text));
    }
  }
  void RecordError(const Error& error) override { events.push_back("error " + error.text()); }

  std::vector<std::string> events;
};

class NamedClientTest : public ::testing::Test {
 protected:
  NamedClientTest() { server_.Route("GET /a", TextResponse(202, "ok")); }
  ~NamedClientTest() override { SetTextMapPropagator(nullptr); }

  Request TracedRequest() const {
    return {.url = server_.url() + "/a?token=s3cret",
            .headers = {{"user-agent", "mine"}},
            .context = Context().WithSpan(span_)};
  }

  standin::HttpServer server_;
  const std::shared_ptr<RecordingSpan> span_ = std::make_shared<RecordingSpan>();
};

TEST_F(NamedClientTest, NamesAndTracesEachRequest) {
  SetTextMapPropagator([](const Context& ctx, Headers& headers) {
    if (ctx.span() != nullptr) headers.Set("traceparent", "00-1");
  });
  ASSERT_OK(NewNamedClient("app/1", WithTimeout(60s))->Do(TracedRequest()));

  const Headers sent = server_.Requests().at(0).headers;
  EXPECT_THAT(sent.Values("User-Agent"), ElementsAre("app/1"));
  EXPECT_EQ(sent.Get("traceparent"), "00-1");
  EXPECT_THAT(span_->events,
              ElementsAre("roundtrip start ovragis.ingress.roundtrip.url=" + server_.url() +
                              "/a?token=REDACTED",
                          "roundtrip end ovragis.ingress.roundtrip.status_code=202"));
}

TEST_F(NamedClientTest, ATimeoutEndsTheRoundTripWithoutAStatus) {
  FakeClock clock;
  server_.Inject(standin::Fault::Stall());
  const std::jthread passing_time([&] {
    server_.AwaitStalled();
    clock.Advance(60s);
  });
  const auto response =
      NewNamedClient("app/1", {.timeout = 60s, .clock = &clock})->Do(TracedRequest());

  ASSERT_FALSE(response);
  EXPECT_EQ(NetworkErrorKindOf(response.error()), NetworkErrorKind::kTimeout);
  EXPECT_THAT(span_->events, ElementsAre(StartsWith("roundtrip start"), StartsWith("error "),
                                         "roundtrip end ovragis.ingress.roundtrip.status_code=0"));
}

TEST_F(NamedClientTest, ATransportOfTheCallersIsNotTraced) {
  ASSERT_OK(
      NewNamedClient("app/1", WithTransport(std::make_shared<Client>()))->Do(TracedRequest()));
  EXPECT_EQ(server_.Requests().at(0).headers.Get("User-Agent"), "app/1");
  EXPECT_THAT(span_->events, ElementsAre());
}

}  // namespace
}  // namespace ovra::http
