#include "base/text/oqstring.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::text {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

TEST(OqString, Heads) {
  const std::string thousand(1000, 'x');
  EXPECT_EQ(HeadString(thousand), thousand);
  EXPECT_EQ(HeadString(std::string(1500, 'x')), thousand + "... (skipped 500 characters)");
  // A cut inside a character goes back to its start, so the line stays valid UTF-8.
  EXPECT_EQ(HeadString("x" + std::string(10, 'a') + "æøå", 12),
            "xaaaaaaaaaa... (skipped 6 characters)");
  EXPECT_EQ(HeadBytes(std::string(8000, 'x')), thousand + "... (skipped 4000 characters)");
  EXPECT_EQ(HeadBytes(std::string(8000, 'x'), 100), std::string(100, 'x'));
}

TEST(OqString, AClientIdKeepsOnlyWhatIsNotTheUsers) {
  const std::pair<std::string_view, std::string_view> kShown[] = {
      {"4799887766_Ab3dE_stg", "*_Ab3dE_stg"},
      {"4799887766_Ab3dE_", "*_Ab3dE_"},
      {"ola_nordmann@example.no_Ab3dE_stg", "*_Ab3dE_stg"},
      {"4799887766_Ab3dE_stg_new_attr_x", "*_Ab3dE_stg_new_attr_x"},
      {"4799887766", "*"},
      {"", "*"},
  };
  for (const auto& [id, shown] : kShown) EXPECT_EQ(ClientIdForLog(id), shown) << id;
}

TEST(OqString, NumbersAreAllTheDigits) {
  const fixture::LogCapture log;
  EXPECT_EQ(NumberFromString("-1 234 stk"), 1234);
  EXPECT_EQ(NumberFromString("ingen"), 0);
  EXPECT_EQ(NumberFromString("99999999999999999999"), 0);
  // What was typed may be a name or a phone number, so the line gives only its size.
  EXPECT_THAT(log.Lines(), ElementsAre("WARN Unable to create number out of <5 characters>",
                                       "WARN Unable to create number out of <20 characters>"));
}

TEST(OqString, B64DecodeQuotesOrGivesBack) {
  const fixture::LogCapture log;
  EXPECT_EQ(B64Decode("YSIK/w=="), "\"a\\\"\\n\\xff\"\n");
  EXPECT_EQ(B64Decode("?"), "?");
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("ERROR Unable to b64 decode ?: illegal")));
}

TEST(OqString, NamesAndRandomTexts) {
  EXPECT_EQ(NameInFilename(" skog \t på  plan "), "SKOG_PÅ_PLAN");
  EXPECT_THAT(RandStringWithCharset(200, "ab"), MatchesRegex("[ab]*(ab|ba)[ab]*"));
  EXPECT_NE(RandStringWithCharset(20), RandStringWithCharset(20));
}

}  // namespace
}  // namespace ovra::text
