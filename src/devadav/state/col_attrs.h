// A feature as the field app's lists and templates see it: a flat map of texts.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/collection/value_texts.h"
#include "model/stored/db_feature.h"

namespace ovra::appstate {

struct ColAttrs {
  std::string collection;
  std::string subCollection;  // The part of a job that the row stands for, if it does.
  model::AttributeTexts attributes;
  std::optional<model::DBGeometry> geometry;

  // Empty when there is none.
  std::string_view Attribute(std::string_view name) const {
    const auto found = attributes.find(name);
    return found == attributes.end() ? std::string_view() : found->second;
  }
};

// Never null. A row does not change once it is made, so caches, lists and threads share it.
using Row = std::shared_ptr<const ColAttrs>;
using Rows = std::vector<Row>;

using IdSet = std::set<std::string, std::less<>>;

}  // namespace ovra::appstate
