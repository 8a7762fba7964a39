// The document that tells the application core how to behave as an app. Plain values.
//
// It is neither the configuration server's document (org/appconfig) nor an organisation's
// (org/orgconfig).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "devadav/documents/action.h"
#include "devadav/documents/list.h"
#include "devadav/documents/view_model.h"
#include "geo/gps/track_log_config.h"
#include "org/appconfig/custom_headers.h"

namespace ovra::appdoc {

// One of the app's main tabs.
struct MenuTabs {
  std::string Route;
  std::string Title;
  std::string Icon;
};
RECORD(MenuTabs) = {
    FIELD(Route, "route"),
    FIELD(Title, "title"),
    FIELD(Icon, "icon"),
};

// A user whose diagnostics support wants.
struct SupportDiagnosticsTarget {
  std::string UserUUID;
  std::string TicketReference;
  std::string LogLevel;
  std::string ExpiresAt;
  int64_t UploadIntervalSeconds = 0;
};
RECORD(SupportDiagnosticsTarget) = {
    FIELD(UserUUID, "userUUID"),
    FIELD(TicketReference, "ticketReference"),
    FIELD(LogLevel, "logLevel"),
    FIELD(ExpiresAt, "expiresAt"),
    FIELD(UploadIntervalSeconds, "uploadIntervalSeconds", kOmitEmpty),
};

struct ConfigOverride;

struct Config {
  std::string AppName;
  std::string AuthServer;
  bool Prod = false;
  std::string SyncServer;
  int64_t SyncIntervalSeconds = 0;
  int64_t SessionIntervalSeconds = 0;  // The least between two session records.
  std::string ArcGisTokens;            // Where map-service tokens are fetched.
  List<MenuTabs> Tabs;
  List<ViewModel> ViewModels;
  int64_t PrepMapTileCount = 0;
  bool LowMemoryMapMode = false;
  List<std::string> LowMemoryMapModeEnabledUserUUIDs;
  std::optional<gps::OvraloggConfigTrackLog> JobTrackLogConfig;
  std::vector<ConfigOverride> Overrides;
  List<RefreshViewModel> RefreshViewModels;
  std::optional<appconfig::OvraloggCustomHeadersServices> RequestHeaders;
  List<std::string> FeatureFlags;
  std::optional<std::vector<SupportDiagnosticsTarget>> SupportDiagnosticsTargets;

  // See org/appconfig/overrides.h. The overrides of an override are not applied.
  Config& ApplyOverrides(int64_t build);

  // A copy of the first one with exactly this name.
  std::optional<ViewModel> GetViewModel(std::string_view name) const;
};
RECORD(Config) = {
    FIELD(AppName, "appName"),
    FIELD(AuthServer, "authServer"),
    FIELD(Prod, "prod"),
    FIELD(SyncServer, "syncServer"),
    FIELD(SyncIntervalSeconds, "syncIntervalSeconds"),
    FIELD(SessionIntervalSeconds, "sessionIntervalSeconds"),
    FIELD(ArcGisTokens, "arcGisTokenUrl"),
    FIELD(Tabs, "tabs"),
    FIELD(ViewModels, "viewModels"),
    FIELD(PrepMapTileCount, "prepMapTileCount"),
    FIELD(LowMemoryMapMode, "lowMemoryMapMode"),
    FIELD(LowMemoryMapModeEnabledUserUUIDs, "lowMemoryMapModeEnabledUserUUIDs"),
    FIELD(JobTrackLogConfig, "jobTrackLogConfig"),
    FIELD(Overrides, "overrides", kNullWhenEmpty),
    FIELD(RefreshViewModels, "refreshViewModels"),
    FIELD(RequestHeaders, "requestHeaders"),
    FIELD(FeatureFlags, "featureFlags"),
    FIELD(SupportDiagnosticsTargets, "supportDiagnosticsTargets", kOmitEmpty),
};

// Settings that hold from a build onwards.
struct ConfigOverride : Config {
  int64_t FromBuild = 0;
};
RECORD(ConfigOverride) = {
    EMBED_BASE(Config),
    FIELD(FromBuild, "frombuild"),
};

}  // namespace ovra::appdoc
