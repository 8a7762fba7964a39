/*
 * Builds the point feature that describes a running app session, and sends such a feature through
 * the sync databases. Building turns the caller's facts, the clock, the build's version and the
 * last GPS position into attributes and a point, and derives the collection's name from the
 * organisation's prefix. Pushing is a separate step: it takes its collection from the
 * configuration, not from the built result, so the caller has to bring the two together.
 */
#include "sync/appsession/session_feature.h"

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/version/version.h"
#include "geo/gps/smoothing_filter.h"
#include "org/companies/registry.h"
#include "sync/attachments/synced.h"

namespace ovra::appsession {
namespace {

// One reading of the clock serves both dates, and one creator both names, so a new session looks
// unmodified. The id is drawn anew on each call: the same facts built twice give two features.
featurelayer::FeatureAttributes AttributesOf(const SessionFacts& facts, double now) {
  return {
      {"_globalId", crypto::NewUuid()},
      {"_created_Date", now},
      {"_createdBy", facts.Creator},
      {"_modified_Date", now},
      {"_modifiedBy", facts.Creator},
      {"tema", "Livstegn"},
      {"_orgNum", facts.OrgNum},
      {"_orderId", facts.OrderId},
      {"_parentGlobalId", facts.ParentGlobalId},
      {"_subCollection", facts.SubCollection},
      {"_geomGlobalId", facts.GeomGlobalId},
      {"_release", text::Concat({facts.Release, " ", version::kVersionText})},
      {"_buildNum", version::DevavuzBuild()},
      {"_android_Boolean", facts.IsAndroid ? 1 : 0},
      {"_headId", facts.HeadId},
      {"_sensitiveArterLogin", facts.SensitiveSpeciesLogin},
      {"_osVer", facts.OsVersion},
      {"_sdLogin", facts.TradeLogin},
      {"_oqLogin", facts.OwnLogin},
      {"_ssid", facts.Ssid},
      {"_investigationMessage", text::Join(facts.InvestigationMessages, ", ")},
      {"_goOs", version::OperatingSystem()},
      {"_goArch", version::Architecture()},
      {"_urlRewrites", facts.UrlRewrites},
      {"_deviceModel", facts.DeviceModel},
  };
}

}  // namespace

Result<SessionFeature> BuildAppSessionFeature(const SessionFacts& facts, const Clock& clock) {
  // An empty prefix means that the number is unknown. Without the check below, such a session
  // would be addressed to a collection called just "Session"; with the prefix "UM" it is
  // "UMSession".
  const std::string prefix = companies::PrefixForOrgNum(facts.OrgNum);
  if (prefix.empty()) {
    log::Warnf("Unable to create session for '%v'", facts.OrgNum);
    return Errorf("unable to create session for %v", facts.OrgNum);
  }
  return SessionFeature{
      .Feature = {.Attributes = AttributesOf(facts, oqtime::EpochD(clock)),
                  .Geometry = gps::LastGpsPoint().value_or(geometry::PointGeometry{})},
      .Collection = prefix + "Session"};
}

void PushAppSessionFeature(const model::PointFeature* feature, syncdbs::SyncDbs* dbs,
                           const pb::ConfigSyncCollection* config,
                           const model::Attachments& attachments) {
  // The three pointers are tested together, before any is read, so that the one line can tell
  // which of them was null.
  if (config == nullptr || dbs == nullptr || feature == nullptr) {
    log::Warnf("Unable to push session (config == nil: %v, syncDbs == nil: %v, point == nil: %v)",
               config == nullptr, dbs == nullptr, feature == nullptr);
    return;
  }
  // The collection has to be added before the insert below, which is given only the registry and
  // the collection's name.
  const auto added = dbs->AddSyncDatabase({}, {.Collection = config->name(),
                                               .DisablePush = config->disablepush(),
                                               .DisablePull = config->disablepull(),
                                               .BatchSize = config->batchsize()});
  if (!added) {
    log::Errorf("Unable to add sync db %v: %v", config->name(), added.error());
    // Nothing has been stored or sent at this point, and the attachments are not tried alone.
    return;
  }
  syncattachments::InsertAndSyncFeatureWithAttachments(
      *dbs, config->name(), config->attachmentsbucket(), *feature, attachments);
}

}  // namespace ovra::appsession
