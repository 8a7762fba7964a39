// The field-box data server and its login endpoint: a table of production files, by box and path.
//
//   standin::FieldBoxServer server;
//   server.AddBox(1234, "cpu-id");
//   ScopedSettings settings([](Settings& s) {
//     s.TimberTrade.BoxRootToken = standin::FieldBoxServer::kRootToken;
//   });
//   fieldbox::Server(client, server.login_url()).UploadFile(ctx, box, file);
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "base/task/guarded.h"
#include "base/value/value.h"
#include "testing/http/server.h"

namespace ovra::standin {

// Its routes are "POST /rpc/login" (also "POST /auth/rpc/login", as the maker's authentication
// server takes it, so that url() can stand for that server) and GET, POST and PATCH of "/files".
// Threads may share it.
class FieldBoxServer {
 public:
  static constexpr char kRootToken[] = "stand-in-root-token";

  // Each row as it was uploaded, by its SSID and path.
  using Rows = std::map<std::pair<std::string, std::string>, Value>;

  FieldBoxServer();

  std::string url() const { return server_.url(); }
  std::string login_url() const { return server_.url() + "/rpc/login"; }

  // For the log of requests, and for faults.
  HttpServer& http() { return server_; }

  void AddBox(int64_t number, std::string cpu_id);
  Rows rows() const { return state_.Lock()->rows; }
  size_t RowCount() const { return state_.Lock()->rows.size(); }

 private:
  struct State {
    std::map<std::string, std::string> passwords;  // By user name.
    std::set<std::string> authorizations;
    Rows rows;
  };

  http::Response LogIn(const Call& call);
  http::Response ServeFiles(const Call& call);

  task::Guarded<State> state_;
  HttpServer server_;
};

}  // namespace ovra::standin
