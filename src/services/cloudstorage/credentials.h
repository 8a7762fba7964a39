// Who the library is to the storage service, and how that becomes an OAuth2 access token.
#pragma once

#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/oqtime/time.h"

namespace ovra::cloudstorage {

// What is used of a service account's JSON key file. It has no printed form.
struct ServiceAccount {
  std::string client_email;
  std::string private_key_id;
  std::string private_key;
  std::string token_uri;

  bool operator==(const ServiceAccount&) const = default;
};

// A service account, or none for the identity of the cloud machine that the process runs on.
using Credentials = std::optional<ServiceAccount>;

// On a desktop, the account in the file storage.credentialsFile. In a cloud runtime, the one in the
// file GOOGLE_APPLICATION_CREDENTIALS, else the machine's identity.
Result<Credentials> FindCredentials();

struct AccessToken {
  std::string value;
  Time expires;
};

// Asks for a token with full control of storage. No error holds a key or a token.
Result<AccessToken> FetchAccessToken(const Context& ctx, const Credentials& credentials,
                                     http::InternetClient& http, Time now);

}  // namespace ovra::cloudstorage
