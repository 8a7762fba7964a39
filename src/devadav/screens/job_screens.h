// The screens of one job: its menu, the done-work document and the work instruction. Each answers
// the host with routed JSON or a failure. Any thread may call these.
#pragma once

#include "devadav/documents/view_model.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"

namespace ovra::screens {

// The configured menu, filled for the job, with what would change a completed job taken away.
results::PBByteResult jobMenuViewModel(const appstate::Snapshot& app, const appdoc::Route& route);

// The done-work report as an HTML document. The route's view model plays no part.
results::PBByteResult DocumentViewModelJSON(const appstate::Snapshot& app,
                                            const appdoc::Route& route);

// The configured instruction with the job's file; a completed job's cannot be signed again.
results::PBByteResult instructionViewModel(const appstate::Snapshot& app,
                                           const appdoc::Route& route);

}  // namespace ovra::screens
