/*
 * Queues callback calls and has one spawned task make them in order, off the thread that posts
 * them. A Scope sets the announcer for its thread; the Relay held by a database posts to it, or
 * calls straight through when none is set. Post starts delivery at once or leaves that to Finish,
 * which starts it if needed and then waits.
 */
#include "sync/registry/announcer.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "base/task/event.h"
#include "base/task/task.h"

namespace ovra::syncdbs {
namespace {

thread_local Announcer* current_announcer = nullptr;

class Relay final : public syncclient::SyncUpdateCallback {
 public:
  explicit Relay(std::shared_ptr<UpdateCallback> callback) : callback_(std::move(callback)) {}

  void SyncCollectionUpdated(const std::string& collection, const std::vector<std::string>& updated,
                             const std::vector<std::string>& deleted) override {
    if (!current_announcer) return callback_->SyncCollectionUpdated(collection, updated, deleted);
    current_announcer->Post([collection, updated, deleted](UpdateCallback& callback) {
      callback.SyncCollectionUpdated(collection, updated, deleted);
    });
  }

 private:
  const std::shared_ptr<UpdateCallback> callback_;
};

}  // namespace

class Announcer::Queue : public std::enable_shared_from_this<Queue> {
 public:
  explicit Queue(std::shared_ptr<UpdateCallback> callback) : callback_(std::move(callback)) {}

  void Add(Call call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  void StartDelivery() {
    const std::lock_guard lock(mutex_);
    // One task at a time keeps the calls in order. A running task also takes what is added
    // meanwhile, as it checks the queue under the lock before it ends.
    if (delivering_ || calls_.empty()) return;
    delivering_ = true;
    // The task shares ownership of the queue, so calls outlive an announcer whose Finish stopped
    // waiting.
    task::Spawn([self = shared_from_this()] { self->Deliver(); });
  }

  void AwaitDelivery(const Context& ctx) {
    std::unique_lock lock(mutex_);
    static_cast<void>(task::WaitUntil(ctx, lock, delivered_, [&] { return !delivering_; }));
  }

 private:
  void Deliver() {
    std::unique_lock lock(mutex_);
    while (!calls_.empty()) {
      // Calls are made without the lock, so one may itself post. If 1 is added while 3 are being
      // made, the loop goes round again for it.
      const std::vector<Call> calls = std::exchange(calls_, {});
      lock.unlock();
      for (const Call& call : calls) call(*callback_);
      lock.lock();
    }
    delivering_ = false;
    delivered_.notify_all();
  }

  const std::shared_ptr<UpdateCallback> callback_;
  std::mutex mutex_;
  std::condition_variable delivered_;
  std::vector<Call> calls_;
  bool delivering_ = false;
};

Announcer::Scope::Scope(Announcer& announcer)
    : outer_(std::exchange(current_announcer, &announcer)) {}

// Putting back the outer pointer, not null, lets scopes nest on one thread.
Announcer::Scope::~Scope() { current_announcer = outer_; }

std::shared_ptr<syncclient::SyncUpdateCallback> Announcer::ForDatabases(
    std::shared_ptr<UpdateCallback> callback) {
  return callback ? std::make_shared<Relay>(std::move(callback)) : nullptr;
}

Announcer::Announcer(std::shared_ptr<UpdateCallback> callback, Delivery delivery)
    : queue_(callback ? std::make_shared<Queue>(std::move(callback)) : nullptr),
      delivery_(delivery) {}

void Announcer::Post(Call call) {
  if (!queue_) return;
  queue_->Add(std::move(call));
  if (delivery_ == Delivery::kAtOnce) queue_->StartDelivery();
}

void Announcer::Finish(const Context& ctx) {
  if (!queue_) return;
  queue_->StartDelivery();
  queue_->AwaitDelivery(ctx);
}

}  // namespace ovra::syncdbs
