// Where the code that embeds the planner learns of the planner's own changes of the collections.
// The admin service keeps a search index and a cached jobs table that such a change makes stale;
// it also tells the host itself, so the planner hands it the change in place of the host event.
#pragma once

#include <string>
#include <vector>

#include "schema/messages/messages.h"

namespace ovra::planner {

// Called on the thread that made the change, several threads at once, never under a lock of the
// planner: the host may call back into the library from what this tells.
class CollectionChanges {
 public:
  virtual ~CollectionChanges() = default;

  // The planner stored or deleted these features. The embedder tells the host.
  virtual void CollectionUpdated(const std::string& collection,
                                 const std::vector<std::string>& updated_global_ids,
                                 const std::vector<std::string>& deleted_global_ids) = 0;

  // An event of the planner that tells of changed features (a syncCollectionUpdate), which the
  // embedder passes on to the host.
  virtual void UpdateEvent(const pb::PBCallback& event) = 0;

  // The planner wrote these features beside a save (a measure's siblings, a job's children or
  // parent) and announces them to nobody. Only what is cached of them goes stale; the host is not
  // told.
  virtual void WrittenSilently(const std::string& collection,
                               const std::vector<std::string>& updated_global_ids,
                               const std::vector<std::string>& deleted_global_ids) = 0;
};

}  // namespace ovra::planner
