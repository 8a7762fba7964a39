// Connects the registrations of an earlier timber harvest to a silviculture job on the same
// ground. The sync server lists the earlier orders whose areas overlap a geometry; the list, with
// the user's choices, is a small JSON document that the host keeps on the job. Connecting pulls an
// order's registrations from the server, stamped with the job as their parent; disconnecting
// forgets them locally again. Any thread may call these; each runs on the caller's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "geo/geometry/records.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

inline constexpr char kConnectedFeaturesPurchaseOrder[] = "purchaseOrder";

struct ConnectedFeaturesOrder {
  std::string title;
  std::string subtitle;
  std::string globalId;   // The order's head id.
  std::string orderType;  // Always "purchaseOrder".
  bool connected = false;
  std::string companyPrefix;
  std::string fieldName;  // Always "_headId".
};
RECORD(ConnectedFeaturesOrder) = {
    FIELD(title, "title"),         FIELD(subtitle, "subtitle"),
    FIELD(globalId, "globalId"),   FIELD(orderType, "orderType"),
    FIELD(connected, "connected"), FIELD(companyPrefix, "companyPrefix"),
    FIELD(fieldName, "fieldName"),
};

// Null orders only in the document of a job without child features.
struct ConnectedFeatures {
  std::optional<std::vector<ConnectedFeaturesOrder>> orders;
  std::string geometryHash;  // Of the geometry text that the orders were found for.
};
RECORD(ConnectedFeatures) = {
    FIELD(orders, "orders"),
    FIELD(geometryHash, "geometryHash"),
};

struct ConnectedFeaturesRequest {
  std::string companyPrefix;
  geometry::PolygonGeometries polygons;
};
RECORD(ConnectedFeaturesRequest) = {
    FIELD(companyPrefix, "companyPrefix"),
    FIELD(polygons, "polygons"),
};

struct OrderSummary {
  std::string headId;
  std::string title;
  std::string subTitle;
};
RECORD(OrderSummary) = {
    FIELD(headId, "headId"),
    FIELD(title, "title"),
    FIELD(subTitle, "subTitle"),
};

struct ConnectedFeaturesResponse {
  std::vector<OrderSummary> summaries;
};
RECORD(ConnectedFeaturesResponse) = {FIELD(summaries, "summaries")};

// The registrations that an earlier harvest may lend a job, before the company prefix.
inline constexpr std::string_view kConnectedFeatureCollections[] = {
    "Sporlogg", "RegistreringerPunkt", "RegistreringerLinjer", "RegistreringerFlater"};

// The connections for the box around the job's child features.
ByteResult ReloadSkogkulturOrderConnectedFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const std::string& existing,
                                                  const std::string& parent_global_id);
// The connections for a JSON list of ArcGIS polygons. The same geometry answers `existing`
// unchanged, without asking the server; the user's choices carry over to orders still listed.
ByteResult ReloadConnectedFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                   const std::string& existing, const std::string& geometry);

// Asks the sync server; a status other than 2xx is an error.
Result<ConnectedFeaturesResponse> getConnectedFeaturesForGeometry(const PlannerState& state,
                                                                  const std::string& geometry);
ConnectedFeatures newConnectedFeatures(const ConnectedFeaturesResponse& response,
                                       std::string_view geometry, std::string_view company_prefix);

// "La til N kartobjekter".
StringResult ConnectFeature(PlannerEnv& env, const PlannerStatePtr& state,
                            const std::string& job_global_id, const std::string& other_head_id);
// Forgets the registrations of the order that carry the job as their parent, sparing those with a
// local change that has not been pushed.
BoolResult DisconnectFeature(PlannerEnv& env, const PlannerStatePtr& state,
                             const std::string& job_global_id, const std::string& other_head_id);

std::string geometryHash(std::string_view geometry);

}  // namespace ovra::planner
