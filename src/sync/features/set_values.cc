/*
 * Writes attribute values into features of the local databases and saves each feature with the
 * geometry it already has. One path sets a list of values on a single feature, which it creates if
 * it is not stored, and saves only when every value could be applied. The other sets the same
 * values on the features that an indexed attribute finds, with one transaction for each database,
 * and goes on past failures to report them together at the end. On both paths values change in
 * memory first and reach the database through the same save step.
 */
#include "sync/features/set_values.h"

#include <cstdint>
#include <map>
#include <utility>
#include <variant>
#include <vector>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "model/collection/read_values.h"
#include "store/queries/collection_reads.h"
#include "sync/features/by_global_id.h"
#include "sync/features/search.h"

namespace ovra::syncfeatures {
namespace {

// A value may be what the user typed, a name or a phone number say: only its kind and size show.
std::string Describe(const SetValueOptions& option) {
  // The visit picks the overload by what the variant holds. A protobuf message of any type binds
  // to its base class, so it needs no overload of its own.
  struct Printer {
    std::string operator()(const Value& value) const {
      return Sprintf("a value of type %T, %d characters", value, Sprint(value).size());
    }
    std::string operator()(const google::protobuf::Message& message) const {
      return Sprintf("a %v of %d bytes", message.GetTypeName(), message.ByteSizeLong());
    }
  };
  return Sprintf("{%t %s %s}", option.SetOnce, option.FieldName,
                 std::visit(Printer(), option.Value));
}

std::string Describe(const std::vector<SetValueOptions>& options) {
  std::vector<std::string> texts;
  for (const SetValueOptions& option : options) texts.push_back(Describe(option));
  return "[" + text::Join(texts, " ") + "]";
}

// Saves the feature's values with the geometry that it has.
Status Save(store::Writer& tx, const model::DBFeature& feature, const model::CollectionPtr& col,
            std::string_view client_id) {
  const model::DBGeometry& row = feature.Geometry;
  const geometry::Geometry* geom = row.Geometry();
  // A null geometry alone is fine: the feature has none. Null with bytes present means they could
  // not be read, and saving would then pass no geometry for a feature that has one.
  if (!geom && !row.GeomBytes.empty()) return Errorf("unreadable geometry of %v", row.GlobalId);
  RETURN_IF_ERROR(
      tx.insertOrUpdateGeometry({}, row.GlobalId, feature.Values, geom, client_id, col));
  return {};
}

// Nothing is written here: a new feature exists only in memory until it is saved.
Result<model::DBFeature> StoredOrNew(const SyncDbs& dbs, const store::Reader& tx,
                                     const model::Collection& col, std::string_view global_id) {
  ASSIGN_OR_RETURN(auto stored, tx.GetFeatureForGlobalId(global_id));
  if (stored) return *std::move(stored);

  ASSIGN_OR_RETURN(pb::PBFeature made, NewFeature(col, {.ClientId = dbs.ClientId()}, dbs.clock()));
  log::Debugf("Created new feature for %v in %v", global_id, col.Name);
  // The id goes in twice: into the geometry row, whose id is the key for saving, and below into
  // the values under the collection's global-id field. The two must agree.
  model::DBFeature feature{{.GlobalId = std::string(global_id)}, std::move(*made.mutable_values())};
  const Status named =
      model::SetValueForAttrName(col, feature.Values, col.GlobalIdField, Value(global_id));
  if (!named) return Errorf("unable to set globalid: %v", named.error());
  return feature;
}

Status Apply(const SetValueOptions& option, const model::Collection& col,
             model::DBFeature& feature) {
  const std::string& global_id = feature.Geometry.GlobalId;
  // The test sees the values as changed so far. If an earlier option in the same list gave the
  // field a value, a set-once option for it is skipped as well.
  if (option.SetOnce && model::HasValueNoErr(col, feature.Values, option.FieldName)) {
    log::Debugf("Skipping set of %v for %v in %v (setOnce is set)", option.FieldName, global_id,
                col.Name);
    return {};
  }
  RETURN_IF_ERROR(model::SetValueForAttrName(col, feature.Values, option.FieldName, option.Value));
  log::Debugf("SetValue(colName %v, globalID %v, value %v) done", col.Name, global_id,
              Describe(option));
  return {};
}

}  // namespace

Status SetValues(const SyncDbs& dbs, std::string_view collection, std::string_view global_id,
                 const std::vector<SetValueOptions>& options) {
  // The text is built from the descriptions, so the values themselves stay out of the log.
  const std::string call = Sprintf("SetValue(colName %v, globalID %v, values %v)", collection,
                                   global_id, Describe(options));
  log::Debug(call);
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  RETURN_IF_ERROR(client->db().Transact("SetValues", [&](store::Writer& tx) -> Status {
    ASSIGN_OR_RETURN(const model::CollectionPtr col, store::RequireCollection(tx));
    ASSIGN_OR_RETURN(model::DBFeature feature, StoredOrNew(dbs, tx, *col, global_id));
    // Options apply in list order, so the later of two for one field wins unless it is set-once.
    // An error returns before the save, and then none of the list is stored.
    for (const SetValueOptions& option : options) RETURN_IF_ERROR(Apply(option, *col, feature));
    return Save(tx, feature, col, dbs.ClientId());
  }));
  log::Debug(call + " done");
  return {};
}

Status SetValue(const SyncDbs& dbs, std::string_view collection, std::string_view global_id,
                std::string_view attribute, model::InputValue value, bool set_once) {
  return SetValues(dbs, collection, global_id,
                   {{set_once, std::string(attribute), std::move(value)}});
}

Status UpdateFeaturesMatching(const SyncDbs& dbs, std::string_view attribute, const Value& value,
                              const featurelayer::FeatureAttributes& new_values) {
  std::vector<Error> failures;
  // Shared by all the transactions below: it logs a failure and keeps it, so that the work can go
  // on.
  const auto failed = [&](const Error& error) {
    log::Warnf("unable to update %v to %v: %v", attribute, value, error);
    failures.push_back(error);
  };
  const auto update = [&](store::Writer& tx) -> Result<int64_t> {
    ASSIGN_OR_RETURN(auto features, tx.GetFeaturesByIndexedAttribute({}, attribute, value));
    ASSIGN_OR_RETURN(const model::CollectionPtr col, store::RequireCollection(tx));
    int64_t count = 0;
    for (model::DBFeature& feature : features) {
      // What could be set is saved all the same; the feature counts as updated only when all was.
      const Status set = model::SetKeyValues(*col, feature.Values, new_values);
      if (!set) failed(set.error().Wrap(feature.Geometry.GlobalId));
      if (const Status saved = Save(tx, feature, col, dbs.ClientId()); !saved) {
        failed(saved.error());
      } else if (set) {
        ++count;
      }
    }
    // Features that failed do not turn this into an error, which would fail the transaction for
    // those that were saved. If one of three could not take all its values, the count is 2 and the
    // failure is reported at the end.
    return count;
  };

  std::map<std::string, int64_t> updated;
  // Every feature that has no such value yet would hold the empty one.
  const std::string* text = value.IfText();
  // The null value is turned away like the empty text, before any database is looked at.
  if (value.IsNull() || (text != nullptr && text->empty())) {
    log::Infof("Indexed field %v:%v updated %v", attribute, value, updated);
    return {};
  }
  // The checked variant fails before anything is changed if some database cannot tell whether it
  // has the index.
  ASSIGN_OR_RETURN(const std::vector<syncdbs::SyncClientDatabasePtr> indexed,
                   CheckedDatabasesWithAttributeIndexForField(dbs, attribute));
  for (const auto& client : indexed) {
    // A transaction that fails is noted and the next database still gets its turn.
    const Result<int64_t> count = client->db().Transact("UpdateFeaturesMatching", update);
    if (!count) failed(count.error());
    if (count.value_or(0) > 0) updated[client->Collection] = *count;
  }
  log::Infof("Indexed field %v:%v updated %v", attribute, value, updated);
  // An error here does not mean that nothing changed: updates made in other databases, or to other
  // features, are not undone.
  RETURN_IF_ERROR(JoinErrors(std::move(failures)), "unable to update the features with %v %v",
                  attribute, value);
  return {};
}

}  // namespace ovra::syncfeatures
