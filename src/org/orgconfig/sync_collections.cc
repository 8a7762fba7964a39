#include "org/orgconfig/sync_collections.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "org/orgconfig/first_with.h"

namespace ovra::orgconfig {
namespace {

using Entry = pb::ConfigSyncCollection;

const Entry& EntryOrEmpty(const ConfigSyncCollections& list, std::string_view name) {
  const Entry* entry = GetCollection(list, name);
  return entry ? *entry : Entry::default_instance();
}

}  // namespace

bool HasIndexNamed(const Entry& collection, std::string_view field) {
  return text::ContainsString(collection.indexfields(), field);
}

const pb::ConfigSyncCollectionChild* ChildReference(const Entry& collection,
                                                    std::string_view child) {
  return FirstWith(collection.children(), &pb::ConfigSyncCollectionChild::collectionname, child);
}

const pb::ConfigSyncCollectionIdentity& IdentityOrDefault(const Entry* collection) {
  return collection ? collection->identity() : pb::ConfigSyncCollectionIdentity::default_instance();
}

const Entry* GetCollection(const ConfigSyncCollections& list, std::string_view name) {
  return FirstWith(list, &Entry::name, name);
}

std::string AttachmentBucketName(const ConfigSyncCollections& list, std::string_view name) {
  return EntryOrEmpty(list, name).attachmentsbucket();
}

std::string AttachmentFilenamesFieldName(const ConfigSyncCollections& list, std::string_view name) {
  return EntryOrEmpty(list, name).attachmentfilenamesfield();
}

const ConfigSyncChildren& Children(const ConfigSyncCollections& list, std::string_view name) {
  return EntryOrEmpty(list, name).children();
}

std::string AliasForColl(const ConfigSyncCollections& list, std::string_view name) {
  const Entry& entry = EntryOrEmpty(list, name);
  return entry.alias().empty() ? entry.name() : entry.alias();
}

std::vector<const Entry*> CollectionsForFeature(const ConfigSyncCollections& list,
                                                std::string_view feature,
                                                std::string_view name_prefix) {
  std::vector<const Entry*> found;
  for (const Entry& entry : list) {
    if (entry.appfeature() == feature && entry.name().starts_with(name_prefix))
      found.push_back(&entry);
  }
  return found;
}

bool CollectionHasFeature(const ConfigSyncCollections& list, std::string_view name,
                          std::string_view feature) {
  return std::any_of(list.begin(), list.end(), [&](const Entry& entry) {
    return entry.name() == name && entry.appfeature() == feature;
  });
}

std::optional<std::string> ParentRefField(const ConfigSyncCollections& list,
                                          std::string_view child) {
  for (const Entry& entry : list) {
    for (const auto& relation : entry.children()) {
      if (relation.collectionname() == child && !relation.parentreffield().empty()) {
        return relation.parentreffield();
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> MapLayerNames(const ConfigSyncCollections& list) {
  std::vector<std::string> names;
  for (const Entry& entry : list) {
    if (!entry.disablemap()) names.push_back(entry.name());
  }
  return names;
}

const Entry* GetCollection(const pb::ConfigSync& sync, std::string_view name) {
  return GetCollection(sync.collections(), name);
}

std::vector<std::string> CollectionsForFeature(const pb::ConfigSync& sync,
                                               std::string_view feature) {
  std::vector<std::string> names;
  for (const Entry* entry : CollectionConfigsForFeature(sync, feature))
    names.push_back(entry->name());
  return names;
}

std::vector<const Entry*> CollectionConfigsForFeature(const pb::ConfigSync& sync,
                                                      std::string_view feature) {
  return CollectionsForFeature(sync.collections(), feature);
}

bool CollectionHasFeature(const pb::ConfigSync& sync, std::string_view name,
                          std::string_view feature) {
  return CollectionHasFeature(sync.collections(), name, feature);
}

std::vector<std::string> CollectionsWithIndex(const pb::ConfigSync& sync, std::string_view field) {
  std::vector<std::string> names;
  for (const Entry& entry : sync.collections()) {
    for (const std::string& indexed : entry.indexfields()) {
      if (indexed == field) names.push_back(entry.name());
    }
  }
  return names;
}

bool HasIndexedField(const pb::ConfigSync& sync, std::string_view field, std::string_view name) {
  return std::any_of(sync.collections().begin(), sync.collections().end(), [&](const Entry& entry) {
    return entry.name() == name && HasIndexNamed(entry, field);
  });
}

std::string AttachmentBucketName(const pb::ConfigSync& sync, std::string_view name) {
  return AttachmentBucketName(sync.collections(), name);
}

std::string AttachmentBucketNameForCollection(const pb::ConfigSync& sync, std::string_view name) {
  return AttachmentBucketName(sync, name);
}

std::string AliasForCollection(const pb::ConfigSync& sync, std::string_view name) {
  for (const Entry& entry : sync.collections()) {
    if (entry.name() == name && !entry.alias().empty()) return entry.alias();
  }
  return std::string(name);
}

std::string CollectionNameForFeature(const pb::Config* config, std::string_view feature) {
  if (config == nullptr) {
    log::Warnf("OvraloggOrgConfig.CollectionNameForFeature: f is nil");
    return "";
  }
  const Entry* entry = FirstWith(config->sync().collections(), &Entry::appfeature, feature);
  return entry ? entry->name() : "";
}

std::string CollectionNameTommerdrift(const pb::Config* config) {
  return CollectionNameForFeature(config, "Tømmerdrift");
}
std::string CollectionNameCCOrgConfig(const pb::Config* config) {
  return CollectionNameForFeature(config, "SkogkulturOrgConfig");
}
std::string CollectionNameRegistreringerPunkt(const pb::Config* config) {
  return CollectionNameForFeature(config, "RegistreringerPunkt");
}
std::string CollectionNameSporlogg(const pb::Config* config) {
  return CollectionNameForFeature(config, "Sporlogg");
}
std::string CollectionNameOvrakontrollDrift(const pb::Config* config) {
  return CollectionNameForFeature(config, "OvrakontrollDrift");
}
std::string CollectionNameForeVar(const pb::Config* config) {
  return CollectionNameForFeature(config, "ForeVar");
}
std::string CollectionNameOvrakontrollAvsluttet(const pb::Config* config) {
  return CollectionNameForFeature(config, "OvrakontrollAvsluttet");
}
std::string CollectionNameOrdre(const pb::Config* config) {
  return CollectionNameForFeature(config, "Ordre");
}
std::string CollectionNameMiljo(const pb::Config* config) {
  return CollectionNameForFeature(config, "Miljø");
}

void SetCollectionFields(const pb::Config& config, pb::PBCollections& collections) {
  for (pb::PBCollection& collection : *collections.mutable_collections()) {
    const Entry* entry = GetCollection(config.sync(), collection.name());
    if (entry == nullptr) continue;
    collection.set_alias(entry->alias());
    collection.set_appfeature(entry->appfeature());
    for (const auto& relation : entry->children()) {
      pb::PBCollectionChild& child = *collection.add_children();
      child.set_name(relation.collectionname());
      child.set_referencefield(relation.referencefield());
    }
  }
}

}  // namespace ovra::orgconfig
