// The orders that touch a geometry, and which of them the user has connected to it.
#pragma once

#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::model {

// Names a kind of order.
using ConnectedFeaturesType = std::string;

struct ConnectedFeaturesOrder {
  std::string Title;
  std::string Subtitle;
  std::string GlobalID;
  ConnectedFeaturesType OrderType;
  bool Connected = false;
  std::string CompanyPrefix;
  std::string FieldName;
};
RECORD(ConnectedFeaturesOrder) = {
    FIELD(Title, "title"),         FIELD(Subtitle, "subtitle"),
    FIELD(GlobalID, "globalId"),   FIELD(OrderType, "orderType"),
    FIELD(Connected, "connected"), FIELD(CompanyPrefix, "companyPrefix"),
    FIELD(FieldName, "fieldName"),
};

struct ConnectedFeatures {
  std::vector<ConnectedFeaturesOrder> Orders;
  std::string GeometryHash;

  // Connects the orders that are connected in `existing`. It never disconnects one.
  void FlagExistingConnections(const ConnectedFeatures& existing);
};
RECORD(ConnectedFeatures) = {FIELD(Orders, "orders"), FIELD(GeometryHash, "geometryHash")};

}  // namespace ovra::model
