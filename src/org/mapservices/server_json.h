// The map-services document, "server.json": the outside services that maps are drawn from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"

namespace ovra::mapservices {

using ExpirationDays = int64_t;

// Display names of result fields, by field name.
using FieldAliases = std::map<std::string, std::string>;

// The spatial reference of a service that names none.
inline constexpr int64_t kDefaultWkid = 25833;

// An ArcGIS map service.
struct AgsService {
  std::string Name;  // The key that the map configuration's layers use.
  std::string Alias;
  std::string Url;
  std::string DisplayFieldName;
  std::string RenderDisplayFieldName;
  bool Cached = false;  // Served as tiles.
  std::string Layers;
  std::string TokenSecurity;
  int64_t MetaTileSize = 0;
  int64_t MinLevel = 0;
  int64_t MaxLevel = 0;
  std::string Styles;
  int64_t Retries = 0;
  int64_t SecondsToWait = 0;
  ExpirationDays CacheExpiresDays = 0;  // 0 stands for the document's.
  double Opacity = 0;
  FieldAliases FieldAlias;
  std::string Description;
  int64_t WKID = 0;

  ExpirationDays GetCacheExpiresDays() const { return CacheExpiresDays; }
  int64_t GetWKID() const { return WKID == 0 ? kDefaultWkid : WKID; }
};
RECORD(AgsService) = {
    FIELD(Name),
    FIELD(Alias),
    FIELD(Url),
    FIELD(DisplayFieldName),
    FIELD(RenderDisplayFieldName),
    FIELD(Cached),
    FIELD(Layers),
    FIELD(TokenSecurity),
    FIELD(MetaTileSize),
    FIELD(MinLevel),
    FIELD(MaxLevel),
    FIELD(Styles),
    FIELD(Retries),
    FIELD(SecondsToWait),
    FIELD(CacheExpiresDays),
    FIELD(Opacity),
    FIELD(FieldAlias),
    FIELD(Description),
    FIELD(WKID),
};

struct ColorReplacement {
  std::string SourceColor;
  std::string TargetColor;
  int64_t Tolerance = 0;
};
RECORD(ColorReplacement) = {FIELD(SourceColor), FIELD(TargetColor), FIELD(Tolerance)};

// An OGC Web Map Service.
struct WmsService {
  std::string Name;
  std::string Alias;
  std::string Layers;
  int64_t MinLevel = 0;
  int64_t MaxLevel = 0;
  int64_t MetaTileSize = 0;
  std::string IdentifyLayers;
  std::string Url;
  double Opacity = 0;
  ExpirationDays CacheExpiresDays = 0;  // 0 stands for the document's.
  bool UseProxy = false;
  std::string Transparent;
  std::string Styles;  // A bare value, or a piece of a query with a "styles" parameter.
  int64_t Retries = 0;
  int64_t SecondsToWait = 0;
  bool DisableIdentify = false;
  std::optional<std::string> NoResultsIfBodyContains;
  std::optional<std::string> OnlyResultsIfBodyContains;
  FieldAliases FieldAlias;
  std::string Description;
  std::string BasicAuthUsername;
  std::string BasicAuthPasswordEnc;  // Enciphered, as it stands in the document.
  std::vector<ColorReplacement> ColorReplacements;
  int64_t WKID = 0;
  int64_t FeatureCount = 0;

  ExpirationDays GetCacheExpiresDays() const { return CacheExpiresDays; }
  int64_t GetWKID() const { return WKID == 0 ? kDefaultWkid : WKID; }

  // `Styles` as a bare value.
  std::string NormalizedStylesValue() const;
  // "&STYLES=" and that value, escaped; empty when `Styles` is blank.
  std::string StylesQueryFragment() const;
};
RECORD(WmsService) = {
    FIELD(Name),
    FIELD(Alias),
    FIELD(Layers),
    FIELD(MinLevel),
    FIELD(MaxLevel),
    FIELD(MetaTileSize),
    FIELD(IdentifyLayers),
    FIELD(Url),
    FIELD(Opacity),
    FIELD(CacheExpiresDays),
    FIELD(UseProxy),
    FIELD(Transparent),
    FIELD(Styles),
    FIELD(Retries),
    FIELD(SecondsToWait),
    FIELD(DisableIdentify, "disableIdentify"),
    FIELD(NoResultsIfBodyContains),
    FIELD(OnlyResultsIfBodyContains),
    FIELD(FieldAlias),
    FIELD(Description),
    FIELD(BasicAuthUsername),
    FIELD(BasicAuthPasswordEnc),
    FIELD(ColorReplacements),
    FIELD(WKID),
    FIELD(FeatureCount),
};

// A layer that stands for several services.
struct MergedLayer {
  std::string Name;
  std::string Layers;  // The members' names, separated by commas.
  int64_t MinLevel = 0;
  int64_t MaxLevel = 0;
  ExpirationDays CacheExpiresDays = 0;

