// A value that can only be reached through its lock.

#pragma once

#include <mutex>
#include <utility>

namespace ovra::task {

// Threads may share it. The lock is not reentrant.
//
//   Guarded<std::map<std::string, Token>> tokens;
//   tokens.Lock()->erase(service);               // Locked for the statement.
//   auto locked = tokens.Lock();                 // Locked for the scope.
//
//   Guarded<std::shared_ptr<const Login>> login;
//   auto snapshot = login.Load();
template <typename T>
class Guarded {
 public:
  // Points to the value and holds the lock.
  template <typename U>
  class [[nodiscard]] Locked {
   public:
    Locked(std::mutex& mutex, U& value) : lock_(mutex), value_(value) {}
    U* operator->() const { return &value_; }
    U& operator*() const { return value_; }

   private:
    std::lock_guard<std::mutex> lock_;
    U& value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  Locked<T> Lock() { return {mutex_, value_}; }
  Locked<const T> Lock() const { return {mutex_, value_}; }

  // Calls `fn` with the value under the lock, and answers a copy of what it answers.
  template <typename Fn>
  auto With(Fn&& fn) {
    return std::forward<Fn>(fn)(*Lock());
  }
  template <typename Fn>
  auto With(Fn&& fn) const {
    return std::forward<Fn>(fn)(*Lock());
  }

  T Load() const { return *Lock(); }
  T Exchange(T value) { return std::exchange(*Lock(), std::move(value)); }

  // The old value is destroyed after the lock has been released.
  void Store(T value) { static_cast<void>(Exchange(std::move(value))); }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace ovra::task
