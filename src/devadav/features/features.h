// Saves, reads, deletes and lists the features of synced collections for the host. Geometries go to
// it as ArcGIS JSON, and may come back as that or as WKB. Any thread may call these, but not under
// a lock: a change is announced to the host before the call returns.
#pragma once

#include <string_view>

#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"

namespace ovra::appfeatures {

// Saves an encoded PBSlimFeature with its dates, its stand and the signs of its amounts, and brings
// the job's done work up to date. It answers as FeatureForGlobalID().
results::PBByteResult SavePBSlimFeature_PBSlimFeature(const appstate::Snapshot& app,
                                                      std::string_view bytes,
                                                      std::string_view collection);

// A PBFeature, with what the user may do with it.
results::PBByteResult FeatureForGlobalID(const appstate::Snapshot& app, std::string_view global_id,
                                         std::string_view collection);

results::BoolResult DeleteFeature(const appstate::Snapshot& app, std::string_view collection,
                                  std::string_view global_id);

// A PBCollections of the open ones.
results::PBByteResult Collections(const appstate::Snapshot& app);

results::PBByteResult SearchFeatures_PBFeatures(const appstate::Snapshot& app,
                                                std::string_view attribute, std::string_view value,
                                                std::string_view collection, bool full_text);
results::PBByteResult AllFeatures_PBFeatures(const appstate::Snapshot& app,
                                             std::string_view collection);

// Takes and answers the encoded messages of that name.
results::PBByteResult ResolveCreateFeatureFromIdentifyDefaults_PB(std::string_view request);

}  // namespace ovra::appfeatures
