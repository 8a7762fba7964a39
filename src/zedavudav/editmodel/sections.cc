/*
 * Builds the sections of a details page from the rows that field makes, and gives those rows their
 * sort indexes. SectionsByLayer collects a card per titled section of the layer document, appends
 * the cards to the sections passed in, then keys and sorts the rows. actionEditModel puts its rows
 * in a single card split by dividers, and defaultEditModelSection numbers its rows by itself. Keys
 * made by SetSortKey contain the section's position, so the order of the sections must be settled
 * before sorting.
 */
#include "zedavudav/editmodel/sections.h"

#include <algorithm>
#include <set>
#include <string>

#include "base/crypto/hash.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "model/logic/field_logic.h"
#include "model/presentation/titles.h"
#include "zedavudav/editmodel/fields.h"

namespace ovra::editmodel {
namespace {

using editstate::EditFeaturePair;

// A sort index packs four parts into one number: position 2, section 3, order 15 and hash 42 give
// 203,015,000,042. The parts stay apart as long as the section is below 100 and the order below
// 1000; a larger one runs into the digits of the next part.
constexpr int64_t kPositionStep = 100'000'000'000;
constexpr int64_t kSectionStep = 1'000'000'000;
constexpr int64_t kSortStep = 1'000'000;

// Gives the row its section and sort index, as the header describes.
void SetSortKey(svc::EditModelField& row, const model::Collection& col, int64_t position) {
  if (row.source_size() == 0) return;
  const svc::EditModelFieldSource& source = row.source(0);
  const int64_t section = getSection(col, source.fieldid());
  row.set_section(static_cast<int32_t>(section));
  const pb::PBField* definition = col.FieldForId(source.fieldid());
  if (definition == nullptr) return;
  const int64_t hash = smallHash(source.collection());
  const int64_t base = position * kPositionStep + section * kSectionStep;
  if (definition->sortix() > 0) {
    row.set_sortix(base + definition->sortix() * kSortStep + hash);
  } else {
    // The extra 1 separates a field ordered by its id from one whose own sort index is the same
    // number: with 15 and hash 42 the latter ends in 15,000,042 and this one in 15,000,043.
    row.set_sortix(base + int64_t{source.fieldid()} * kSortStep + hash + 1);
  }
}

void SortSection(svc::EditModelSection& section, const model::Collection& col, int64_t position) {
  auto& rows = *section.mutable_fields();
  for (svc::EditModelField& row : rows) SetSortKey(row, col, position);
  // Comparing the section before the index keeps the rows of a section together even when a large
  // order spills over. Equal keys stay in the order they came.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::pair(a.section(), a.sortix()) < std::pair(b.section(), b.sortix());
  });
}

svc::EditModelSection CollapsableCard(std::string title, bool alternative_colour) {
  svc::EditModelSection section;
  section.set_title(std::move(title));
  section.mutable_collapsablecard()->set_alternativecardcolor(alternative_colour);
  return section;
}

std::string Quoted(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  quoted.reserve(names.size());
  for (const std::string& name : names) quoted.push_back(Sprintf("%q", name));
  return text::Join(quoted, ", ");
}

// How the two section builders that follow the layer document's sections differ.
struct FieldPick {
  std::function<bool(const pb::PBField&)> takes;
  bool skipTitle = false;          // Leaves out "_title".
  bool alternativeColour = false;  // Of the cards it makes.
  bool testsVisibility = true;
  // The other rows are made from a read-only copy of the definition, which also turns dates into
  // labels and can turn an area into a badge.
  bool onlyCommentEditable = false;
  bool logsLeftOut = false;
};

