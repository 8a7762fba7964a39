// Builds the rows of one jobs table. Private to this module.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/time.h"
#include "zedavudav/tables/all_features.h"
#include "zedavudav/tables/custom_values.h"
#include "zedavudav/tables/measures.h"
#include "zedavudav/tables/work_status.h"
#include "zedavudav/tables/work_team_names.h"

namespace ovra::tables {

// The constructor reads, once, all that the rows need from outside the table, and works out where
// each column's value lies. After that threads may share it. The table must outlive it.
class JobRowBuilder {
 public:
  JobRowBuilder(const Context& ctx, const appstate::Snapshot& app,
                contractornames::contractorNameCache& contractors, const allFeatures& jobs,
                const LateNamesHook& on_late_names);

  // `measure` is one of the job's, in the table. Fails only when the context ends.
  Status createTableRowGeom(const Context& ctx, const featureWithChildren& job,
                            const colFeatures& measure, svc::TableRow& row) const;
  // What the row's cell of that column gives SortKey(), without making the rest of the row. `cell`
  // is room to make the cell in.
  double SortKeyOf(const featureWithChildren& job, const colFeatures& measure, int64_t column,
                   svc::TableRow& cell) const;

 private:
  enum class Special {
    kNone,
    kCoordinator,
    kType,
    kFirstStart,
    kOrderStatus,
    kInvoiceComment,
    kWorkStatus,
    kArea,
    kWorkTeamName,
  };

  // A configured column, as it applies to the measures of one collection.
  struct Column {
    const TableConfigField* config = nullptr;
    std::string name;                    // Resolved for the measure.
    const pb::PBField* field = nullptr;  // For the plain cell; null for none.
    Special special = Special::kNone;
    const pb::PBField* special_field = nullptr;  // What the special cell reads, if anything.
  };

  static Special SpecialOf(std::string_view configured);
  bool Shows(Special special) const;
  Column PlanColumn(const TableConfigField& config, const model::Collection& measures) const;

  // False when the column has no rule of its own, or that does not apply.
  void FillCell(const Column& column, const featureWithChildren& job, const colFeatures& measure,
                const MeasureShapes& shapes, svc::TableCell& cell) const;
  bool specialCell(const Column& column, const featureWithChildren& job, const colFeatures& measure,
                   const MeasureShapes& shapes, svc::TableCell& cell) const;
  void CustomCell(const Column& column, const pb::PBValues& job, svc::TableCell& cell) const;
  // The entry that the plain cell shows, or null.
  const pb::PBValue* PlainEntry(const Column& column, const featureWithChildren& job,
                                const colFeatures& measure) const;

  const allFeatures& jobs_;
  const Time now_;
  const CustomValues custom_values_;
  WorkTeamNames work_team_names_;
  WorkStatuses work_statuses_;
  std::map<std::string_view, std::vector<Column>> columns_by_measure_;
};

}  // namespace ovra::tables
