// Sends the host's own log files to support, redacted (redaction.h), as one archive under a ticket
// reference. Any thread may call these; uploads run one at a time.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/task/context.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"

namespace ovra::supportlogs {

// Answers the archive's address. It takes up to four absolute paths of regular files that are named
// as the setting app.hostLogFile or as the field app's support logs, of at most 2 MiB each and 4
// MiB in all. They are left as they are, and no copy of them outlives the call.
Result<std::string> uploadSupportLogPathsWithContext(const Context& ctx,
                                                     const appstate::Snapshot& app,
                                                     std::string_view ticket,
                                                     std::span<const std::string> paths);

// The same for the host. A failure is also logged.
results::StringResult UploadSupportLogs(const appstate::Snapshot& app, std::string_view ticket,
                                        const results::Strings& paths);
results::StringResult UploadSupportLogsWithOperationID(const appstate::Snapshot& app,
                                                       std::string_view operation_id,
                                                       std::string_view ticket,
                                                       const results::Strings& paths);

// It may arrive a little before the upload that it is meant for.
void CancelSupportLogUpload(const appstate::Snapshot& app, std::string_view operation_id);

}  // namespace ovra::supportlogs
