// A real Auth over a real, running proxy, and the stand-in server that it talks to: for tests of
// whatever needs somebody to be logged in.
//
//   fixture::Login login;
//   login.LogIn();
//   auth::GetMe(login.auth());
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "auth/session/auth.h"
#include "testing/auth_server/auth_server.h"
#include "testing/proxy/proxy.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {

// Ends the process when it cannot be set up.
class Login {
 public:
  // The server starts with Kari Nordmann, who belongs to Ulvmark and administers it.
  static constexpr char kMobile[] = "+4790000001";
  static constexpr char kEmail[] = "kari@ulvmark.invalid";
  static constexpr char kOrgNum[] = "100000010";

  // Without an address in `options`, that of the stand-in is used. No substitute servers are tried
  // unless they are named.
  explicit Login(auth::Options options = {.test_build = true, .impersonation_servers = {}});

  auth::Auth& auth() const { return *auth_; }
  const std::shared_ptr<auth::Auth>& shared_auth() const { return auth_; }
  standin::AuthServer& server() { return server_; }
  proxy::CacheServer& proxy() const { return *proxy_; }

  // Stores a new token of that user, and answers it.
  std::string LogIn(std::string_view identifier = kMobile);

  // Makes a new proxy, secret store and Auth over the same files, as a new process would.
  void Restart();

  // Whether the proxy's database file holds these bytes anywhere, free pages included.
  bool StoreHolds(std::string_view bytes) const;

 private:
  void Start();

  auth::Options options_;
  standin::AuthServer server_;
  const TempDir key_dir_;
  Proxy proxy_;
  std::shared_ptr<auth::Auth> auth_;
};

}  // namespace ovra::fixture
