/*
 * Works out the configuration's file name from the organisation and environment, then fetches it
 * through the given cache handler.
 */
#include "planner/planner/org_config.h"

#include "base/log/log.h"
#include "base/oqenv/oqenv.h"

namespace ovra::planner {
namespace {

// With a browser-test server, documents change while the tests run.
constexpr int kBrowserTestForceRefreshSeconds = 60;

}  // namespace

Result<orgconfig::ConfigPtr> OrgConfig(std::shared_ptr<cache::CacheRequestHandler> handler,
                                       std::string_view org_num, std::string_view sd_env,
                                       bool staging, std::string_view config_host) {
  // Only whether `sd_env` is empty matters here, not which environment it names. A failure to find
  // the name returns before anything is fetched.
  ASSIGN_OR_RETURN(const std::string file,
                   orgconfig::PlannerConfigFileForOrgNum(org_num, !sd_env.empty(), staging));
  log::Debugf("Using org config %v.json", file);
  const int force_refresh =
      oqenv::LocalSeleniumServerURL().empty() ? 0 : kBrowserTestForceRefreshSeconds;
  // The name comes without its extension, which is added here.
  return orgconfig::OrgConfigNamed(file + ".json", config_host, std::move(handler), force_refresh);
}

}  // namespace ovra::planner
