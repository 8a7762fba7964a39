/*
 * Builds tokens around chosen claims and checks which ones GetClaims reads and which it refuses.
 */
#include "base/jwt/jwt.h"

#include "base/text/encoding.h"
#include "testing/check/check.h"

namespace ovra::jwt {
namespace {

std::string TokenOf(std::string_view claims, text::Base64 form = text::Base64::kUrlRaw) {
  return "e30." + text::Base64Encode(claims, form) + ".not-a-signature";
}

TEST(GetClaims, ReadsAnExpiredTokenWithAWrongSignature) {
  for (const auto form : {text::Base64::kUrlRaw, text::Base64::kUrl}) {
    // The three tildes encode to "fn5-", whose last character belongs to the URL alphabet alone.
    EXPECT_EQ(GetClaims(TokenOf(R"({"exp":1,"name":"Åse~~~>"})", form)).value(),
              (ValueMap{{"exp", 1.0}, {"name", "Åse~~~>"}}));
  }
}

TEST(GetClaims, RefusesWhatIsNoToken) {
  for (const std::string& token :
       {std::string(), std::string("a.b"), std::string("a.b.c.d"), std::string("a.!!.c"),
        std::string(".."), TokenOf("null"), TokenOf("[1]"), TokenOf("{\"a\":"),
        TokenOf(std::string(100'000, '['))}) {
    // The prefix keeps the message short, since the last token has over 100,000 characters.
    EXPECT_FALSE(GetClaims(token)) << token.substr(0, 40);
  }
}

}  // namespace
}  // namespace ovra::jwt