Sections SectionsByLayer(const EditFeaturePair& pair, Sections sections, const FieldPick& pick,
                         std::string_view language) {
  const model::Collection& col = *pair.col;
  const pb::PBValues& values = pair.feature.values();
  const model::LayerInfoPtr info = col.CachedInfo();
  SectionsById by_id;
  // Not handed to sortSections, so these rows are not in the result.
  svc::EditModelSection loose;  // Takes the rows that no titled section has come before.
  // Points into by_id across later insertions, so the map type must not move its elements when it
  // grows.
  svc::EditModelSection* current = &loose;
  std::vector<std::string> left_out;
  for (const pb::PBField& definition : col.Fields.fields()) {
    if (!pick.takes(definition)) {
      left_out.push_back(definition.name());
      continue;
    }
    if (pick.skipTitle && definition.name() == "_title") continue;
    const int64_t id = definition.section();
    // An id without a title leaves current as it was. With section 1 titled and section 2 not, a
    // field of 2 that follows one of 1 lands in the card of 1.
    if (const auto found = by_id.find(id); found != by_id.end()) {
      current = &found->second;
    } else if (info == nullptr) {
      // Titles come from the layer document, so without it no card is opened and just the sections
      // passed in can come back.
      continue;
    } else if (std::string title = info->GetSectionTitle(id, language); !title.empty()) {
      current = &by_id.emplace(id, CollapsableCard(std::move(title), pick.alternativeColour))
                     .first->second;
    }
    if (pick.testsVisibility && !isFieldVisible(definition, col, values)) continue;
    if (pick.onlyCommentEditable && definition.name() != "comment") {
      pb::PBField read_only = definition;
      read_only.set_editable(false);
      *current->add_fields() = field(read_only, values, col);
    } else {
      *current->add_fields() = field(definition, values, col);
    }
  }
  if (pick.logsLeftOut && !left_out.empty()) {
    log::Debugf("Fields of %v that are no action fields: %v", col.Name, Quoted(left_out));
  }

  // Merging comes first because the sort indexes count positions in the merged list. The sections
  // passed in are keyed again too, their field ids looked up in col.
  Sections result = sortSections(std::move(sections), std::move(by_id));
  sortFields(result, col);
  // A card is opened before visibility is tested and may have stayed empty. Removing it after the
  // sort leaves a gap in the positions but keeps the order.
  std::erase_if(result,
                [](const svc::EditModelSection& section) { return section.fields_size() == 0; });
  return result;
}

}  // namespace

int64_t getSection(const model::Collection& col, int32_t field_id) {
  const model::LayerInfoPtr info = col.CachedInfo();
  if (info == nullptr) return 0;
  // A layer document without field ids has the collection number its fields, and there each of
  // them says 0: the field is found by the name of the collection's field of that id.
  const pb::PBField* definition = col.FieldForId(field_id);
  if (definition == nullptr) return info->GetSection(field_id);
  const featurelayer::Field* field = info->GetFieldByName(definition->name());
  return field != nullptr && field->Section ? *field->Section : 0;
}

// The remainder lies in 0 to 99, so it stays far below kSortStep. It separates equal orders from
// different collections, unless their names share a remainder.
int smallHash(std::string_view text) { return static_cast<int>(crypto::Crc32(text) % 100); }

Sections sortSections(Sections sections, SectionsById by_id) {
  for (auto& [id, section] : by_id) sections.push_back(std::move(section));
  return sections;
}

void sortFields(Sections& sections, const model::Collection& col) {
  for (size_t position = 0; position < sections.size(); ++position) {
    SortSection(sections[position], col, static_cast<int64_t>(position));
  }
}

svc::EditModelSection addSectionDividers(svc::EditModelSection section,
                                         const model::Collection& col, int64_t position,
                                         std::string_view language) {
  // Sorting puts the rows of one section next to each other, so a comparison with the previous row
  // finds where a section starts and gives it at most one divider.
  SortSection(section, col, position);
  const model::LayerInfoPtr info = col.CachedInfo();
  if (info == nullptr) return section;
  google::protobuf::RepeatedPtrField<svc::EditModelField> rows;
  const svc::EditModelField* previous = nullptr;
  for (const svc::EditModelField& row : section.fields()) {
    if (previous == nullptr || previous->section() != row.section()) {
      if (std::string title = info->GetSectionTitle(row.section(), language); !title.empty()) {
        svc::EditModelField& divider = *rows.Add();
        divider.set_title(std::move(title));
        divider.mutable_divider();
        divider.set_sortix(row.sortix() + 1);
      }
    }
    *rows.Add() = row;
    previous = &row;
  }
  *section.mutable_fields() = std::move(rows);
  return section;
}

