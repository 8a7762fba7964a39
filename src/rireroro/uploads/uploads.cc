/*
 * Drives the queue and forwards the handle's calls to it. The driver task sleeps one interval,
 * skips the pass while paused and otherwise enters Work(), where a single flight merges concurrent
 * callers into one pass. Drive() and the pass both note their queue in running_here, and
 * Shutdown() reads that note to tell a call from inside from one that may wait for done_.
 * Cancelling stopCtx_ ends the sleep and with it the loop.
 */
#include "rireroro/uploads/uploads.h"

#include <utility>

#include "base/log/log.h"
#include "base/task/sleep.h"
#include "base/task/task.h"
#include "rireroro/uploads/queue.h"

namespace ovra::uploads {
namespace {

// The queue whose pass, or whose driver, this thread is running: an event sent from there that
// shuts the queue down must not wait for its own caller.
thread_local const Queue* running_here = nullptr;

// Restores the former mark rather than clearing it, since marks nest: the driver marks the thread,
// the pass marks it again, and after the pass the driver's mark must still stand.
class RunningHere {
 public:
  explicit RunningHere(const Queue* queue) : before_(std::exchange(running_here, queue)) {}
  ~RunningHere() { running_here = before_; }
  RunningHere(const RunningHere&) = delete;
  RunningHere& operator=(const RunningHere&) = delete;

 private:
  const Queue* const before_;
};

}  // namespace

// callbacks_ is copied from config_, not from the moved parameter, so config_ must stay declared
// before it.
Queue::Queue(UploadsConfig config) : config_(std::move(config)), callbacks_(config_.callbacks) {}

void Queue::Drive() {
  const RunningHere marked(this);
  const Context& ctx = stopCtx_;
  while (task::Sleep(ctx, kPassInterval, *config_.clock).has_value()) {
    if (isPaused_) continue;
    // An error after cancellation is the shutdown itself and is not logged.
    if (Status pass = Work(); !pass.has_value() && !ctx.Done())
      log::Warnf("PRU pass failed: %v", pass.error());
  }
  done_.Set();
}

Status Queue::Work() {
  // The key is constant, so callers of one queue meet in one pass. The mark is set inside, on the
  // thread that runs the pass and not on those that wait for its result.
  return g_.Do(kCollection, [&] {
    const RunningHere marked(this);
    return work();
  });
}

void Queue::SetCallBacks(std::shared_ptr<ICallbacks> callbacks) {
  const std::lock_guard lock(callbacks_mutex_);
  callbacks_ = std::move(callbacks);
}

void Queue::Shutdown() {
  // Comes before the early return: a call from within a pass must still end the driver, though it
  // does not wait.
  stopCtx_.Cancel();
  // From within a pass the driver may be that very thread, or waiting for the pass to end.
  if (running_here == this) return;
  done_.Wait();
}

Status Queue::AddRireRoroOrder(std::string_view org_num, std::string_view order_id,
                               std::string_view where) {
  log::Debugf("PRU ProductionUploads prepping offline forw and prod for %v, %v in %v", org_num,
              order_id, where);
  // The answers are dropped, as the reads serve to fill the cache. The first failure returns and
  // leaves the later ones unread.
  ASSIGN_OR_RETURN(const std::shared_ptr<const tradeclient::MobileClient> client,
                   config_.settingsFetcher->GetClient(org_num));
  const tradeclient::ReqParms parms{.Mode = cache::kReadWebUpdateCache};
  RETURN_IF_ERROR(client->FetchAllVolumeStructs(order_id, parms));
  RETURN_IF_ERROR(client->GetContractorOrderWithHead(order_id, parms));
  RETURN_IF_ERROR(client->KeyFigures(order_id, parms));
  RETURN_IF_ERROR(client->GetContractorOrderWithCache(org_num, order_id, parms));
  return {};
}

// The handle: every call keeps the queue alive for its own length.

ProductionUploads::ProductionUploads(UploadsConfig config)
    : queue_(std::make_shared<Queue>(std::move(config))) {
  // The task's own copy of queue_ keeps the queue alive after the handle is gone.
  task::Spawn([queue = queue_] { queue->Drive(); });
}

ProductionUploads::~ProductionUploads() { queue_->Shutdown(); }

void ProductionUploads::SetCallBacks(std::shared_ptr<ICallbacks> callbacks) {
  queue()->SetCallBacks(std::move(callbacks));
}
void ProductionUploads::Start() { queue_->Pause(false); }
void ProductionUploads::Stop() { queue_->Pause(true); }
void ProductionUploads::Shutdown() { queue()->Shutdown(); }
// The reference points into the queue and lasts no longer than it.
const task::Event& ProductionUploads::Done() const { return queue_->Done(); }
Status ProductionUploads::Work() { return queue()->Work(); }

Result<std::optional<pb::PBAssortmentMatch>> ProductionUploads::Get(std::string_view org_num,
                                                                    std::string_view order_id,
                                                                    bool harvester) {
  return queue()->Get(org_num, order_id, harvester);
}
Status ProductionUploads::RemoveAllMatches(std::string_view org_num, std::string_view order_id) {
  return queue()->RemoveAllMatches(org_num, order_id);
}
Status ProductionUploads::RemoveFinishedMatches(std::string_view org_num,
                                                std::string_view order_id) {
  return queue()->RemoveFinishedMatches(org_num, order_id);
}
Status ProductionUploads::AddRireRoroOrder(std::string_view org_num, std::string_view order_id,
                                           std::string_view where) {
  return queue()->AddRireRoroOrder(org_num, order_id, where);
}
Result<std::vector<std::string>> ProductionUploads::Keys() { return queue()->Keys(); }
Result<pb::PBAssortmentMatch> ProductionUploads::MatchForKey(std::string_view key) {
  return queue()->MatchForKey(key);
}
Status ProductionUploads::Delete(std::string_view key) { return queue()->Delete(key); }
Status ProductionUploads::Persist(const pb::PBAssortmentMatch& match, bool callback) {
  return queue()->Persist(match, callback);
}
Status ProductionUploads::_uploadToDm(const Context& ctx, const pb::PBAssortmentMatch& match) {
  return queue()->_uploadToDm(ctx, match);
}
bool ProductionUploads::flushVolumeReport(const Context& ctx, const pb::PBAssortmentMatch& match) {
  return queue()->flushVolumeReport(ctx, match);
}

}  // namespace ovra::uploads
