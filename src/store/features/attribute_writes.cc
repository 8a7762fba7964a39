// Changing one attribute of stored features. Each change reads and writes in one transaction, so
// that it cannot undo an edit that came between the two.
#include "store/features/file.h"
#include "store/features/writer.h"

namespace ovra::store {
namespace {

// Saving a row whose bytes cannot be read as one without geometry would destroy them.
Result<const geometry::Geometry*> GeometryToKeep(const model::DBGeometry& row) {
  // A null answer means that the feature has no geometry, which is a valid state to save. Null
  // with bytes present means that they could not be read, and that is the error.
  const geometry::Geometry* geom = row.Geometry();
  if (geom == nullptr && !row.GeomBytes.empty()) {
    return Errorf("stored geometry of %v cannot be read", row.GlobalId);
  }
  return geom;
}

// One call of SetAttributeValueForAttribute.
struct ValueChange {
  model::CollectionPtr collection;
  // These views borrow the arguments of the call, so a change must not outlive it.
  std::string_view field_name;
  std::string_view new_value;
  std::string_view client_id;
  std::string log_prefix;

  // The geometry is checked before anything is written. The id may differ from the row's own, in
  // which case the feature is written under the new id and the old row is left for Apply to
  // delete.
  Status Save(Writer& tx, const model::DBGeometry& row, std::string_view global_id,
              const pb::PBValues& values) const {
    ASSIGN_OR_RETURN(const geometry::Geometry* geom, GeometryToKeep(row));
    RETURN_IF_ERROR(tx.insertOrUpdateGeometry({}, global_id, values, geom, client_id, collection));
    return {};
  }

  // The values are read here, row by row, and not up front, because an earlier row of the same
  // call may already have changed or replaced this one. Saving comes before deleting, and the
  // caller's savepoint ties the two together.
  Status Apply(Writer& tx, const model::DBGeometry& row) const {
    auto stored = tx.GetValues(row.GeometryId);
    if (!stored) {
      return log::ErrWarnf("%v Unable to get values for globalId %v: %w", log_prefix, row.GlobalId,
                           stored.error());
    }
    // Moving an earlier row to this one's global id has replaced it.
    if (!*stored) return {};

    pb::PBValues& values = **stored;
    if (const Status set = model::SetValueForAttrName(*collection, values, field_name, new_value);
        !set) {
      log::Warnf("%v Unable to set value in values for geometry %v", log_prefix, row.GlobalId);
      return set.error().Wrap(row.GlobalId);
    }

    // When the changed field is the one that holds the global id, the new value is also the new
    // key. Changing it from A to B saves the feature as B and then marks A as deleted.
    const std::string_view global_id =
        field_name == collection->GlobalIdField ? new_value : row.GlobalId;
    if (const Status saved = Save(tx, row, global_id, values); !saved) {
      log::Errorf("%v Unable to update geometry %v: %v", log_prefix, row.GlobalId, saved.error());
      return saved.error().Wrap(row.GlobalId);
    }
    // With the id unchanged, the deletion below would hit the row that was just saved. This also
    // covers a new value equal to the old id.
    if (global_id == row.GlobalId) return {};
    if (const Status deleted = tx.SetDeleted(row.GlobalId, client_id); !deleted) {
      log::Errorf("Unable to delete existing object for global id change %v", deleted.error());
      return deleted.error().Wrap(row.GlobalId);
    }
    return {};
  }
};

}  // namespace

// A missing feature is an answer, kNotFound, and not an error; a missing collection is an error.
// The whole feature is written back, so its geometry has to be read and passed along even though
// only one value changes.
Result<InsertResult> Writer::SetValueForKey(std::string_view global_id, std::string_view name,
                                            model::InputValue value) {
  return Transact("InsertOrUpdateGeometry", [&](Writer& tx) -> Result<InsertResult> {
    ASSIGN_OR_RETURN(auto feature, tx.GetFeatureForGlobalId(global_id));
    if (!feature) return InsertResult::kNotFound;
    ASSIGN_OR_RETURN(const std::string client_id, tx.GetClientId());
    ASSIGN_OR_RETURN(const model::CollectionPtr collection, tx.GetTheCollection());
    if (!collection) return Errorf("collection not set");

    RETURN_IF_ERROR(
        model::SetValueForAttrName(*collection, feature->Values, name, std::move(value)));
    ASSIGN_OR_RETURN(const geometry::Geometry* geom, GeometryToKeep(feature->Geometry));
    return tx.insertOrUpdateGeometry({}, global_id, feature->Values, geom, client_id, collection);
  });
}

// One row's failure does not stop the others. If the second of three rows fails, the first and
// third are still committed and the call returns that one error, so an error here does not mean
// that nothing was changed.
Status Writer::SetAttributeValueForAttribute(std::string_view field_name,
                                             std::string_view old_value, std::string_view new_value,
                                             std::string_view client_id, IndexKind kind) {
  const Value sought(old_value);
  std::vector<Error> failures;
  const Status committed =
      InTransaction("SetAttributeValueForAttribute", [&](Writer& tx) -> Status {
        ASSIGN_OR_RETURN(const auto rows,
                         tx.GetGeometriesByIndexedAttribute({}, field_name, sought, kind));
        ASSIGN_OR_RETURN(const model::CollectionPtr collection, tx.GetTheCollection());
        // Without a record no field has an index, and nothing is found.
        if (rows.empty()) return {};

        const ValueChange change{collection, field_name, new_value, client_id,
                                 Sprintf("%v updating attribute %v from %v to %v.",
                                         collection->Name, field_name, old_value, new_value)};
        for (const model::DBGeometry& row : rows) {
          // A savepoint for each row keeps a failure from leaving half a change behind, such as a
          // feature saved under its new id while the old one is still there.
          const Status applied =
              tx.InSavepoint([&](Writer& part) { return change.Apply(part, row); });
          if (!applied) failures.push_back(applied.error());
        }
        // Success is returned even when rows have failed, because an error here would take the
        // changes of the other rows back as well.
        return {};
      });
  if (!committed) failures.push_back(committed.error());
  return JoinErrors(std::move(failures));
}

}  // namespace ovra::store
