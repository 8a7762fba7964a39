// The queue of production files on their way from the forest machines to the trade system.
//
// Each entry is a PBAssortmentMatch: one machine's file matched against one order, stored in the
// caching proxy's collection "upload_queue_3" under "ORGNUM_ORDERID_prod" (harvester) or "_forw"
// (forwarder), so that it survives restarts. A harvester's raw file ("...hpr", "...pri") is
// uploaded to the field-box data server, then an end report goes to the volume-report service, and
// then the entry waits until the trade system shows newer production. Any other file is posted as
// produced or shipped-to-road messages. A failed step is tried again after a delay that doubles
// from 5 s, or later when the trade system's answer asks for more with a "Retry-After" (up to an
// hour); past seven days of delay the entry has failed for good. Each change of state reaches the
// host.
//
// The queue is its stored entries alone: each is written whole in one write, after every step that
// changes it, and a pass writes an entry back only while the stored bytes are still those it read
// or wrote last, so that a newer entry or a removal made meanwhile is never undone. A raw file is
// deleted only once its entry is stored past the upload.
//
// Building the queue starts its driver, a pass every 5 s on the injected clock unless paused;
// Shutdown() (also the destructor) stops it and waits, unless it is called from within a pass.
// Threads may share the queue. The host's callback is never called under a lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"
#include "base/task/event.h"
#include "rireroro/tradeclient/mobile_client.h"
#include "rireroro/tradeclient/upload_queue.h"
#include "schema/messages/messages.h"

namespace ovra::uploads {

// The host's event sink: the bytes of an encoded PBCallback.
class ICallbacks {
 public:
  virtual ~ICallbacks() = default;
  virtual void Message(const std::string& bytes) = 0;
};

// Prepares an order for the box data server's processing; its answer goes with the raw file.
class Preprocessor {
 public:
  virtual ~Preprocessor() = default;
  virtual std::string PreprocessOrder(std::string_view order_id, std::string_view org_num) = 0;
};

// The trade client and the settings of an organisation. Threads may call at once.
class SettingsFetcher {
 public:
  virtual ~SettingsFetcher() = default;
  virtual Result<std::shared_ptr<const tradeclient::MobileClient>> GetClient(
      std::string_view org_num) = 0;
  virtual Result<std::optional<pb::PBSettings>> GetSettings(std::string_view org_num) = 0;
};

struct UploadsConfig {
  std::shared_ptr<cache::CacheRequestHandler> cache;
  std::shared_ptr<ICallbacks> callbacks;  // May be null.
  // The volume-report service (the application configuration's "forestvolume"); empty: no end
  // reports are sent.
  std::string VolumeReportUploadUrl;
  std::shared_ptr<http::InternetClient> internet;  // The end report and the box data server.
  std::string fileFolder;
  std::string loginURL;                        // The box data server's login.
  std::shared_ptr<Preprocessor> preprocessor;  // May be null.
  std::shared_ptr<SettingsFetcher> settingsFetcher;
  const Clock* clock = &SystemClock();
};

inline constexpr char kCollection[] = "upload_queue_3";
inline constexpr Duration kPassInterval = std::chrono::seconds(5);
inline constexpr int kRetryLimitDays = 7;

class Queue;

// The controller holds it as its UploadQueue. This object is the queue's handle: the queue itself
// is shared by the handle and its driver task, so that a host reacting to an event on the driver's
// thread may shut the queue down or destroy the handle there; the driver then ends after that
// event, and the queue is freed by whichever lets go of it last.
class ProductionUploads final : public tradeclient::UploadQueue {
 public:
  explicit ProductionUploads(UploadsConfig config);
  ~ProductionUploads() override;
  ProductionUploads(const ProductionUploads&) = delete;
  ProductionUploads& operator=(const ProductionUploads&) = delete;

  void SetCallBacks(std::shared_ptr<ICallbacks> callbacks);
  // Pause and resume the driver; a pass under way goes on.
  void Start();
  void Stop();
  // Ends the driver, letting a pass under way stop before its next entry, and waits for it. Called
  // from within a pass (from an event, on the driver's thread or another's) it does not wait,
  // since the pass is its caller's own.
  void Shutdown() override;
  // Set once the driver has ended.
  const task::Event& Done() const;

  // One pass over the queue; concurrent calls share one pass.
  Status Work();

  // The entry of an organisation's order and machine kind, or none.
  Result<std::optional<pb::PBAssortmentMatch>> Get(std::string_view org_num,
                                                   std::string_view order_id, bool harvester);
  // Deletes both entries of an order; a failed delete is logged.
  Status RemoveAllMatches(std::string_view org_num, std::string_view order_id);
  // The same for the entries that have reached SUCCESS: what has not reached the trade system
  // stays, also when the order is gone from the device.
  Status RemoveFinishedMatches(std::string_view org_num, std::string_view order_id) override;
  // Loads what an order needs for working offline into the proxy.
  Status AddRireRoroOrder(std::string_view org_num, std::string_view order_id,
                          std::string_view where);

  Result<std::vector<std::string>> Keys();
  Result<pb::PBAssortmentMatch> MatchForKey(std::string_view key);
  Status Delete(std::string_view key);
  // Stores an entry whole, calling back first when asked.
  Status Persist(const pb::PBAssortmentMatch& match, bool callback);

  // The raw-file path's two deliveries; neither changes the entry.
  Status _uploadToDm(const Context& ctx, const pb::PBAssortmentMatch& match);
  bool flushVolumeReport(const Context& ctx, const pb::PBAssortmentMatch& match);

 private:
  // Each call holds its own reference, so that an event that destroys the handle during the call
  // leaves the queue to it.
  std::shared_ptr<Queue> queue() const { return queue_; }

  const std::shared_ptr<Queue> queue_;
};

// The queue's key of an entry.
std::string MatchKey(std::string_view org_num, std::string_view order_id, bool harvester);

// The queue's store as it is, for those without a queue at hand. Entries are encoded matches; an
// absent one is none.
Result<std::vector<std::string>> ListKeys(cache::CacheRequestHandler& cache);
Result<std::optional<std::string>> ReadEntry(cache::CacheRequestHandler& cache,
                                             std::string_view key);
Status WriteEntry(cache::CacheRequestHandler& cache, std::string_view key,
                  const std::string& bytes);

// Across a logout, which deletes the proxy's store: the entries not yet delivered (neither done
// nor failed) move to an owner-only file in the working folder, named after the user's id, and
// that user's next login puts them back unless the queue has a newer one for the same key. Another
// user's login leaves the file alone. An entry that cannot be read is logged and left behind.
Status ParkUndelivered(cache::CacheRequestHandler& cache, std::string_view folder,
                       std::string_view user_id);
Status RestoreParked(cache::CacheRequestHandler& cache, std::string_view folder,
                     std::string_view user_id);
// Where they wait.
std::string ParkedPath(std::string_view folder, std::string_view user_id);

}  // namespace ovra::uploads
