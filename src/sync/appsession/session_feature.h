// The sign of life that an app writes to its company's session collection: who works on what, with
// which build and device, and where. Any thread may call these.
#pragma once

#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "model/agsfeature/feature.h"
#include "model/stored/attachment.h"
#include "schema/messages/messages.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::appsession {

struct SessionFacts {
  std::string OrgNum;
  std::string OrderId;
  std::string HeadId;
  std::string ParentGlobalId;  // Of the current job.
  std::string SubCollection;
  std::string GeomGlobalId;  // Of the job's geometry that the user works in.
  std::string Release;
  std::string OsVersion;
  std::string DeviceModel;
  std::string Ssid;
  std::string TradeLogin;
  std::string OwnLogin;
  std::string SensitiveSpeciesLogin;
  std::string Creator;
  std::string UrlRewrites;
  bool IsAndroid = false;
  std::vector<std::string> InvestigationMessages;
};

struct SessionFeature {
  model::PointFeature Feature;
  std::string Collection;
};

// With a new global id, at the last GPS position or else at (0, 0). It fails only for an
// organisation that is not in the company registry.
Result<SessionFeature> BuildAppSessionFeature(const SessionFacts& facts,
                                              const Clock& clock = SystemClock());

// Opens the collection that `config` describes, stores the feature and its attachments, and waits
// while both are sent. Every failure is only logged, and so is a null argument.
void PushAppSessionFeature(const model::PointFeature* feature, syncdbs::SyncDbs* dbs,
                           const pb::ConfigSyncCollection* config,
                           const model::Attachments& attachments = {});

}  // namespace ovra::appsession
