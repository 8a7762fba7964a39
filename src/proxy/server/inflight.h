// Tells the application which map tiles are being loaded.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/task/context.h"

namespace ovra::proxy {

class Inflight {
 public:
  virtual ~Inflight() = default;

  // The targets of the outstanding tile requests. Called on the reporter's thread, under no lock.
  virtual void CacheServerInflightStatus(const std::vector<std::string>& targets) = 0;
};

// Looks at the outstanding requests five times a second, from when it is first given a receiver
// until it is destroyed, and reports them when their number has changed. Threads may share it.
class InflightReporter {
 public:
  explicit InflightReporter(const Clock& clock);

  // Waits for a report that is being made, unless that report is what destroys the reporter.
  ~InflightReporter();

  // Replaces the receiver. A null one is ignored.
  void SetInflightCallback(std::shared_ptr<Inflight> receiver);

  // Both ignore every collection but that of the map tiles. Removing a target removes its
  // duplicates too.
  void addCurrentRequest(std::string_view collection, std::string_view target);
  void removeCurrentRequest(std::string_view collection, std::string_view target);

 private:
  struct State;

  static void callbackLooper(const Context& ctx, const Clock& clock, State& state);

  const Clock& clock_;
  const std::shared_ptr<State> state_;
  CancelContext lifetime_;
};

}  // namespace ovra::proxy
