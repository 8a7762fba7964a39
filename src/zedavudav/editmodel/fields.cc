/*
 * Turns one attribute of a record into the row that a page shows for it. The collection's own
 * definition supplies the title, the source and the type; the type, and for some types a name
 * suffix such as "_Date", picks the kind of value to write. Whether the row may be edited comes
 * from the caller's definition instead, and that can change the kind of value as well. No state is
 * kept between calls.
 */
#include "zedavudav/editmodel/fields.h"

#include <cmath>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "model/agsfeature/codec.h"
#include "model/collection/read_values.h"
#include "model/logic/field_logic.h"
#include "model/messages/geometries.h"

namespace ovra::editmodel {
namespace {

// Both the choice between short and long text and the hiding of long fields in isFieldVisible use
// this limit, so moving it changes both.
constexpr int kShortTextLength = 100;

// "area" and "elevation" come from the geometry; shown, not edited, they are badges.
bool IsDerivedBadge(const pb::PBField& definition, const pb::PBField& given) {
  // The flag is read from the caller's definition, so a caller that clears it on a copy turns an
  // editable area into a badge.
  return !given.editable() && (definition.name() == "area" || definition.name() == "elevation");
}

void SetBadge(svc::EditModelField& row, const pb::PBField& definition, std::string value) {
  svc::EditModelNameValueInfo& badge = *row.mutable_namevalueinfo();
  badge.set_name(definition.alias());
  badge.set_value(std::move(value));
  badge.set_type(svc::EditModelNameValueInfo::BADGE);
}

double RoundedToCents(double value) {
  // For example 12.3456 becomes 1234.56, then 1235, then 12.35. A NaN fails the check below and
  // comes back unchanged.
  const double cents = std::round(value * 100);
  // Past a hundredth of the largest double there is nothing left to round, only to overflow.
  return std::isfinite(cents) ? cents / 100 : value;
}

void SetIntegerValue(svc::EditModelField& row, const pb::PBField& definition,
                     const pb::PBField& given, const pb::PBValues& values,
                     const model::Collection& col) {
  const std::string& name = definition.name();
  if (name.ends_with("_Boolean")) {
    svc::EditModelBoolValue& flag = *row.mutable_boolean();
    const Result<std::optional<int64_t>> stored = model::IntValueForAttrName(col, values, name);
    // mutable_boolean has already fixed the kind of value, so a failed read or an absent value
    // still gives a boolean row, only with no value set. Any stored number but 1 reads as false.
    if (stored && *stored) flag.set_value(**stored == 1);
    return;
  }
  const int64_t stored = model::IntValueForAttrNameNoErr(col, values, name);
  if (IsDerivedBadge(definition, given)) return SetBadge(row, definition, std::to_string(stored));
  row.mutable_integer()->set_value(stored);
}

void SetFloatValue(svc::EditModelField& row, const pb::PBField& definition,
                   const pb::PBField& given, const pb::PBValues& values,
                   const model::Collection& col) {
  const std::string& name = definition.name();
  const double stored = model::DoubleValueForAttrNameNoErr(col, values, name);
  if (name.ends_with("_Date")) {
    // An editable date passes its seconds on as they are, 0 included; only the read-only label
    // turns 0 into "Ikke angitt".
    if (given.editable()) {
      row.mutable_date()->set_dateasepochseconds(stored);
    } else if (stored == 0) {
      row.mutable_label()->set_labeltext(kNotGiven);
    } else {
      row.mutable_label()->set_labeltext(
          oqtime::DeviceLocationSortableDateWithSecondsFromEpoch(stored));
    }
    return;
  }
  if (IsDerivedBadge(definition, given)) return SetBadge(row, definition, Sprintf("%.2f", stored));
  row.mutable_float_()->set_value(RoundedToCents(stored));
}

}  // namespace

svc::EditModelField field(const pb::PBField* given, const pb::PBValues* values,
                          const model::Collection* col) {
  svc::EditModelField row;
  if (given == nullptr || values == nullptr || col == nullptr) {
    row.mutable_label()->set_labeltext(kMissingData);
    return row;
  }
  row.set_editable(true);
  const pb::PBField* definition = col->FieldForName(given->name());
  if (definition == nullptr) return row;
  const Result<std::string> global_id = model::GlobalIdFromValues(*col, *values);
  // A row that returns here or just above has no source, which makes SetSortKey leave its section
  // and sort index alone.
  if (!global_id) return row;

  row.set_title(definition->alias());
  svc::EditModelFieldSource& source = *row.add_source();
  source.set_globalid(*global_id);
  source.set_collection(col->Name);
  source.set_fieldid(definition->fieldid());

  switch (definition->type()) {
    case pb::PBField::STRING: {
      std::string text = model::StringValueForAttrNameNoErr(*col, *values, definition->name());
      if (IsDerivedBadge(*definition, *given)) {
        SetBadge(row, *definition, std::move(text));
      } else {
        editFieldForStringVal(text, *definition, row);
      }
      break;
    }
    case pb::PBField::INT:
      SetIntegerValue(row, *definition, *given, *values, *col);
      break;
    case pb::PBField::FLOAT:
      SetFloatValue(row, *definition, *given, *values, *col);
      break;
    default:  // Blobs, tables and lists of texts have no value that a page can show.
      break;
  }
  row.set_editable(given->editable());
  return row;
}

void editFieldForStringVal(const std::string& text, const pb::PBField& definition,
                           svc::EditModelField& row) {
  svc::EditModelDropdownValue dropdown;
  // Duplicates are kept: two coded values and one suggestion give three options, and that one
  // suggestion turns on free text for the whole list.
  for (const auto* list : {&definition.codedvalues(), &definition.suggestedvalues()}) {
    for (const pb::PBCodedValue& coded : *list) {
      svc::EditModelDropdownOption& option = *dropdown.add_possiblevalues();
      option.set_value(coded.value());
      option.set_pretty(coded.name());
    }
  }
  if (dropdown.possiblevalues_size() > 0) {
    // The stored text is kept as the choice even when it matches none of the options.
    dropdown.set_chosenvalue(text);
    dropdown.set_enablefreetext(definition.suggestedvalues_size() > 0);
    *row.mutable_dropdown() = std::move(dropdown);
  } else if (definition.length() <= kShortTextLength) {
    row.mutable_shorttext()->set_value(text);
  } else {
    row.mutable_longtext()->set_value(text);
  }
}

bool isFieldVisible(const pb::PBField& definition, const model::Collection& col,
                    const pb::PBValues& values, bool only_editable) {
  if (only_editable && (!definition.editable() || definition.length() > kShortTextLength)) {
    return false;
  }
  // The rule is evaluated against the record's values, so the answer can change with them; a field
  // without a rule is visible.
  if (definition.has_logic() && definition.logic().has_visibleif()) {
    return model::IsVisible(col, definition, values, definition.logic().visibleif());
  }
  return true;
}

std::optional<std::string> getAnyGeometry(const pb::PBSlimFeature& feature) {
  const Result<std::optional<geometry::AnyGeometry>> any =
      model::ToAnyGeometry(feature.geometry(), false);
  // The result has two layers: a failed read is logged with its error, while a successful one may
  // still hold nothing, which is tested next.
  if (!any) {
    log::Warnf("Unable to read the geometry of a details page: %v", any.error());
    return std::nullopt;
  }
  if (!*any) {
    log::Warn("A details page record has no geometry");
    return std::nullopt;
  }
  return model::AnyMarshalJSONNoError(**any);
}

}  // namespace ovra::editmodel
