// The rows of a details page: one EditModelField for one attribute of a record, chosen from the
// field's definition and the attribute's name, with the current value, the title, and the source
// that a change sends back. Also the record's geometry in the form that a section carries.
//
// All of these are pure, and any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::editmodel {

inline constexpr char kMissingData[] = "Mangler data";
inline constexpr char kNotGiven[] = "Ikke angitt";

// The row of one attribute. The kind of value, the title and the field id come from the
// collection's own definition of the field with that name; whether the row may be edited comes
// from `definition`, which callers may have changed. Any input absent gives the label
// "Mangler data". Section and sort index are left 0 for the section builders.
svc::EditModelField field(const pb::PBField* definition, const pb::PBValues* values,
                          const model::Collection* col);
inline svc::EditModelField field(const pb::PBField& definition, const pb::PBValues& values,
                                 const model::Collection& col) {
  return field(&definition, &values, &col);
}

// A text attribute: a dropdown of the coded and then the suggested values (free text allowed when
// there are suggestions), else a short text up to a length of 100, else a long one.
void editFieldForStringVal(const std::string& text, const pb::PBField& definition,
                           svc::EditModelField& row);

// Under the field's logic. With `only_editable`, a field that may not be edited or is longer than
// 100 is hidden too.
bool isFieldVisible(const pb::PBField& definition, const model::Collection& col,
                    const pb::PBValues& values, bool only_editable = false);

// The feature's geometry as ArcGIS JSON; none, with a warning, without one.
std::optional<std::string> getAnyGeometry(const pb::PBSlimFeature& feature);

}  // namespace ovra::editmodel
