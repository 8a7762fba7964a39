// The fields of the order form that the contract template does not place by name, listed as
// label and value under the titles of the form's sections. Extra work (priced work beside the
// harvest) and the registration fields come apart. Any thread may call this.
#pragma once

#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"
#include "planner/planner/env.h"

namespace ovra::planner {

struct RemainingFieldItem {
  std::string Label;  // The field's alias, else its name.
  std::string Value;
};
RECORD(RemainingFieldItem) = {FIELD(Label, "label"), FIELD(Value, "value")};

struct RemainingFieldSection {
  std::string Title;
  std::vector<RemainingFieldItem> Fields;
};
RECORD(RemainingFieldSection) = {FIELD(Title, "title"), FIELD(Fields, "fields")};

struct RemainingFieldSections {
  std::vector<RemainingFieldSection> remaining;   // By title; "Andre opplysninger" for strays.
  std::vector<RemainingFieldSection> extraWork;   // By title.
  std::vector<RemainingFieldSection> innmelding;  // None or one, titled "Innmelding".
};

// Reads the data map after it was readied for templates, and leaves it as it is. All three are
// empty when the order form cannot be read.
RemainingFieldSections generateRemainingFieldSections(PlannerEnv& env, const PlannerStatePtr& state,
                                                      const ValueMap& data);

}  // namespace ovra::planner
