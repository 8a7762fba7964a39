// Stands in for the proxy in front of the forest-management plans.
#pragma once

#include <string>
#include <vector>

#include "base/http/socket.h"
#include "base/task/context.h"
#include "base/task/guarded.h"
#include "base/task/task.h"
#include "testing/http/certificate.h"

namespace ovra::standin {

// On each TLS connection it reads the length-prefixed token and echoes all that follows. When the
// client has finished sending, it adds kFarewell and closes. Threads may share it.
class PlanProxy {
 public:
  static constexpr char kFarewell[] = "farewell";

  PlanProxy();
  ~PlanProxy() { lifetime_.Cancel(); }

  std::string address() const;  // "127.0.0.1:PORT"
  const std::string& certificate_pem() const { return certificate_.certificate_pem; }

  // Those presented so far, in order.
  std::vector<std::string> Tokens() const { return tokens_.Load(); }

 private:
  Status Serve(http::Socket& socket);

  const Certificate certificate_ = GenerateCertificate();
  const http::Listener listener_ = http::Listener::Open(0).value();
  task::Guarded<std::vector<std::string>> tokens_;
  const CancelContext lifetime_;
  task::Group tasks_;
};

}  // namespace ovra::standin
