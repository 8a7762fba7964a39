#include "org/appconfig/client.h"

#include "base/cache/cached_fetch.h"
#include "base/value/json.h"
#include "base/version/version.h"
#include "org/configserver/client.h"

namespace ovra::appconfig {

Result<std::string> GetAppConfigFilename(const configserver::Release& release) {
  if (release.App == configserver::kAppVozuvarora)
    return Errorf("vozuvarora app config is hardcoded");
  if (release.App != configserver::kAppPlanner && release.App != configserver::kAppOvralogg) {
    return Errorf("unable to get app config for app: '%s'", release.App);
  }
  ASSIGN_OR_RETURN(const auto suffix, configserver::EnvironmentSuffix(release.SdEnv),
                   "unable to create app config filename");
  if (release.App == configserver::kAppPlanner) return "planner" + suffix + ".json";
  return "ovralogg" + (release.SdEnv.empty() ? "-3427" : suffix) + ".json";
}

Result<Config> GetAppConfigForFilenameOnServer(std::string_view host, std::string_view file_name,
                                               std::shared_ptr<cache::CacheRequestHandler> handler,
                                               int force_refresh_seconds, bool skip_overrides) {
  ASSIGN_OR_RETURN(const auto json, cache::CachedFetch(configserver::ProxyPath(host, file_name),
                                                       std::move(handler), force_refresh_seconds));
  ASSIGN_OR_RETURN(auto config, ParseJson<Config>(json));
  if (!skip_overrides) config.ApplyOverrides(version::DevavuzBuild());
  return config;
}

Result<Config> GetAppConfigForReleaseOnServer(std::string_view host,
                                              const configserver::Release& release,
                                              std::shared_ptr<cache::CacheRequestHandler> handler,
                                              int force_refresh_seconds) {
  ASSIGN_OR_RETURN(const auto file_name, GetAppConfigFilename(release),
                   "unable to get filename for app config");
  return GetAppConfigForFilenameOnServer(host, file_name, std::move(handler),
                                         force_refresh_seconds);
}

}  // namespace ovra::appconfig
