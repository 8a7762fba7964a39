// A stored feature as labelled rows in the sections of its form, for report templates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "model/featurelayer/field.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncviews {

struct Row {
  featurelayer::Field Field;
  std::string Value;  // As reports show it.
};
RECORD(Row) = {EMBED(Field), FIELD(Value, "value")};

using Rows = std::vector<Row>;

// By field id, except that the rows with a sort index are ordered by that among themselves.
void Sort(Rows& rows);

struct Section {
  std::string Title;
  int64_t ID = 0;
  syncviews::Rows Rows;
};
RECORD(Section) = {FIELD(Title, "title"), FIELD(ID, "id"), FIELD(Rows, "rows")};

struct StructFeature {
  std::vector<Section> Sections;  // By id, empty ones too. Section 0 is always there.
  syncviews::Rows Rows;           // Of all sections.
};
RECORD(StructFeature) = {FIELD(Sections, "sections"), FIELD(Rows, "rows")};

// One row for each field but the system's, from its first entry. A missing feature is an
// EmptyResult error. Any thread may call it.
Result<StructFeature> StructFeatureForGlobalID(const syncdbs::SyncDbs& dbs,
                                               std::string_view global_id,
                                               std::string_view collection);

}  // namespace ovra::syncviews
