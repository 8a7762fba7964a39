#include "org/orgconfig/sync_filter.h"

namespace ovra::orgconfig {
namespace {

pb::PBAttributeQueryFilter AnyOf(const pb::ConfigSyncFilterValue& value) {
  pb::PBAttributeQueryFilter query;
  query.set_key(value.attributename());
  query.set_operator_("anyOf");
  *query.mutable_anyofval() = value.anyofvalues();
  return query;
}

pb::PBAttributeQueryFilter EqualsText(const pb::ConfigSyncFilterValue& value) {
  pb::PBAttributeQueryFilter query;
  query.set_key(value.attributename());
  query.set_stringval(value.stringvalue());
  return query;
}

pb::PBAttributeQueryFilter Comparison(const pb::ConfigSyncFilterValue& value) {
  pb::PBAttributeQueryFilter query;
  query.set_key(value.attributename());
  query.set_operator_(value.operator_());
  if (!value.stringvalue().empty()) {
    query.set_stringval(value.stringvalue());
  } else if (!value.containsvalue().empty()) {
    query.set_containsstringval(value.containsvalue());
  } else {
    query.set_int32val(static_cast<int32_t>(value.intvalue()));
  }
  return query;
}

}  // namespace

std::optional<pb::PBSyncInputFilter> ToPB(const pb::ConfigSyncFilter& filter) {
  if (filter.ors().empty()) return std::nullopt;
  pb::PBSyncInputFilter input;
  for (const auto& value : filter.ors()) {
    *input.add_attributequeryfilter() =
        value.anyofvalues().empty() ? EqualsText(value) : AnyOf(value);
  }
  return input;
}

std::vector<pb::PBAttributeQueryFilter> RequiredValueFilter(const pb::ConfigSyncFilter& filter) {
  std::vector<pb::PBAttributeQueryFilter> queries;
  for (const auto& value : filter.ands()) {
    queries.push_back(value.anyofvalues().empty() ? Comparison(value) : AnyOf(value));
  }
  return queries;
}

}  // namespace ovra::orgconfig
