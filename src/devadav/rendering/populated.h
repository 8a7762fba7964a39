// The pipeline that most screens go through: a fresh copy of a configured view model, adjusted for
// the job, filled from the job's data, and, for the host, routed. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/documents/intent.h"
#include "devadav/documents/view_model.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::rendering {

struct SourceValues {
  syncdbs::SyncClientDatabasePtr Db;
  model::CollectionPtr Coll;  // Null when no record was read.
  pb::PBValues Values;        // Empty for an empty global id.
};

// The record of a job; of a global id made of two parts joined by "_", the first part names it.
Result<SourceValues> valueForSource(const appstate::Snapshot& app, std::string_view global_id,
                                    std::string_view collection);

// The view model's JSON, its placeholders filled from the job's attributes, its work status, the
// destination and its completion checks, in that order.
Result<std::string> populatedViewModel(const appstate::Snapshot& app, std::string_view name,
                                       const appdoc::Destination& destination);

// The host's answer for a finished view model: routed JSON, or the failure.
results::PBByteResult NewByteResVM(const appstate::Snapshot& app,
                                   const Result<appdoc::ViewModel>& view_model);

}  // namespace ovra::rendering
