// How feature values become the texts of a report. Internal to this module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/value/value.h"
#include "schema/messages/messages.h"

namespace ovra::reports {

// The first field with each id, for the values of many features of one field list.
class FieldsById {
 public:
  explicit FieldsById(const pb::PBFields& fields);
  const pb::PBField* Find(int32_t field_id) const;

 private:
  std::vector<std::pair<int32_t, const pb::PBField*>> sorted_;
};

// The values of one feature by field name: a text, an integer, a double or null; a list of texts
// becomes its texts joined with ", ". The texts of fields with coded or suggested values are shown
// by the names of their choices and the field's translations. Of a field that the feature holds
// twice, the first entry counts.
ValueMap FeatureValueMap(const FieldsById& fields, const pb::PBValues& values,
                         std::string_view language);

// The text that a report shows for the named field of a value map.
std::string DisplayText(const ValueMap& values, std::string_view name, std::string_view language);

// The field's alias in the language, by the field's own translations.
std::string TranslatedAlias(const pb::PBField& field, std::string_view language);

// Sorts stably by section, then by 10 × sortix + 1 (when sortix is not -1) or 10 × fieldId.
void SortInReportOrder(pb::PBFields& fields);

}  // namespace ovra::reports
