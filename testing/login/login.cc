#include "testing/login/login.h"

#include <cstdlib>

#include "base/file/file.h"
#include "base/log/log.h"

namespace ovra::fixture {
namespace {

void Require(const Status& status) {
  if (status) return;
  log::Errorf("Unable to set up a login: %v", status.error());
  std::abort();
}

}  // namespace

// The clock is read from options_, because the parameter has been moved from by then.
Login::Login(auth::Options options) : options_(std::move(options)), proxy_(*options_.clock) {
  if (options_.AuthServer.empty()) options_.AuthServer = server_.url();
  server_.AddOrganisation(kOrgNum, "Ulvmark");
  server_.AddUser({.mobile = kMobile,
                   .email = kEmail,
                   .first_name = "Kari",
                   .last_name = "Nordmann",
                   .org_nums = {kOrgNum},
                   .admin_for = {kOrgNum}});
  Start();
}

std::string Login::LogIn(std::string_view identifier) {
  std::string token = server_.IssueToken(identifier);
  Require(auth_->SetAuthToken(token));
  return token;
}

void Login::Restart() {
  proxy_.Restart();
  Start();
}

bool Login::StoreHolds(std::string_view bytes) const {
  return file::ReadFile(proxy_->ServerDbPath()).value().contains(bytes);
}

// The key folder outlives each secret store, so a new one finds the keys of the last.
void Login::Start() {
  Require(proxy_->Start());
  auth_ = std::make_shared<auth::Auth>(options_, proxy_.server(),
                                       std::make_shared<secrets::SecretStore>(key_dir_.path()));
}

}  // namespace ovra::fixture
