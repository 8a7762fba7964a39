// The application configuration: what every installation of an app needs before an organisation is
// chosen. The records are plain values. Lists and objects are optional so that an override can
// replace one with an empty one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "geo/gps/track_log_config.h"
#include "org/appconfig/custom_headers.h"

namespace ovra::appconfig {

struct BoxFileCopying {
  int64_t BoxCheckForNewFilesIntervalMinutes = 0;
  int64_t HowNewAFileMustBeToSendNotificationHours = 0;
  int64_t HowOldAFileCanBeToShowUpInGuiHours = 0;
};
RECORD(BoxFileCopying) = {
    FIELD(BoxCheckForNewFilesIntervalMinutes, "boxCheckForNewFilesIntervalMinutes"),
    FIELD(HowNewAFileMustBeToSendNotificationHours, "howNewAFileMustBeToSendNotificationHours"),
    FIELD(HowOldAFileCanBeToShowUpInGuiHours, "howOldAFileCanBeToShowUpInGuiHours"),
};

struct Diagnostics {
  std::vector<std::string> EnabledUsers;
};
RECORD(Diagnostics) = {
    FIELD(EnabledUsers, "enabledUsers"),
};

struct ClientConfiguration {
  std::string Prefix;
  std::string OrgNum;
  std::string URL;
};
RECORD(ClientConfiguration) = {
    FIELD(Prefix, "prefix"),
    FIELD(OrgNum, "orgNum"),
    FIELD(URL, "url"),
};

struct VsysIDContractor {
  std::string OrgNum;
  bool Enabled = false;
};
RECORD(VsysIDContractor) = {
    FIELD(OrgNum, "orgNum"),
    FIELD(Enabled, "enabled"),
};

// Switches of the timber-trade login.
struct FeatureFlags {
  bool ForceVsysID = false;
  std::vector<VsysIDContractor> VsysIDContractors;
};
RECORD(FeatureFlags) = {
    FIELD(ForceVsysID, "forceVsysID"),
    FIELD(VsysIDContractors, "vsysIDContractors"),
};

struct BoxFileTypes {
  int64_t Box = 0;
  std::string Types;
};
RECORD(BoxFileTypes) = {
    FIELD(Box, "box"),
    FIELD(Types, "types"),
};

struct SyncedFileTypes {
  std::vector<BoxFileTypes> Custom;
  std::string Default;
};
RECORD(SyncedFileTypes) = {
    FIELD(Custom, "custom"),
    FIELD(Default, "default"),
};

struct URLRewrite {
  std::string Match;
  std::string Rewrite;
};
RECORD(URLRewrite) = {
    FIELD(Match, "match"),
    FIELD(Rewrite, "rewrite"),
};

struct ConfigOverride;

struct Config {
  int64_t AndroidKillBelow = 0;
  int64_t AndroidWarnBelow = 0;
  std::string DesktopKillBelow;
  std::string DesktopWarnBelow;
  std::string AuthServer;
  std::optional<BoxFileCopying> AutoCopyFilesFromBox;
  std::string BoxLogin;
  std::optional<OvraloggCustomHeadersServices> CustomHeaders;
  std::optional<Diagnostics> DiagnosticsMode;
  std::optional<std::map<std::string, std::string>> FileTypes;
  std::string ForestVolume;
  std::optional<gps::OvraloggConfigTrackLog> JobTrackLogConfig;
  int64_t KeepRpiFilesDays = 0;
  int64_t KillBuildBelow = 0;
  std::string KillBuildBelowComment;
  std::string Name;
  std::optional<std::vector<ClientConfiguration>> ClientConfigurations;
  std::vector<ConfigOverride> Overrides;
  std::optional<FeatureFlags> Feature;
  std::string PdfGenerator;
  double PrepBufferSize = 0;
  int64_t ProductionFileMaxAgeDays = 0;
  int64_t RecommendedBuild = 0;
  std::string RecommendedBuildComment;
  std::optional<OvraloggCustomHeadersServices> RequestHeaders;
  int64_t StemGridWidth = 0;
  std::optional<SyncedFileTypes> SyncFileTypes;
  std::string SensitiveArter;  // The source of sensitive-species data.
  std::string SensitiveArterRefresh;
  int64_t SyncIntervalSeconds = 0;
  int64_t SessionIntervalSeconds = 0;
  std::string SyncServer;  // Superseded by SyncServerRoot.
  std::string SyncServerRoot;
  std::string ArcGisTokenUrl;
  std::string SyncServerProxy;
  std::string SyncServerProxyDisabled;
  std::optional<std::string> GdalServerURL;
  std::optional<std::string> Sr16volsURL;  // The stand-volume service.
  std::string UpdateURL;
  std::string Visma;  // The accounting service.
  std::string VsysDefaultHeadId;
  std::string ReportAppendixURL;
  int64_t StagingOrgConfigVersion = 0;
  int64_t NumConcurrentVerifiedCalls = 0;
  std::optional<double> StemReportVolumeFactor;
  std::optional<double> GpsTrackerAlarmRadius;
  std::optional<std::vector<URLRewrite>> URLRewriteBeforeWebList;

