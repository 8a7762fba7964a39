#include "auth/tradeendpoints/credentials.h"

#include <algorithm>
#include <mutex>

#include "base/cache/secret_values.h"
#include "base/log/log.h"
#include "base/value/json.h"

namespace ovra::tradeendpoints {

RECORD(Credential) = {
    FIELD(Username, "username"),
    FIELD(Password, "password"),
    FIELD(OrgNum, "orgnum"),
};

namespace {

constexpr char kCredentialsKey[] = "/rireroro/credentials";

// Keeps two changes to the list from losing one another.
std::recursive_mutex& ChangeMutex() {
  static auto* const mutex = new std::recursive_mutex;
  return *mutex;
}

}  // namespace

void Credential::Invalidate() {
  Username.clear();
  Password.clear();
}

bool Credential::operator==(const Credential& other) const {
  return Username == other.Username && Password == other.Password && OrgNum == other.OrgNum;
}

Result<std::vector<Credential>> CredentialStore::Read() const {
  ASSIGN_OR_RETURN(const auto json, cache::SecretFromCache(*cache_, *secrets_, kCredentialsKey),
                   "Unable to fetch credentials");
  std::vector<Credential> credentials;
  if (json) RETURN_IF_ERROR(ReadJson(*json, credentials), "Unable to unmarshal credentials");
  return credentials;
}

std::vector<Credential> CredentialStore::GetPersistedCredentials() const {
  Result<std::vector<Credential>> credentials = Read();
  if (credentials) return *std::move(credentials);
  log::Error(credentials.error());
  return {};
}

Status CredentialStore::PersistCredential(const Credential& credential) const {
  const std::lock_guard lock(ChangeMutex());
  ASSIGN_OR_RETURN(auto credentials, Read());
  const auto stored = std::ranges::find(credentials, credential.OrgNum, &Credential::OrgNum);
  if (stored == credentials.end()) {
    log::Infof("Persisting credential for %v", credential.OrgNum);
    credentials.push_back(credential);
  } else if (*stored == credential) {
    return {};
  } else {
    log::Infof("Replacing existing credential for %v", credential.OrgNum);
    *stored = credential;
  }
  return doPersistCredentials(credentials);
}

Status CredentialStore::DeleteCredential(std::string_view org_num) const {
  const std::lock_guard lock(ChangeMutex());
  ASSIGN_OR_RETURN(auto credentials, Read());
  std::erase_if(credentials, [&](const Credential& stored) { return stored.OrgNum == org_num; });
  log::Infof("Removed persisted credential for %v", org_num);
  return doPersistCredentials(credentials);
}

Status CredentialStore::doPersistCredentials(const std::vector<Credential>& credentials) const {
  const std::lock_guard lock(ChangeMutex());
  ASSIGN_OR_RETURN(const std::string json, ToJson(credentials));
  return cache::SecretToCache(*cache_, *secrets_, kCredentialsKey, json);
}

}  // namespace ovra::tradeendpoints
