// The connections that a Client keeps between requests.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/http/client.h"

namespace ovra::http {

// A libcurl multi handle, which holds at most one open connection. libcurl cannot share
// connections between threads, so each request borrows a whole handle and drives it itself.
class Connection {
 public:
  Connection();

  // Null when the process is out of descriptors or memory.
  void* multi() const { return multi_.get(); }

 private:
  struct Cleanup {
    void operator()(void* multi) const;
  };

  std::unique_ptr<void, Cleanup> multi_;
};

// Threads may share it. It and `options` must outlive every Lease.
class ConnectionPool {
  struct GiveBack {
    void operator()(Connection* connection) const;

    ConnectionPool* pool;
    std::string origin;
  };

 public:
  using Lease = std::unique_ptr<Connection, GiveBack>;

  explicit ConnectionPool(const ClientOptions& options) : options_(options) {}

  // The connection last used for `origin`, or a new one. Waits while the origin is at its limit.
  Result<Lease> Borrow(const Context& context, const std::string& origin);

 private:
  struct Idle {
    std::string origin;
    std::unique_ptr<Connection> connection;
    Duration since;
  };

  void Return(const std::string& origin, std::unique_ptr<Connection> connection);

  const ClientOptions& options_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::deque<Idle> idle_;  // The oldest first.
  std::map<std::string, int> borrowed_;
};

}  // namespace ovra::http
