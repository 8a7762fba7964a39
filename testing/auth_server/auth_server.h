// The authentication server: one-time codes, tokens, the user records, devices, and the
// administration of organisations, teams, members and field boxes.
//
//   standin::AuthServer server;
//   server.AddOrganisation("100000010", "Ulvmark");
//   server.AddUser({.mobile = "90000001", .org_nums = {"100000010"}, .admin_for = {"100000010"}});
//   ... the library asks for a code ...
//   int64_t code = server.LastCode("90000001");
//   std::string token = server.IssueToken("90000001");  // Or skip the login.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/task/guarded.h"
#include "testing/auth_server/directory.h"
#include "testing/http/server.h"

namespace ovra::standin {

// Starts empty. It answers 401 without a token of its own making, and 403 to a user who does not
// administer the organisation, each with the two texts of a LocalizedError. Threads may share it.
class AuthServer {
 public:
  AuthServer();

  std::string url() const { return server_.url(); }

  // For the log of requests, and for faults.
  HttpServer& http() { return server_; }

  void AddOrganisation(std::string_view org_num, std::string_view name);
  void AddUser(Account account) { directory_.Lock()->Add(std::move(account)); }

  // The code last sent to a phone number or an e-mail address; 0 if none was.
  int64_t LastCode(std::string_view identifier) const;

  // Ends the process if there is no such user.
  std::string IssueToken(std::string_view identifier, std::string_view app = "Zedavudav");

  // For the stand-ins of services that accept this server's tokens.
  bool IsValidToken(std::string_view token) const;
  void RevokeTokens() { directory_.Lock()->logins.clear(); }

  // All that it knows, locked for as long as the answer is held:
  //   server.directory()->FindAccount("90000001")->org_nums.clear();
  auto directory() { return directory_.Lock(); }

 private:
  task::Guarded<Directory> directory_;
  HttpServer server_;
};

}  // namespace ovra::standin
