// How a service above the application core learns that what it has worked out from the databases
// no longer holds.
#pragma once

#include <string>
#include <vector>

namespace ovra::appstate {

// Called from any thread, several at once. It should only drop or mark what it has cached.
class Observer {
 public:
  virtual ~Observer() = default;

  // Sync, or a save or delete through the core, changed the collection. The host is told next.
  virtual void CollectionChanged(const std::string& collection,
                                 const std::vector<std::string>& updated_global_ids,
                                 const std::vector<std::string>& deleted_global_ids) = 0;

  // Snapshots now have another login, which may be the empty one. A set-up or a logout is waiting
  // for this call, so it must not begin either.
  virtual void LoginReplaced() = 0;
};

}  // namespace ovra::appstate
