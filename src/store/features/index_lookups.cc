// Finding features by the value of an indexed field.
#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "store/features/file.h"
#include "store/features/reader.h"
#include "store/features/rows.h"
#include "store/features/schema.h"

namespace ovra::store {
namespace {

using internal::IndexTable;
using internal::Loan;
using internal::SqlLimit;
using Ids = std::vector<int64_t>;

constexpr std::string_view kLookupName = "GetGeometryIdsByIndexedAttributeValue";

// Leaves only words, so that no punctuation is read as the full-text engine's query syntax. The
// punctuation becomes a blank: the engine split the stored text into words there too, and
// "Ole-Martin" or "2023-15" run together would be one word that no stored text has.
std::string sanitizeFTS5String(std::string_view search) {
  constexpr std::u32string_view kAlsoKept = U"_\t\n\r ";
  std::u32string chars = text::ToChars(search);
  // A form feed too, which the engine's query parser takes for no white space but a syntax error.
  std::ranges::replace_if(
      chars,
      [&](char32_t c) { return !text::IsLetter(c) && !text::IsDigit(c) && !kAlsoKept.contains(c); },
      U' ');
  return text::FromChars(chars);
}

std::optional<TextList> AsTextList(const Value& value) {
  if (const TextList* texts = value.IfTextList()) return *texts;
  if (value.IfList() == nullptr) return std::nullopt;
  TextList texts;
  for (const Value& element : value.AsList()) texts.push_back(element.String());
  return texts;
}

sqlite::Param AsParam(const Value& value) {
  if (const int64_t* number = value.IfInt()) return *number;
  if (const double* number = value.IfDouble()) return *number;
  if (const bool* flag = value.IfBool()) return *flag;
  return value.String();
}

Result<Ids> MatchOneOf(sqlite::Connection& connection, std::string_view table,
                       const TextList& texts, int64_t limit) {
  Ids ids;
  RETURN_IF_ERROR(
      connection.QueryIn(Sprintf("SELECT geometryid FROM %s WHERE value IN (?*)", table), texts, {},
                         [&](const sqlite::Row& row) {
                           ids.push_back(row.Int(0));
                           return std::ssize(ids) != limit;
                         }));
  return ids;
}

// Only an index of the kind sought can answer: the other kind's table may not exist.
const pb::PBField* IndexedField(const std::vector<Index>& indexes, std::string_view name,
                                IndexKind kind) {
  const auto index = std::ranges::find_if(indexes, [&](const Index& candidate) {
    return candidate.Field.name() == name && candidate.Kind == kind;
  });
  return index == indexes.end() ? nullptr : &index->Field;
}

}  // namespace

Result<Ids> Reader::GetGeometryIdsByIndexedAttributeValue(const Context& ctx, int32_t field_id,
                                                          const Value& value, IndexKind kind,
                                                          int64_t limit) const {
  if (value.IsNull()) return {};
  RETURN_IF_ERROR(ctx.Err());
  const Loan loan(*this, kLookupName);
  const std::string table = IndexTable{field_id, kind}.Name();
  if (kind == IndexKind::kFullText) {
    return loan->QueryInts(Sprintf("SELECT rowid FROM %s WHERE value MATCH ? LIMIT ?", table),
                           {sanitizeFTS5String(value.String()) + "*", SqlLimit(limit)});
  }
  if (const auto texts = AsTextList(value)) return MatchOneOf(*loan, table, *texts, limit);
  // Equality even for a text with a "%" or a "_": the values sought are names, numbers and ids
  // from data, and as a pattern one would find other records than its own.
  return loan->QueryInts(Sprintf("SELECT geometryid FROM %s WHERE value = ? LIMIT ?", table),
                         {AsParam(value), SqlLimit(limit)});
}

Result<DBGeometries> Reader::GetGeometriesByIndexedAttributeValue(
    const Context& ctx, int32_t field_id, const Value& value, IndexKind kind, int64_t limit) const {
  const Loan loan(*this, kLookupName);
  ASSIGN_OR_RETURN(const Ids ids, loan.view().GetGeometryIdsByIndexedAttributeValue(
                                      ctx, field_id, value, kind, limit));
  return internal::SelectGeometriesIn(ctx, *loan, "WHERE geometryid IN (?*)", ids);
}

Result<std::vector<std::string>> Reader::GetGlobalIdsByIndexAttributeValue(
    std::string_view field_name, const Value& value, IndexKind kind, int64_t limit) const {
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, GetTheCollection());
  const pb::PBField* field = collection ? collection->FieldForName(field_name) : nullptr;
  if (field == nullptr) {
    return Errorf("unknown field name in GetGlobalIdsByIndexAttributeValue '%v'", field_name);
  }
  const Loan loan(*this, kLookupName);
  ASSIGN_OR_RETURN(const Ids ids, loan.view().GetGeometryIdsByIndexedAttributeValue(
                                      {}, field->fieldid(), value, kind, limit));
  return internal::SelectTextsIn(*loan, "SELECT globalid FROM geometry WHERE geometryid IN (?*)",
                                 ids);
}

