// The failures of the sync server that its callers tell apart, with `error.As<Kind>()`.
#pragma once

#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/http/errors.h"
#include "base/oqtime/time.h"
#include "schema/messages/messages.h"

namespace ovra::syncserver {

using http::NetworkErrorKind;

// The network kept a request from the server, or its answer from us.
struct ConnectivityError {
  std::string Operation;
  std::string Collection;
  NetworkErrorKind Kind = NetworkErrorKind::kConnection;
  Error Err;
};
Error NewConnectivityError(ConnectivityError details);

// None for what is no trouble of the network's: an HTTP status, or a cancellation.
std::optional<NetworkErrorKind> ClassifyNetworkError(const Error& error);

// The server wants single exchanges for a while. Such an error also Is(ErrSyncBatchDisabled).
struct SyncBatchDisabledError {
  Duration RetryAfter{};  // 0 when the server did not say for how long.
};
inline constexpr Sentinel ErrSyncBatchDisabled{"sync batch is disabled by server policy"};
Error NewSyncBatchDisabledError(Duration retry_after);

// The answer to a batch was longer than kMaxSyncBatchResponseBytes, and was not read.
inline constexpr Sentinel ErrSyncBatchResponseTooLarge{"sync batch response too large"};

// The server refused one exchange of a batch.
struct SyncBatchItemError {
  pb::PBSyncBatchItemError::ErrorCode Code{};
  bool Retryable = false;
};
Error NewSyncBatchItemError(SyncBatchItemError details);

}  // namespace ovra::syncserver
