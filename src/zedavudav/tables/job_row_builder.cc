/*
 * Turns one measure of a job into a table row, and gives the sort key of a single cell without
 * making the row. The constructor fetches names and statuses and plans the columns once for each
 * measure collection, so that filling a row needs no lookup of fields by configured name.
 * FillCell() then tries a column's special rule first, and after that the computed or the plain
 * value. The plans point into the table's configuration and collections, so these must stay in
 * place and unchanged while the builder lives.
 */
#include "zedavudav/tables/job_row_builder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/collection/read_values.h"
#include "model/messages/values.h"
#include "zedavudav/tables/cells.h"
#include "zedavudav/tables/measures.h"

namespace ovra::tables {
namespace {

// A null field, as of a column that the collection lacks, gives a null entry, so callers need not
// check first.
const pb::PBValue* EntryOf(const pb::PBValues& values, const pb::PBField* field) {
  return field != nullptr ? model::ValueForField(values, *field) : nullptr;
}

// Both branches name an existing object, so the reference is into `values` or into the default
// message, which lives as long as the program. A temporary in either place would leave it
// dangling.
const std::string& TextOf(const pb::PBValues& values, const pb::PBField* field) {
  const pb::PBValue* entry = EntryOf(values, field);
  return (entry != nullptr ? *entry : pb::PBValue::default_instance()).stringval();
}

// On false the cell is untouched, which lets FillCell() go on to the plain value.
bool SetTextIfAny(svc::TableCell& cell, std::string text) {
  if (text.empty()) return false;
  SetText(cell, std::move(text));
  return true;
}

}  // namespace

// The clock is read once, so that every row judges upcoming starts against the same moment.
JobRowBuilder::JobRowBuilder(const Context& ctx, const appstate::Snapshot& app,
                             contractornames::contractorNameCache& contractors,
                             const allFeatures& jobs, const LateNamesHook& on_late_names)
    : jobs_(jobs), now_(app.clock().Now()), custom_values_(ctx, app, jobs) {
  // Names and statuses are fetched only when a column shows them.
  if (Shows(Special::kWorkTeamName)) {
    work_team_names_ = prefetchContractorNames(ctx, app, contractors, jobs, on_late_names);
  }
  if (Shows(Special::kWorkStatus)) work_statuses_ = WorkStatuses(ctx, app, jobs);

  for (const featureWithChildren& job : jobs.features) {
    for (const auto& [name, measure] : job.children) {
      // The first job that has a measure of this collection plans its columns, and later ones skip
      // it: a thousand jobs with the same two measures make two plans. The key is a view of the
      // collection's name, which the table must keep alive.
      const auto [columns, is_new] = columns_by_measure_.try_emplace(measure.col->Name);
      if (!is_new) continue;
      // The plans keep the order of the configuration, as SortKeyOf() finds a column by its
      // position.
      for (const TableConfigField& config : jobs.config.Fields) {
        columns->second.push_back(PlanColumn(config, *measure.col));
      }
    }
  }
}

// Takes the name as configured, before lookupFieldName() changes it. A name that begins with
// "special" but is not listed is a plain column under its resolved name.
JobRowBuilder::Special JobRowBuilder::SpecialOf(std::string_view configured) {
  static constexpr std::pair<std::string_view, Special> kSpecials[] = {
      {"special_coordinator", Special::kCoordinator},
      {"_type", Special::kType},
      {"start_time_first_geom", Special::kFirstStart},
      {"special_status_order", Special::kOrderStatus},
      {"special_invoice_comment", Special::kInvoiceComment},
      {"special_status_work", Special::kWorkStatus},
      {"special_area", Special::kArea},
      {"special_workTeamOrgName", Special::kWorkTeamName},
  };
  for (const auto& [name, special] : kSpecials) {
    if (name == configured) return special;
  }
  return Special::kNone;
}

bool JobRowBuilder::Shows(Special special) const {
  return std::ranges::any_of(jobs_.config.Fields, [&](const TableConfigField& config) {
    return SpecialOf(config.Name) == special;
  });
}

JobRowBuilder::Column JobRowBuilder::PlanColumn(const TableConfigField& config,
                                                const model::Collection& measures) const {
  const model::Collection& jobs = *jobs_.col;
  Column column;
  column.config = &config;
  column.name = lookupFieldName(config.Name, measures.Name);
  // A child column is looked up in the measure's collection under its configured name, any other
  // in the jobs collection under the resolved one.
  column.field = config.Child ? measures.FieldForName(config.Name) : jobs.FieldForName(column.name);
  column.special = SpecialOf(config.Name);
  switch (column.special) {
    case Special::kCoordinator:
      // For a measure collection called "X" this is the job's "_X_coord".
      column.special_field = jobs.FieldForName("_" + measures.Name + "_coord");
      break;
    case Special::kType:
      // The type belongs to the measure, not the job, whether or not the column is marked as a
      // child.
      column.special_field = measures.FieldForName(config.Name);
      break;
    case Special::kWorkTeamName:
      // The cell shows a name, but the job holds the organisation number by which the name is
      // looked up.
      column.special_field =
          jobs.FieldForName(lookupFieldName(kWorkTeamOrgNumColumn, measures.Name));
      break;
    default:
      column.special_field = jobs.FieldForName(column.name);
  }
  return column;
}

// The measure's collection must be one that the constructor met in the table, or at() throws. When
// the context ends midway, the row is left partly filled.
Status JobRowBuilder::createTableRowGeom(const Context& ctx, const featureWithChildren& job,
                                         const colFeatures& measure, svc::TableRow& row) const {
  const std::vector<Column>& columns = columns_by_measure_.at(measure.col->Name);
  // Decoded once, for both the area cell and the geometries at the end.
  const MeasureShapes shapes(measure);
  row.mutable_cells()->Reserve(static_cast<int>(columns.size()));
  for (const Column& column : columns) {
    RETURN_IF_ERROR(ctx.Err());
    FillCell(column, job, measure, shapes, AddCell(row));
  }
  // Asked once more, since writing out the geometries is costly.
  RETURN_IF_ERROR(ctx.Err());
  GeometriesAndBufferJSON(shapes, row);
  *row.mutable_jobid() = jobs_.RowID(measure.col->Name, job.feature);
  return {};
}

double JobRowBuilder::SortKeyOf(const featureWithChildren& job, const colFeatures& measure,
                                int64_t column, svc::TableRow& cell) const {
  const Column& planned = columns_by_measure_.at(measure.col->Name).at(static_cast<size_t>(column));
  // A plain cell's number is that of its entry, whose text (a date's most often) is not needed.
  if (planned.special == Special::kNone && !(planned.config->Custom && !planned.config->Child)) {
    // A plain column that is not of type FLOAT has the key 0, and so has a missing entry. NaN
    // becomes 0 too, because it compares false with every number and would upset a sort.
    if (planned.field == nullptr || planned.field->type() != pb::PBField::FLOAT) return 0;
    const pb::PBValue* entry = PlainEntry(planned, job, measure);
    return entry != nullptr && !std::isnan(entry->doubleval()) ? entry->doubleval() : 0;
  }
  // Of all cells only the area reads the shapes, whose geometries cost much to read.
  const MeasureShapes shapes =
      planned.special == Special::kArea ? MeasureShapes(measure) : MeasureShapes();
  // The caller may pass the same row again and again, so what the last call left must go.
  cell.Clear();
  svc::TableCell& made = *cell.add_cells();
  // The row's only cell carries the column's own index, the one that SortKey() is asked for below.
  made.set_index(column);
  FillCell(planned, job, measure, shapes, made);
  return SortKey(cell, column);
}

// A special rule that does not apply falls through to the plain value. A column both custom and
// child counts as plain. With no field either, the cell stays as it was handed in.
void JobRowBuilder::FillCell(const Column& column, const featureWithChildren& job,
                             const colFeatures& measure, const MeasureShapes& shapes,
                             svc::TableCell& cell) const {
  if (specialCell(column, job, measure, shapes, cell)) return;
  if (column.config->Custom && !column.config->Child) {
    CustomCell(column, job.feature.Values, cell);
  } else if (column.field != nullptr) {
    createTableCell(*column.field, PlainEntry(column, job, measure), cell);
  }
}

// True means that the cell is settled, even if it is empty; false sends FillCell() on to the plain
// value.
bool JobRowBuilder::specialCell(const Column& column, const featureWithChildren& job,
                                const colFeatures& measure, const MeasureShapes& shapes,
                                svc::TableCell& cell) const {
  const pb::PBValues& values = job.feature.Values;
  const pb::PBField* field = column.special_field;
  switch (column.special) {
    case Special::kNone:
      return false;
    case Special::kCoordinator:
      SetText(cell,
              field ? model::StringValueForAttrNameNoErr(*jobs_.col, values, field->name()) : "");
      return true;
    case Special::kType: {
      // The first feature speaks for the whole measure, so the measure must have at least one.
      const pb::PBValue* type =
          StoredEntry(*measure.col, measure.features.front().Values, field, measure.compact);
      if (type == nullptr) return false;
      SetText(cell, type->stringval());
      cell.set_icon(getIconForJobType(type->stringval()));
      return true;
    }
    case Special::kFirstStart:
      // With no upcoming start the text is empty, and that is the answer: there is no falling back
      // to a plain value.
      SetText(cell, getEarliestUpcomingStart(job, now_));
      return true;
    case Special::kOrderStatus:
      if (!SetTextIfAny(cell, TextOf(values, field))) return false;
      cell.set_statecolor(OrderStatusColor(cell.pretty()));
      return true;
    case Special::kInvoiceComment:
      return SetTextIfAny(cell, TextOf(values, field));
    case Special::kWorkStatus:
      return SetTextIfAny(
          cell, work_statuses_.getWorkStatus(*jobs_.col, values, measure.col->Name).value_or(""));
    case Special::kArea:
      SetInteger(cell, shapes.Area());
      return true;
    case Special::kWorkTeamName: {
      const auto name = work_team_names_.find(TextOf(values, field));
      // A number without a known name leaves the cell empty rather than showing the number.
      if (name != work_team_names_.end()) SetText(cell, name->second);
      return true;
    }
  }
  return false;
}

// Needs a column whose field is not null, which both callers check. The measure and the job each
// have their own `compact` flag, and it must go with the values it describes.
const pb::PBValue* JobRowBuilder::PlainEntry(const Column& column, const featureWithChildren& job,
                                             const colFeatures& measure) const {
  if (column.config->Child) {
    return StoredEntry(*measure.col, measure.features.front().Values, column.field,
                       measure.compact);
  }
  return StoredEntry(*jobs_.col, job.feature.Values, column.field, job.compact);
}

void JobRowBuilder::CustomCell(const Column& column, const pb::PBValues& job,
                               svc::TableCell& cell) const {
  CustomValue value = custom_values_.CustomValueForField(column.name, job);
  cell.set_statecolor(value.color);
  // A date carries its seconds beside its text, so that it can sort by time: as text, "14.11.2023"
  // would come after "13.12.2023".
  if (column.config->Name.contains("_Date")) {
    cell.set_pretty(std::move(value.text));
    cell.set_doublecontent(custom_values_.getSluttrapportDateAsTimestamp(job, column.name));
  } else {
    SetText(cell, std::move(value.text));
  }
}

}  // namespace ovra::tables
