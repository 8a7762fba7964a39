/*
 * Maps, compares and classifies characters by ICU's Unicode data, with shortcuts for ASCII. Case
 * mapping decodes and encodes one character at a time; comparisons either walk both texts in step
 * or search in folded copies. Accent folding and title case hand whole texts to ICU and fall back
 * on their input when it reports a failure.
 */
#include "base/text/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/text/strings.h"
#include "base/text/utf8.h"

namespace ovra::text {
namespace {

// The mask has one bit for each general category, so a single lookup can test for several of them.
bool InCategories(char32_t c, uint32_t mask) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

char32_t Lower(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(AsciiLower(static_cast<char>(c)));
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

char32_t Upper(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(AsciiUpper(static_cast<char>(c)));
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

// Folding is not the same as lower-casing beyond ASCII: the final sigma U+03C2 is already a small
// letter, yet folds to U+03C3 so that it equals the other sigma.
char32_t Fold(char32_t c) {
  if (c < 0x80) return Lower(c);
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

template <char32_t (*Map)(char32_t)>
std::string MapChars(std::string_view text) {
  std::string mapped;
  mapped.reserve(text.size());
  while (!text.empty()) {
    const DecodedChar c = DecodeChar(text);
    if (c.valid) {
      AppendChar(mapped, Map(c.code));
    } else {
      // An invalid byte decodes as U+FFFD, so the byte itself is copied; mapping the code would
      // turn it into three other bytes.
      mapped.push_back(text.front());
    }
    text.remove_prefix(c.size);
  }
  return mapped;
}

// What is left of `text` after a prefix that equals `prefix` apart from case, if it has one. The
// two may differ in length, because a letter's cases need not take the same number of bytes.
std::optional<std::string_view> CutPrefixFold(std::string_view text, std::string_view prefix) {
  while (!prefix.empty()) {
    if (text.empty()) return std::nullopt;
    const DecodedChar a = DecodeChar(text);
    const DecodedChar b = DecodeChar(prefix);
    if (a.valid != b.valid) return std::nullopt;
    // Invalid bytes all read as U+FFFD, so they are compared as bytes; by code, 0xFE and 0xFF
    // would be equal.
    if (a.valid ? Fold(a.code) != Fold(b.code) : text[0] != prefix[0]) return std::nullopt;
    text.remove_prefix(a.size);
    prefix.remove_prefix(b.size);
  }
  return text;
}

icu::StringPiece ToPiece(std::string_view text) {
  return {text.data(), static_cast<int32_t>(text.size())};
}

using NormalizerGetter = const icu::Normalizer2* (*)(UErrorCode&);

// ICU fails here only when it is out of memory or lacks its data; the text then stays as it is.
std::string Normalize(std::string_view text, NormalizerGetter get_normalizer) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = get_normalizer(status);
  if (U_FAILURE(status)) return std::string(text);
  std::string normalized;
  icu::StringByteSink<std::string> sink(&normalized);
  normalizer->normalizeUTF8(0, ToPiece(text), sink, nullptr, status);
  // A failure can come after part of the output has reached the sink, so the input is returned
  // rather than a partial result.
  return U_SUCCESS(status) ? normalized : std::string(text);
}

std::string TitleWords(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::string titled;
  icu::StringByteSink<std::string> sink(&titled);
  // Without a break iterator ICU finds the words itself by the rules of the locale, which is why
  // both halves of "liten-gran" get a capital. The option moves the capital to the first cased
  // letter of a word, past any digits before it.
  icu::CaseMap::utf8ToTitle("nb", U_TITLECASE_ADJUST_TO_CASED, nullptr, ToPiece(text), sink,
                            nullptr, status);
  return U_SUCCESS(status) ? titled : std::string(text);
}

}  // namespace

std::string ToLower(std::string_view text) { return MapChars<Lower>(text); }

std::string ToUpper(std::string_view text) { return MapChars<Upper>(text); }

std::string UpperFirst(std::string_view text) {
  const std::string_view first = FirstChars(text, 1);
  // Cutting after one character, not one byte, keeps a two-byte letter such as "å" whole. For an
  // empty text both parts are empty.
  return Concat({ToUpper(first), text.substr(first.size())});
}

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), AsciiLower);
  return lower;
}

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), AsciiUpper);
  return upper;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string FoldCase(std::string_view text) { return MapChars<Fold>(text); }

bool EqualFold(std::string_view a, std::string_view b) {
  // Equal means that `b` is a prefix of `a` with nothing left over: a longer `a` leaves a rest, a
  // longer `b` gives no value.
  const auto rest = CutPrefixFold(a, b);
  return rest && rest->empty();
}

bool HasPrefixFold(std::string_view text, std::string_view prefix) {
  return CutPrefixFold(text, prefix).has_value();
}

bool HasSuffixFold(std::string_view text, std::string_view suffix) {
  return FoldCase(text).ends_with(FoldCase(suffix));
}

bool ContainsFold(std::string_view text, std::string_view part) {
  return FoldCase(text).contains(FoldCase(part));
}

std::string FoldAccents(std::string_view text) {
  // Decomposition turns "é" into "e" and a combining accent, which can then be erased by its
  // category. Composing again joins what was split but not erased, such as Korean syllables.
  // Unlike in the case mappings, invalid bytes come out as U+FFFD.
  std::u32string chars = ToChars(Normalize(text, icu::Normalizer2::getNFDInstance));
  std::erase_if(chars, [](char32_t c) { return InCategories(c, U_GC_MN_MASK); });
  return Normalize(FromChars(chars), icu::Normalizer2::getNFCInstance);
}

std::string TitleCase(std::string_view text) { return TitleWords(ToLower(text)); }

std::string TitleStringNO(std::string_view text) {
  std::vector<std::string> words;
  // Lower-casing first lets "OG" match the exception below. Only the blank separates pieces; a tab
  // stays inside its piece.
  for (const std::string& word : Split(ToLower(text), " ")) {
    if (!word.empty()) words.push_back(word == "og" ? word : TitleWords(word));
  }
  return Join(words, " ");
}

bool IsSpace(char32_t c) {
  // The test must come before the cast, which keeps only the low byte: U+0120 would otherwise pass
  // for a blank.
  if (c < 0x80) return IsAsciiSpace(static_cast<char>(c));
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

bool IsLetter(char32_t c) { return InCategories(c, U_GC_L_MASK); }
bool IsDigit(char32_t c) { return InCategories(c, U_GC_ND_MASK); }
bool IsUpper(char32_t c) { return InCategories(c, U_GC_LU_MASK); }
bool IsLower(char32_t c) { return InCategories(c, U_GC_LL_MASK); }
bool IsControl(char32_t c) { return InCategories(c, U_GC_CC_MASK); }

bool IsPrint(char32_t c) {
  return c == ' ' ||
         InCategories(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK);
}

}  // namespace ovra::text
