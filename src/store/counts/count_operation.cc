/*
 * Computes one configured total over the features of a search collection and stores it in a field
 * of a target feature. HandleCountOperation renders the search values from the target's own
 * values, Total fetches the features whose given attribute equals the reference value, and a Tally
 * walks them, adding counts, areas or lengths, or copying a single value. The total is then
 * multiplied by the configured factor and written or, if it is zero, usually cleared. Nothing is
 * returned to the caller: failures are logged, and a failed read leaves the target values as they
 * were.
 */
#include "store/counts/count_operation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "geo/geometry/geometry.h"
#include "model/collection/message_queries.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "model/logic/write_values.h"

namespace ovra::store {
namespace {

using Operation = pb::ConfigCustomConfigObjectsCountOperation;
using Texts = std::vector<std::string>;

constexpr std::string_view kCopyFirst = "copy_first";

// Blank parts are dropped, so "a, ,b" gives a and b, and positions are counted after that. A blank
// setting gives an empty list, which for search fields means that each feature matches.
Texts splitCountOperationFields(std::string_view list) {
  Texts fields;
  for (const std::string_view part : text::SplitViews(list, ",")) {
    if (!text::IsBlank(part)) fields.emplace_back(text::TrimSpace(part));
  }
  return fields;
}

// A feature adds its `countField`, or 1 without one, when one of `searchFields` matches.
struct CountFieldPair {
  std::string countField;
  Texts searchFields;
};

// Lists of the same length pair up by position; otherwise every count field has all search fields.
std::vector<CountFieldPair> countOperationFieldPairs(const Texts& count_fields,
                                                     const Texts& search_fields) {
  // The empty name makes AmountOf() add 1 for each matching feature.
  if (count_fields.empty()) return {{"", search_fields}};
  // Count fields a, b with search fields x, y pair as a with x and b with y. With search fields x,
  // y, z, both a and b are tried against all three.
  const bool by_position = count_fields.size() == search_fields.size();
  std::vector<CountFieldPair> pairs;
  for (size_t i = 0; i < count_fields.size(); ++i) {
    pairs.push_back({count_fields[i], by_position ? Texts{search_fields[i]} : search_fields});
  }
  return pairs;
}

// A value with "{{" in it is a template, filled in with the texts of the target's own values. One
// that cannot be rendered is left out with a warning, and the others still count. If none is left,
// a feature can match only when no search fields are configured.
Texts countOperationSearchFieldValues(const Operation& operation, const model::Collection& target,
                                      const pb::PBValues& target_values) {
  Texts values;
  for (std::string& value : model::GetAllSearchFieldValues(operation)) {
    if (value.contains("{{")) {
      // Not escaped: the result is compared with stored texts, and is no HTML.
      auto rendered = mustache::Render(value, Value(model::KeyValueTexts(target, target_values)),
                                       mustache::Mode::kRaw);
      if (!rendered) {
        log::Warnf("COPS Unable to render search field value %q: %v", value, rendered.error());
        continue;
      }
      value = *std::move(rendered);
    }
    // Checked after rendering, since a template may come out blank, and a blank search value could
    // match features whose search field is empty.
    if (!text::IsBlank(value)) values.emplace_back(text::TrimSpace(value));
  }
  return values;
}

// The running total of one operation over features of the search collection.
class Tally {
 public:
  Tally(const Operation& operation, const model::Collection& col, Texts search_values)
      : operation_(operation),
        col_(col),
        search_values_(std::move(search_values)),
        configured_values_(model::GetAllSearchFieldValues(operation)),
        search_fields_(splitCountOperationFields(operation.searchfieldname())),
        pairs_(countOperationFieldPairs(splitCountOperationFields(operation.countfield()),
                                        search_fields_)) {}

  // The total is not reset here, so a Tally serves one call. A type that is not known adds nothing
  // and is warned of for each feature that is not excluded.
  double Over(const model::DBFeatures& candidates) {
    const std::string& type = operation_.counttype();
    for (const model::DBFeature& feature : candidates) {
      if (IsExcluded(feature)) continue;
      // Not matched here, because each pair in AddCounts() has search fields of its own.
      if (type == "count") {
        AddCounts(feature);
      } else if (type == "area") {
        AddArea(feature);
      } else if (type == "length") {
        AddLength(feature);
      } else if (type != kCopyFirst) {
        log::Warnf("COPS Feature unknown operation type %v", type);
      } else if (Matches(feature, search_fields_)) {
        // The first match in the order of the database ends the walk, and its value is the result.
        // Without a match the result is the untouched total, 0.
        return CopyOf(feature);
      }
    }
    return total_;
  }

