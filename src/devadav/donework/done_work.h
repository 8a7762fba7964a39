// Done work: the contractor's report of what was actually done in one stand. It lies in the
// company's done-work collection under the stand's own global id. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "geo/elevation/client.h"
#include "model/collection/collection.h"
#include "model/stored/db_feature.h"

namespace ovra::donework {

// "UMDoneWork" for any collection of the company UM.
std::string DoneWorkCollection(std::string_view collection);

// The done work of one job and one job type. A plain value.
struct DoneWorkWrap {
  std::string ParentGlobalID;  // The job's.
  std::string SubCollection;   // The collection of its stands.
  model::CollectionPtr DWCol;  // Never null.
  model::DBFeatures DWFeatures;

  // In square metres. A feature that is no multipolygon is logged and adds nothing.
  double Area() const;

  // "212 moh" or "198, 240, snitt: 219 moh"; empty when no height above sea level was found. It
  // waits for the network, and only logs its failures.
  std::string PerformedElevation(
      const elevation::Client& heights = elevation::DefaultClient()) const;
};

// What is stored, without the done work of stands that the job no longer has.
Result<DoneWorkWrap> ReadDoneWorkWrap(const appstate::Snapshot& app,
                                      std::string_view sub_collection,
                                      std::string_view job_global_id);

// The same, after storing done work for every stand of the job: with the stand's geometry, the
// job's contractor, and the stand's values where the done work has none of its own. A stand that
// fails is logged and passed over.
Result<DoneWorkWrap> BuildDoneWorkWrap(const appstate::Snapshot& app,
                                       std::string_view job_collection,
                                       std::string_view sub_collection,
                                       std::string_view job_global_id);

// The organisation number of the contractor for that job type; empty when the job has none. A job
// or a job type that does not exist is an EmptyResult error.
Result<std::string> WorkTeamOrgNum(const appstate::Snapshot& app, std::string_view job_collection,
                                   std::string_view sub_collection, std::string_view job_global_id);

}  // namespace ovra::donework
