// What the app stops offering once a job is completed. Any thread may call these.
#pragma once

#include <string_view>

#include "devadav/documents/item_lists.h"
#include "devadav/documents/job_menu.h"
#include "devadav/state/snapshot.h"

namespace ovra::jobs {

// Whether the collection holds the current job's stands, or what its company registers on a job.
bool collectionUsesCurrentJobReadOnly(const appstate::Snapshot& app, std::string_view collection);

// That, and the job is completed, both said of the same job.
bool IsLockedByCompletedJob(const appstate::Snapshot& app, std::string_view collection);

// These take away whatever would change a completed job, and leave what only shows it.
void applyCompletedReadOnlyToJobMenu(appdoc::JobMenu& menu, bool completed);
void applyCompletedReadOnlyToTabbedList(appdoc::TabbedList& list, bool completed);

}  // namespace ovra::jobs
