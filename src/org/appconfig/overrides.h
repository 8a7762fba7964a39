// Overrides by build number, for any configuration record that lists them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/value/record.h"

namespace ovra::appconfig {

// Sorts `config.Overrides` by `FromBuild` and applies, in that order, those that do not lie beyond
// `build`. Each setting that an override gives, other than as false, 0 or "", replaces the
// configuration's whole. An override is a record that derives from the configuration's.
template <Record Configuration>
void ApplyOverridesForBuild(Configuration& config, int64_t build) {
  std::ranges::stable_sort(config.Overrides, {}, [](const auto& entry) { return entry.FromBuild; });
  const auto overrides = config.Overrides;  // One of them may replace the list itself.
  for (const auto& entry : overrides) {
    if (entry.FromBuild <= build) MergeOverride(config, static_cast<const Configuration&>(entry));
  }
}

}  // namespace ovra::appconfig
