#include "sync/registry/batching.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/task/task.h"
#include "sync/client/batch_item.h"
#include "sync/server/batch.h"
#include "sync/server/errors.h"

namespace ovra::syncdbs {
namespace {

using syncclient::SyncClientSummary;

constexpr Duration kDefaultBatchPause = 15min;

// One collection on its way through the pass.
struct Item {
  // "sync-3", then "sync-3-page-2" and so on.
  std::string RequestId() const {
    return round == 1 ? Sprintf("sync-%d", index) : Sprintf("sync-%d-page-%d", index, round);
  }

  syncclient::SyncClientDatabasePtr db;
  size_t index = 0;  // Among the ready databases.
  int round = 1;
  SyncClientSummary summary;  // Of the pages so far.
  // Null until the item is planned, and for a collection that is synced singly.
  std::unique_ptr<syncclient::PreparedSyncBatchItem> prepared;
};

// Several items share a request; one alone is synced singly.
using Job = std::vector<Item>;

bool IsSingle(const Job& job) { return job.size() == 1; }

// Deals items out to jobs, keeping their order.
class JobList {
 public:
  void AddSingle(Item item) {
    EndBatch();
    jobs_.emplace_back().push_back(std::move(item));
  }

  void AddBatchable(Item item) {
    const size_t size = item.prepared->WireSize();
    if (!Fits(item, size)) {
      jobs_.emplace_back();
      batch_bytes_ = 0;
    }
    jobs_.back().push_back(std::move(item));
    batch_bytes_ += size;
    batch_open_ = true;
  }

  void EndBatch() { batch_open_ = false; }

  std::vector<Job> Take() && { return std::move(jobs_); }

 private:
  bool Fits(const Item& item, size_t size) const {
    if (!batch_open_) return false;
    const Job& batch = jobs_.back();
    return std::ssize(batch) < syncserver::kMaxSyncBatchItems &&
           batch_bytes_ + size <= syncserver::kMaxSyncBatchRequestBytes &&
           batch.front().prepared->Input().clientid() == item.prepared->Input().clientid();
  }

  std::vector<Job> jobs_;
  bool batch_open_ = false;  // Whether the last job takes more items.
  size_t batch_bytes_ = 0;
};

// The batch endpoint refuses a whole request for one name it does not take, which a single
// exchange carries.
bool Batchable(const pb::PBSyncInput& input) {
  return syncserver::IsValidBatchName(input.clientid()) &&
         syncserver::IsValidBatchName(input.collection());
}

// The answers in the order of the items.
Result<std::vector<pb::PBSyncBatchItemOutput>> MatchAnswers(const Job& batch,
                                                            pb::PBSyncBatchOutput output) {
  if (output.items_size() != std::ssize(batch)) {
    return Errorf("sync batch returned %d results for %d inputs", output.items_size(),
                  batch.size());
  }
  std::map<std::string_view, size_t> positions;
  for (size_t i = 0; i < batch.size(); ++i) positions[batch[i].prepared->RequestId()] = i;

  std::vector<pb::PBSyncBatchItemOutput> answers(batch.size());
  for (pb::PBSyncBatchItemOutput& answer : *output.mutable_items()) {
    const auto position = positions.find(answer.requestid());
    if (position == positions.end()) {
      return Errorf("sync batch returned unknown request ID %q", answer.requestid());
    }
    pb::PBSyncBatchItemOutput& place = answers[position->second];
    if (!place.requestid().empty()) {
      return Errorf("sync batch returned duplicate request ID %q", answer.requestid());
    }
    place = std::move(answer);
  }
  return answers;
}

// Its destruction waits for the single syncs that it has started.
class Coordinator {
 public:
  explicit Coordinator(const PassEnvironment& pass)
      : pass_(pass), performer_(dynamic_cast<syncserver::SyncBatchPerformer*>(&pass.server)) {}

  void Run(std::vector<Item> items) {
    if (!CanBatch()) return SyncSingly(std::move(items));
    std::vector<Job> jobs = Plan(std::move(items));
    // As tasks, the single syncs need not wait for the batches before them.
    if (pass_.parallel) std::stable_partition(jobs.begin(), jobs.end(), IsSingle);
    for (Job& job : jobs) RunToEnd(std::move(job));
  }

 private:
  bool CanBatch() const { return performer_ && !pass_.batch_switch.syncBatchIsDisabled(); }

  std::vector<Job> Plan(std::vector<Item> items) const {
    JobList jobs;
    for (Item& item : items) {
      auto prepared = syncclient::PrepareReadOnlySyncBatchItem(*item.db, item.RequestId());
      if (!prepared) {
        jobs.EndBatch();
        pass_.record(*item.db, prepared.error());
        continue;
      }
      item.prepared = *std::move(prepared);
      if (item.prepared && Batchable(item.prepared->Input())) {
        jobs.AddBatchable(std::move(item));
      } else {
        jobs.AddSingle(std::move(item));
      }
    }
    return std::move(jobs).Take();
  }

