// The question-and-answer sections of the harvest documents: one feature of a collection laid out
// as the sections of its form, and that applied to the harvest areas and to the environment
// feature of a timber purchase order. Nothing here fails a document: what cannot be read is logged
// and gives no sections. Any thread may call these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"
#include "model/collection/collection.h"
#include "planner/planner/env.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

struct ReportRow {
  std::string Question;  // The field's alias.
  std::string Answer;
  int64_t FieldID = 0;
  bool ShowDetails = false;
  std::string Details;  // The field's notes.
};
RECORD(ReportRow) = {
    FIELD(Question, "question"),       FIELD(Answer, "answer"),   FIELD(FieldID, "fieldId"),
    FIELD(ShowDetails, "showDetails"), FIELD(Details, "details"),
};

struct ReportSection {
  std::string Title;
  int64_t ID = 0;
  std::vector<ReportRow> Rows;  // In the order of the form's fields.
};
RECORD(ReportSection) = {FIELD(Title, "title"), FIELD(ID, "id"), FIELD(Rows, "rows")};

using ReportSections = std::vector<ReportSection>;

// One harvest area of an order.
struct ActionReport {
  ReportSections Sections;
  std::string Title;
};
RECORD(ActionReport) = {FIELD(Sections, "sections"), FIELD(Title, "title")};

struct FeatureReport {
  ReportSections Sections;  // Every section of the form, empty ones too.
  ValueMap Values;          // By field name, readied for templates.
};

// The feature's rows in the sections of its collection's form. A collection whose name begins
// with "KV" leaves out a fixed list of fields but keeps empty and "Nei" answers; any other leaves
// out the empty answers and "nei" in any case.
FeatureReport createReportSection(PlannerEnv& env, const PlannerStatePtr& state,
                                  const pb::PBValues& values, const model::Collection& col);

// One map per harvest area of the order that has sections; empty when there is none.
ValueList createTommerdriftSections(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id);

// The order's first environment feature.
FeatureReport createMiljoSections(PlannerEnv& env, const PlannerStatePtr& state,
                                  std::string_view head_id);

struct FeatureReportMaps {
  ValueList Sections;
  ValueMap Values;
};
FeatureReportMaps createMiljoSectionsMaps(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view head_id);

}  // namespace ovra::planner
