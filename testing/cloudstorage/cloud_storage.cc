/*
 * Answers a client's storage requests from objects held in memory, and hands out the tokens that
 * those requests must carry. The constructor registers the routes and writes a key file that names
 * this server's own token address, so a client set up by Configure can log in here and then call
 * the API. RouteApi checks the token, locks the shared state and passes it to a handler. Tests
 * reach the same objects through Put, Names, Data and Metadata, which take the lock themselves and
 * need no token.
 */
#include "testing/cloudstorage/cloud_storage.h"

#include <algorithm>

#include "base/oqtime/layout.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

constexpr char kKeyFileName[] = "service-account.json";

http::Response Answer(int status, const Value& body) {
  return http::JsonResponse(status, ToJson(body).value());
}

// The status goes out twice, on the response and as "code" in the body: a 404 carries {"error":
// {"code": 404, "message": ...}}.
http::Response Refusal(int status, std::string_view message) {
  return Answer(status, ValueMap{{"error", ValueMap{{"code", status}, {"message", message}}}});
}

http::Response NoSuchObject(const Call& call) {
  return Refusal(404, Sprintf("No such object: %s/%s", call.Param("bucket"), call.Param("object")));
}

// Two changes within one millisecond get the same text.
std::string Stamp(Time t) {
  return oqtime::Format(t, "2006-01-02T15:04:05.000Z07:00", oqtime::Zone::Utc());
}

}  // namespace

Value CloudStorage::Object::Describe(const std::string& name) const {
  // Size and metageneration are sent as text, as the JSON API does with 64-bit numbers: five bytes
  // of data give "size": "5".
  Value resource = ValueMap{
      {"kind", "storage#object"},
      {"name", name},
      {"contentType", content_type},
      {"size", std::to_string(data.size())},
      {"metageneration", std::to_string(metageneration)},
      {"timeCreated", Stamp(created)},
      {"updated", Stamp(updated)},
  };
  // An object without custom metadata has no such member at all, rather than an empty one.
  if (!metadata.empty()) resource.Set("metadata", metadata);
  return resource;
}

CloudStorage::CloudStorage(const Clock& clock) : clock_(clock), tokens_(clock) {
  const std::string token_uri = server_.url() + "/token";
  key_dir_.Write(kKeyFileName, tokens_.KeyFile(token_uri));
  // Registered without RouteApi, because a caller has no token yet when it asks for one. The
  // address is captured because the assertion must name it as its audience.
  server_.Route(kToken,
                [this, token_uri](const Call& call) { return tokens_.Exchange(call, token_uri); });
  server_.Route("GET /computeMetadata/v1/instance/service-accounts/default/token",
                [this](const Call& call) {
                  // This way to a token needs no signed assertion, only the header.
                  if (call.headers.Get("Metadata-Flavor") == "Google") return tokens_.Issue();
                  return http::TextResponse(403, "Missing Metadata-Flavor:Google header.");
                });
  RouteApi(kList, &CloudStorage::List);
  RouteApi(kGet, &CloudStorage::Get);
  RouteApi(kPatch, &CloudStorage::Patch);
  RouteApi(kDelete, &CloudStorage::Delete);
  RouteApi(kUpload, &CloudStorage::Upload);
}

void CloudStorage::Configure(Settings& settings) const {
  settings.Storage.Endpoint = server_.url();
  settings.Storage.MetadataServer = server_.url();
  settings.Storage.CredentialsFile = key_dir_.Path(kKeyFileName);
}

void CloudStorage::Put(const std::string& bucket, const std::string& name, std::string data) {
  // Replaces the whole object: the metageneration is 1 again and earlier custom metadata is gone.
  state_.Lock()->buckets[bucket][name] = NewObject(std::move(data), "application/octet-stream");
}

std::vector<std::string> CloudStorage::Names(const std::string& bucket) const {
  const auto state = state_.Lock();
  std::vector<std::string> names;
  // Checked first so that asking about an unknown bucket neither creates it nor fails. The names
  // come out sorted, as the map keeps them.
  if (!state->buckets.contains(bucket)) return names;
  for (const auto& [name, object] : state->buckets.at(bucket)) names.push_back(name);
  return names;
}

std::optional<std::string> CloudStorage::Data(const std::string& bucket,
                                              const std::string& name) const {
  std::optional<Object> object = Find(bucket, name);
  // Find returned a copy, so moving the data out leaves the stored object whole.
  return object ? std::optional(std::move(object->data)) : std::nullopt;
}

ValueMap CloudStorage::Metadata(const std::string& bucket, const std::string& name) const {
  return Find(bucket, name).value_or(Object()).metadata;
}

void CloudStorage::SetPageSize(size_t objects) {
  // With a size of zero, a page would be empty and its token would name the object it started at,
  // so a client that follows the tokens would never finish.
  state_.Lock()->page_size = std::max<size_t>(objects, 1);
}

