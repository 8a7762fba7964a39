/*
 * Checks splitting, trimming, cutting and replacing by example, mostly at the edges where working
 * by bytes or scanning twice would give another result. Each test calls the functions on literals
 * and shares no state with the others.
 */
#include "base/text/strings.h"

#include "testing/check/check.h"

namespace ovra::text {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Strings, SplitKeepsEmptyPiecesAndJoinUndoesIt) {
  EXPECT_THAT(Split(",a,,b,", ","), ElementsAre("", "a", "", "b", ""));
  EXPECT_THAT(Split("", ","), ElementsAre(""));
  // Separators are taken from the left: the first two underscores separate, the third begins the
  // next piece.
  EXPECT_THAT(SplitViews("a___b", "__"), ElementsAre("a", "_b"));
  EXPECT_THAT(Split("bær", ""), ElementsAre("b", "æ", "r"));
  EXPECT_THAT(SplitN("/coll/host/path", "/", 3), ElementsAre("", "coll", "host/path"));
  EXPECT_EQ(Join(Split(",a,,b,", ","), ","), ",a,,b,");
  EXPECT_EQ(Join({"a", "b"}, ", "), "a, b");
}

TEST(Strings, WhiteSpaceIsUnicodes) {
  EXPECT_THAT(Fields("\u00A0 gran\t\nfuru\u2003å "), ElementsAre("gran", "furu", "å"));
  EXPECT_THAT(Fields(" \n"), IsEmpty());
  EXPECT_EQ(TrimSpace("\u00A0 a b\r\n"), "a b");
  // The last bytes of these letters are those of a no-break space and of a line break.
  EXPECT_EQ(TrimSpace("à Å"), "à Å");
  EXPECT_EQ(TrimSpace(" à "), "à");
  EXPECT_TRUE(IsBlank("\t\u00A0"));
  // A lone 0xA0 is an invalid byte, not the no-break space U+00A0, which is encoded as C2 A0.
  EXPECT_FALSE(IsBlank(" \xA0"));
}

TEST(Strings, CharacterSetsAreCharactersNotBytes) {
  EXPECT_EQ(Trim("æøxåæ", "æå"), "øx");
  EXPECT_EQ(TrimRight("b')')", "')"), "b");
  // All three letters begin with the byte C3, so a search by bytes would find a match here.
  EXPECT_FALSE(ContainsAny("ø", "æå"));
  EXPECT_TRUE(ContainsAny("blå", "æå"));
}

TEST(Strings, Cuts) {
  const auto [key, value, found] = Cut("a=b=c", "=");
  EXPECT_TRUE(found);
  EXPECT_EQ(key, "a");
  EXPECT_EQ(value, "b=c");
  EXPECT_EQ(CutLast("a=b=c", "=").before, "a=b");
  EXPECT_EQ(Cut("abc", "=").before, "abc");
  EXPECT_FALSE(Cut("abc", "=").found);
  EXPECT_EQ(TrimPrefix("aab", "a"), "ab");
  EXPECT_EQ(TrimSuffix("a.db", ".zip"), "a.db");
  // The suffix is the whole text, so the result holds an empty text, which is not the same as
  // nothing.
  EXPECT_EQ(CutSuffix(".db", ".db"), "");
}

TEST(Strings, ReplacementsAreNotScannedAgain) {
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceFirst("a.a", "a", "b"), "b.a");
  EXPECT_EQ(ReplaceEach("<&>", {{"<", "&lt;"}, {"&", "&amp;"}}), "&lt;&amp;>");
  EXPECT_EQ(Count("aaaaa", "aa"), 2);
}

}  // namespace
}  // namespace ovra::text