Result<DBGeometries> Reader::GetGeometriesByIndexedAttribute(const Context& ctx,
                                                             std::string_view field_name,
                                                             const Value& value, IndexKind kind,
                                                             int64_t limit) const {
  ASSIGN_OR_RETURN(const auto indexes, SharedIndexes());
  const pb::PBField* field = IndexedField(*indexes, field_name, kind);
  if (field == nullptr) {
    log::Warnf("Indexed attribute '%v' in '%v' not found", field_name, file_.CollectionName());
    return {};
  }
  return GetGeometriesByIndexedAttributeValue(ctx, field->fieldid(), value, kind, limit);
}

Result<model::DBFeatures> Reader::GetFeaturesByIndexedAttribute(const Context& ctx,
                                                                std::string_view field_name,
                                                                const Value& value, IndexKind kind,
                                                                int64_t limit,
                                                                const ValuesDecoder& decode) const {
  // One lock for all steps, so that no feature comes back without its values.
  const Loan loan(*this, kLookupName);
  const Reader& view = loan.view();
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, view.GetTheCollection());
  if (collection && field_name == collection->GlobalIdField && value.IfText() != nullptr) {
    auto feature = view.GetFeatureForGlobalId(ctx, value.AsText(), decode);
    if (!feature) {
      log::Errorf("Unable to get feature for global id %v: %v", value, feature.error());
      // Without an index to fall back on, the failure would read as "no such feature".
      ASSIGN_OR_RETURN(const auto indexes, view.SharedIndexes());
      if (IndexedField(*indexes, field_name, kind) == nullptr) return feature.error();
    } else if (*feature) {
      return model::DBFeatures(1, **std::move(feature));
    }
  }
  ASSIGN_OR_RETURN(auto rows,
                   view.GetGeometriesByIndexedAttribute(ctx, field_name, value, kind, limit));
  return view.getFeaturesForGeometries(ctx, std::move(rows), decode);
}

Result<Ids> Reader::GetGeometryIdsByIndexAttributeValues(int32_t field_id,
                                                         std::string_view text) const {
  if (text.empty()) return {};
  const Loan loan(*this, "GetGeometryIdsByIndexAttributeValues");
  return loan->QueryInts(
      Sprintf("SELECT geometryid FROM %s WHERE value = ?", IndexTable{field_id}.Name()), {text});
}

Result<Ids> Reader::GetGeometryIdsByIndexedAttributeMin(int32_t field_id, double min,
                                                        int64_t limit) const {
  const Loan loan(*this, "GetGeometryIdsByIndexedAttributeMin");
  return loan->QueryInts(
      Sprintf("SELECT geometryid FROM %s WHERE value >= ? ORDER BY value DESC, geometryid DESC "
              "LIMIT ?",
              IndexTable{field_id}.Name()),
      {min, SqlLimit(limit)});
}

}  // namespace ovra::store
