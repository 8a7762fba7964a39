#include "base/text/strings.h"

#include <algorithm>
#include <limits>

#include "base/text/unicode.h"
#include "base/text/utf8.h"

namespace ovra::text {
namespace {

constexpr size_t kNotFound = std::string_view::npos;
constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

template <typename Piece>
std::vector<Piece> SplitInto(std::string_view text, std::string_view separator, size_t max_pieces) {
  std::vector<Piece> pieces;
  if (separator.empty() && text.empty()) return pieces;
  while (pieces.size() + 1 < max_pieces) {
    const size_t end = separator.empty() ? DecodeChar(text).size : text.find(separator);
    if (end >= text.size()) break;
    pieces.emplace_back(text.substr(0, end));
    text.remove_prefix(end + separator.size());
  }
  pieces.emplace_back(text);
  return pieces;
}

template <typename Pieces>
std::string JoinPieces(const Pieces& pieces, std::string_view separator) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size() + separator.size();
  std::string joined;
  joined.reserve(size);
  std::string_view before;
  for (std::string_view piece : pieces) {
    joined.append(before).append(piece);
    before = separator;
  }
  return joined;
}

template <typename Predicate>
std::string_view SkipLeading(std::string_view text, Predicate skip) {
  while (!text.empty()) {
    const DecodedChar c = DecodeChar(text);
    if (!skip(c.code)) break;
    text.remove_prefix(c.size);
  }
  return text;
}

template <typename Predicate>
std::string_view SkipTrailing(std::string_view text, Predicate skip) {
  while (!text.empty()) {
    const DecodedChar c = DecodeLastChar(text);
    if (!skip(c.code)) break;
    text.remove_suffix(c.size);
  }
  return text;
}

bool HasChar(std::string_view characters, char32_t wanted) {
  return !SkipLeading(characters, [wanted](char32_t c) { return c != wanted; }).empty();
}

CutResult CutAt(std::string_view text, size_t position, size_t separator_size) {
  if (position == kNotFound) return {.before = text, .after = {}, .found = false};
  return {.before = text.substr(0, position),
          .after = text.substr(position + separator_size),
          .found = true};
}

std::string Replace(std::string_view text, std::string_view from, std::string_view to,
                    size_t max_count) {
  std::string replaced;
  replaced.reserve(text.size());
  for (size_t count = 0; count < max_count && !from.empty(); ++count) {
    const CutResult cut = Cut(text, from);
    if (!cut.found) break;
    replaced.append(cut.before).append(to);
    text = cut.after;
  }
  replaced.append(text);
  return replaced;
}

}  // namespace

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  return SplitInto<std::string>(text, separator, kUnlimited);
}

std::vector<std::string_view> SplitViews(std::string_view text, std::string_view separator) {
  return SplitInto<std::string_view>(text, separator, kUnlimited);
}

std::vector<std::string> SplitN(std::string_view text, std::string_view separator,
                                size_t max_pieces) {
  return SplitInto<std::string>(text, separator, max_pieces);
}

std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> words;
  for (text = SkipLeading(text, IsSpace); !text.empty();) {
    const std::string_view rest = SkipLeading(text, [](char32_t c) { return !IsSpace(c); });
    words.emplace_back(text.substr(0, text.size() - rest.size()));
    text = SkipLeading(rest, IsSpace);
  }
  return words;
}

std::string Join(std::span<const std::string> pieces, std::string_view separator) {
  return JoinPieces(pieces, separator);
}

std::string Join(std::span<const std::string_view> pieces, std::string_view separator) {
  return JoinPieces(pieces, separator);
}

std::string Join(std::initializer_list<std::string_view> pieces, std::string_view separator) {
  return JoinPieces(pieces, separator);
}

std::string Concat(std::initializer_list<std::string_view> pieces) {
  return JoinPieces(pieces, "");
}

std::string Repeat(std::string_view text, size_t count) {
  std::string repeated;
  repeated.reserve(text.size() * count);
  for (size_t i = 0; i < count; ++i) repeated.append(text);
  return repeated;
}

std::string_view TrimSpace(std::string_view text) {
  return SkipTrailing(SkipLeading(text, IsSpace), IsSpace);
}

bool IsBlank(std::string_view text) { return SkipLeading(text, IsSpace).empty(); }

std::string CollapseSpace(std::string_view text) { return Join(Fields(text), " "); }

std::string_view Trim(std::string_view text, std::string_view characters) {
  return TrimRight(TrimLeft(text, characters), characters);
}

std::string_view TrimLeft(std::string_view text, std::string_view characters) {
  return SkipLeading(text, [characters](char32_t c) { return HasChar(characters, c); });
}

std::string_view TrimRight(std::string_view text, std::string_view characters) {
  return SkipTrailing(text, [characters](char32_t c) { return HasChar(characters, c); });
}

std::string_view TrimPrefix(std::string_view text, std::string_view prefix) {
  return CutPrefix(text, prefix).value_or(text);
}

std::string_view TrimSuffix(std::string_view text, std::string_view suffix) {
  return CutSuffix(text, suffix).value_or(text);
}

std::optional<std::string_view> CutPrefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

std::optional<std::string_view> CutSuffix(std::string_view text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return std::nullopt;
  return text.substr(0, text.size() - suffix.size());
}

CutResult Cut(std::string_view text, std::string_view separator) {
  return CutAt(text, text.find(separator), separator.size());
}

CutResult CutLast(std::string_view text, std::string_view separator) {
  return CutAt(text, text.rfind(separator), separator.size());
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return Replace(text, from, to, kUnlimited);
}

std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
  return Replace(text, from, to, 1);
}

size_t Count(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  size_t count = 0;
  for (size_t at = text.find(part); at != kNotFound; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

std::string ReplaceEach(std::string_view text, std::initializer_list<Replacement> replacements) {
  std::string replaced;
  replaced.reserve(text.size());
  while (!text.empty()) {
    const auto* match = std::ranges::find_if(replacements, [text](const Replacement& candidate) {
      return !candidate.from.empty() && text.starts_with(candidate.from);
    });
    if (match == replacements.end()) {
      replaced.push_back(text.front());
      text.remove_prefix(1);
    } else {
      replaced.append(match->to);
      text.remove_prefix(match->from.size());
    }
  }
  return replaced;
}

bool ContainsAny(std::string_view text, std::string_view characters) {
  return !SkipLeading(text, [characters](char32_t c) { return !HasChar(characters, c); }).empty();
}

std::string FirstNonEmpty(std::initializer_list<std::string_view> candidates) {
  for (std::string_view candidate : candidates) {
    if (!candidate.empty()) return std::string(candidate);
  }
  return "";
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, IsAsciiDigit);
}

}  // namespace ovra::text
