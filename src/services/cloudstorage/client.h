// The calls of the Google Cloud Storage JSON API, at the setting storage.endpoint.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/task/guarded.h"
#include "base/value/record.h"
#include "services/cloudstorage/credentials.h"

namespace ovra::cloudstorage {

// The sync engine looks for these words.
inline constexpr Sentinel kObjectNotExist{"storage: object doesn't exist"};
inline constexpr Sentinel kBucketNotExist{"storage: bucket doesn't exist"};

// The payload of an error for any other status that the service answered.
struct Refusal {
  int status = 0;
};

struct ObjectAttrs {
  std::string Name;
  std::string ContentType;
  std::string Metageneration;  // A number that changes with the metadata.
  Time Created;
  Time Updated;
  Time Deleted;
  std::map<std::string, std::string> Metadata;
};
RECORD(ObjectAttrs) = {
    FIELD(Name, "name"),
    FIELD(ContentType, "contentType"),
    FIELD(Metageneration, "metageneration"),
    FIELD(Created, "timeCreated"),
    FIELD(Updated, "updated"),
    FIELD(Deleted, "timeDeleted"),
    FIELD(Metadata, "metadata"),
};

// Any names will do: they are escaped.
struct ObjectRef {
  std::string_view bucket;
  std::string_view name;
};

// What outlives a single operation: connections and the access token. Threads may share it.
class Service {
 public:
  // Without `http`, a client of its own.
  explicit Service(const Clock& clock = SystemClock(),
                   std::shared_ptr<http::InternetClient> http = nullptr);

  const Clock& clock() const { return clock_; }

 private:
  friend class Client;

  struct Login {
    Credentials credentials;
    AccessToken token;
  };

  const Clock& clock_;
  const std::shared_ptr<http::InternetClient> http_;
  task::Guarded<Login> login_;
};

// The process-long service on the machine's clock.
const std::shared_ptr<Service>& DefaultService();

// The calls of one operation, under the settings and credentials of the moment it was opened. It
// sets no time limits. Network failures that another try might mend say "handshake failure",
// "connection reset", "connection refused", "i/o timeout" or "network is unreachable".
class Client {
 public:
  // Touches no network. `service` must outlive the client.
  static Result<Client> Open(Service& service);

  // Every object whose name begins with `prefix`, in the service's order.
  Result<std::vector<ObjectAttrs>> List(const Context& ctx, std::string_view bucket,
                                        std::string_view prefix) const;

  Result<ObjectAttrs> Attrs(const Context& ctx, ObjectRef object) const;

  // The object's data, or nothing where `transfer` takes it.
  Result<std::string> Read(const Context& ctx, ObjectRef object,
                           http::TransferOptions transfer) const;

  // Creates or replaces the object from `data`, or from the file that `transfer` names. Nothing is
  // stored unless all of it arrives.
  Result<ObjectAttrs> Write(const Context& ctx, ObjectRef object, std::string_view data,
                            http::TransferOptions transfer = {}) const;

  // Sets one key of the custom metadata, unless that has changed since `metageneration` was read.
  Status SetMetadata(const Context& ctx, ObjectRef object, std::string_view metageneration,
                     const std::string& key, const std::string& value) const;

  Status Delete(const Context& ctx, ObjectRef object) const;

 private:
  Client(Service& service, std::string endpoint, Credentials credentials)
      : service_(service), endpoint_(std::move(endpoint)), credentials_(std::move(credentials)) {}

  Result<std::string> ObjectUrl(ObjectRef object) const;
  Result<std::string> Token(const Context& ctx, bool renew) const;
  Result<http::Response> Attempt(http::Request request, std::string_view body, bool renew) const;
  // The body of a 2xx answer. `missing` is what a 404 means.
  Result<std::string> Send(const http::Request& request, const Sentinel& missing,
                           std::string_view body = "") const;

  Service& service_;
  std::string endpoint_;
  Credentials credentials_;
};

// Whether the error's text has one of the phrases above.
bool IsRetryableError(const Error& error);

}  // namespace ovra::cloudstorage
