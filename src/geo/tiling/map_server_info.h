// The information document of an ArcGIS map server, and the three tile schemes that are built in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "geo/geometry/records.h"
#include "geo/tiling/tiling_schema.h"

namespace ovra::tiling {

struct MapLayer {
  int64_t ID = 0;
  std::string Name;
  int64_t ParentLayerID = 0;
  bool DefaultVisibility = false;
  Value SubLayerIds;
  double MinScale = 0;
  double MaxScale = 0;
};
RECORD(MapLayer) = {
    FIELD(ID, "id"),
    FIELD(Name, "name"),
    FIELD(ParentLayerID, "parentLayerId"),
    FIELD(DefaultVisibility, "defaultVisibility"),
    FIELD(SubLayerIds, "subLayerIds"),
    FIELD(MinScale, "minScale"),
    FIELD(MaxScale, "maxScale"),
};

// A level of detail.
struct Lod {
  int64_t Level = 0;
  double Resolution = 0;  // map units per pixel
  double Scale = 0;       // the denominator
};
RECORD(Lod) = {
    FIELD(Level, "level"),
    FIELD(Resolution, "resolution"),
    FIELD(Scale, "scale"),
};

// The upper left corner of the tile in row 0, column 0.
struct TileOrigin {
  double X = 0;
  double Y = 0;
};
RECORD(TileOrigin) = {
    FIELD(X, "x"),
    FIELD(Y, "y"),
};

struct TileInfo {
  int64_t Rows = 0;  // pixels in a tile
  int64_t Cols = 0;
  int64_t Dpi = 0;
  std::string Format;
  int64_t CompressionQuality = 0;
  TileOrigin Origin;
  geometry::SpatialReference SpatialReference;
  std::vector<Lod> Lods;  // from level 0 upwards
};
RECORD(TileInfo) = {
    FIELD(Rows, "rows"),
    FIELD(Cols, "cols"),
    FIELD(Dpi, "dpi"),
    FIELD(Format, "format"),
    FIELD(CompressionQuality, "compressionQuality"),
    FIELD(Origin, "origin"),
    FIELD(SpatialReference, "spatialReference"),
    FIELD(Lods, "lods"),
};

struct DocumentInfo {
  std::string Title;
  std::string Author;
  std::string Comments;
  std::string Subject;
  std::string Category;
  std::string AntialiasingMode;
  std::string TextAntialiasingMode;
  std::string Keywords;
};
RECORD(DocumentInfo) = {
    FIELD(Title),
    FIELD(Author),
    FIELD(Comments),
    FIELD(Subject),
    FIELD(Category),
    FIELD(AntialiasingMode),
    FIELD(TextAntialiasingMode),
    FIELD(Keywords),
};

struct GeoTransform {
  int64_t Wkid = 0;
  int64_t LatestWkid = 0;
  bool TransformForward = false;
  std::string Name;
};
RECORD(GeoTransform) = {
    FIELD(Wkid, "wkid"),
    FIELD(LatestWkid, "latestWkid"),
    FIELD(TransformForward, "transformForward"),
    FIELD(Name, "name"),
};

struct DatumTransformation {
  std::vector<GeoTransform> GeoTransforms;
};
RECORD(DatumTransformation) = {
    FIELD(GeoTransforms, "geoTransforms"),
};

// A plain value; the operations only read it, and only its TileInfo and MapName.
struct MapServerInfo final : TilingSchema {
  double CurrentVersion = 0;
  std::string ServiceDescription;
  std::string MapName;
  std::string Description;
  std::string CopyrightText;
  bool SupportsDynamicLayers = false;
  std::vector<MapLayer> Layers;
  ValueList Tables;
  geometry::SpatialReference SpatialReference;
  bool SingleFusedMapCache = false;
  tiling::TileInfo TileInfo;
  geometry::Extent InitialExtent;
  geometry::Extent FullExtent;
  double MinScale = 0;
  double MaxScale = 0;
  std::string Units;
  std::string SupportedImageFormatTypes;
  tiling::DocumentInfo DocumentInfo;
  std::string Capabilities;
  std::string SupportedQueryFormats;
  bool ExportTilesAllowed = false;
  int64_t MaxExportTilesCount = 0;
  std::vector<DatumTransformation> DatumTransformations;
  bool SupportsDatumTransformation = false;
  int64_t MaxRecordCount = 0;
  int64_t MaxImageHeight = 0;
  int64_t MaxImageWidth = 0;
  std::string SupportedExtensions;

  geometry::Point GetOrigin() const override { return {TileInfo.Origin.X, TileInfo.Origin.Y}; }
  int64_t GetPixels() const override { return TileInfo.Rows; }
  // A level that the scheme lacks is logged, and has the resolution 0 and the scale -1.
  double GetResolution(int64_t level) const override;
  double GetScale(int64_t level) const override;

  // The first level whose scale is at most `scale`; 0 when there is none.
  int64_t LevelForScale(double scale) const;

  // The scale of a level. For one that the scheme lacks: that of the first level if
  // `default_to_first`, else that of the last, halved for each level beyond it. 0 without levels.
  double ScaleForLevel(int64_t level, bool default_to_first = false) const;
};
RECORD(MapServerInfo) = {
    FIELD(CurrentVersion, "currentVersion"),
    FIELD(ServiceDescription, "serviceDescription"),
    FIELD(MapName, "mapName"),
    FIELD(Description, "description"),
    FIELD(CopyrightText, "copyrightText"),
    FIELD(SupportsDynamicLayers, "supportsDynamicLayers"),
    FIELD(Layers, "layers"),
    FIELD(Tables, "tables"),
    FIELD(SpatialReference, "spatialReference"),
    FIELD(SingleFusedMapCache, "singleFusedMapCache"),
    FIELD(TileInfo, "tileInfo"),
    FIELD(InitialExtent, "initialExtent"),
    FIELD(FullExtent, "fullExtent"),
    FIELD(MinScale, "minScale"),
    FIELD(MaxScale, "maxScale"),
    FIELD(Units, "units"),
    FIELD(SupportedImageFormatTypes, "supportedImageFormatTypes"),
    FIELD(DocumentInfo, "documentInfo"),
    FIELD(Capabilities, "capabilities"),
    FIELD(SupportedQueryFormats, "supportedQueryFormats"),
    FIELD(ExportTilesAllowed, "exportTilesAllowed"),
    FIELD(MaxExportTilesCount, "maxExportTilesCount"),
    FIELD(DatumTransformations, "datumTransformations"),
    FIELD(SupportsDatumTransformation, "supportsDatumTransformation"),
    FIELD(MaxRecordCount, "maxRecordCount"),
    FIELD(MaxImageHeight, "maxImageHeight"),
    FIELD(MaxImageWidth, "maxImageWidth"),
    FIELD(SupportedExtensions, "supportedExtensions"),
};

// The built-in scheme: that of vector tiles if `vector_tiles`, else web mercator for wkid 3857,
// else the raster scheme of EPSG:25833.
MapServerInfo ReadMapServerInfoForWKID(int64_t wkid, bool vector_tiles = false);

}  // namespace ovra::tiling
