// What the sync server's reports are asked with, and the tables that they answer.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/oqtime/zone.h"
#include "base/value/record.h"

namespace ovra::syncreports {

// The formats of a report. The empty text is JSON too.
inline constexpr char kJson[] = "json";
inline constexpr char kHtml[] = "html";
inline constexpr char kExcel[] = "excel";

struct DateRangeParams {
  // Only the dates are sent, so the zone matters: see oqtime::ToCivil().
  oqtime::Civil FromDate;
  oqtime::Civil ToDate;
  std::string Format;
  std::vector<std::string> IncludeGlobalIds;
};
using EgenkontrollAllFieldsParams = DateRangeParams;
using IncidentsParams = DateRangeParams;

struct PlantingSeasonParams {
  std::string Period;  // Required.
  std::string Format;
  std::vector<std::string> IncludeGlobalIds;
};

struct FeatureModel {
  std::string Title;
  std::vector<std::string> Columns;
  std::vector<ValueMap> Rows;  // By column.
};
RECORD(FeatureModel) = {
    FIELD(Title, "title"),
    FIELD(Columns, "columns"),
    FIELD(Rows, "rows"),
};

// Self-control of harvesting: the harvester's, the forwarder's and the control's own table.
struct EgenkontrollAllFieldsResponse {
  FeatureModel Hogst;
  FeatureModel Lass;
  FeatureModel Egenkontroll;
};
RECORD(EgenkontrollAllFieldsResponse) = {
    FIELD(Hogst, "hogst"),
    FIELD(Lass, "lass"),
    FIELD(Egenkontroll, "egenkontroll"),
};

struct IncidentsResponse {
  FeatureModel Incidents;
  std::map<std::string, std::map<std::string, std::string>> CodedValues;  // Field, code, label.
};
RECORD(IncidentsResponse) = {
    FIELD(Incidents, "incidents"),
    FIELD(CodedValues, "codedValues", kOmitEmpty),
};

struct PlantingSeasonPeriodsResponse {
  std::vector<std::string> Periods;
};
RECORD(PlantingSeasonPeriodsResponse) = {
    FIELD(Periods, "periods"),
};

struct PlantingSeasonResponse {
  FeatureModel PlantingSeason;
};
RECORD(PlantingSeasonResponse) = {
    FIELD(PlantingSeason, "plantingSeason"),
};

}  // namespace ovra::syncreports
