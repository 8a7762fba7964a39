#include "base/http/connection_pool.h"

#include <curl/curl.h>

#include <algorithm>

#include "base/task/event.h"

namespace ovra::http {

Connection::Connection() {
  // Never undone: the host may use libcurl too, and transfers may be running at exit.
  static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (initialized) multi_.reset(curl_multi_init());
  if (multi_) curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 1L);
}

void Connection::Cleanup::operator()(void* multi) const { curl_multi_cleanup(multi); }

void ConnectionPool::GiveBack::operator()(Connection* connection) const {
  pool->Return(origin, std::unique_ptr<Connection>(connection));
}

Result<ConnectionPool::Lease> ConnectionPool::Borrow(const Context& context,
                                                     const std::string& origin) {
  // Closing a connection can take a moment, so it happens once the lock is released.
  std::vector<Idle> expired;
  std::unique_lock lock(mutex_);
  if (const int limit = options_.max_connections_per_host; limit > 0) {
    RETURN_IF_ERROR(
        task::WaitUntil(context, lock, returned_, [&] { return borrowed_[origin] < limit; }));
  }
  ++borrowed_[origin];

  const Duration now = options_.clock->Monotonic();
  while (!idle_.empty() && now - idle_.front().since >= options_.idle_connection_timeout) {
    expired.push_back(std::move(idle_.front()));
    idle_.pop_front();
  }

  std::unique_ptr<Connection> connection;
  const auto newest = std::ranges::find(idle_.rbegin(), idle_.rend(), origin, &Idle::origin);
  if (newest != idle_.rend()) {
    connection = std::move(newest->connection);
    idle_.erase(std::next(newest).base());
  }
  lock.unlock();

  if (!connection) connection = std::make_unique<Connection>();
  return Lease(connection.release(), GiveBack{.pool = this, .origin = origin});
}

void ConnectionPool::Return(const std::string& origin, std::unique_ptr<Connection> connection) {
  std::unique_ptr<Connection> evicted;
  const std::lock_guard lock(mutex_);
  if (--borrowed_[origin] == 0) borrowed_.erase(origin);
  returned_.notify_all();

  const auto kept_for_origin = std::ranges::count(idle_, origin, &Idle::origin);
  if (connection->multi() == nullptr || kept_for_origin >= options_.max_idle_connections_per_host)
    return;
  idle_.push_back({.origin = origin,
                   .connection = std::move(connection),
                   .since = options_.clock->Monotonic()});
  if (std::ssize(idle_) > options_.max_idle_connections) {
    evicted = std::move(idle_.front().connection);
    idle_.pop_front();
  }
}

}  // namespace ovra::http