  ExpirationDays GetCacheExpiresDays() const { return CacheExpiresDays; }
};
RECORD(MergedLayer) = {
    FIELD(Name), FIELD(Layers), FIELD(MinLevel), FIELD(MaxLevel), FIELD(CacheExpiresDays),
};

struct AGOLSyncLayers {
  std::string Url;
  std::string TokenSecurity;
  std::string SourceCollection;
  std::string SourceTypeField;
  std::vector<std::string> SourceFieldValues;
};
RECORD(AGOLSyncLayers) = {
    FIELD(Url),
    FIELD(TokenSecurity),
    FIELD(SourceCollection),
    FIELD(SourceTypeField),
    FIELD(SourceFieldValues),
};

struct ZoomLevels {
  int64_t min = 0;
  int64_t max = 0;

  bool operator==(const ZoomLevels&) const = default;
};

// The whole document. A plain value: threads may share one that nobody changes.
struct Serverjson {
  ExpirationDays CacheExpiresDays = 0;  // For services that give none.
  std::string SiteName;
  int64_t TimeoutSeconds = 0;
  int64_t StatusWindowMinutes = 0;
  int64_t MaxLevel = 0;  // For services that give no positive one.
  std::vector<MergedLayer> MergedLayers;
  std::vector<AgsService> AgsServices;
  std::vector<WmsService> WmsServices;
  std::vector<mapservices::AGOLSyncLayers> AGOLSyncLayers;

  // The levels of the first ArcGIS service, WMS service or merged layer with the name. An entry
  // called "*END" has every name that ends with END.
  ZoomLevels GetMinMaxLevelForService(std::string_view name) const;

  // A copy of the first entry with exactly this name.
  std::optional<AgsService> GetAgsLayer(std::string_view name) const;
  std::optional<WmsService> GetWmsLayer(std::string_view name) const;
  std::optional<MergedLayer> GetMergedLayer(std::string_view name) const;

  // What to call a result field. A service that has aliases shows only the fields that they name:
  // for any other the answer is absent.
  std::optional<std::string> AliasForField(std::string_view field, std::string_view service) const;

  // How long answers of a service last; letter case is ignored. A merged layer lasts as long as the
  // shortest-lived of itself and its members, and -1 if any of those is negative.
  ExpirationDays CacheExpirationDaysForService(std::string_view name) const;

  // The services with a positive lifetime of their own, and the merged layers that resolve to one.
  std::map<std::string, ExpirationDays> LayersWithExpiration() const;
};
RECORD(Serverjson) = {
    FIELD(CacheExpiresDays),    FIELD(SiteName),    FIELD(TimeoutSeconds),
    FIELD(StatusWindowMinutes), FIELD(MaxLevel),    FIELD(MergedLayers),
    FIELD(AgsServices),         FIELD(WmsServices), FIELD(AGOLSyncLayers),
};

Result<Serverjson> ParseServerJSON(std::string_view json);

// The document with the bytes that it was read from. Both are immutable and cheap to pass on.
struct ServerDocument {
  std::shared_ptr<const Serverjson> parsed;
  std::shared_ptr<const std::string> bytes;
};

// As ParseServerJSON(), but the last document is kept, and answered again for the same bytes.
Result<ServerDocument> ParseServerDocument(std::string json);

// Where the document comes from; the caching proxy is one.
class ServerJSONProvider {
 public:
  virtual ~ServerJSONProvider() = default;
  virtual Result<ServerDocument> ServerJSON() = 0;
};

}  // namespace ovra::mapservices