 private:
  std::string TextOf(const model::DBFeature& feature, std::string_view field) const {
    return model::StringValueForAttrNameNoErr(col_, feature.Values, field);
  }
  int64_t IntegerOf(const model::DBFeature& feature, std::string_view field) const {
    return model::IntValueForAttrNameNoErr(col_, feature.Values, field);
  }

  bool IsExcluded(const model::DBFeature& feature) const {
    const std::string& field = operation_.excludefieldname();
    const std::string& value = operation_.excludefieldvalue();
    // Exclusion needs both settings, and the text of the field must equal the configured value
    // exactly, with no trimming.
    if (text::IsBlank(field) || text::IsBlank(value) || TextOf(feature, field) != value) {
      return false;
    }
    log::Debugf("COPS Excluding feature with %v=%v", field, value);
    return true;
  }

  // One matching field is enough, and an empty list of fields lets each feature through.
  bool Matches(const model::DBFeature& feature, const Texts& fields) const {
    return fields.empty() || std::ranges::any_of(fields, [&](const std::string& field) {
             return text::ContainsString(search_values_, TextOf(feature, field));
           });
  }

  // Null unless the feature matches and has a geometry.
  const geometry::Geometry* GeometryToMeasure(const model::DBFeature& feature) const {
    if (!Matches(feature, search_fields_)) return nullptr;
    const geometry::Geometry* geom = feature.Geometry.Geometry();
    if (geom == nullptr) log::Debug("COPS Feature geometry is nil");
    return geom;
  }

  void AddArea(const model::DBFeature& feature) {
    const geometry::Geometry* geom = GeometryToMeasure(feature);
    if (geom == nullptr) return;
    if (!geom->As<geometry::Polygon>() && !geom->As<geometry::MultiPolygon>()) {
      log::Debugf("COPS Bad geometry type %T, expected Polygon or MultiPolygon", *geom);
      return;
    }
    // The absolute value keeps polygons whose rings run in opposite directions from cancelling
    // each other out in the sum.
    const double area = std::abs(geometry::AreaFromGeomT(*geom));
    if (!geometry::CountableArea(area, "count feature")) return;
    total_ += area;
    log::Debugf("COPS Total area for %v is now %v (added area %v)", configured_values_, total_,
                area);
  }

  void AddLength(const model::DBFeature& feature) {
    const geometry::Geometry* geom = GeometryToMeasure(feature);
    if (geom == nullptr) return;
    // Only a multi line string is measured; other geometry adds nothing and is noted in the log.
    const auto* lines = geom->As<geometry::MultiLineString>();
    if (lines == nullptr) {
      log::Debugf("COPS Bad geometry type %T, expected multi line string", *geom);
      return;
    }
    const double length = geometry::Length(*lines);
    if (!geometry::CountableLength(length, "count feature")) return;
    total_ += length;
    log::Debugf("COPS Total line length for %v is now %v (added %v)", configured_values_, total_,
                length);
  }

  void AddCounts(const model::DBFeature& feature) {
    // A feature adds once for each pair that it matches, so one feature can count several times:
    // amounts of 3 and 0 in two matching pairs add 3 + 1 = 4.
    for (const CountFieldPair& pair : pairs_) {
      if (Matches(feature, pair.searchFields)) total_ += AmountOf(feature, pair.countField);
    }
    log::Debugf("Total count for %v is now %v", configured_values_, total_);
  }

  double AmountOf(const model::DBFeature& feature, const std::string& count_field) const {
    if (count_field.empty()) {
      log::Debug("COPS No count field configured");
      return 1;
    }
    const int64_t amount = IntegerOf(feature, count_field);
    // A matching feature adds at least 1: an amount of 5 adds 5, but 0 or -2 adds 1.
    if (amount <= 0) {
      log::Debugf("COPS Count field %v empty value, adding 1", count_field);
      return 1;
    }
    log::Debugf("COPS Added %v from count field %v", amount, count_field);
    return static_cast<double>(amount);
  }

