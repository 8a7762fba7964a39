/*
 * Builds the names of configuration files and turns a fetched file into a shared, parsed message.
 * A name is put together from the app, the registry's configuration name for the organisation and
 * a suffix for the environment. A read goes from host and file name to a path, through the cached
 * fetch to the bytes, and on to a process-wide table that holds the latest parse by path.
 */
#include "org/orgconfig/client.h"

#include <map>

#include "base/cache/cached_fetch.h"
#include "base/task/guarded.h"
#include "base/text/strings.h"
#include "org/companies/registry.h"
#include "org/configserver/client.h"
#include "schema/json/message_json.h"

namespace ovra::orgconfig {
namespace {

Result<std::string_view> NameInErrors(std::string_view app) {
  if (app == configserver::kAppPlanner) return "planner";
  if (app == configserver::kAppVozuvarora) return "ovrakultur";
  if (app == configserver::kAppOvralogg) return "ovralogg";
  return Errorf("unable to get app config for app: '%s'", app);
}

// The harvest app's production files are versioned by month.
std::string OvraloggProductionSuffix(std::string_view config_name) {
  if (config_name == "default") return "";
  const bool newer = config_name == companies::Elvheim().configname() ||
                     config_name == companies::Elvskar().configname();
  return newer ? "-202605" : "-202604";
}

struct Parsed {
  std::string json;
  pb::Config config;
};

Result<ConfigPtr> ParseOrReuse(const std::string& path, std::string json) {
  static auto* const kept = new task::Guarded<std::map<std::string, std::shared_ptr<const Parsed>>>;
  // The lock lasts for this statement only, so a long parse does not hold up other threads. Two
  // threads may then parse the same new bytes, and the later one's result stays in the table. A
  // new path gets a null entry here, hence the test below.
  auto parsed = (*kept->Lock())[path];
  if (!parsed || parsed->json != json) {
    ASSIGN_OR_RETURN(auto config, ParseJson<pb::Config>(json));
    parsed = std::make_shared<const Parsed>(Parsed{std::move(json), std::move(config)});
    kept->Lock()->insert_or_assign(path, parsed);
  }
  // Shares ownership of the whole Parsed while pointing at its message, so a caller's
  // configuration survives the replacement of its table entry.
  return ConfigPtr(parsed, &parsed->config);
}

}  // namespace

Result<std::string> OrgConfigNameForRelease(const configserver::Release& release,
                                            std::string_view org_num) {
  // Doubles as the check that the app is known. The answer serves the error text below; the file
  // name uses release.App.
  ASSIGN_OR_RETURN(const auto app, NameInErrors(release.App));
  ASSIGN_OR_RETURN(auto suffix, configserver::EnvironmentSuffix(release.SdEnv),
                   "unable to create app config filename for %s", app);
  const std::string config_name = companies::ConfigFileForOrgNum(org_num);
  // An empty environment means production, where this app's month takes the place of the general
  // suffix.
  if (release.App == configserver::kAppOvralogg && release.SdEnv.empty()) {
    suffix = OvraloggProductionSuffix(config_name);
  }
  return text::Concat({release.App, "-", config_name, suffix, ".json"});
}

Result<std::string> PlannerConfigFileForOrgNum(std::string_view org_num, bool beta, bool staging) {
  const std::string config_name = companies::ConfigFileForOrgNum(org_num);
  if (config_name.empty()) return Errorf("missing planner config file for %v", org_num);
  return text::Concat({"planner-", config_name, beta ? "-beta" : "", staging ? "-staging" : ""});
}

Result<ConfigPtr> OrgConfigNamed(std::string_view file_name, std::string_view host,
                                 std::shared_ptr<cache::CacheRequestHandler> handler,
                                 int force_refresh_seconds) {
  const std::string path = configserver::ProxyPath(host, file_name);
  ASSIGN_OR_RETURN(auto json, cache::CachedFetch(path, std::move(handler), force_refresh_seconds));
  return ParseOrReuse(path, std::move(json));
}

}  // namespace ovra::orgconfig
