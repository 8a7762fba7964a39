/*
 * Fetches JSON documents from a configuration server and parses them. Each public request goes
 * through Fetch(), which builds the URL, sends it and turns anything but status 200 into an error.
 * A company's planner configuration is found by file name, put together from its configuration
 * name and the environment. Failures come back as results, with the client's name in front of
 * those that arise in fetching.
 */
#include "org/configserver/client.h"

#include "base/crypto/random.h"
#include "base/http/errors.h"
#include "base/text/strings.h"
#include "org/configserver/release.h"
#include "schema/json/message_json.h"

namespace ovra::configserver {
namespace {

Result<std::string_view> PlannerFileEnding(std::string_view environment) {
  if (environment == "production") return ".json";
  // Staging and testing read the same file. An unknown environment is an error and does not fall
  // back to production.
  if (environment == "staging" || environment == "testing") return ".stg.json";
  if (environment == "development") return ".dev.json";
  return Errorf("unsupported environment: %s", environment);
}

}  // namespace

std::string ProxyPath(std::string_view host, std::string_view file_name) {
  return text::Concat({"/config/", host, "/", file_name});
}

Result<std::shared_ptr<Client>> Client::New(std::optional<http::Url> base,
                                            std::shared_ptr<http::InternetClient> ic) {
  // Both are checked here, so Fetch() can use them without checking again.
  if (!base) return Errorf("configserver client: base URL is required");
  if (!ic) return Errorf("configserver client: internet client is required");
  return std::shared_ptr<Client>(new Client(*std::move(base), std::move(ic)));
}

Result<http::Response> Client::Fetch(const Context& context, std::string_view path) {
  // Trimming both sides leaves one slash at the joint, whether or not the base ends with one or
  // the path begins with one.
  std::string url =
      text::Concat({text::TrimRight(base_.String(), "/"), "/", text::TrimLeft(path, "/")});
  // The random value makes each URL differ, so a cache that goes by the full URL finds no earlier
  // answer. A path with its own query gets "&r=".
  url += (url.contains('?') ? "&r=" : "?r=") + crypto::RandomAlphanumeric(10);
  // Only checks that the finished text parses; the request below takes the text itself.
  RETURN_IF_ERROR(http::ParseUrl(url), "configserver client: failed to create request");

  auto response = ic_->Do({.url = url, .context = context});
  // Has to come before the general check, which would report a broken-off body as a failed
  // request.
  if (!response && response.error().Is(http::kBodyIncomplete)) {
    return response.error().Wrap("configserver client: failed to read response body");
  }
  RETURN_IF_ERROR(response, "configserver client: request failed");
  // Other success codes, such as 204, are errors too. The message names the path without the
  // random value.
  if (response->status != 200) {
    return Errorf("configserver client: unexpected status code %d for %q", response->status, path);
  }
  return response;
}

Result<mapservices::ServerDocument> Client::ServerJSON(const Context& context) {
  ASSIGN_OR_RETURN(auto document, Fetch(context, "server.json"));
  return mapservices::ParseServerDocument(std::move(document.body));
}

Result<pb::Config> Client::GetOrgConfigForFileName(const Context& context,
                                                   std::string_view file_name) {
  ASSIGN_OR_RETURN(const auto document, Fetch(context, file_name));
  ASSIGN_OR_RETURN(auto config, ParseJson<pb::Config>(document.body),
                   "configserver client: failed to decode response");
  return config;
}

Result<pb::Config> Client::GetOrgConfigForCompanyApp(const Context& context,
                                                     const companypb::Company& company,
                                                     std::string_view app,
                                                     std::string_view environment) {
  // App and environment are both checked before anything is sent.
  if (app != kAppPlanner) return Errorf("unsupported app: %s", app);
  ASSIGN_OR_RETURN(const auto ending, PlannerFileEnding(environment));
  // For ulvmark in staging this asks for "planner-ulvmark.stg.json", in production for
  // "planner-ulvmark.json".
  return GetOrgConfigForFileName(context, text::Concat({"planner-", company.configname(), ending}));
}

}  // namespace ovra::configserver