  // With the requests for its further pages.
  void RunToEnd(Job first) {
    std::deque<Job> queue;
    queue.push_back(std::move(first));
    for (; !queue.empty(); queue.pop_front()) {
      Job& job = queue.front();
      if (IsSingle(job) || !CanBatch()) {
        SyncSingly(std::move(job));
        continue;
      }
      for (Job& next : Plan(SendBatch(std::move(job)))) queue.push_back(std::move(next));
    }
  }

  // Answers the items that have more to receive.
  std::vector<Item> SendBatch(Job batch) {
    auto answers = Request(batch);
    if (!answers) {
      FailBatch(std::move(batch), answers.error());
      return {};
    }
    std::vector<Item> unfinished;
    std::vector<Item> overtaken;
    for (size_t i = 0; i < batch.size(); ++i) {
      Item& item = batch[i];
      const Result<SyncClientSummary> page = item.prepared->Apply(std::move((*answers)[i]));
      if (page) item.summary.AcceptSeries(*page);
      if (page && page->MoreToReceive) {
        ++item.round;
        unfinished.push_back(std::move(item));
      } else if (page) {
        pass_.record(*item.db, std::move(item.summary));
      } else if (page.error().Is(syncclient::kBatchItemOvertaken)) {
        overtaken.push_back(std::move(item));
      } else {
        pass_.record(*item.db, page.error());
      }
    }
    SyncSingly(std::move(overtaken));
    return unfinished;
  }

  Result<std::vector<pb::PBSyncBatchItemOutput>> Request(const Job& batch) const {
    // In the wire form already, so that the client sends it without another copy.
    pb::PBSyncBatchInput request;
    for (const Item& item : batch) {
      pb::PBSyncBatchItemInput& sent = *request.add_items();
      sent.set_requestid(item.prepared->RequestId());
      *sent.mutable_input() = item.prepared->Input();
    }
    ASSIGN_OR_RETURN(pb::PBSyncBatchOutput output,
                     performer_->PerformSyncBatch(pass_.ctx, request));
    return MatchAnswers(batch, std::move(output));
  }

  void FailBatch(Job batch, const Error& error) {
    if (error.Is(syncserver::ErrSyncBatchDisabled)) {
      const auto* details = error.As<syncserver::SyncBatchDisabledError>();
      pass_.batch_switch.disableSyncBatchFor(details ? details->RetryAfter : Duration());
      return SyncSingly(std::move(batch));
    }
    // The same batch would get the same answer at every pass, where each answer alone may fit.
    if (error.Is(syncserver::ErrSyncBatchResponseTooLarge)) return SyncSingly(std::move(batch));
    for (const Item& item : batch) pass_.record(*item.db, error);
  }

  void SyncSingly(std::vector<Item> items) {
    for (Item& item : items) {
      if (pass_.parallel) {
        singles_.Spawn([this, own = std::move(item)]() mutable { syncCollection(own); });
      } else {
        syncCollection(item);
      }
    }
  }

  void syncCollection(Item& item) const {
    const Announcer::Scope scope(pass_.announcer);
    const Result<SyncClientSummary> rest = item.db->TriggerSync(pass_.ctx);
    if (!rest) return pass_.record(*item.db, rest.error());
    item.summary.AcceptSeries(*rest);
    pass_.record(*item.db, std::move(item.summary));
  }

  const PassEnvironment& pass_;
  syncserver::SyncBatchPerformer* const performer_;  // Null when the client sends no batches.
  task::Group singles_;
};

}  // namespace

bool BatchSwitch::syncBatchIsDisabled() const {
  return clock_.Monotonic() < disabled_until_.Load();
}

void BatchSwitch::disableSyncBatchFor(Duration duration) {
  if (duration <= Duration()) duration = kDefaultBatchPause;
  const Duration now = clock_.Monotonic();
  const Duration end = now + std::min(duration, Duration::max() - now);
  disabled_until_.With([&](Duration& until) { until = std::max(until, end); });
  log::Infof("Sync batch disabled by server policy for %v; using single sync", duration);
}

void syncReadyDatabases(const PassEnvironment& pass,
                        std::span<const syncclient::SyncClientDatabasePtr> ready) {
  std::vector<Item> items;
  items.reserve(ready.size());
  for (const auto& db : ready) items.push_back({.db = db, .index = items.size()});

  const Announcer::Scope scope(pass.announcer);
  Coordinator(pass).Run(std::move(items));
}

}  // namespace ovra::syncdbs
