// Finds and reads an app's configuration. Any thread may call these.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "org/appconfig/config.h"
#include "org/configserver/release.h"

namespace ovra::appconfig {

// Fails for the field app, whose configuration is built in.
Result<std::string> GetAppConfigFilename(const configserver::Release& release);

// Reads the file with cache::CachedFetch(), so that it is there offline too, and applies the
// overrides for this build of the library.
Result<Config> GetAppConfigForFilenameOnServer(std::string_view host, std::string_view file_name,
                                               std::shared_ptr<cache::CacheRequestHandler> handler,
                                               int force_refresh_seconds = 0,
                                               bool skip_overrides = false);

Result<Config> GetAppConfigForReleaseOnServer(std::string_view host,
                                              const configserver::Release& release,
                                              std::shared_ptr<cache::CacheRequestHandler> handler,
                                              int force_refresh_seconds = 0);

}  // namespace ovra::appconfig
