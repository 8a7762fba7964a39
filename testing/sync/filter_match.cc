/*
 * Decides whether a feature passes a sync filter, in two stages. CheckFilter walks the flat tests
 * and the nested groups and reports what cannot be evaluated; PassesFilter then evaluates the same
 * structure through a Matcher bound to one feature and its collection. Evaluation has no way to
 * report an error, and an operator it does not know simply fails to match, so a filter should be
 * checked first.
 */
#include "testing/sync/filter_match.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/parse.h"
#include "geo/geometry/wkb.h"
#include "model/collection/read_values.h"

namespace ovra::standin {
namespace {

using Test = pb::PBAttributeQueryFilter;
using Tests = google::protobuf::RepeatedPtrField<Test>;

// Which of the three orders of attribute and operand an operator accepts.
struct Comparison {
  std::string_view name;
  bool less, equal, greater;
};
// The empty operator means equality. As an example of a row, "<=" accepts less and equal but not
// greater.
constexpr Comparison kComparisons[] = {
    {"", false, true, false},  {"=", false, true, false}, {"==", false, true, false},
    {"!=", true, false, true}, {"<>", true, false, true}, {"<", true, false, false},
    {"<=", true, true, false}, {">", false, false, true}, {">=", false, true, true},
};

// Null for an operator outside the table, which includes "anyOf".
const Comparison* ComparisonOf(const Test& test) {
  const auto* found = std::ranges::find(kComparisons, test.operator_(), &Comparison::name);
  return found == std::end(kComparisons) ? nullptr : found;
}

// A filled list makes the test an any-of, whatever its operator says.
bool IsAnyOf(const Test& test) { return test.operator_() == "anyOf" || !test.anyofval().empty(); }

Status CheckTests(const Tests& tests) {
  for (const Test& test : tests) {
    if (test.has_int32val()) return Errorf("filter on %q has an integer value", test.key());
    // The operator is looked up last, since a list or a contains text decides the test without it.
    if (!IsAnyOf(test) && !test.has_containsstringval() && !ComparisonOf(test)) {
      return Errorf("unknown filter operator %q", test.operator_());
    }
  }
  return {};
}

Status CheckGroup(const pb::PBAttributeFilterGroup& group) {
  // Inner groups are checked before the group's own tests, so the first error comes from the
  // deepest group on the way.
  for (const pb::PBAttributeFilterGroup& inner : group.groups()) RETURN_IF_ERROR(CheckGroup(inner));
  return CheckTests(group.filters());
}

bool Compares(const Comparison& comparison, const std::string& attribute,
              const std::string& operand) {
  if (attribute == operand) return comparison.equal;
  const Result<double> left = text::ParseFiniteDouble(attribute);
  const Result<double> right = text::ParseFiniteDouble(operand);
  // Both sides must parse for a numeric order: "10" is greater than "9" as a number but less as
  // text.
  const bool less = left && right ? *left < *right : attribute < operand;
  return less ? comparison.less : comparison.greater;
}

class Matcher {
 public:
  // Both arguments are held by reference and must outlive the matcher.
  Matcher(const model::Collection& col, const pb::PBSlimFeature& feature)
      : col_(col), feature_(feature) {}

  bool operator()(const Test& test) const {
    const std::optional<std::string> attribute = AttributeText(test.key());
    // An attribute that the collection lacks fails even "!=".
    if (!attribute) return false;
    if (IsAnyOf(test)) return std::ranges::count(test.anyofval(), *attribute) > 0;
    if (test.has_containsstringval()) return attribute->contains(test.containsstringval());
    const Comparison* comparison = ComparisonOf(test);
    return comparison && Compares(*comparison, *attribute, test.stringval());
  }

  bool operator()(const pb::PBAttributeFilterGroup& group) const {
    // An OR over nothing would be false, so an empty group takes the AND path, where all_of over
    // nothing is true. The matcher passes itself as the predicate, and the overloads tell tests
    // from nested groups.
    if (group.operator_() != pb::OR || (group.filters().empty() && group.groups().empty())) {
      return std::ranges::all_of(group.filters(), *this) &&
             std::ranges::all_of(group.groups(), *this);
    }
    return std::ranges::any_of(group.filters(), *this) ||
           std::ranges::any_of(group.groups(), *this);
  }

 private:
  // None means that the collection has no such field; an empty text means that the feature has no
  // value for it. A test for equality with "" therefore matches a missing value.
  std::optional<std::string> AttributeText(const std::string& key) const {
    if (key == "globalid") return feature_.geometry().globalid();
    const pb::PBField* field = col_.FieldForName(key);
    if (!field) return std::nullopt;
    const pb::PBValue* entry = model::ValueForFieldID(feature_.values(), field->fieldid());
    if (!entry) return "";
    if (entry->has_intval()) return std::to_string(entry->intval());
    if (entry->has_doubleval()) return FormatDecimal(entry->doubleval());
    return entry->stringval();
  }

  const model::Collection& col_;
  const pb::PBSlimFeature& feature_;
};

// Compares the bounding box, not the shape itself. A geometry that cannot be decoded does not meet
// any extent.
bool MeetsExtent(const pb::PBSlimFeature& feature, const pb::PBExtent& extent) {
  const Result<geometry::Geometry> geom = geometry::UnmarshalWkb(feature.geometry().geom());
  return geom &&
         geom->GetBounds().Overlaps({extent.xmin(), extent.ymin(), extent.xmax(), extent.ymax()});
}

}  // namespace

Status CheckFilter(const pb::PBSyncInputFilter& filter) {
  RETURN_IF_ERROR(CheckTests(filter.attributequeryfilter()));
  RETURN_IF_ERROR(CheckTests(filter.requiredvaluefilter()));
  return CheckGroup(filter.filtergroup());
}

bool PassesFilter(const model::Collection& col, const pb::PBSlimFeature& feature,
                  const pb::PBSyncInputFilter& filter) {
  const Matcher matches(col, feature);
  const Tests& alternatives = filter.attributequeryfilter();
  // The alternatives need the check for emptiness because any_of over nothing is false, while
  // all_of already passes an empty list. The extent comes last, so that geometry is decoded only
  // for features that passed the rest.
  return (alternatives.empty() || std::ranges::any_of(alternatives, matches)) &&
         std::ranges::all_of(filter.requiredvaluefilter(), matches) &&
         matches(filter.filtergroup()) &&
         (!filter.has_extent() || MeetsExtent(feature, filter.extent()));
}

}  // namespace ovra::standin
