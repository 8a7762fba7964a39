/*
 * Checks which answers are read into the target, which are refused, and what the errors and the
 * log may show of them. A handler with a settable answer stands in for the proxy, and a client
 * made from a lambda stands in for the network, so no request leaves the process. Log captures
 * prove that neither the token nor the name in an answer gets into a log line.
 */
#include "base/jsonrequest/json_request.h"

#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::jsonrequest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Numbers = std::vector<int>;

// Ignores the request and returns a copy of `answer`, so a test sets that member before it calls.
struct FixedAnswer final : cache::CacheRequestHandler {
  Result<cache::CacheServerResponse> HandleRequest(http::Request) override { return answer; }
  int Port(std::optional<std::string_view>) override { return -1; }

  Result<cache::CacheServerResponse> answer;
};

TEST(UnmarshalReq, DecodesBelow300AndNamesTheRedactedUrlOtherwise) {
  const fixture::LogCapture log;
  FixedAnswer handler;
  Numbers numbers;
  // Sets the next answer and sends the same request, whose URL carries a token, so that every
  // error text below can be checked for its redaction.
  const auto read = [&](Result<cache::CacheServerResponse> answer) {
    handler.answer = std::move(answer);
    return UnmarshalReq({.url = "/c/host/x?token=s3cret"}, handler, numbers);
  };
  using Answer = cache::CacheServerResponse;

  // 299 is the last status that passes; 300 below is the first that is refused.
  EXPECT_OK(read(Answer{.Body = "[1,2]", .StatusCode = 299}));
  EXPECT_EQ(numbers, (Numbers{1, 2}));
  // An error page may echo the request, and with it the name that was asked for.
  const Status refused =
      read(Answer{.Body = "<p>Ingen treff for Kari Nordmann</p>", .StatusCode = 300});
  EXPECT_THAT(refused, FailsWith("GET /c/host/x?token=REDACTED got unexpected status code 300 "
                                 "(resp body 36 bytes)"));
  EXPECT_THAT(refused.error().text(), Not(HasSubstr("Nordmann")));
  // The status is good but an object does not fit a list of numbers, so the parse fails. The body
  // counts 25 bytes: 15 for the quoted name, 7 for the quoted key and 3 for the braces and the
  // colon.
  EXPECT_THAT(read(Answer{.Body = R"({"owner":"Kari Nordmann"})", .StatusCode = 200}),
              FailsWith("Unable to parse response from /c/host/x?token=REDACTED(25 bytes): "));
  EXPECT_THAT(read(Errorf("down")),
              FailsWith("Unable to parse response from /c/host/x?token=REDACTED: down"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("s3cret")));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Nordmann")));
}

TEST(UnmarshalURLWithResponse, MarksPlainUrlsAsUncachedAndTakesOnly200) {
  http::Headers sent;
  int status = 200;
  // The lambda holds `sent` and `status` by reference: `sent` shows the headers of the latest
  // request, and a later change of `status` changes what the same client answers.
  http::FunctionClient client([&](http::Request request) {
    sent = request.headers;
    return http::JsonResponse(status, "[7]");
  });
  Numbers numbers;

  EXPECT_EQ(UnmarshalURLWithResponse("https://a.example/x", client, numbers).value(), "[7]");
  EXPECT_EQ(numbers, Numbers{7});
  EXPECT_EQ(sent.Get("collectionMode"), "WebNoCache");
  EXPECT_EQ(sent.Get("collection"), "mapcache");

  EXPECT_OK(UnmarshalURLWithResponse("http://localhost:1/mapcache/a.example/x", client, numbers));
  // The request before this one had set two headers, so an empty list shows that the second
  // request replaced them with none.
  EXPECT_TRUE(sent.empty());

  status = 201;
  EXPECT_THAT(UnmarshalURLWithResponse("https://a.example/x?token=s3cret", client, numbers),
              FailsWith("https://a.example/x?token=REDACTED got unexpected status code 201"));
  // The malformed escape fails the URL check, before the client is asked.
  EXPECT_THAT(UnmarshalURLWithResponse("https://a.example/%zz", client, numbers),
              FailsWith("Unable to build url from"));
}

TEST(UnmarshalBody, LeavesTheTargetForAnEmptyBodyAndWarnsOfABadOne) {
  const fixture::LogCapture log;
  Numbers numbers = {1};
  EXPECT_OK(UnmarshalBody({}, numbers));
  EXPECT_EQ(numbers, Numbers{1});
  // Even a status of 500 does not keep the body from being read, as this function leaves the
  // status to its caller.
  EXPECT_OK(UnmarshalBody({.status = 500, .body = "[2]"}, numbers));
  EXPECT_EQ(numbers, Numbers{2});
  // An answer that cannot be read may still hold the names that it was asked for.
  EXPECT_FALSE(UnmarshalBody({.body = R"({"owner":"Kari Nordmann"})"}, numbers));
  EXPECT_THAT(log.Text(),
              HasSubstr("WARN Unable to unmarshal response ---\n(25 bytes)\n---\ninto "));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Nordmann")));
}

TEST(RequireContent, FailsWithTheCallersTextOnlyForABlankBody) {
  const LocalizedError failure{"Tjenesten svarte uten innhold",
                               "The service answered without content"};
  for (const std::string_view blank : {"", " \r\n\t"}) {
    const Status said = RequireContent(blank, failure);
    ASSERT_THAT(said, FailsWith(failure.English));
    // An assertion rather than an expectation, because the next line dereferences this pointer.
    ASSERT_NE(OwnLocalizedError(said.error()), nullptr);
    EXPECT_EQ(OwnLocalizedError(said.error())->Norwegian, failure.Norwegian);
  }
  // Each of these says something, if only that there is nothing.
  for (const std::string_view body : {"[]", "{}", "null", " 0"}) {
    EXPECT_OK(RequireContent(body, failure));
  }
}

}  // namespace
}  // namespace ovra::jsonrequest
