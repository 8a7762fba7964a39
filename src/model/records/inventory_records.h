// Typed records of the plant storage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "model/records/model_with_geom.h"

namespace ovra::model {

// A place where plants are stored.
struct InventoryPlaceCommon : ModelWithGeom {
  std::string P_CREATEDBY;
  double P_CREATED_DATE = 0;
  std::string P_GLOBALID;
  std::string P_MODIFIEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_TYPE;
  std::string NAME;
};
RECORD(InventoryPlaceCommon) = {
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_TYPE, "_type"),
    FIELD(NAME, "name"),
};

// The stock of one product at one place.
struct InventoryProductCommon : ModelWithGeom {
  std::string P_CREATEDBY;
  double P_CREATED_DATE = 0;
  std::string P_GLOBALID;
  std::string P_INVENTORYPLACEGLOBALID;
  double P_LAST_TRANSACTION_CREATED_DATE = 0;
  std::string P_MODIFIEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_TYPE;
  int64_t NUMPLANTS = 0;
  int64_t NUMPLANTSPERCASE = 0;
  std::string PRODUCTDETAILS;
  std::string PRODUCTNAME;
  std::string PROVENIENS;
};
RECORD(InventoryProductCommon) = {
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_INVENTORYPLACEGLOBALID, "_inventoryPlaceGlobalId"),
    FIELD(P_LAST_TRANSACTION_CREATED_DATE, "_last_transaction_created_Date"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_TYPE, "_type"),
    FIELD(NUMPLANTS, "numPlants"),
    FIELD(NUMPLANTSPERCASE, "numPlantsPerCase"),
    FIELD(PRODUCTDETAILS, "productDetails"),
    FIELD(PRODUCTNAME, "productName"),
    FIELD(PROVENIENS, "proveniens"),
};

// Plants put into storage or taken out of it.
struct InventoryTransactionCommon : ModelWithGeom {
  std::string P_CREATEDBY;
  double P_CREATED_DATE = 0;
  std::string P_GEOMGLOBALID;
  std::string P_GLOBALID;
  std::string P_INVENTORYPLACEGLOBALID;
  std::string P_INVENTORYPRODUCTGLOBALID;
  std::string P_MODIFIEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_PARENTGLOBALID;
  std::string P_PLANTTYPEIDENTIFIER;
  std::string P_TYPE;
  std::string P_USERUUID;
  std::string P_WORKTEAMORGNUM;
  std::string BESTAND_STR;
  std::string PRODUCTNAME;
  int64_t QUANTITY = 0;
  std::string TRANSACTIONTYPE;
  std::string WHO;
};
RECORD(InventoryTransactionCommon) = {
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_GEOMGLOBALID, "_geomGlobalId"),
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_INVENTORYPLACEGLOBALID, "_inventoryPlaceGlobalId"),
    FIELD(P_INVENTORYPRODUCTGLOBALID, "_inventoryProductGlobalId"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_PARENTGLOBALID, "_parentGlobalId"),
    FIELD(P_PLANTTYPEIDENTIFIER, "_plantTypeIdentifier"),
    FIELD(P_TYPE, "_type"),
    FIELD(P_USERUUID, "_userUuid"),
    FIELD(P_WORKTEAMORGNUM, "_workTeamOrgNum"),
    FIELD(BESTAND_STR, "bestand_str"),
    FIELD(PRODUCTNAME, "productName"),
    FIELD(QUANTITY, "quantity"),
    FIELD(TRANSACTIONTYPE, "transactionType"),
    FIELD(WHO, "who"),
};

using InventoryProductCommonList = std::vector<InventoryProductCommon>;

// The plants of all the products at one place.
int64_t NumPlants(const InventoryProductCommonList& products, std::string_view place_global_id);

}  // namespace ovra::model
