/*
 * Builds the errors that callers tell apart by type, and separates network trouble from other
 * failures. The details are stored in the error itself, beside its text.
 */
#include "sync/server/errors.h"

#include <utility>

#include "base/task/context.h"

namespace ovra::syncserver {

Error NewConnectivityError(ConnectivityError details) {
  std::string text = Sprintf("%s %s: network %s: %v", details.Operation, details.Collection,
                             ToString(details.Kind), details.Err);
  // Copied before `details` is moved from, as arguments are evaluated in no fixed order.
  Error cause = details.Err;
  return Error::With(std::move(details), std::move(text), {std::move(cause)});
}

std::optional<NetworkErrorKind> ClassifyNetworkError(const Error& error) {
  // Tested first, so that a cancellation inside a ConnectivityError still counts as none.
  if (error.Is(kCanceled)) return std::nullopt;
  if (const auto* connectivity = error.As<ConnectivityError>()) return connectivity->Kind;
  return http::NetworkErrorKindOf(error);
}

Error NewSyncBatchDisabledError(Duration retry_after) {
  const Error marker(ErrSyncBatchDisabled);
  // The marker as cause is what makes Is(ErrSyncBatchDisabled) hold.
  return Error::With(SyncBatchDisabledError{retry_after}, marker.text(), {marker});
}

Error NewSyncBatchItemError(SyncBatchItemError details) {
  return Error::With(details, Sprintf("sync batch item failed with code %s",
                                      pb::PBSyncBatchItemError::ErrorCode_Name(details.Code)));
}

}  // namespace ovra::syncserver
