/*
 * Registers the device over the authenticated request path and keeps the id that comes back in the
 * local store. Updating the push token reads that id first, so registration has to come before it,
 * and sends the id as a header with a PUT that is built here rather than by authRequest. Failures
 * come back as errors, except that a failed save of the id is only logged.
 */
#include "auth/user/devices.h"

#include "auth/session/request.h"
#include "auth/session/stored_keys.h"
#include "base/cache/values.h"
#include "base/log/log.h"
#include "schema/json/message_json.h"

namespace ovra::auth {
namespace {

// Always goes to the configured server, never to a developer's.
Status devicePut(Auth& auth, std::string_view path, std::string device_id, std::string body) {
  http::Request request{.method = "PUT",
                        .url = Sprintf("%s/%s", auth.options().AuthServer, path),
                        .headers = {{"Content-Type", std::string(http::kJsonContentType)},
                                    {"X-Device-Id", std::move(device_id)},
                                    {cache::kCollectionHeader, kAnswersCollection},
                                    {cache::kModeHeader, cache::kWebNoCache}},
                        .body = std::move(body)};
  // A malformed server address fails here, before the login is attached and anything is sent.
  RETURN_IF_ERROR(http::ParseUrl(request.url), "failed to create request");
  auth.SetAuthHeader(request);
  ASSIGN_OR_RETURN(const auto answer, auth.store()->HandleRequest(std::move(request)),
                   "device PUT %s failed", path);
  // Redirects count as failures too. A 409 with the body "taken" becomes "failed with status 409:
  // taken".
  if (answer.StatusCode < 300) return {};
  return Errorf("device PUT %s failed with status %d: %s", path, answer.StatusCode, answer.Body);
}

}  // namespace

Result<pb::PBRegisterDeviceResponse> RegisterDevice(Auth& auth,
                                                    const pb::PBRegisterDeviceRequest& request) {
  Call call{.method = "POST",
            .path = "devices/register",
            .content_type = std::string(http::kJsonContentType)};
  ASSIGN_OR_RETURN(call.body, ToJson(request), "failed to marshal register device request");
  ASSIGN_OR_RETURN(const std::string json, authRequest(auth, call));
  ASSIGN_OR_RETURN(auto response, ParseJson<pb::PBRegisterDeviceResponse>(json),
                   "failed to parse register device response");
  // The id that is kept stays until the server names another.
  if (response.deviceid().empty()) {
    return Errorf("failed to parse register device response: it names no device");
  }
  const Status saved = cache::BytesToCache(*auth.store(), kDeviceIdKey, response.deviceid());
  // The caller still gets the new id in the response, but GetDeviceID goes on reading the store,
  // so it may give an older id or NotRegistered.
  if (!saved) log::Warnf("Unable to persist device ID to cache: %v", saved.error());
  return response;
}

Result<std::string> GetDeviceID(Auth& auth) {
  ASSIGN_OR_RETURN(std::string id, cache::StringFromCacheDefaultEmpty(*auth.store(), kDeviceIdKey));
  // Nothing stored and an empty stored text both mean that no device is registered, while a
  // failing store keeps its own error.
  if (id.empty()) return Error(NotRegistered);
  return id;
}

Status UpdatePushToken(Auth& auth, std::string_view push_token) {
  // Without a registered device this returns before any request is made.
  ASSIGN_OR_RETURN(std::string device_id, GetDeviceID(auth));
  pb::PBUpdatePushTokenRequest request;
  request.set_pushtoken(std::string(push_token));
  ASSIGN_OR_RETURN(std::string body, ToJson(request), "failed to marshal push token request");
  return devicePut(auth, "devices/pushtoken", std::move(device_id), std::move(body));
}

}  // namespace ovra::auth