CloudStorage::Object CloudStorage::NewObject(std::string data, std::string content_type) const {
  // Read once, so that a new object has equal dates. Now includes the offset from SetClockAhead;
  // tokens are timed by the plain clock and do not shift with it.
  const Time now = Now();
  return {.data = std::move(data),
          .content_type = std::move(content_type),
          .created = now,
          .updated = now};
}

std::optional<CloudStorage::Object> CloudStorage::Find(const std::string& bucket,
                                                       const std::string& name) const {
  const auto state = state_.Lock();
  const auto objects = state->buckets.find(bucket);
  if (objects == state->buckets.end() || !objects->second.contains(name)) return std::nullopt;
  return objects->second.at(name);
}

void CloudStorage::RouteApi(std::string_view pattern, Handler handler) {
  server_.Route(pattern, [this, handler](const Call& call) {
    if (!tokens_.IsAuthorized(call)) return Refusal(401, "Invalid Credentials");
    // The lock is a temporary that lives until the handler has returned its response. Handlers
    // must therefore work on the state they are given and not call Find or Put, which lock it
    // again.
    return (this->*handler)(call, *state_.Lock());
  });
}

// A page's token is the name of its first object.
http::Response CloudStorage::List(const Call& call, State& state) const {
  const http::Query query = call.QueryParameters();
  const std::string prefix = query.Get("prefix");
  const Objects& objects = state.buckets[call.Param("bucket")];
  Value page = ValueMap{{"kind", "storage#objects"}};
  ValueList items;
  // Starts at the later of prefix and token, which is the prefix itself on the first page. Names
  // with a common prefix lie together in the sorted map, so the first one without it ends the
  // list.
  for (auto next = objects.lower_bound(std::max(prefix, query.Get("pageToken")));
       next != objects.end() && next->first.starts_with(prefix); ++next) {
    // Tested before adding, so a token is given only if a matching object remains. With a page
    // size of 2 and a/1, a/2, a/3, the first page holds two objects and the token "a/3"; the
    // second holds a/3 and no token.
    if (items.size() == state.page_size) {
      page.Set("nextPageToken", next->first);
      break;
    }
    items.push_back(next->second.Describe(next->first));
  }
  if (!items.empty()) page.Set("items", std::move(items));
  return Answer(200, page);
}

http::Response CloudStorage::Get(const Call& call, State& state) const {
  const Objects& objects = state.buckets[call.Param("bucket")];
  const auto found = objects.find(call.Param("object"));
  if (found == objects.end()) return NoSuchObject(call);
  const auto& [name, object] = *found;
  if (call.QueryParameters().Get("alt") != "media") return Answer(200, object.Describe(name));
  return {.headers = {{"Content-Type", object.content_type}}, .body = object.data};
}

http::Response CloudStorage::Patch(const Call& call, State& state) const {
  Objects& objects = state.buckets[call.Param("bucket")];
  const auto found = objects.find(call.Param("object"));
  if (found == objects.end()) return NoSuchObject(call);
  auto& [name, object] = *found;

  const std::string expected = call.QueryParameters().Get("ifMetagenerationMatch");
  // Compared as text, and skipped when the parameter is empty. This and the parsing come before
  // any change, so a refused patch leaves the object as it was.
  if (!expected.empty() && expected != std::to_string(object.metageneration)) {
    return Refusal(412, "At least one of the pre-conditions you specified did not hold.");
  }
  const Result<Value> patch = ParseJson(call.body);
  if (!patch) return Refusal(400, "Parse Error");
  // Merges key by key: {"a": "2"} over {"a": "1", "b": "1"} leaves b in place. The metageneration
  // rises on each accepted patch, even if no value differs, so a condition on the earlier number
  // then fails.
  for (const auto& [key, value] : patch->Get("metadata").AsMap()) object.metadata[key] = value;
  ++object.metageneration;
  object.updated = Now();
  return Answer(200, object.Describe(name));
}

http::Response CloudStorage::Delete(const Call& call, State& state) const {
  const bool existed = state.buckets[call.Param("bucket")].erase(call.Param("object")) > 0;
  return existed ? http::Response{.status = 204} : NoSuchObject(call);
}

http::Response CloudStorage::Upload(const Call& call, State& state) const {
  const http::Query query = call.QueryParameters();
  const std::string name = query.Get("name");
  if (query.Get("uploadType") != "media" || name.empty()) {
    return Refusal(400, "A media upload with a name is required.");
  }
  // Reached only after the parameters are accepted, so a refused upload leaves no empty object
  // behind. An existing object is overwritten entirely, including its creation date and metadata.
  Object& object = state.buckets[call.Param("bucket")][name];
  object = NewObject(call.body, call.headers.Get("Content-Type"));
  return Answer(200, object.Describe(name));
}

}  // namespace ovra::standin
