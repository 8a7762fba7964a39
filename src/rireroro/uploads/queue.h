// The production queue itself, behind its handle ProductionUploads (uploads.h), whose contract it
// keeps. The handle and the driver task each own a reference, so that neither outlives what it
// works on: an event sent from a pass may destroy the handle, and the pass and the driver go on
// with the queue until they end. Threads may share it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/single_flight.h"
#include "rireroro/uploads/uploads.h"

namespace ovra::uploads {

class Queue {
 public:
  explicit Queue(UploadsConfig config);
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // The driver's loop, on its own task, until Shutdown.
  void Drive();

  void SetCallBacks(std::shared_ptr<ICallbacks> callbacks);
  void Pause(bool paused) { isPaused_ = paused; }
  void Shutdown();
  const task::Event& Done() const { return done_; }

  Status Work();
  Result<std::optional<pb::PBAssortmentMatch>> Get(std::string_view org_num,
                                                   std::string_view order_id, bool harvester);
  Status RemoveAllMatches(std::string_view org_num, std::string_view order_id);
  Status RemoveFinishedMatches(std::string_view org_num, std::string_view order_id);
  Status AddRireRoroOrder(std::string_view org_num, std::string_view order_id,
                          std::string_view where);
  Result<std::vector<std::string>> Keys();
  Result<pb::PBAssortmentMatch> MatchForKey(std::string_view key);
  Status Delete(std::string_view key);
  Status Persist(const pb::PBAssortmentMatch& match, bool callback);
  Status _uploadToDm(const Context& ctx, const pb::PBAssortmentMatch& match);
  bool flushVolumeReport(const Context& ctx, const pb::PBAssortmentMatch& match);

 private:
  // What a pass last read or wrote of one entry.
  struct Handled {
    std::string key;
    std::string bytes;
    bool lost = false;  // Changed or removed by someone else meanwhile: leave it.
  };

  Status work();
  void handleMatch(const Context& ctx, Handled& handled, pb::PBAssortmentMatch& match);
  void handleDmMatch(const Context& ctx, Handled& handled, pb::PBAssortmentMatch& match);
  void handleVsysVolumeMatch(const Context& ctx, Handled& handled, pb::PBAssortmentMatch& match);
  void processDmUploadFile(const Context& ctx, pb::PBAssortmentMatch& match);
  void processDmUploadReport(const Context& ctx, pb::PBAssortmentMatch& match);
  void processDmWaitForVsys(const Context& ctx, pb::PBAssortmentMatch& match);
  void delayRetryOfMatch(const Context& ctx, pb::PBAssortmentMatch& match,
                         const std::optional<Error>& error, std::string_view base_text);
  bool shouldDelayThisMatch(const pb::PBAssortmentMatch& match) const;
  bool waitForVSYS(const pb::PBAssortmentMatch& match) const;
  void removeRawFile(const pb::PBAssortmentMatch& match);
  // Writes the entry back if nobody changed it since, then calls back; false when it was not
  // written (lost, or the store failed).
  bool storeStep(Handled& handled, const pb::PBAssortmentMatch& match, bool callback);
  void callbackMatch(const pb::PBAssortmentMatch& match);
  Result<std::optional<std::string>> readBytes(std::string_view key);
  Status writeBytes(std::string_view key, const std::string& bytes);
  Status deleteBytes(std::string_view key);
  // Deletes the order's entries of both kinds, or only those that have reached SUCCESS.
  Status removeMatches(std::string_view org_num, std::string_view order_id, bool only_delivered);
  // With the queue lock held.
  bool isDelivered(std::string_view key);

  const UploadsConfig config_;
  std::mutex callbacks_mutex_;
  std::shared_ptr<ICallbacks> callbacks_;
  std::mutex store_mutex_;  // The queue lock: every read-compare-write of the store.
  std::atomic<bool> isPaused_{false};
  const CancelContext stopCtx_;
  task::Event done_;
  task::SingleFlight<Status> g_;
};

}  // namespace ovra::uploads
