// Lets one piece of work at a time run under a name, and refuses a second instead of queueing it.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/format/format.h"
#include "base/task/guarded.h"

namespace ovra::oqsync {

// Threads may share it. Nothing expires: a name stays taken until it is freed.
class Grabber {
 public:
  // False, at once, when the name is taken. The reason is for the log.
  [[nodiscard]] bool Grab(std::string_view name, std::string_view reason);
  // Freeing a free name does nothing.
  void UnGrab(std::string_view name);

 private:
  task::Guarded<std::map<std::string, std::string, std::less<>>> reasons_;
};

Grabber& ProcessGrabber();

// Holds a name of ProcessGrabber() for a scope, if it was free:
//
//   const oqsync::Grab grab(head_id, "Saving order %v", head_id);
//   if (!grab) return Errorf("busy");
class [[nodiscard]] Grab {
 public:
  template <class... Args>
  Grab(std::string_view name, FormatString<Args...> reason, const Args&... args)
      : name_(name), held_(ProcessGrabber().Grab(name, Sprintf(reason, args...))) {}
  Grab(const Grab&) = delete;
  Grab& operator=(const Grab&) = delete;
  ~Grab() { UnGrab(); }

  explicit operator bool() const { return held_; }

  // Frees the name before the scope ends.
  void UnGrab();

 private:
  const std::string name_;
  bool held_;
};

}  // namespace ovra::oqsync
