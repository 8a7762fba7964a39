#include "base/http/message.h"

#include "testing/check/check.h"

namespace ovra::http {
namespace {

TEST(Headers, IgnoreCaseKeepRepeatsAndHideCredentials) {
  Headers headers = {{"cache-control", "max-age=0, No-Store"}, {"x-a", "1"}, {"X-A", "2"}};
  EXPECT_EQ(headers.Get("X-a"), "1");
  EXPECT_TRUE(headers.HasToken("Cache-Control", "no-store"));
  EXPECT_FALSE(headers.HasToken("Cache-Control", "store"));
  EXPECT_EQ(Headers::FromMap(headers.ToMap()).Values("x-a"), headers.Values("x-a"));

  headers.SetBasicAuth("Aladdin", "open sesame");
  EXPECT_EQ(headers.Get("authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  headers.Remove("CACHE-CONTROL");
  EXPECT_EQ(Sprintf("%v", headers), "map[Authorization:[<redacted>] X-A:[1 2]]");

  headers.Set("x-a", "3");
  EXPECT_THAT(headers.Values("x-a"), ::testing::ElementsAre("3"));
}

// What may stand as a name is what a client sends and a server writes; the connection's own fields
// are left to the sender, whatever their case.
TEST(Headers, TellNamesAndTheConnectionsOwnFields) {
  for (const std::string_view name : {"Content-Type", "x", "!#$%&'*+-.^_`|~09AZaz", "GET"})
    EXPECT_TRUE(IsToken(name)) << name;
  for (const std::string_view text :
       {"",  "a b", "a:b", "a\r\nb", "a\tb", "a\x7f", "\xc3\xa6", "a\"", "(", ")", ",", "/",
        ";", "<",   "=",   ">",      "?",    "@",     "[",        "\\",  "]", "{", "}"})
    EXPECT_FALSE(IsToken(text)) << text;

  for (const std::string_view name : {"connection", "TE", "te", "Transfer-Encoding", "UPGRADE"})
    EXPECT_TRUE(IsConnectionHeader(name)) << name;
  for (const std::string_view name : {"Updated", "Etag", "Hosts", "T", "Content-Type", ""})
    EXPECT_FALSE(IsConnectionHeader(name)) << name;
}

TEST(Response, StatusLineLacksThePhraseOfAnUnknownCode) {
  EXPECT_EQ(Response{.status = 404}.StatusLine(), "404 Not Found");
  EXPECT_EQ(Response{.status = 599}.StatusLine(), "599");
}

TEST(ParseHttpDate, ReadsAllThreeForms) {
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994"}) {
    EXPECT_EQ(ParseHttpDate(text), oqtime::FromUnix(784111777)) << text;
  }
  EXPECT_FALSE(ParseHttpDate("120"));
}

}  // namespace
}  // namespace ovra::http
