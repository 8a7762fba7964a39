/*
 * Checks escaping, queries, URL splitting and host kinds, and the redaction of URLs, forms and
 * JSON, on fixed texts without a connection. Most tests walk a table of inputs, and print the
 * input where a failure would not show which one it was.
 */
#include "base/http/url.h"

#include "base/http/loopback.h"
#include "base/http/redact.h"
#include "testing/check/check.h"

namespace ovra::http {
namespace {

using ::testing::ElementsAre;

TEST(Escaping, QueryAndPathDifferAndEveryByteRoundTrips) {
  // The "ø" is two bytes in UTF-8, each escaped by itself.
  EXPECT_EQ(QueryEscape("a b&c/ø~+:"), "a+b%26c%2F%C3%B8~%2B%3A");
  EXPECT_EQ(PathEscape("a b&=+$:@/?,;"), "a%20b&=+$:@%2F%3F%2C%3B");
  EXPECT_EQ(PathUnescape("a+b%20c"), "a+b c");

  // Built byte by byte, as the text begins with NUL, where a C string would end.
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(QueryUnescape(QueryEscape(all)), all);
  EXPECT_EQ(PathUnescape(PathEscape(all)), all);
  // No digit, one digit, and two characters that are not hexadecimal.
  for (const char* bad : {"%", "a%4", "%zz"}) {
    EXPECT_THAT(QueryUnescape(bad), FailsWith("invalid URL escape"));
  }
}

TEST(Query, KeepsRepeatsSkipsBadEscapesAndEncodesSorted) {
  // Holds an empty parameter, a second "=" within a value, a key without "=", and a bad escape,
  // which Parse() drops.
  const Query query = Query::Parse("z=1&&where=a%3D1+or+b=2&z=2&flag&bad=%zz");
  EXPECT_THAT(query.Values("z"), ElementsAre("1", "2"));
  EXPECT_EQ(query.Get("where"), "a=1 or b=2");
  EXPECT_EQ(query.Encode(), "flag=&where=a%3D1+or+b%3D2&z=1&z=2");
  EXPECT_THAT(Query::ParseStrict("bad=%zz"), FailsWith("invalid URL escape \"%zz\""));
}

TEST(Url, SplitsAndJoinsAgain) {
  // Fields left out of a case are empty. Joining gives back the exact text only because the
  // schemes are in lower case and no "?" or "#" stands without text after it.
  const std::pair<const char*, Url> kCases[] = {
      {"https://u:p@h.example:8/a%2Fb?q=1#f",
       {"https", "u:p", "h.example:8", "/a%2Fb", "q=1", "f"}},
      {"http://[::1]:9?x={a b}", {"http", "", "[::1]:9", "", "x={a b}"}},
      {"//h/x", {"", "", "h", "/x"}},
      {"/a/https://h//x?u=http://y", {"", "", "", "/a/https://h//x", "u=http://y"}},
      {"localhost:9000/x", {"", "", "", "localhost:9000/x"}},
  };
  for (const auto& [text, parts] : kCases) {
    EXPECT_EQ(ParseUrl(text), parts) << text;
    EXPECT_EQ(parts.String(), text);
  }
  EXPECT_EQ(SplitUrl("http://[::1]:9/").Hostname(), "::1");
  EXPECT_EQ(SplitUrl("http://[::1]:9/").Port(), "9");
  EXPECT_EQ(SplitUrl("http://[::1]/").Port(), "");

  // Each fails for its own reason: port, bracket, blank in the host, path escape, empty scheme,
  // control character.
  for (const char* bad :
       {"http://h:x/", "http://[::1/", "http://a b/", "http://h/%z", "://h", "http://h/\n"}) {
    EXPECT_FALSE(ParseUrl(bad)) << bad;
  }
}

TEST(Hosts, SplitsPortsAndKnowsLoopbackAndPrivateAddresses) {
  EXPECT_EQ(SplitHostPort("[::1]:80")->host, "::1");
  EXPECT_EQ(SplitHostPort("h:80")->port, "80");
  // In turn: no port, no port after the bracket, colons without brackets, and a bracket never
  // closed.
  for (const char* bad : {"h", "[::1]", "::1:80", "[h:80"}) EXPECT_FALSE(SplitHostPort(bad)) << bad;

  for (const char* host : {"localhost", "127.8.0.1", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  }
  for (const char* host : {"10.0.0.1", "172.31.0.1", "192.168.1.10", "fd00::1"}) {
    EXPECT_TRUE(IsPrivateAddress(host)) << host;
  }
  for (const char* host : {"", "0.0.0.0", "127.0.0.1.example", "172.32.0.1", "7f00::1", "a00::1"}) {
    EXPECT_FALSE(IsLoopbackHost(host) || IsPrivateAddress(host)) << host;
  }
}

TEST(Redaction, HidesTokensAndPasswords) {
  // The expected queries are sorted by key, capitals first, and a repeated token appears once. A
  // bad escape in the path does not keep the token from being hidden, and text without a secret
  // stays as it is.
  const std::pair<const char*, const char*> kCases[] = {
      {"h.example/a?token=s&b=1", "h.example/a?b=1&token=REDACTED"},
      // A service reads a parameter's name without regard to case, as the store key does.
      {"h.example/a?Token=s&b=1&ACCESS_TOKEN=s",
       "h.example/a?ACCESS_TOKEN=REDACTED&Token=REDACTED&b=1"},
      {"https://h/?access_token=s&access_token=s&bearerToken=s&refresh_token=s",
       "https://h/?access_token=REDACTED&bearerToken=REDACTED&refresh_token=REDACTED"},
      {"127.0.0.1:9/%zz?token=s", "127.0.0.1:9/%zz?token=REDACTED"},
      {"https://me:s@h/", "https://me:REDACTED@h/"},
      {"a key of 100%", "a key of 100%"},
      {"/100/https://h/vhx/token?uKari.Nord@skog.no", "/100/https://h/vhx/token?uREDACTED"},
  };
  for (const auto& [url, shown] : kCases) EXPECT_EQ(RedactSensitiveURL(url), shown);
  // The loopback servers' capability, in their URLs and in the form that a body replacement uses.
  EXPECT_EQ(RedactSensitiveURL(LoopbackOrigin(9) + "/mapcache/h/t?token=s"),
            "http://localhost:9/c-REDACTED/mapcache/h/t?token=REDACTED");
  EXPECT_EQ(RedactSensitiveURL(LoopbackPortAndCapability(9) + "/a"), "9/c-REDACTED/a");

  // Names match in any case, a value may hold a byte that is not UTF-8, and the text after the
  // blank survives.
  EXPECT_EQ(RedactFormSecrets("user=a&PassWord=x\xffy&client_secret=z rest&UserName=kari@h"),
            "user=a&PassWord=<redacted>&client_secret=<redacted> rest&UserName=<redacted>");

  // The key decides, and only string values are blanked: the number 7 stays, and so does "name" as
  // a value. Spacing and text that is not JSON are unchanged.
  const std::pair<std::string_view, std::string_view> kPersonal[] = {
      {R"({"SearchSellerName":"Ola \"Skog\"","Take":5,"SearchOrderNum":"44"})",
       R"({"SearchSellerName":"","Take":5,"SearchOrderNum":"44"})"},
      {R"([{"Email" : "kari@skog.invalid"},{"mobileNumber":"+47 911","postAddress":"Vei 1"}])",
       R"([{"Email" : ""},{"mobileNumber":"","postAddress":""}])"},
      {R"({"SellerName":7,"Note":"name"})", R"({"SellerName":7,"Note":"name"})"},
      {"not json \xff", "not json \xff"},
  };
  for (const auto& [body, shown] : kPersonal) EXPECT_EQ(RedactPersonalJsonValues(body), shown);

  // A name searched for may be a person's: its value is blanked, the rest stays as written.
  const std::pair<std::string_view, std::string_view> kQueries[] = {
      {"/1/h/SearchParties?role=SELLER&name=Kari+Nordmann", "/1/h/SearchParties?role=SELLER&name="},
      {"/1/h/p?SellerName=Ola&eMail=k%40s.no&x=1#name=f", "/1/h/p?SellerName=&eMail=&x=1#name=f"},
      {"/1/h/p?organizationNumber=987%20654&&name", "/1/h/p?organizationNumber=987%20654&&name"},
      {"/1/h/name=Kari", "/1/h/name=Kari"},
  };
  // Only the query counts: "name=" in the path or fragment stays, as do "&&", a bare "name" and
  // the escapes of other values.
  for (const auto& [url, shown] : kQueries) EXPECT_EQ(RedactPersonalQueryValues(url), shown);
  // Here the personal name is blanked too, but the query comes out sorted, unlike above.
  EXPECT_EQ(RedactSensitiveURL("h/a?role=B&name=Kari&token=s"), "h/a?name=&role=B&token=REDACTED");
}

}  // namespace
}  // namespace ovra::http
