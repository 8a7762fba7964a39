/*
 * Checks the UTF-8 functions at the limits of the encoding and the case functions on Norwegian
 * letters, on letters whose cases differ in byte length and on invalid bytes.
 */
#include "base/text/unicode.h"

#include "base/text/utf8.h"
#include "testing/check/check.h"

namespace ovra::text {
namespace {

TEST(Utf8, EveryCharacterRoundTrips) {
  // The codes lie on both sides of each change in encoded length and of the surrogate gap, where a
  // comparison off by one would show.
  for (char32_t code : {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0x10000, 0x10FFFF}) {
    std::string text;
    AppendChar(text, code);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(ToChars(text), std::u32string(1, code));
    EXPECT_EQ(DecodeLastChar("x" + text).code, code);
  }
  EXPECT_EQ(FromChars(U"blå€"), "blå€");
  EXPECT_EQ(Latin1ToUtf8("bl\xE5"), "blå");
}

TEST(Utf8, InvalidSequencesAreFoundAndRepaired) {
  // In turn: a stray continuation byte, a lead alone, two overlong forms, a surrogate, a code
  // above U+10FFFF, a five-byte form and a euro sign cut short.
  for (std::string bad : {"\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xE2\x82"}) {
    // The 19 ASCII bytes take the check through two eight-byte steps before it meets the bad ones.
    EXPECT_FALSE(IsValidUtf8("a long ASCII start " + bad));
    EXPECT_EQ(ToValidUtf8("æ" + bad + "ø", "?"), "æ?ø");
    EXPECT_EQ(CharCount(bad), bad.size());
    EXPECT_EQ(DecodeLastChar(bad).size, 1);
  }
}

TEST(Utf8, CutsNeverSplitACharacter) {
  // The euro sign fills bytes 1 to 3, so a limit of 3 falls inside it and 4 just after it.
  EXPECT_EQ(TruncateUtf8("a€b", 3), "a");
  EXPECT_EQ(TruncateUtf8("a€b", 4), "a€");
  EXPECT_EQ(TruncateUtf8("€", 0), "");
  EXPECT_EQ(TruncateUtf8("\x80\x80\x80\x80\x80\x80", 5).size(), 5);
  EXPECT_EQ(FirstChars("æøå", 2), "æø");
  EXPECT_EQ(FirstChars("æ", 2), "æ");
}

TEST(Unicode, Case) {
  EXPECT_EQ(ToUpper("blåbær ß\xFF"), "BLÅBÆR ß\xFF");
  EXPECT_EQ(ToLower("ØST É"), "øst é");
  EXPECT_EQ(ToLowerAscii("ØST"), "Øst");
  EXPECT_EQ(UpperFirst("ås i Ås"), "Ås i Ås");
  EXPECT_TRUE(EqualFold("Bjørn", "BJØRN"));
  EXPECT_TRUE(EqualFold("\u212A", "k"));  // The kelvin sign is three bytes long.
  EXPECT_FALSE(EqualFold("Bjørn", "Bjør"));
  EXPECT_FALSE(EqualFold("Bjør", "Bjørn"));
  EXPECT_FALSE(EqualFold("\xFE", "\xFF"));
  EXPECT_TRUE(HasPrefixFold("Østlandet", "øST"));
  EXPECT_TRUE(HasSuffixFold("KART.PDF", ".pdf"));
  EXPECT_TRUE(ContainsFold("Nord-Trøndelag", "TRØ"));
}

TEST(Unicode, FoldAccents) { EXPECT_EQ(FoldAccents("Signér på Værøy"), "Signer pa Værøy"); }

TEST(Unicode, NorwegianTitleCase) {
  EXPECT_EQ(TitleStringNO("  STOR  og liten-gran skog "), "Stor og Liten-Gran Skog");
  // An apostrophe does not begin a new word, so the "b" stays small.
  EXPECT_EQ(TitleStringNO("ØSTRE O'BRIEN OG ÅS"), "Østre O'brien og Ås");
}

}  // namespace
}  // namespace ovra::text
