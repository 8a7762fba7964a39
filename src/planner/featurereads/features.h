// The feature operations that the planner offers the host beside the save and the delete: a new
// feature with the organisation's defaults, one feature, all or some features of a collection, a
// one-off query of the sync server, a job pulled from the server with its measures, the templates
// of a collection, a manual sync, the values of a field within an order, the removal of a PDF, and
// the values that a new feature takes from a stand or an identify result.
//
// Features in answers carry their geometry as ArcGIS JSON. Nothing here stores a feature, except
// what the sync server hands over when a job is pulled. Any thread may call these.
#pragma once

#include <string>

#include "devadav/results/results.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// From the named template, stamped with the user's full name, with the organisation's defaults
// and the collection's counts. Not stored. "Opprette nytt objekt feilet. ERR" or
// "Klarte ikke å hente EditConfig. ERR".
ByteResult NewFeature_PBFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                const std::string& collection, const std::string& template_name);

// The organisation's defaults for a new feature of the collection: "TOKEN_PHONE_OR_" stands for
// the user's phone, or is dropped when there is none; "DATE_OFFSET_DAYS_N" is now + N days in
// seconds; any other text is itself.
void setNewFeatureDefaults(PlannerEnv& env, const PlannerStatePtr& state,
                           const model::Collection& col, pb::PBValues& values);

// The JSON query {"ors": [{"key", "value"}], "containsQuery", "collection"} asked of the sync
// server. "Spørringen feilet. ERR", "Tom spørring", "Søket feilet. ERR".
ByteResult ServerQueryFeatures_PBFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                          const std::string& query);

// Takes the feature and the measures that refer to it from the server onto this installation.
// "Klarte ikke legge til oppdrag. ERR", also when the server has no such feature, and "Klarte ikke
// legge til tiltaket. ERR".
ByteResult AddServerFeature_PBFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                      const std::string& collection, const std::string& global_id);

// The names of the collection's feature types.
results::Strings Templates(PlannerEnv& env, const PlannerStatePtr& state,
                           const std::string& collection);

// One sync pass of all collections; the news of it, a line each.
results::StringResult TriggerSync(PlannerEnv& env, const PlannerStatePtr& state);

// Every feature of the collection, and those whose indexed attribute matches the value, all
// editable. A list that could not be read is an empty one without failure.
ByteResult AllFeatures_PBFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                  const std::string& collection);
ByteResult SearchFeatures_PBFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                     const std::string& attribute, const std::string& value,
                                     const std::string& collection, bool full_text);

// With its edit permissions and the collection's counts; empty bytes and no failure when there is
// no such feature. "Innlasting feilet. ERR", "Klarte ikke å hente EditConfig. ERR".
ByteResult FeatureForGlobalID(PlannerEnv& env, const PlannerStatePtr& state,
                              const std::string& global_id, const std::string& collection);

// The non-empty texts of the field in the order's features of the collection, repeats included.
results::Strings FieldValues(PlannerEnv& env, const PlannerStatePtr& state,
                             const std::string& collection, const std::string& head_id,
                             const std::string& field);

// Marks the feature's file deleted. "Klarte ikke slette FILE. ERR".
results::BoolResult RemovePdfForFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                        const std::string& global_id, const std::string& collection,
                                        const std::string& filename);

// The encoded values with what the organisation's rule for the collection takes from the stand
// (JSON); the stand's own attributes come last and win. The values unchanged when anything fails.
std::string CopyFieldsFromStandResult(PlannerEnv& env, const PlannerStatePtr& state,
                                      const std::string& stand_json, const std::string& collection,
                                      const std::string& values_bytes);

// An encoded ResolveCreateFeatureFromIdentifyDefaultsRequest in, its encoded response out.
std::string ResolveCreateFeatureFromIdentifyDefaults_PB(const std::string& request_bytes);

}  // namespace ovra::planner
