// Everyday operations on UTF-8 texts: split, join, trim, cut, replace.
//
// Results of type std::string_view point into the argument and must not outlive it. "White space"
// is Unicode's (blank, tab, line breaks, no-break space and so on). For prefixes, suffixes and
// substrings use std::string_view's own starts_with, ends_with and contains.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::text {

// The pieces between the separators, empty ones included: Split("", ",") is one empty piece.
// An empty separator gives the characters one by one.
std::vector<std::string> Split(std::string_view text, std::string_view separator);
// Split without copying.
std::vector<std::string_view> SplitViews(std::string_view text, std::string_view separator);
// Split into at most `max_pieces` (1 or more); the last piece holds the unsplit rest.
std::vector<std::string> SplitN(std::string_view text, std::string_view separator,
                                size_t max_pieces);
// The words between runs of white space; never an empty one.
std::vector<std::string> Fields(std::string_view text);

std::string Join(std::span<const std::string> pieces, std::string_view separator);
std::string Join(std::span<const std::string_view> pieces, std::string_view separator);
std::string Join(std::initializer_list<std::string_view> pieces, std::string_view separator);
// The pieces one after another, in one allocation.
std::string Concat(std::initializer_list<std::string_view> pieces);
std::string Repeat(std::string_view text, size_t count);

// The text without leading and trailing white space.
std::string_view TrimSpace(std::string_view text);
// True when the text is empty or only white space.
bool IsBlank(std::string_view text);
// The words of the text with single blanks between them.
std::string CollapseSpace(std::string_view text);

// The text without any leading and/or trailing characters that occur in `characters`.
std::string_view Trim(std::string_view text, std::string_view characters);
std::string_view TrimLeft(std::string_view text, std::string_view characters);
std::string_view TrimRight(std::string_view text, std::string_view characters);

// The text without the prefix or suffix (removed once); unchanged when it does not have it.
std::string_view TrimPrefix(std::string_view text, std::string_view prefix);
std::string_view TrimSuffix(std::string_view text, std::string_view suffix);
// As TrimPrefix and TrimSuffix, but nothing when the text does not have it.
std::optional<std::string_view> CutPrefix(std::string_view text, std::string_view prefix);
std::optional<std::string_view> CutSuffix(std::string_view text, std::string_view suffix);

// A text cut in two. Without the separator, `before` is the whole text and `after` is empty.
struct CutResult {
  std::string_view before;
  std::string_view after;
  bool found = false;
};
// Cuts around the first, or the last, occurrence of the separator.
CutResult Cut(std::string_view text, std::string_view separator);
CutResult CutLast(std::string_view text, std::string_view separator);

// Occurrences are found from the left and never overlap. An empty `from` matches nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to);
size_t Count(std::string_view text, std::string_view part);

struct Replacement {
  std::string_view from;
  std::string_view to;
};
// Applies several replacements in one pass: at each position the first that matches wins, and
// what it puts in is not scanned again.
std::string ReplaceEach(std::string_view text, std::initializer_list<Replacement> replacements);

// True when any of `characters` occurs in the text.
bool ContainsAny(std::string_view text, std::string_view characters);
// The first text that is not empty, else the empty text.
std::string FirstNonEmpty(std::initializer_list<std::string_view> candidates);

// Unlike <cctype>, these ignore the process locale and take any char.
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAsciiLetter(char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }
constexpr bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }
constexpr bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char AsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c + 32) : c; }
constexpr char AsciiUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 32) : c; }

// True when the text is one or more ASCII digits and nothing else.
bool IsDigits(std::string_view text);

}  // namespace ovra::text
