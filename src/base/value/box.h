// An optional value on the heap, for records that hold themselves or one declared further down.
#pragma once

#include <optional>
#include <utility>

namespace ovra {

// Used like std::optional<T>, copies included, but T may be incomplete where the Box is declared.
template <class T>
class Box {
 public:
  using value_type = T;

  // NOLINTBEGIN(google-explicit-constructor): converts as std::optional does.
  Box() = default;
  Box(std::nullopt_t) {}
  Box(const T& value) : value_(new T(value)) {}
  Box(T&& value) : value_(new T(std::move(value))) {}
  // NOLINTEND(google-explicit-constructor)

  Box(const Box& other) : value_(other ? new T(*other) : nullptr) {}
  Box(Box&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  Box& operator=(Box other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~Box() { delete value_; }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }

  // Null when absent.
  T* get() { return value_; }
  const T* get() const { return value_; }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }

  T& emplace() { return *(*this = T()); }
  void reset() { delete std::exchange(value_, nullptr); }

  friend bool operator==(const Box& a, const Box& b) { return a && b ? *a == *b : !a && !b; }

 private:
  T* value_ = nullptr;
};

}  // namespace ovra
