#include "base/task/single_flight.h"

namespace ovra::task::internal {

// Guarded by the table's mutex.
struct FlightTable::Flight {
  std::condition_variable landed;
  Value value;             // Null until it has landed.
  bool abandoned = false;  // Its function threw.
  size_t callers = 0;
};

FlightTable::Value FlightTable::Do(std::string_view key, const std::function<Value()>& fn,
                                   bool* shared) {
  std::unique_lock lock(mutex_);
  const auto [it, first] = flights_.try_emplace(std::string(key));
  if (first) it->second = std::make_shared<Flight>();
  const std::shared_ptr<Flight> flight = it->second;
  ++flight->callers;
  joined_.notify_all();

  if (first) {
    // A local server survives a handler that throws, and the key must not stay taken for good.
    const auto land = [&](Flight* ended) {
      if (!lock) lock.lock();
      ended->abandoned = ended->value == nullptr;
      Land(key, *ended);
    };
    const std::unique_ptr<Flight, decltype(land)> landing(flight.get(), land);
    lock.unlock();
    Value value = fn();
    lock.lock();
    flight->value = std::move(value);
  } else {
    flight->landed.wait(lock, [&] { return flight->value != nullptr || flight->abandoned; });
    if (flight->abandoned) {
      lock.unlock();
      return Do(key, fn, shared);
    }
  }
  if (shared != nullptr) *shared = flight->callers > 1;
  return flight->value;
}

void FlightTable::Land(std::string_view key, Flight& flight) {
  // After Forget the key may belong to a newer flight.
  const auto it = flights_.find(key);
  if (it != flights_.end() && it->second.get() == &flight) flights_.erase(it);
  flight.landed.notify_all();
}

void FlightTable::Forget(std::string_view key) {
  std::lock_guard lock(mutex_);
  flights_.erase(std::string(key));
}

void FlightTable::AwaitCallers(std::string_view key, size_t count) {
  std::unique_lock lock(mutex_);
  joined_.wait(lock, [&] {
    const auto it = flights_.find(key);
    return it != flights_.end() && it->second->callers >= count;
  });
}

}  // namespace ovra::task::internal
