// The production-upload queue as the timber-order controller uses it: the controller owns the
// queue, forgets an order's delivered entries with the order, and stops the queue when it is shut
// down.
// Implementations may be shared by threads.
#pragma once

#include <string_view>

#include "base/error/error.h"

namespace ovra::tradeclient {

class UploadQueue {
 public:
  virtual ~UploadQueue() = default;

  // Deletes the entries of that order, of both machine kinds, that have been delivered; the others
  // stay and are still sent. Only a failure to list them is an error; a failed delete is logged and
  // the others go on.
  virtual Status RemoveFinishedMatches(std::string_view org_num, std::string_view order_id) = 0;
  // Stops the queue's driver and waits for it; at once when it never ran.
  virtual void Shutdown() = 0;
};

}  // namespace ovra::tradeclient
