// Finds and reads an organisation's configuration.
//
// The other headers of this module answer questions about one. In all of them a look-up takes the
// first entry that matches, compares names exactly, and treats an absent section as empty. Pointers
// and references that they answer point into the argument.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "org/configserver/release.h"
#include "schema/messages/messages.h"

namespace ovra::orgconfig {

// Shared between threads and callers: copy the message to change it.
using ConfigPtr = std::shared_ptr<const pb::Config>;

// The name of the organisation's file for the release's app and environment.
Result<std::string> OrgConfigNameForRelease(const configserver::Release& release,
                                            std::string_view org_num);

// The name, without ".json", of the organisation's planner file: "planner-NAME", NAME being the
// company registry's configuration name for the organisation ("default" for one that is not
// listed), then "-beta" outside production and "-staging" for staging. Fails for a registry entry
// that names no file.
Result<std::string> PlannerConfigFileForOrgNum(std::string_view org_num, bool beta, bool staging);

// Reads the file with cache::CachedFetch(), so that it is there offline too. It is parsed again
// only when its bytes have changed. Never null. Any thread may call this.
Result<ConfigPtr> OrgConfigNamed(std::string_view file_name, std::string_view host,
                                 std::shared_ptr<cache::CacheRequestHandler> handler,
                                 int force_refresh_seconds = 0);

}  // namespace ovra::orgconfig
