/*
 * Reorders or prunes a list of features without copying them, reading the attribute that decides
 * from each feature's values through the collection.
 */
#include "model/presentation/lists.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "model/collection/read_values.h"
#include "model/messages/features.h"

namespace ovra::model {

void SortFeaturesByCreatedDate(const Collection& col, pb::PBFeatures& features) {
  using Dated = std::pair<double, pb::PBSlimFeature*>;
  std::vector<Dated> dated;
  for (pb::PBSlimFeature& feature : *features.mutable_features()) {
    // A NaN compares false with every number, which would break the ordering that the sort relies
    // on, so it becomes 0.
    const double created = DoubleValueForAttrNameNoErr(col, feature.values(), "_created_Date");
    dated.emplace_back(std::isnan(created) ? 0 : created, &feature);
  }
  // Stable, so features with equal dates, the undated ones among them, keep their order.
  std::ranges::stable_sort(dated, std::greater(), &Dated::first);
  // Writes back a permutation of the same pointers, so the list still owns each feature exactly
  // once.
  std::ranges::transform(dated, features.mutable_features()->pointer_begin(), &Dated::second);
}

void FilterFeatures(const Collection& col, pb::PBFeatures& features, std::string_view name,
                    std::string_view text) {
  KeepFeatures(features, [&](const pb::PBSlimFeature& feature) {
    return StringValueForAttrNameNoErr(col, feature.values(), name) == text;
  });
}

}  // namespace ovra::model
