// Questions about the collections that are synced, whether configured or built into an app.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "schema/messages/messages.h"

namespace ovra::orgconfig {

// What `config.sync().collections()` is. An entry's copy constructor copies it deeply.
using ConfigSyncCollections = google::protobuf::RepeatedPtrField<pb::ConfigSyncCollection>;
using ConfigSyncChildren = google::protobuf::RepeatedPtrField<pb::ConfigSyncCollectionChild>;

// One collection.

bool HasIndexNamed(const pb::ConfigSyncCollection& collection, std::string_view field);
const pb::ConfigSyncCollectionChild* ChildReference(const pb::ConfigSyncCollection& collection,
                                                    std::string_view child);
// The default identity for a collection that has none or is null.
const pb::ConfigSyncCollectionIdentity& IdentityOrDefault(
    const pb::ConfigSyncCollection* collection);

// A list of collections. For a name that is not listed the answers are null or empty.

const pb::ConfigSyncCollection* GetCollection(const ConfigSyncCollections& list,
                                              std::string_view name);
std::string AttachmentBucketName(const ConfigSyncCollections& list, std::string_view name);
std::string AttachmentFilenamesFieldName(const ConfigSyncCollections& list, std::string_view name);
const ConfigSyncChildren& Children(const ConfigSyncCollections& list, std::string_view name);
// The alias of a listed collection, or its name when it has none.
std::string AliasForColl(const ConfigSyncCollections& list, std::string_view name);
std::vector<const pb::ConfigSyncCollection*> CollectionsForFeature(
    const ConfigSyncCollections& list, std::string_view feature, std::string_view name_prefix = {});
bool CollectionHasFeature(const ConfigSyncCollections& list, std::string_view name,
                          std::string_view feature);
// The first parent attribute that any collection names for this child.
std::optional<std::string> ParentRefField(const ConfigSyncCollections& list,
                                          std::string_view child);
// The collections that are not kept off the map.
std::vector<std::string> MapLayerNames(const ConfigSyncCollections& list);

// The configuration's sync section.

const pb::ConfigSyncCollection* GetCollection(const pb::ConfigSync& sync, std::string_view name);
std::vector<std::string> CollectionsForFeature(const pb::ConfigSync& sync,
                                               std::string_view feature);
std::vector<const pb::ConfigSyncCollection*> CollectionConfigsForFeature(const pb::ConfigSync& sync,
                                                                         std::string_view feature);
bool CollectionHasFeature(const pb::ConfigSync& sync, std::string_view name,
                          std::string_view feature);
// A collection occurs once for each time that it lists the field.
std::vector<std::string> CollectionsWithIndex(const pb::ConfigSync& sync, std::string_view field);
bool HasIndexedField(const pb::ConfigSync& sync, std::string_view field, std::string_view name);
std::string AttachmentBucketName(const pb::ConfigSync& sync, std::string_view name);
std::string AttachmentBucketNameForCollection(const pb::ConfigSync& sync, std::string_view name);
// The first alias given for the name, else the name itself, whether listed or not.
std::string AliasForCollection(const pb::ConfigSync& sync, std::string_view name);

// Makes `feature`, of the child collection, refer to its parent. A missing id or relation is only
// logged; a feature without the reference field is an error.
Status SetParentGlobalID(const pb::ConfigSync& sync, std::string_view parent,
                         std::string_view parent_global_id, std::string_view child,
                         pb::PBFeature& feature);

// The whole configuration.

// The first collection that serves the app feature, or the empty text. Null is warned of.
std::string CollectionNameForFeature(const pb::Config* config, std::string_view feature);
std::string CollectionNameTommerdrift(const pb::Config* config);
std::string CollectionNameCCOrgConfig(const pb::Config* config);
std::string CollectionNameRegistreringerPunkt(const pb::Config* config);
std::string CollectionNameSporlogg(const pb::Config* config);
std::string CollectionNameOvrakontrollDrift(const pb::Config* config);
std::string CollectionNameForeVar(const pb::Config* config);
std::string CollectionNameOvrakontrollAvsluttet(const pb::Config* config);
std::string CollectionNameOrdre(const pb::Config* config);
std::string CollectionNameMiljo(const pb::Config* config);

// Gives each configured collection among `collections` its alias, app feature and children.
void SetCollectionFields(const pb::Config& config, pb::PBCollections& collections);

}  // namespace ovra::orgconfig
