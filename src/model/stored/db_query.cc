#include "model/stored/db_query.h"

#include <string>
#include <utility>
#include <vector>

#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/text/strings.h"

namespace ovra::model {
namespace {

// The blanks around a name or a quoted value are SQL's, not the text's: name = 'a' asks for a.
std::string Unquoted(std::string_view side) {
  return text::ReplaceAll(text::TrimSpace(side), "'", "");
}

constexpr std::string_view kBlanks = " \t";

// The values of  a', 'b  , a list without its outer quotes. The blanks around a comma between two
// quoted values are SQL's; those inside the quotes stay.
std::vector<std::string> ListValues(std::string_view list) {
  std::vector<std::string> values;
  size_t start = 0;
  for (size_t quote = list.find('\''); quote != std::string_view::npos;
       quote = list.find('\'', quote + 1)) {
    const size_t comma = list.find_first_not_of(kBlanks, quote + 1);
    if (comma == std::string_view::npos || list[comma] != ',') continue;
    const size_t next = list.find_first_not_of(kBlanks, comma + 1);
    if (next == std::string_view::npos || list[next] != '\'') continue;
    values.emplace_back(list.substr(start, quote - start));
    start = next + 1;
    quote = next;
  }
  values.emplace_back(list.substr(start));
  return values;
}

std::optional<DBQueryWhereKV> whereFromPart(std::string_view clause) {
  if (const auto sides = text::SplitViews(clause, " IN ('"); sides.size() == 2) {
    // Only the list's own ending goes: its last value may be empty or end in a parenthesis. Its
    // start is within the first value's quotes.
    const std::string_view list = text::TrimSuffix(text::TrimRight(sides[1], " \t)"), "'");
    return DBQueryWhereKV{std::string(text::TrimSpace(sides[0])), ListValues(list)};
  }
  const auto sides = text::SplitViews(clause, "=");
  if (sides.size() < 2) {
    log::Warnf("Invalid where in request: '%v'", http::CallerTextForLog(clause));
    return std::nullopt;
  }
  return DBQueryWhereKV{Unquoted(sides[0]), {Unquoted(sides[1])}};
}

}  // namespace

std::optional<DBQueryWhere> WhereFromString(std::string_view text) {
  if (text::IsBlank(text) || text == "1=1") return std::nullopt;
  const std::vector<std::string> ands = text::Split(text, " AND ");
  const std::vector<std::string> ors = text::Split(text, " OR ");
  if (ands.size() == 1) return NewDBQueryWhere(ors, /*is_or=*/true);
  if (ors.size() == 1) return NewDBQueryWhere(ands, /*is_or=*/false);
  log::Errorf("Query %v using both ors (%v) and ands (%v) not yet supported",
              http::CallerTextForLog(text), http::CallerTextForLog(Sprint(ors)),
              http::CallerTextForLog(Sprint(ands)));
  return std::nullopt;
}

std::optional<DBQueryWhere> WhereFromRequest(const http::Request& request) {
  return WhereFromString(request.QueryParameters().Get("where"));
}

DBQueryWhere NewDBQueryWhere(std::span<const std::string> clauses, bool is_or) {
  DBQueryWhere where{.IsOr = is_or};
  for (const std::string& clause : clauses) {
    if (auto parsed = whereFromPart(clause)) where.Wheres.push_back(*std::move(parsed));
  }
  return where;
}

const AttributeIdMaps& DBQuery::GetAttributeIdMap() const {
  static const auto& kNoMaps = *new AttributeIdMaps();
  if (!attributeIdMapCache && Collection) {
    attributeIdMapCache = std::make_shared<const AttributeIdMaps>(Collection->Fields);
  }
  return attributeIdMapCache ? *attributeIdMapCache : kNoMaps;
}

std::string DBQuery::String() const {
  std::vector<std::string> parts;
  if (Collection) parts.push_back(Collection->Name);
  if (!ObjectIds.empty()) parts.push_back(Sprintf("%v objectIds", ObjectIds.size()));
  if (!CacheKeys.empty()) parts.push_back(Sprintf("%v cacheKeys", CacheKeys.size()));
  if (InExtent) parts.push_back(Sprintf("extent %v", *InExtent));
  if (Delimiter) parts.push_back(Sprintf("&{%v %v}", Delimiter->GeometryId, Delimiter->Modified));
  if (AllAttributes) parts.emplace_back("all attributes");
  if (Out4326) parts.emplace_back("out4326");
  return text::Join(parts, ", ");
}

}  // namespace ovra::model
