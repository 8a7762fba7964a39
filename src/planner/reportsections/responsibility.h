// Who does, pays for and answers for each practical task around a harvest, as the contract lists
// it. The order form records a task as attributes that share a prefix: the prefix followed by
// "Responsible", "Billing", "Deadline" (or "Deadline_Date"), "Contact" and "Phone". Any thread may
// call this.
#pragma once

#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"
#include "planner/planner/env.h"

namespace ovra::planner {

struct ResponsibilitySection {
  std::string Title;
  std::string Responsible;
  std::string Billing;
  std::string Deadline;
  std::string Contact;
  std::string Phone;
  std::string fieldPrefix;  // Not shown: what the section is ordered by.
};
RECORD(ResponsibilitySection) = {
    FIELD(Title, "title"),       FIELD(Responsible, "responsible"), FIELD(Billing, "billing"),
    FIELD(Deadline, "deadline"), FIELD(Contact, "contact"),         FIELD(Phone, "phone"),
};

// One section per task of the contract's data map that someone is responsible for or billed for,
// in the order of the form's sections, then by title. Leaves the map as it is.
std::vector<ResponsibilitySection> generateResponsibilitySections(PlannerEnv& env,
                                                                  const PlannerStatePtr& state,
                                                                  const ValueMap& data);

}  // namespace ovra::planner
