// The sections of a details page, and the order of their rows.
//
// Each row that has a source gets its section number from the collection's layer document and a
// sort index that orders it by the position of its section in the page, that section number, its
// field's sort index (else its field id) and a small hash of its collection's name. Sections come
// from the layer document's sections and from the admin application's edit configurations.
//
// `language` is the language of the user, for section titles and record titles. All of these are
// pure, and any thread may call them.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "model/collection/collection.h"
#include "schema/messages/messages.h"
#include "zedavudav/adminconfig/config.h"
#include "zedavudav/editstate/edit_state.h"

namespace ovra::editmodel {

using Sections = std::vector<svc::EditModelSection>;
using SectionsById = std::map<int64_t, svc::EditModelSection>;

// The section of the field in the collection's layer document; 0 without one.
int64_t getSection(const model::Collection& col, int32_t field_id);

// CRC-32 of the text, modulo 100.
int smallHash(std::string_view text);

// The sections given, then those of the map by ascending id.
Sections sortSections(Sections sections, SectionsById by_id);

// Gives each row with a source its section and sort index, the section's position in the list
// counting, and orders the rows of each section by them.
void sortFields(Sections& sections, const model::Collection& col);

// Orders the rows as sortFields() does, and puts a divider with the section's title before the
// first row of each layer section that has a title.
svc::EditModelSection addSectionDividers(svc::EditModelSection section,
                                         const model::Collection& col, int64_t position,
                                         std::string_view language);

// One card of the record's visible action fields, titled with the record, at `position` in its
// page. For plant rows and invoice lines.
svc::EditModelSection actionEditModel(const editstate::EditFeaturePair& pair, int64_t position,
                                      const adminconfig::EditConfig& config,
                                      std::string_view language);

// One card of all the record's editable visible fields, in the order of their sort index (else
// field id), numbered on from `base`.
svc::EditModelSection defaultEditModelSection(const editstate::EditFeaturePair& pair, int64_t base,
                                              std::string_view language);

// The page's sections with the record's action fields added, in a card for each titled layer
// section. The rows of all sections are then ordered, and sections without rows left out.
Sections actionEditModelSections(const editstate::EditFeaturePair& pair, Sections sections,
                                 const adminconfig::FieldContains& action_fields,
                                 std::string_view language);

// The same for the order fields of the record's edit configuration (null: none), all read-only
// but "comment", in cards of the other colour and without the test of visibility.
Sections fieldsSections(const editstate::EditFeaturePair& pair, Sections sections,
                        const adminconfig::EditConfig* config, std::string_view language);

// Warns of two rows in one section with the same sort index. The page is not changed.
void warnIfFieldsNotUnique(const svc::EditModelPage& page);

}  // namespace ovra::editmodel
