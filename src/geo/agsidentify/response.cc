/*
 * Reads text, numbers and polygons out of the hits of an identify answer, and can rewrite an
 * attribute's text by a sed-like pattern. GetStringAttr() chooses between the plain and the
 * rewritten form. For the latter, RegexStringAttr() takes the pattern apart, ReplaceMatches()
 * walks through the matches, and AppendExpanded() builds each replacement with the groups that
 * Group() finds. The methods change nothing in the records they read.
 */
#include "geo/agsidentify/response.h"

#include <re2/re2.h>

#include <algorithm>
#include <span>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "geo/geometry/measure.h"

namespace ovra::agsidentify {
namespace {

// The group with that number or name; empty when there is none or it took no part in the match.
std::string_view Group(const RE2& regex, std::span<const re2::StringPiece> groups,
                       std::string_view name) {
  const auto& names = regex.NamedCapturingGroups();
  const auto named = names.find(std::string(name));
  // A name is looked up among the named groups before it is read as a number. Text that is neither
  // becomes groups.size(), which the range check below turns into an empty result.
  const uint64_t index = named != names.end() ? static_cast<uint64_t>(named->second)
                                              : text::ParseUint(name).value_or(groups.size());
  if (index >= groups.size()) return {};
  return {groups[index].data(), groups[index].size()};
}

void AppendExpanded(std::string& out, std::string_view replacement, const RE2& regex,
                    std::span<const re2::StringPiece> groups) {
  // Each round handles the text up to one "$" and continues with what follows it, so text inserted
  // from a group is never expanded again.
  while (true) {
    const auto [literal, rest, found] = text::Cut(replacement, "$");
    out += literal;
    if (!found) return;
    // All digits in a row belong to the number: "$20" means group 20, while "${2}0" means group 2
    // followed by a zero. The min() covers a replacement that ends in digits, where the search
    // gives npos.
    const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits > 0) {
      out += Group(regex, groups, rest.substr(0, digits));
      replacement = rest.substr(digits);
    } else if (const auto braced = text::Cut(rest, "}"); rest.starts_with('{') && braced.found) {
      out += Group(regex, groups, braced.before.substr(1));
      replacement = braced.after;
    } else {
      // A "$" that starts no group stays as it is, and a second "$" right after it is dropped, so
      // "$$" gives one.
      out += '$';
      replacement = text::TrimPrefix(rest, "$");
    }
  }
}

// The position after the UTF-8 character at `at`, or beyond the end.
size_t NextCharacter(std::string_view text, size_t at) {
  do {
    ++at;
  } while (at < text.size() && (text[at] & 0xC0) == 0x80);
  return at;
}

std::string ReplaceMatches(const std::string& source, const RE2& regex,
                           std::string_view replacement) {
  // One more than the capturing groups, since element 0 holds the whole match.
  std::vector<re2::StringPiece> groups(regex.NumberOfCapturingGroups() + 1);
  std::string out;
  size_t copied = 0;
  size_t from = 0;
  // The whole source is passed along with an offset, so "^" matches only at its true start. The
  // "<=" allows an empty match at the very end, and one in an empty source.
  while (from <= source.size() && regex.Match(source, from, source.size(), RE2::UNANCHORED,
                                              groups.data(), static_cast<int>(groups.size()))) {
    const size_t begin = groups[0].data() - source.data();
    const size_t end = begin + groups[0].size();
    out.append(source, copied, begin - copied);
    // An empty match right after another match does not count.
    if (end > copied || from == 0) AppendExpanded(out, replacement, regex, groups);
    copied = end;
    // An empty match has to move on by a whole character, or it would be found again without end.
    from = end > from ? end : NextCharacter(source, from);
  }
  return out.append(source, copied);
}

}  // namespace

std::optional<double> AgsIdentifyGeometry::Area() const {
  if (!Rings || Rings->empty()) return std::nullopt;
  return geometry::PolygonCalcArea({.Rings = *Rings});
}

std::string AgsIdentifyResult::StringAttr(std::string_view name) const {
  const auto found = Attributes.find(name);
  return found == Attributes.end() || found->second.IsNull() ? "" : found->second.String();
}

Result<std::string> AgsIdentifyResult::RegexStringAttr(std::string_view pattern) const {
  // A complete pattern has four slashes and so five parts. A slash inside the regex or the
  // replacement makes more, and the pattern is refused.
  const std::vector<std::string> parts = text::Split(pattern, "/");
  if (parts.size() != 5 || parts[0] != "s") {
    return Errorf("invalid pattern '%v', expected 's/source/regex/replacement/'", pattern);
  }
  const RE2 regex(parts[2], RE2::Quiet);
  if (!regex.ok()) return Errorf("invalid regex pattern '%v': %v", parts[2], regex.error());
  // A missing attribute is matched as empty text, so "^$" can supply a default for it.
  return ReplaceMatches(StringAttr(parts[1]), regex, parts[3]);
}

std::string AgsIdentifyResult::GetStringAttr(std::string_view name) const {
  if (!name.starts_with("s/")) return StringAttr(name);
  Result<std::string> replaced = RegexStringAttr(name);
  if (!replaced) log::Warnf("Error parsing pattern: %v", replaced.error());
  return std::move(replaced).value_or(std::string(name));
}

int64_t AgsIdentifyResult::IntAttr(std::string_view name) const {
  const auto found = Attributes.find(name);
  if (found == Attributes.end()) return 0;
  // A JSON number is a double, and the printed form of a large one has an exponent.
  if (const double* real = found->second.IfDouble()) {
    // The way back to double shows whether the number was whole and in range. 1234567.0 survives
    // it; 2.5 becomes 2, differs, and goes on to the text parser, which warns.
    const int64_t whole = TruncateToInt64(*real);
    if (static_cast<double>(whole) == *real) return whole;
  }
  const std::string printed = StringAttr(name);
  const Result<int64_t> number = text::ParseInt(printed);
  if (!number) log::Warnf("Unable to parse IntAttr %v as int: %v", printed, number.error());
  return number.value_or(0);
}

double AgsIdentifyResult::FloatAttr(std::string_view name) const {
  if (!Attributes.contains(name)) return 0;
  // The printed form will do here even with an exponent, since "1.234567e+06" parses as a double.
  const std::string printed = StringAttr(name);
  const Result<double> number = text::ParseDouble(printed);
  if (!number) log::Warnf("Unable to parse FloatAttr %v as float: %v", printed, number.error());
  return number.value_or(0);
}

geometry::PolygonGeometries AgsIdentifyResult::PolygonGeometries() const {
  if (!Geometry || !Geometry->Rings) return {};
  const int64_t wkid =
      Geometry->SpatialReference ? Geometry->SpatialReference->Wkid.value_or(0) : 0;
  return {{.Rings = *Geometry->Rings, .SpatialReference = {.Wkid = wkid}}};
}

const AgsIdentifyResult* AgsIdentifyResponse::FirstResult() const {
  if (Results.empty() || !Results[0].Geometry || !Results[0].Geometry->Rings) return nullptr;
  return &Results[0];
}

}  // namespace ovra::agsidentify
