// The sign-of-life records that the app leaves with a company while the user works on its job.
// Any thread may call this.
#pragma once

#include "devadav/state/snapshot.h"

namespace ovra::sessionrecords {

// Stores one for the current job, for sync to push, unless one was due less than an interval ago.
// A company's first record waits for the sync server. Failures are only logged.
void CreateAndUploadSessionFeature(const appstate::Snapshot& app);

}  // namespace ovra::sessionrecords
