#include "sync/views/model_values.h"

#include <cmath>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/value/json_util.h"
#include "model/collection/fields.h"
#include "store/queries/collection_reads.h"

namespace ovra::syncviews {
namespace {

// A collection may have both "type" and "_type", and then each key must get its own.
const pb::PBField* FieldForKey(const model::Collection& col, std::string_view key) {
  const pb::PBField* exact = col.FieldForName(key);
  return exact != nullptr ? exact : col.FieldForName(key, model::Underscore::kOptional);
}

std::string TextForm(const Value& value) { return value.IsNull() ? "" : value.String(); }

Result<int64_t> ToInteger(const Value& value) {
  // From a million up a number's text form has an exponent, so it cannot go by way of that.
  const double* number = value.IfDouble();
  if (number != nullptr && std::trunc(*number) == *number && std::abs(*number) <= 0x1p53) {
    return static_cast<int64_t>(*number);
  }
  return text::ParseInt(TextForm(value));
}

// None, with a log line, when the value does not fit the field.
std::optional<pb::PBValue> EntryFor(const pb::PBField& field, const Value& value) {
  pb::PBValue entry;
  entry.set_fieldid(field.fieldid());
  std::string text = TextForm(value);
  switch (field.type()) {
    case pb::PBField::STRING:
      entry.set_stringval(std::move(text));
      return entry;
    case pb::PBField::INT:
      if (text.empty()) return entry;
      if (const Result<int64_t> number = ToInteger(value)) {
        entry.set_intval(*number);
        return entry;
      }
      log::Errorf("Bad int value for field %v: %v", field.name(), value);
      return std::nullopt;
    case pb::PBField::FLOAT:
      if (text.empty()) return entry;
      // A text "NaN" or "inf" is no measure, and no JSON form of the feature could hold it.
      if (const Result<double> number = text::ParseFiniteDouble(text)) {
        entry.set_doubleval(*number);
        return entry;
      }
      log::Errorf("Bad float value for field %v: %v", field.name(), value);
      return std::nullopt;
    default:
      log::Errorf("Unsupported field type %v", model::FieldTypeName(field.type()));
      return std::nullopt;
  }
}

}  // namespace

Result<ModelValues> internal::ValuesFeature(const syncdbs::SyncDbs& dbs,
                                            std::string_view collection, ConstRef record,
                                            const model::ModelWithGeom& base) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  ASSIGN_OR_RETURN(const auto col, store::RequireCollection(client->db()));
  const Result<ValueMap> attributes = NewMapFromAny(record);
  if (!attributes) {
    log::Warnf("ToMap failed %v", attributes.error());
    return attributes.error();
  }

  ModelValues result{.Collection = col, .Geometry = base.Geometry};
  for (const auto& [key, value] : *attributes) {
    if (const pb::PBField* field = FieldForKey(*col, key)) {
      if (auto entry = EntryFor(*field, value)) *result.Values.add_values() = *std::move(entry);
    } else if (key != "Geometry") {
      log::Errorf("Unknown field name %v type %v", key, record.TypeName());
      log::Errorf("Unknown field name %v type %v in collection %v", key, record.TypeName(),
                  col->Name);
    }
  }
  return result;
}

}  // namespace ovra::syncviews
