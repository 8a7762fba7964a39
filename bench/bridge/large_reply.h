// What the bridge adds to a large reply, beyond encoding it and writing it as base64. This is apart
// from main(), which cannot share a file with the service's messages.
#pragma once

#include "base/error/error.h"

namespace ovra::native_bridge {

struct LargeReplyTimes {
  double request_ms;  // Through HandleDoNative.
  double floor_ms;    // The runtime's encoder and OpenSSL's base64, and nothing else.
};

Result<LargeReplyTimes> MeasureLargeReply();

}  // namespace ovra::native_bridge
