// The organisation's planner configuration: "planner-NAME.json" on the configuration server, where
// NAME is the company registry's configuration name for the organisation ("default" for one that
// is not listed), with "-beta" outside production and "-staging" for staging.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "org/orgconfig/client.h"

namespace ovra::planner {

// Reads the file through the caching proxy, so that it is there offline too. `sd_env` is the
// trade-system environment: empty in production. Any thread may call this.
Result<orgconfig::ConfigPtr> OrgConfig(std::shared_ptr<cache::CacheRequestHandler> handler,
                                       std::string_view org_num, std::string_view sd_env,
                                       bool staging, std::string_view config_host);

}  // namespace ovra::planner
