// Joins identical calls that are in flight at the same time onto one run.

#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ovra::task {
namespace internal {

// SingleFlight without the type of its result.
class FlightTable {
 public:
  using Value = std::shared_ptr<const void>;

  Value Do(std::string_view key, const std::function<Value()>& fn, bool* shared);
  void Forget(std::string_view key);
  void AwaitCallers(std::string_view key, size_t count);

 private:
  struct Flight;

  void Land(std::string_view key, Flight& flight);

  std::mutex mutex_;
  std::condition_variable joined_;
  std::map<std::string, std::shared_ptr<Flight>, std::less<>> flights_;
};

}  // namespace internal

// T is what a run answers, usually a Result. Nothing is remembered after a run has ended.
// Threads may share it.
template <typename T>
class SingleFlight {
 public:
  // Runs `fn` on this thread, unless a run with this key is under way: then waits for that one.
  // Every caller gets its own copy of the result, and `*shared` tells whether there were several.
  // `fn` may use other keys, but not its own.
  template <typename Fn>
  T Do(std::string_view key, Fn&& fn, bool* shared = nullptr) {
    const auto value = table_.Do(key, [&] { return std::make_shared<const T>(fn()); }, shared);
    return *static_cast<const T*>(value.get());
  }

  // Makes the next caller start a new run instead of joining the one under way.
  void Forget(std::string_view key) { table_.Forget(key); }

  // For tests: blocks until the key's run has `count` callers, the one running it included.
  void AwaitCallers(std::string_view key, size_t count) { table_.AwaitCallers(key, count); }

 private:
  internal::FlightTable table_;
};

}  // namespace ovra::task
