// The feature server's three edit operations. Each answers the body of its success.
//
// A body is read whole before anything is stored. After that a failure stops the work, and what was
// stored before it stays.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "model/stored/feature_database.h"

namespace ovra::ags {

// Told of the features that an edit has saved and deleted, by global id, so that what is worked out
// from the collection is made again, as after a sync. It is called once the edit has ended, also
// when it failed part of the way, on the request's thread and under no lock; not when nothing was
// stored.
using EditHook = std::function<void(const std::string& collection,
                                    const std::vector<std::string>& saved_global_ids,
                                    const std::vector<std::string>& deleted_global_ids)>;

struct EditRequest {
  const model::DbProvider& provider;
  std::string_view collection_name;
  std::string_view client_id;
  std::string_view body;
  const EditHook& on_edit;  // May be empty.
};

// The body is a JSON list of features. The answer is a sentence.
Result<std::string> HandleAddFeatures(const EditRequest& request);

// The body is that of edit_bodies.h. The answer is a sentence.
Result<std::string> HandleApplyEdits(const EditRequest& request);

// The body is a form with "objectIds=1,2,3". The answer is JSON.
Result<std::string> HandleDeleteFeatures(const EditRequest& request);

}  // namespace ovra::ags
