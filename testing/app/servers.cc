#include "testing/app/servers.h"

#include <algorithm>

#include "org/companies/registry.h"
#include "org/orgconfig/client.h"

namespace ovra::fixture {

AppServers::AppServers(const Clock& clock) : clock_(clock), sync_(clock) {
  auth_.AddOrganisation(kOwnerOrgNum, "Ulvmark");
  auth_.AddOrganisation(kContractorOrgNum, "Askdal Skogsdrift");
  auth_.AddUser({.mobile = kOwner,
                 .email = "kari@ulvmark.invalid",
                 .first_name = "Kari",
                 .last_name = "Nordmann",
                 .org_nums = {kOwnerOrgNum},
                 .admin_for = {kOwnerOrgNum}});
  auth_.AddUser({.mobile = kContractor,
                 .email = "ola@askdal.invalid",
                 .first_name = "Ola",
                 .last_name = "Askdal",
                 .org_nums = {kContractorOrgNum}});
  // The check asks auth_ each time, so tokens issued later count too. It captures `this`, so the
  // object must stay where it is.
  sync_.SetTokenCheck([this](std::string_view token) {
    return token == standin::SyncServer::kToken || auth_.IsValidToken(token);
  });
  config_.Put("server.json", "{}");
  PutOrgConfig("UM", "{}");
}

standin::CloudStorage& AppServers::storage() {
  // The storage must exist before the settings are made, as they are filled in from it. Being
  // declared after it, they are also undone before it goes.
  if (!storage_) {
    storage_.emplace(clock_);
    storage_settings_.emplace([this](Settings& settings) { storage_->Configure(settings); });
  }
  return *storage_;
}

appdoc::Config AppServers::AppConfig(std::string_view app_name) const {
  return {.AppName = std::string(app_name), .AuthServer = auth_.url(), .SyncServer = sync_.url()};
}

void AppServers::PutOrgConfig(std::string_view prefix, std::string json) {
  const auto name = orgconfig::OrgConfigNameForRelease(
      {.App = configserver::kAppVozuvarora, .SdEnv = "stg"}, companies::OrgNumForPrefix(prefix));
  config_.Put(name.value(), std::move(json));
}

// A call with `more` replaces the whole layer, so extra fields from an earlier call are lost
// unless they are given again.
void AppServers::PublishLayer(std::string_view collection, const std::vector<FieldSpec>& more) {
  const bool is_new = published_.emplace(collection).second;
  if (is_new || !more.empty()) sync_.SetLayer(collection, AppLayer(collection, more));
}

void AppServers::PublishLayer(const pb::ConfigSyncCollection& collection,
                              std::vector<FieldSpec> more) {
  if (more.empty() && published_.contains(collection.name())) return;
  // Includes the fields of `more`, so an indexed field that the caller has defined keeps its type.
  // Others that the layer lacks are added by name only. One that is missing from the layer but in
  // both index lists is added twice here, and AppLayer makes one field of it.
  const auto usual = AppLayer(collection.name(), more).Fields;
  for (const auto* indexed : {&collection.indexfields(), &collection.ftsfields()}) {
    for (const std::string& name : *indexed) {
      if (std::ranges::count(usual, name, &featurelayer::Field::Name) == 0) more.push_back({name});
    }
  }
  PublishLayer(collection.name(), more);
}

void AppServers::PublishLayers(const orgconfig::ConfigSyncCollections& collections) {
  for (const pb::ConfigSyncCollection& collection : collections) PublishLayer(collection);
}

}  // namespace ovra::fixture
