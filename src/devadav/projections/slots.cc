/*
 * Turns a job's done work into the changes that its end report needs, without storing anything. A
 * projection is validated first, then the done work is summed into a map by label, and the sums
 * are compared with what the report already holds. The map's order decides which slot a label
 * gets. Validation has to come first, because the last step reads the value field at the index of
 * each label field without checking that it exists.
 */
#include "devadav/projections/slots.h"

#include <ranges>
#include <utility>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "model/collection/read_values.h"

namespace ovra::projections {
namespace {

using SourceSlot = pb::ConfigFeatureProjectionSourceSlot;

// Words are joined in the order of the label fields and blank ones are left out, so " Gran",
// nothing and "1/1" give "Gran 1/1". The result is empty when all of them are blank.
std::string featureProjectionLabel(const model::Collection& col, const pb::PBValues& values,
                                   const SourceSlot& slot) {
  std::vector<std::string> words;
  for (const std::string& name : slot.labelfields()) {
    const std::string word = model::StringValueForAttrNameNoErr(col, values, name);
    if (!text::IsBlank(word)) words.emplace_back(text::TrimSpace(word));
  }
  return text::Join(words, " ");
}

// `value` is a text, an integer or null.
bool Holds(const model::Collection& col, const pb::PBValues& values, std::string_view name,
           const Value& value) {
  if (const std::string* label = value.IfText()) {
    return model::StringValueForAttrNameNoErr(col, values, name) == *label;
  }
  const bool filled_in = model::HasValueNoErr(col, values, name);
  if (const int64_t* sum = value.IfInt()) {
    // An empty slot does not hold a sum of 0, so the 0 is still written.
    return filled_in && model::IntValueForAttrNameNoErr(col, values, name) == *sum;
  }
  return !filled_in;
}

void appendIfProjectionValueChanged(Updates& updates, const model::Collection& col,
                                    const pb::PBValues& values, const std::string& name,
                                    Value value) {
  // A target field that the collection lacks is passed over without an error.
  if (!col.FieldForName(name) || Holds(col, values, name, value)) return;
  updates.push_back({.FieldName = name, .Value = std::move(value)});
}

}  // namespace

Status validateFeatureProjection(const Projection& projection) {
  const std::string& target = projection.targetcollection();
  if (projection.parentcollection().empty() || projection.subcollection().empty() ||
      projection.sourcecollection().empty() || target.empty()) {
    return Errorf("featureProjections mangler collection-konfig");
  }
  if (projection.sourceslots().empty()) {
    return Errorf("featureProjections mangler sourceSlots for %s", target);
  }
  if (projection.targetlabelfields().empty() ||
      projection.targetlabelfields_size() != projection.targetvaluefields_size()) {
    return Errorf("featureProjections har ugyldige target-ovra for %s", target);
  }
  for (const SourceSlot& slot : projection.sourceslots()) {
    if (slot.labelfields().empty() || slot.valuefield().empty()) {
      return Errorf("featureProjections har ugyldig sourceSlot for %s", target);
    }
  }
  return {};
}

SumsByLabel featureProjectionValuesByLabel(const model::Collection& col,
                                           const model::DBFeatures& done_work,
                                           const Projection& projection) {
  SumsByLabel sums;
  for (const model::DBFeature& feature : done_work) {
    for (const SourceSlot& slot : projection.sourceslots()) {
      const std::string label = featureProjectionLabel(col, feature.Values, slot);
      if (label.empty() || !model::HasValueNoErr(col, feature.Values, slot.valuefield())) continue;
      // A new label starts at 0. Rows and source slots with the same label share a sum, and plain
      // addition will not do for it, as overflow is undefined for signed integers.
      int64_t& sum = sums[label];
      sum = SaturatingAdd(sum,
                          model::IntValueForAttrNameNoErr(col, feature.Values, slot.valuefield()));
    }
  }
  return sums;
}

Updates featureProjectionUpdates(const model::Collection& col, const pb::PBValues& end_report,
                                 const SumsByLabel& sums, const Projection& projection) {
  // Otherwise the loop below would empty the slots of a report that has no done work.
  if (sums.empty()) return {};
  const int slots = projection.targetlabelfields_size();
  if (std::cmp_greater(sums.size(), slots)) {
    log::Warnf("%s has %d feature projection labels, but only %d target slots: %v",
               projection.targetcollection(), sums.size(), slots, std::views::keys(sums));
  }

  Updates updates;
  auto next = sums.begin();
  for (int slot = 0; slot < slots; ++slot) {
    Value label;
    Value sum;
    // Slots past the last label keep two null values, which clear what an earlier run left there:
    // with one label and two slots, the second pair is emptied.
    if (next != sums.end()) {
      label = next->first;
      sum = next->second;
      ++next;
    }
    appendIfProjectionValueChanged(updates, col, end_report, projection.targetlabelfields(slot),
                                   std::move(label));
    appendIfProjectionValueChanged(updates, col, end_report, projection.targetvaluefields(slot),
                                   std::move(sum));
  }
  return updates;
}

}  // namespace ovra::projections
