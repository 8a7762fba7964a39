// The steps that the public forms share: the blank form read from the store of static files,
// text fields filled and checkboxes ticked by name, the user's signature stamped, the order's map
// images made pages and put after the form. Any thread may call these.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// Form field name to text; an empty text is never entered.
using FormFields = std::map<std::string, std::string>;
// Enters `text` under `name` unless it is empty.
void EnterField(FormFields& fields, std::string_view name, std::string text);

// The checkboxes to tick.
using FormCheckboxes = std::set<std::string>;

// The blank form at `path` of the store of static files (setting documents.staticFiles), read
// straight from it within 60 seconds. `label` names the form in the failures: "Klarte ikke laste
// PDF-mal for LABEL" (with the cause), the same with ": status 404 Not Found" (without one), and
// "Klarte ikke lese PDF-mal for LABEL" for a body cut short.
ByteResult DownloadBlankForm(std::string_view path, std::string_view label);

// Fills the text fields named in `fields` among the form's top-level fields; fails with "no form
// fields were filled" when none matched. `log_prefix` begins the log lines ("Road application").
Result<std::string> fillAcroFormFields(std::string_view pdf, const FormFields& fields,
                                       std::string_view log_prefix = "Road application");

// fillAcroFormFields, then the checkboxes ticked, each with its own "on" state.
Result<std::string> fillAcroFormFieldsWithCheckboxes(std::string_view pdf, const FormFields& fields,
                                                     const FormCheckboxes& checkboxes);

// The signature PNG on page 3 of the road application, 350 and 287 points from the lower left,
// at 0.15 of its size; on page 1 of the protection-forest notice, at 390 and 287, at 0.086.
Result<std::string> stampSignatureOnPDF(std::string_view pdf, std::string_view png);
Result<std::string> stampVernskogSignature(std::string_view pdf, std::string_view png);

// One A4 page for each map image of the order, in listed order. Fails with "no map images found"
// and "no map image data" when there is nothing to show.
Result<std::string> mapImagesToPDF(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id,
                                   std::string_view log_prefix = "Road application");

// The pages of `first`, whose form stays, then those of `second`.
Result<std::string> mergePDFs(std::string_view first, std::string_view second);

// The numbers in decimal, joined by `separator`.
std::string joinInts(std::span<const int64_t> numbers, std::string_view separator);

// Signs the form when a signature is stored and appends the map pages; what fails of that is
// logged, as "PREFIX: could not stamp signature: …" and so on, and leaves the form without it.
std::string SignAndAppendMaps(PlannerEnv& env, const PlannerStatePtr& state,
                              std::string_view head_id, std::string pdf,
                              Result<std::string> (*stamp)(std::string_view, std::string_view),
                              std::string_view log_prefix);

}  // namespace ovra::planner
