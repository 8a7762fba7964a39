// Keeps the application's callback off the threads that hold the registry's locks and flights.
// Internal to this module.
#pragma once

#include <functional>
#include <memory>

#include "base/task/context.h"
#include "sync/registry/options.h"

namespace ovra::syncdbs {

// Makes the calls of one operation, in order, on a task of their own. The operation does not wait
// for them until it has let go of everything, so a call may in turn wait for the operation.
// Threads may share it.
class Announcer {
 public:
  using Call = std::function<void(UpdateCallback&)>;

  enum class Delivery { kAtOnce, kAtFinish };

  // While this lives, the updates that databases report on this thread go through the announcer.
  class [[nodiscard]] Scope {
   public:
    explicit Scope(Announcer& announcer);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    Announcer* const outer_;
  };

  // What to give a database as its callback. Outside a Scope it calls `callback` directly.
  static std::shared_ptr<syncclient::SyncUpdateCallback> ForDatabases(
      std::shared_ptr<UpdateCallback> callback);

  // With a null callback it does nothing.
  Announcer(std::shared_ptr<UpdateCallback> callback, Delivery delivery);

  void Post(Call call);

  // Waits until all calls have been made, or until `ctx` ends; they are then still made.
  void Finish(const Context& ctx);

 private:
  class Queue;

  const std::shared_ptr<Queue> queue_;  // Shared with the task. Null without a callback.
  const Delivery delivery_;
};

}  // namespace ovra::syncdbs
