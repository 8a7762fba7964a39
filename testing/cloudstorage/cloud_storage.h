// A stand-in for the Google Cloud Storage JSON API, with its service-account login and the metadata
// server of a cloud runtime.
//
//   standin::CloudStorage storage;
//   ScopedSettings settings([&](Settings& s) { storage.Configure(s); });
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/settings/settings.h"
#include "base/task/guarded.h"
#include "base/value/value.h"
#include "testing/cloudstorage/token_issuer.h"
#include "testing/http/server.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::standin {

// Every bucket exists, and is empty at first. Threads may share it.
class CloudStorage {
 public:
  // The routes, for faults and for counting requests.
  static constexpr char kToken[] = "POST /token";
  static constexpr char kList[] = "GET /storage/v1/b/{bucket}/o";
  static constexpr char kGet[] = "GET /storage/v1/b/{bucket}/o/{object}";  // Attributes and data.
  static constexpr char kPatch[] = "PATCH /storage/v1/b/{bucket}/o/{object}";
  static constexpr char kDelete[] = "DELETE /storage/v1/b/{bucket}/o/{object}";
  static constexpr char kUpload[] = "POST /upload/storage/v1/b/{bucket}/o";

  // What every access token begins with.
  static constexpr const char* kTokenPrefix = TokenIssuer::kTokenPrefix;

  // The clock dates objects, to the millisecond, and ends tokens.
  explicit CloudStorage(const Clock& clock = SystemClock());

  // Points the settings here, and at a key file that is valid here.
  void Configure(Settings& settings) const;

  HttpServer& server() { return server_; }

  // Creates or replaces an object, as an upload does.
  void Put(const std::string& bucket, const std::string& name, std::string data);

  std::vector<std::string> Names(const std::string& bucket) const;
  std::optional<std::string> Data(const std::string& bucket, const std::string& name) const;
  // The custom metadata; empty for an object that does not exist.
  ValueMap Metadata(const std::string& bucket, const std::string& name) const;

  void SetPageSize(size_t objects);
  // From now on objects are dated this much after the clock that the storage was given, as by a
  // storage whose clock is ahead of the device's.
  void SetClockAhead(Duration ahead) { ahead_ = ahead; }
  void RevokeTokens() { tokens_.RevokeAll(); }

 private:
  struct Object {
    std::string data;
    std::string content_type;
    Time created;
    Time updated;
    int64_t metageneration = 1;
    ValueMap metadata;

    Value Describe(const std::string& name) const;
  };
  using Objects = std::map<std::string, Object>;

  struct State {
    std::map<std::string, Objects> buckets;
    size_t page_size = 1000;
  };

  // A handler runs under the lock, and only for a caller with a valid token.
  using Handler = http::Response (CloudStorage::*)(const Call&, State&) const;
  void RouteApi(std::string_view pattern, Handler handler);

  http::Response List(const Call& call, State& state) const;
  http::Response Get(const Call& call, State& state) const;
  http::Response Patch(const Call& call, State& state) const;
  http::Response Delete(const Call& call, State& state) const;
  http::Response Upload(const Call& call, State& state) const;

  Object NewObject(std::string data, std::string content_type) const;
  std::optional<Object> Find(const std::string& bucket, const std::string& name) const;
  Time Now() const { return oqtime::Add(clock_.Now(), ahead_.load()); }

  const Clock& clock_;
  std::atomic<Duration> ahead_{};
  TokenIssuer tokens_;
  const fixture::TempDir key_dir_;
  task::Guarded<State> state_;
  HttpServer server_;
};

}  // namespace ovra::standin
