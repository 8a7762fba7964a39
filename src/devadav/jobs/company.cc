/*
 * Goes from a collection's name to the company behind it, and from there to that company's
 * configuration. mapConfigFilename() turns the prefix into a file name, ReadOrgConfig() has the
 * client read that file, and orgConfig() logs what fails on the way. No state is kept here: what
 * the functions need comes from the snapshot or config passed in.
 */
#include "devadav/jobs/company.h"

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/unicode.h"
#include "org/companies/registry.h"
#include "org/mapservices/expiration.h"

namespace ovra::jobs {
namespace {

constexpr size_t kPrefixLength = 2;

Result<orgconfig::ConfigPtr> ReadOrgConfig(const appstate::Snapshot& app,
                                           std::string_view collection) {
  ASSIGN_OR_RETURN(const std::string file_name, mapConfigFilename(app.config(), collection));
  return orgconfig::OrgConfigNamed(file_name, app.env().configClient->Host(), app.shared_store());
}

}  // namespace

std::string ForestCompanyPrefix(std::string_view collection) {
  if (collection.size() < kPrefixLength) {
    // The signature has no room for an error, so the failure is made for its log entry and then
    // dropped.
    std::ignore = log::FailureMsgf("Unable to get forest company prefix for '%v'", collection);
    return "";
  }
  std::string prefix(collection.substr(0, kPrefixLength));
  // Lower case is only warned about: "umDoneWork" gives "um", not "UM".
  if (text::ToUpper(prefix) != prefix) {
    log::Warnf("Expected company prefix to be uppercase: %v", collection);
  }
  return prefix;
}

Result<orgconfig::ConfigPtr> orgConfig(const appstate::Snapshot& app, std::string_view collection) {
  auto config = ReadOrgConfig(app, collection);
  if (!config) log::Warnf("Unable to get OvraLogg map config: %v", config.error());
  return config;
}

Result<std::string> mapConfigFilename(const appdoc::Config& config, std::string_view collection) {
  if (collection.size() < kPrefixLength) return Errorf("missing company prefix");
  const companies::Company* company = companies::ByPrefix(collection);
  if (company == nullptr) return Errorf("unable to find org num for %v", collection);

  // A config without Prod counts as non-production, so "UM" gives "vozuvarora-ulvmark-beta.json"
  // there and "vozuvarora-ulvmark.json" with Prod set.
  const configserver::Release release = {.Flavour = config.Prod ? "" : "beta",
                                         .App = configserver::kAppVozuvarora,
                                         .SdEnv = config.Prod ? "" : "stg"};
  ASSIGN_OR_RETURN(std::string name, orgconfig::OrgConfigNameForRelease(release, company->orgnum()),
                   "unable to get org config name");
  return name;
}

void updateCacheExpirationProvider(const appstate::Snapshot& app, const pb::Config* config) {
  const auto proxy = app.CacheServer();
  // Only a missing proxy ends the call; a null config is passed on as it is.
  if (proxy == nullptr) return;
  proxy->SetExpirationProvider(
      mapservices::AppExpirationProvider(config, mapservices::DefaultExpirationProvider(*proxy)));
}

bool HasCollection(const appstate::Snapshot& app, std::string_view collection) {
  // Without databases, as after a logout, the answer is false and not an error.
  return app.SyncDbs() != nullptr && app.SyncDbs()->CollectionNamed(collection).has_value();
}

}  // namespace ovra::jobs
