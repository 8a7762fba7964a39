// Changes attributes of synced features, as local changes that the next pass pushes. A feature is
// read and written in one transaction, so no other change of it is undone. Any thread may call
// these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/value.h"
#include "model/featurelayer/attributes.h"
#include "model/logic/write_values.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncfeatures {

using syncdbs::SyncDbs;

struct SetValueOptions {
  bool SetOnce = false;  // Leaves an attribute alone that is filled in already.
  std::string FieldName;
  model::InputValue Value;
};

// Sets all of them or none. A feature that does not exist is created, without a geometry.
Status SetValues(const SyncDbs& dbs, std::string_view collection, std::string_view global_id,
                 const std::vector<SetValueOptions>& options);
Status SetValue(const SyncDbs& dbs, std::string_view collection, std::string_view global_id,
                std::string_view attribute, model::InputValue value, bool set_once = false);

// Gives the new values to every feature with that value, in all open collections that index the
// attribute; null and the empty text name none. A database that cannot tell whether it has the
// index fails the call before anything changes; a feature or a database that cannot be changed is
// logged, does not stop the rest, and fails the call once the rest is done.
Status UpdateFeaturesMatching(const SyncDbs& dbs, std::string_view attribute, const Value& value,
                              const featurelayer::FeatureAttributes& new_values);

}  // namespace ovra::syncfeatures
