// The user's logins to the timber-trade system, kept so that the client can log in again unasked.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/secrets/secret_store.h"

namespace ovra::tradeendpoints {

// A login as the trade-system client uses it. It has no lock of its own.
class MigrationCredentials {
 public:
  virtual ~MigrationCredentials() = default;

  virtual std::string Email() const = 0;
  virtual std::pair<std::string, std::string> GetBasicAuth() const = 0;  // User name, password.
  virtual std::string GetPassword() const = 0;
  virtual std::string GetUsername() const = 0;

  // For when the server has refused it: empties the user name and the password.
  virtual void Invalidate() = 0;
};

// It has no printed form, so that the password does not reach a log by accident.
class Credential final : public MigrationCredentials {
 public:
  Credential() = default;
  Credential(std::string username, std::string password, std::string org_num)
      : Username(std::move(username)), Password(std::move(password)), OrgNum(std::move(org_num)) {}

  std::string Email() const override { return Username; }
  std::pair<std::string, std::string> GetBasicAuth() const override { return {Username, Password}; }
  std::string GetPassword() const override { return Password; }
  std::string GetUsername() const override { return Username; }
  void Invalidate() override;

  bool operator==(const Credential& other) const;

  std::string Username;
  std::string Password;
  std::string OrgNum;
};

// At most one credential for each organisation, in one sealed item of the key/value store. Threads
// may share it, and several may work on the same item.
class CredentialStore {
 public:
  CredentialStore(std::shared_ptr<cache::CacheRequestHandler> cache,
                  std::shared_ptr<secrets::SecretStore> secrets)
      : cache_(std::move(cache)), secrets_(std::move(secrets)) {}

  // A list that cannot be read is logged, and answered as empty.
  std::vector<Credential> GetPersistedCredentials() const;

  // These two fail, and write nothing, when the stored list cannot be read.
  Status PersistCredential(const Credential& credential) const;
  Status DeleteCredential(std::string_view org_num) const;

  // Replaces the list, whatever is stored.
  Status doPersistCredentials(const std::vector<Credential>& credentials) const;

 private:
  Result<std::vector<Credential>> Read() const;

  const std::shared_ptr<cache::CacheRequestHandler> cache_;
  const std::shared_ptr<secrets::SecretStore> secrets_;
};

}  // namespace ovra::tradeendpoints
