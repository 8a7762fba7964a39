// The form in which the built-in collection tables are written. Private to this module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "org/syncconfig/built_in.h"

namespace ovra::syncconfig {

inline constexpr char kParentId[] = "_parentGlobalId";
inline constexpr char kWorkTeam[] = "_workTeamOrgNum";

enum Flag : unsigned {
  kNoPush = 1U << 0,
  kNoPull = 1U << 1,
  kNoMap = 1U << 2,
  kSendAllIds = 1U << 3,
};

struct Child {
  std::string collection;
  std::string reference_field;
  std::string parent_ref_field;
};

struct Equals {
  std::string attribute;
  std::string value;
};

struct Filter {
  bool by_parent = false;
  bool without_active_job = false;
  std::vector<Equals> ors;
};

struct Row {
  std::string name;
  std::string alias;
  std::string feature;
  std::string bucket;  // Without the suffix of test builds.
  uint32_t batch = 0;
  unsigned flags = 0;
  std::vector<std::string> index;
  std::optional<Filter> filter;
  std::vector<Child> children;
  std::vector<std::string> full_text;
  std::string initial_dump;
};

using Table = std::vector<Row>;

void AppendRows(const Table& table, bool is_test, std::vector<pb::ConfigSyncCollection>& to);

// Each fills in the collections of a configuration that has its app, build and organisations.
Result<SyncConfig> zedavudavSyncConfig(SyncConfig config, const ServerFeatureAccess& access);
SyncConfig devadavSyncConfig(SyncConfig config);

}  // namespace ovra::syncconfig