svc::EditModelSection actionEditModel(const EditFeaturePair& pair, int64_t position,
                                      const adminconfig::EditConfig& config,
                                      std::string_view language) {
  const model::Collection& col = *pair.col;
  const pb::PBValues& values = pair.feature.values();
  std::string title = model::Title(col, language, values);
  svc::EditModelSection section = CollapsableCard(title.empty() ? col.Name : title, false);
  if (std::optional<std::string> geometry = getAnyGeometry(pair.feature)) {
    section.set_anygeometryjson(*std::move(geometry));
  }
  std::vector<std::string> left_out;
  for (const pb::PBField& definition : col.Fields.fields()) {
    if (!config.ActionFieldContains(definition)) {
      // Only fields outside the config are listed; those hidden by their logic are dropped without
      // a trace in the log.
      left_out.push_back(definition.name());
    } else if (isFieldVisible(definition, col, values)) {
      *section.add_fields() = field(definition, values, col);
    }
  }
  if (!left_out.empty()) {
    log::Debugf("Fields of %v that are no action fields: %v", col.Name, Quoted(left_out));
  }
  return addSectionDividers(std::move(section), col, position, language);
}

svc::EditModelSection defaultEditModelSection(const EditFeaturePair& pair, int64_t base,
                                              std::string_view language) {
  const model::Collection& col = *pair.col;
  const pb::PBValues& values = pair.feature.values();
  svc::EditModelSection section = CollapsableCard(model::Title(col, language, values), false);
  std::vector<const pb::PBField*> shown;
  for (const pb::PBField& definition : col.Fields.fields()) {
    if (definition.editable() && model::IsFieldVisible(col, definition, values)) {
      shown.push_back(&definition);
    }
  }
  const auto key = [](const pb::PBField* definition) {
    // A field with no positive sort index is placed by its id, and ties are settled by id: field 3
    // with index 7 comes before field 7 with none.
    const int64_t order = definition->sortix() > 0 ? definition->sortix() : definition->fieldid();
    return std::pair(order, definition->fieldid());
  };
  std::ranges::stable_sort(shown, {}, key);
  for (const pb::PBField* definition : shown) {
    svc::EditModelField row = field(*definition, values, col);
    // The count is taken before the row is added, so a base of 1000 gives 1001, 1002 and so on.
    row.set_sortix(base + section.fields_size() + 1);
    *section.add_fields() = std::move(row);
  }
  return section;
}

Sections actionEditModelSections(const EditFeaturePair& pair, Sections sections,
                                 const adminconfig::FieldContains& action_fields,
                                 std::string_view language) {
  const FieldPick pick{
      .takes =
          [&](const pb::PBField& definition) {
            return action_fields.ActionFieldContains(definition);
          },
      .skipTitle = true,
      .logsLeftOut = true,
  };
  return SectionsByLayer(pair, std::move(sections), pick, language);
}

Sections fieldsSections(const EditFeaturePair& pair, Sections sections,
                        const adminconfig::EditConfig* config, std::string_view language) {
  const FieldPick pick{
      .takes =
          [&](const pb::PBField& definition) {
            // Without a config no field is taken, which leaves the passed-in sections that have
            // rows.
            return config != nullptr && config->OrderFieldContains(definition);
          },
      .alternativeColour = true,
      .testsVisibility = false,
      .onlyCommentEditable = true,
  };
  return SectionsByLayer(pair, std::move(sections), pick, language);
}

void warnIfFieldsNotUnique(const svc::EditModelPage& page) {
  std::map<std::string, const svc::EditModelField*> seen;
  for (int position = 0; position < page.sections_size(); ++position) {
    for (const svc::EditModelField& row : page.sections(position).fields()) {
      // The space keeps position 1 with index 23 apart from position 12 with index 3. The first
      // row with a key stays in the map, so three equal rows give two warnings, both against the
      // first.
      const auto [found, added] = seen.emplace(Sprintf("%v %v", position, row.sortix()), &row);
      if (added) continue;
      log::Warn("This sortix is not uniq, fix!");
      // Titles and places only: the values may be names and numbers of people.
      log::Debugf("Field 2: %q at %v", found->second->title(), found->second->sortix());
      log::Debugf("Field 1: %q at %v", row.title(), row.sortix());
    }
  }
}

}  // namespace ovra::editmodel
