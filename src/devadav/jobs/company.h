// The company that a collection belongs to, and its configuration. Any thread may call these.
//
// Whether the user is that company is companies::isCollectionOwner().
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "org/orgconfig/client.h"
#include "org/syncconfig/built_in.h"

namespace ovra::jobs {

// The forest-fund collections of a company, after its prefix.
using syncconfig::kForestFundCollections;

// The first two characters; empty, with a logged failure, when there are not as many.
std::string ForestCompanyPrefix(std::string_view collection);

// The field app's configuration for the company, and its file. A bare prefix will do for both.
Result<orgconfig::ConfigPtr> orgConfig(const appstate::Snapshot& app, std::string_view collection);
Result<std::string> mapConfigFilename(const appdoc::Config& config, std::string_view collection);

// Makes the proxy keep map answers for as long as the configuration's layers say. It may be null.
void updateCacheExpirationProvider(const appstate::Snapshot& app, const pb::Config* config);

// Whether there is a local database for it.
bool HasCollection(const appstate::Snapshot& app, std::string_view collection);

}  // namespace ovra::jobs
