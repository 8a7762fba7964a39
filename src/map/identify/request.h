// What one identify run asks, and of whom. Plain values, private to this module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "geo/geometry/records.h"

namespace ovra::identify {

// Services want to know the map that was clicked in. They are told of this one, which has the point
// at its centre.
struct Screen {
  static constexpr int64_t kWidth = 500;
  static constexpr int64_t kHeight = 500;
  static constexpr int64_t kDpi = 96;

  Screen(const geometry::PointGeometry& centre, double map_width);

  double MapWidth() const { return extent.Xmax - extent.Xmin; }

  geometry::PointGeometry point;
  geometry::Extent extent;
};

struct IdentifyRequest {
  enum class Kind { kLocal, kMatrikkel, kWms, kAgs };

  Kind kind = Kind::kLocal;
  std::string layer_name;
  std::string alias;
  std::string url;  // Without the token of `token_service`.
  std::string token_service;

  // As in mapservices::WmsService.
  std::optional<std::string> no_results_if_body_contains;
  std::optional<std::string> only_results_if_body_contains;

  const std::string& DisplayName() const { return alias.empty() ? layer_name : alias; }

  // For logs.
  std::string String() const;
};

}  // namespace ovra::identify