  // The count field is taken here as one name and not split at commas. Unlike in AmountOf(), a
  // zero or negative value is copied as it stands.
  double CopyOf(const model::DBFeature& feature) const {
    const std::string& field = operation_.countfield();
    if (field.empty()) {
      log::Warn("COPS copy_first requires CountField");
      return 0;
    }
    const auto value = static_cast<double>(IntegerOf(feature, field));
    log::Debugf("COPS copy_first: copied %v=%v from first matching feature", field, value);
    return value;
  }

  // Both references must outlive the tally, which Total() creates and uses up within one
  // statement.
  const Operation& operation_;
  const model::Collection& col_;
  const Texts search_values_;
  const Texts configured_values_;  // For the log.
  // Must stay declared before `pairs_`, which is built from it: members are initialised in the
  // order of their declaration.
  const Texts search_fields_;
  const std::vector<CountFieldPair> pairs_;
  double total_ = 0;
};

Result<double> Total(const Reader& db, std::string_view attribute, std::string_view reference,
                     const Operation& operation, Texts search_values) {
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db.GetTheCollection());
  ASSIGN_OR_RETURN(const model::DBFeatures candidates,
                   db.GetFeaturesByIndexedAttribute({}, attribute, Value(reference)));
  // A collection that is not set gives a total of 0 and not an error, so the caller goes on to
  // clear or write the target field.
  if (!col) return 0.0;
  return Tally(operation, *col, std::move(search_values)).Over(candidates);
}

// Stores an empty value in place of 0, so that a target without matches shows no number at all.
void ClearResult(const Operation& operation, const model::Collection& col, pb::PBValues& values) {
  const std::string& field = operation.writetofield();
  log::Debugf("COPS No %v registered, clearing %v", model::GetAllSearchFieldValues(operation),
              field);
  if (const Status cleared = model::SetValueForAttrName(col, values, field, Value()); !cleared) {
    log::Errorf("COPS Unable to clear %v: %v", field, cleared.error());
  }
}

void WriteResult(double result, const Operation& operation, const model::Collection& col,
                 pb::PBValues& values) {
  const std::string& field = operation.writetofield();
  // A factor of NaN or infinity, or one too large, would store a total that no JSON can hold.
  if (!std::isfinite(result)) {
    log::Errorf("COPS Unable to set %v: %v", field, Errorf("the total %v is no number", result));
    return;
  }
  if (const Status set = model::SetValueForAttrName(col, values, field, Value(result)); !set) {
    log::Errorf("COPS Unable to set %v: %v", field, set.error());
    return;
  }
  // Reached only once the new total is stored. If the reset fails, the total stays and the failure
  // is logged.
  if (const std::string& dependent = operation.resetfield(); !dependent.empty()) {
    if (const Status reset = model::SetValueForAttrName(col, values, dependent, Value())) {
      log::Debugf("COPS Reset %v to nil due to changes in %v", dependent, field);
    } else {
      log::Errorf("COPS Unable to reset %v: %v", dependent, reset.error());
    }
  }
  log::Debugf("COPS Persisted %v ok to %v in %v", result, field, col.Name);
}

}  // namespace

void HandleCountOperation(const Reader& search_db, std::string_view search_attribute,
                          std::string_view reference_value, const Operation& operation,
                          const model::Collection& target_collection, pb::PBValues& target_values) {
  // The search values are rendered before anything is written, so they see the target as it was
  // handed in.
  const Result<double> total =
      Total(search_db, search_attribute, reference_value, operation,
            countOperationSearchFieldValues(operation, target_collection, target_values));
  if (!total) {
    log::Errorf("COPS Unable to get feature %v: %v", search_attribute, total.error());
    return;
  }

  // A factor of 0, which is also what an unset number reads as in protobuf, counts as 1. A total
  // of 12 with a factor of 0.5 gives 6.
  const double factor = operation.countfactor() != 0 ? operation.countfactor() : 1;
  const double result = *total * factor;
  log::Debugf("COPS Applied factor %v, final count: %v", factor, result);

  // A zero from "copy_first" may be the copied value itself, so it is written, as is any zero that
  // the configuration wants preserved. NaN does not equal 0 and so goes to WriteResult(), which
  // refuses it.
  if (result == 0 && operation.counttype() != kCopyFirst && !operation.preservezerovalue()) {
    ClearResult(operation, target_collection, target_values);
  } else {
    WriteResult(result, operation, target_collection, target_values);
  }
}

}  // namespace ovra::store
