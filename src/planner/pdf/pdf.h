// The planner's client of the PDF generator: finished HTML in, the PDF's bytes out, in one POST
// through the planner's HTTP client (see planner/planner/http_client.h). The service's address is
// the planner application configuration's `pdfgenerator`.
//
// Every failure is an error whose Norwegian text the user may see; a bad answer is quoted in a
// short readable excerpt. Nothing is logged and nothing is retried. Threads may call at once.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"

namespace ovra::planner {

// A 200 answer whose body begins with "%PDF" is the PDF; any other answer is an error. The
// transport's error is a cause of the error, so that a caller can test for it.
Result<std::string> renderPDF(PlannerEnv& env, const PlannerStatePtr& state, std::string_view html);

// A bad answer's body for an error text: invalid UTF-8 dropped, control characters and runs of
// white space made single blanks, cut to 200 characters and "…". "(tomt svar)" for no bytes, and
// "(N byte binærdata)" when nothing readable is left.
std::string pdfErrorBody(std::string_view body);

}  // namespace ovra::planner
