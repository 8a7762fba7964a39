// The little that identify and the map view model need to know of a map, whatever describes it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "schema/messages/messages.h"

namespace ovra::orgconfig {

class MapLayer {
 public:
  MapLayer(std::string alias, std::string name, std::string url, bool identify_disabled)
      : alias_(std::move(alias)),
        name_(std::move(name)),
        url_(std::move(url)),
        identify_disabled_(identify_disabled) {}

  const std::string& GetAlias() const { return alias_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetURL() const { return url_; }
  bool IsIdentifyDisabled() const { return identify_disabled_; }

 private:
  std::string alias_;
  std::string name_;
  std::string url_;
  bool identify_disabled_;
};

// Several threads may call an implementation at once.
class MapConfig {
 public:
  virtual ~MapConfig() = default;

  virtual std::optional<MapLayer> GetLayer(std::string_view name) const = 0;
  virtual std::string GetOrgNum() const = 0;

  // Whether the layer belongs to the vector-tile service.
  virtual bool IsVector(std::string_view name) const = 0;
};

// The map of an organisation's configuration, which must not be null.
std::shared_ptr<const MapConfig> MapConfigOf(std::shared_ptr<const pb::Config> config);

// Whether a layer stays when those that the library serves itself are taken out of a map.
using KeepChecker = std::function<bool(std::string_view name)>;

// Answers as Keep() of map_layers.h does now. It does not refer to `map`.
KeepChecker KeepCheckerOf(const pb::ConfigMap& map);

}  // namespace ovra::orgconfig