  // See overrides.h.
  void ApplyOverrides(int64_t build);

  // Whether this build reads the organisations' staging configurations.
  bool UseStagingForBuild(int64_t build) const;

  bool IsForceVsysIDLogin() const { return Feature && Feature->ForceVsysID; }

  // What the first entry for the contractor says.
  bool IsVsysIDContractorEnabled(std::string_view org_num) const;

  // The contractors with an enabled entry, sorted and each once.
  std::vector<std::string> VsysIDContractorOrgNums() const;
};
RECORD(Config) = {
    FIELD(AndroidKillBelow, "androidKillBelow"),
    FIELD(AndroidWarnBelow, "androidWarnBelow"),
    FIELD(DesktopKillBelow, "desktopKillBelow"),
    FIELD(DesktopWarnBelow, "desktopWarnBelow"),
    FIELD(AuthServer, "authserver"),
    FIELD(AutoCopyFilesFromBox, "autoCopyFilesFromBox"),
    FIELD(BoxLogin, "boxLogin"),
    FIELD(CustomHeaders, "customHeaders"),
    FIELD(DiagnosticsMode, "diagnosticsMode"),
    FIELD(FileTypes, "filetypes"),
    FIELD(ForestVolume, "forestvolume"),
    FIELD(JobTrackLogConfig, "jobTrackLogConfig"),
    FIELD(KeepRpiFilesDays, "keeprpifilesdays"),
    FIELD(KillBuildBelow, "killbuildbelow"),
    FIELD(KillBuildBelowComment, "killbuildbelow_comment"),
    FIELD(Name, "name"),
    FIELD(ClientConfigurations, "clientConfigurations"),
    FIELD(Overrides, "overrides"),
    FIELD(Feature, "feature"),
    FIELD(PdfGenerator, "pdfgenerator"),
    FIELD(PrepBufferSize, "prepBufferSize"),
    FIELD(ProductionFileMaxAgeDays, "productionFileMaxAgeDays"),
    FIELD(RecommendedBuild, "recommendedbuild"),
    FIELD(RecommendedBuildComment, "recommendedbuild_comment"),
    FIELD(RequestHeaders, "requestHeaders"),
    FIELD(StemGridWidth, "stemGridWidth"),
    FIELD(SyncFileTypes, "syncfiletypes"),
    FIELD(SensitiveArter, "sensitivearter"),
    FIELD(SensitiveArterRefresh, "sensitivearterRefresh"),
    FIELD(SyncIntervalSeconds, "syncIntervalSeconds"),
    FIELD(SessionIntervalSeconds, "sessionIntervalSeconds"),
    FIELD(SyncServer, "syncserver"),
    FIELD(SyncServerRoot, "syncserverroot"),
    FIELD(ArcGisTokenUrl, "arcGisTokenUrl"),
    FIELD(SyncServerProxy, "syncserverproxy"),
    FIELD(SyncServerProxyDisabled, "syncserverproxy_disabled"),
    FIELD(GdalServerURL, "gdalServerURL"),
    FIELD(Sr16volsURL, "sr16volsURL"),
    FIELD(UpdateURL, "updateurl"),
    FIELD(Visma, "visma"),
    FIELD(VsysDefaultHeadId, "vsysDefaultHeadId"),
    FIELD(ReportAppendixURL, "reportAppendixURL"),
    FIELD(StagingOrgConfigVersion, "stagingOrgConfigVersion"),
    FIELD(NumConcurrentVerifiedCalls, "numConcurrentVerifiedCalls"),
    FIELD(StemReportVolumeFactor, "stemReportVolumeFactor"),
    FIELD(GpsTrackerAlarmRadius, "gpsTrackerAlarmRadius"),
    FIELD(URLRewriteBeforeWebList, "urlRewriteBeforeWebList"),
};

// Settings that hold from a build onwards.
struct ConfigOverride : Config {
  int64_t FromBuild = 0;
};
RECORD(ConfigOverride) = {
    FIELD(FromBuild, "frombuild"),
    EMBED_BASE(Config),
};

}  // namespace ovra::appconfig
