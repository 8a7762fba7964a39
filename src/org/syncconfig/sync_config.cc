#include "org/syncconfig/sync_config.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "org/accesscontrol/access_grant.h"

namespace ovra::syncconfig {
namespace {

using Entry = pb::ConfigSyncCollection;
using FilterValues = google::protobuf::RepeatedPtrField<pb::ConfigSyncFilterValue>;
using Texts = std::span<const std::string>;

FilterValues ResolveOrgNums(const FilterValues& values, Texts org_nums) {
  FilterValues resolved;
  for (const auto& value : values) {
    if (value.stringvalue() != kOrgNumPlaceholder) {
      *resolved.Add() = value;
      continue;
    }
    for (const std::string& org_num : org_nums) {
      auto& equals = *resolved.Add();
      equals.set_attributename(value.attributename());
      equals.set_stringvalue(org_num);
    }
  }
  return resolved;
}

FilterValues ResolveGrants(const FilterValues& values, Texts grants) {
  FilterValues resolved;
  for (const auto& value : values) {
    if (value.stringvalue() != kAccessGrantsPlaceholder) {
      *resolved.Add() = value;
    } else if (!grants.empty()) {
      auto& any_of = *resolved.Add();
      any_of.set_attributename(value.attributename());
      any_of.set_operator_("anyOf");
      any_of.mutable_anyofvalues()->Add(grants.begin(), grants.end());
    }
  }
  return resolved;
}

Entry fixOrgNumFilter(Texts org_nums, Texts grants, Entry entry) {
  pb::ConfigSyncFilter& filter = *entry.mutable_syncfilter();
  *filter.mutable_ors() = ResolveOrgNums(ResolveGrants(filter.ors(), grants), org_nums);
  // No feature has several numbers at once, so they are not put among the conditions that must all
  // hold.
  *filter.mutable_ands() = ResolveGrants(filter.ands(), grants);
  return entry;
}

Entry WithPrefix(const std::string& prefix, Entry entry) {
  entry.set_name(prefix + entry.name());
  if (!entry.attachmentsbucket().empty()) {
    entry.set_attachmentsbucket(text::ToLower(prefix) + entry.attachmentsbucket());
  }
  for (auto& child : *entry.mutable_children())
    child.set_collectionname(prefix + child.collectionname());
  return entry;
}

Texts GrantsFor(const SyncConfig& config, std::string_view prefix) {
  return text::ContainsString(config.AccessGrantsPrefixes, prefix) ? config.AccessGrants : Texts();
}

AllFeatureAccessConfigs EntriesOfTheUser(const SyncConfig& config) {
  AllFeatureAccessConfigs matched;
  for (const std::string& org_num : config.OrgNums) {
    for (const auto& access : config.OrganizationsWithAccessToAllFeatures) {
      if (!org_num.empty() && access.OrgNum == org_num) matched.push_back(access);
    }
  }
  return matched;
}

void ReplaceByUnfiltered(const AllFeatureAccessConfigs& matched, std::vector<Entry>& entries) {
  std::erase_if(entries, [&](const Entry& entry) {
    const bool listed = std::ranges::any_of(matched, [&](const auto& access) {
      return text::ContainsString(access.Collections, entry.name());
    });
    if (listed) log::Debugf("AFA removed sync config %v", entry.name());
    return listed;
  });
  for (const auto& access : matched) {
    for (const std::string& name : access.Collections) {
      Entry& entry = entries.emplace_back();
      entry.set_name(name);
      entry.set_disablepush(true);
      entry.mutable_syncfilter()->set_synceverything(true);
      log::Debugf("AFA Syncing all features for %v (org num %v has full acccess)", name,
                  access.OrgNum);
    }
  }
}

void DisablePush(const AllFeatureAccessConfig& access, std::vector<Entry>& entries) {
  for (const std::string& name : access.DisablePushCollections) {
    for (Entry& entry : entries) {
      if (entry.name() != name) continue;
      entry.set_disablepush(true);
      log::Debugf("AFA disabling push for %v (org num %v has read-only access)", name,
                  access.OrgNum);
    }
  }
}

BuiltSyncConfig fixAccessToAllFeatures(const SyncConfig& config, std::vector<Entry> entries) {
  BuiltSyncConfig built{.all_feature_access = EntriesOfTheUser(config)};
  ReplaceByUnfiltered(built.all_feature_access, entries);
  for (const auto& access : built.all_feature_access) DisablePush(access, entries);
  for (Entry& entry : entries) built.collections.Add(std::move(entry));
  return built;
}

}  // namespace

BuiltSyncConfig SyncConfig::Build(Texts prefixes) const {
  std::vector<Entry> entries;
  for (const Entry& fixed : Collections) {
    const Texts grants =
        fixed.name().size() < 2 ? Texts() : GrantsFor(*this, fixed.name().substr(0, 2));
    entries.push_back(fixOrgNumFilter(OrgNums, grants, fixed));
  }
  for (const std::string& prefix : prefixes) {
    for (const Entry& entry : CollectionTemplates) {
      entries.push_back(
          fixOrgNumFilter(OrgNums, GrantsFor(*this, prefix), WithPrefix(prefix, entry)));
    }
  }
  return fixAccessToAllFeatures(*this, std::move(entries));
}

std::vector<std::string> AccessGrantTokens(Texts org_nums, std::string_view role) {
  std::vector<std::string> tokens;
  for (const std::string& org_num : org_nums) {
    if (text::IsBlank(org_num)) continue;
    if (auto token = accesscontrol::Format(text::TrimSpace(org_num), role)) {
      tokens.push_back(*std::move(token));
    } else {
      log::Warnf("Skipping _accessGrants filter token: %v", token.error());
    }
  }
  return text::Unique(tokens);
}

}  // namespace ovra::syncconfig
