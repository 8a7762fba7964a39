// The client that speaks to the sync server: protocol buffers over HTTP, with the user's token.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/http/internet_client.h"
#include "base/http/token_source.h"
#include "base/oqtime/clock.h"
#include "base/task/semaphore.h"
#include "base/value/record.h"
#include "sync/server/server_client.h"

namespace ovra::syncserver {

inline constexpr int kMaxRequestsInFlight = 6;

struct PresignedUploadRequest {
  std::string Bucket;
  std::string Collection;
  std::string GlobalID;
  std::string ObjectKey;
  std::string ContentType;
};
RECORD(PresignedUploadRequest) = {
    FIELD(Bucket, "bucket"),
    FIELD(Collection, "collection"),
    FIELD(GlobalID, "globalID"),
    FIELD(ObjectKey, "objectKey"),
    FIELD(ContentType, "contentType", kOmitEmpty),
};

struct PresignedUploadResponse {
  std::string URL;
  std::string Method;
  int64_t ExpiresAt = 0;
  std::map<std::string, std::string> Headers;
};
RECORD(PresignedUploadResponse) = {
    FIELD(URL, "url"),
    FIELD(Method, "method"),
    FIELD(ExpiresAt, "expiresAt"),
    FIELD(Headers, "headers", kOmitEmpty),
};

// All collections share one, from any thread. A request beyond kMaxRequestsInFlight waits for its
// turn, or until its context ends. Time-outs are the HTTP client's.
class WiredSyncServerClientWithAuth final : public SyncServerClient, public SyncBatchPerformer {
 public:
  // `url` is the server's root, without a final "/". Without `auth`, requests carry no token.
  WiredSyncServerClientWithAuth(std::string url, std::string client_id,
                                std::shared_ptr<http::InternetClient> client,
                                std::shared_ptr<http::TokenSource> auth,
                                const Clock& clock = SystemClock());

  // Not ended by `ctx`: a number that the server has drawn would be lost.
  Result<int64_t> GetAtomicInt(const Context& ctx, std::string_view collection) override;
  Result<std::string> GetClientId() const override { return client_id_; }
  Result<pb::PBSyncOutput> PerformSync(const Context& ctx, const pb::PBSyncInput& input) override;
  Status Ping(const Context& ctx) override;

  Result<pb::PBSyncBatchOutput> PerformSyncBatch(const Context& ctx,
                                                 const pb::PBSyncBatchInput& batch) override;

  // Gives up after 30 seconds. Another success than 200 is logged and answers none; an error
  // status is logged and fails.
  Result<std::optional<pb::PBQuerySyncOrdersResponses>> QuerySyncOrders(
      const pb::PBQuerySyncOrdersRequest& query);

  Result<PresignedUploadResponse> RequestPresignedUploadURL(const Context& ctx,
                                                            const PresignedUploadRequest& request);

 private:
  Result<http::Response> Do(http::Request request);

  const std::string url_;
  const std::string client_id_;
  const std::shared_ptr<http::InternetClient> client_;
  const std::shared_ptr<http::TokenSource> auth_;
  const Clock& clock_;
  task::Semaphore request_slots_{kMaxRequestsInFlight};
};

std::shared_ptr<WiredSyncServerClientWithAuth> NewWiredSyncServerClientWithAuth(
    std::string url, std::string client_id, std::shared_ptr<http::InternetClient> client,
    std::shared_ptr<http::TokenSource> auth, const Clock& clock = SystemClock());

}  // namespace ovra::syncserver
