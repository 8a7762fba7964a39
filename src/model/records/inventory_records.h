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
  // A plain double has no unset state: 0 stands both for no value and for the start of 1970.
  double P_CREATED_DATE = 0;
  // The id to pass to NumPlants(), which compares it with the P_INVENTORYPLACEGLOBALID of each
  // product.
  std::string P_GLOBALID;
  std::string P_MODIFIEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_TYPE;
  std::string NAME;
};
// The keys mix upper and lower case, so they are spelled out: the name P_CREATED_DATE does not
// show that its key is "_created_Date".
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
  // NumPlants() counts a product only when this equals the wanted id exactly, so a difference in
  // letter case leaves the stock out.
  std::string P_INVENTORYPLACEGLOBALID;
  double P_LAST_TRANSACTION_CREATED_DATE = 0;
  std::string P_MODIFIEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_TYPE;
  // Added up by NumPlants() as it stands: 100 and 50 at one place give 150, and a negative stock
  // lowers the sum.
  int64_t NUMPLANTS = 0;
  // Plays no part in NumPlants(): a stock of 40 with 20 per case counts as 40, not 800.
  int64_t NUMPLANTSPERCASE = 0;
  std::string PRODUCTDETAILS;
  std::string PRODUCTNAME;
  std::string PROVENIENS;
};
// Members and keys are paired by hand. Swapping the keys of two string members, such as the two
// ids, still compiles.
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
  // A text of its own, which does not follow a later change to the product's PRODUCTNAME.
  std::string PRODUCTNAME;
  // Setting this leaves the NUMPLANTS of the product as it was. Nothing in the type relates its
  // sign to TRANSACTIONTYPE.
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

// The plant types that the done work of one stand plans, in six slots.
struct DoneWorkCompatible : ModelWithGeom {
  // Must equal the length of the member tables behind the accessors; raised alone, it would let
  // slot 7 read past their end.
  static constexpr int kSlots = 6;
  // The names in this record do not follow from the keys as in the others: PlantTypeId1 has the
  // key "_plantTypeIdentifier_1". Members with the same digit form one slot.
  std::string PlantTypeDesc1;
  std::string PlantTypeDesc2;
  std::string PlantTypeDesc3;
  std::string PlantTypeDesc4;
  std::string PlantTypeDesc5;
  std::string PlantTypeDesc6;
  std::string PlantTypeId1;
  std::string PlantTypeId2;
  std::string PlantTypeId3;
  std::string PlantTypeId4;
  std::string PlantTypeId5;
  std::string PlantTypeId6;
  // Read these through getNumPlannedPlants(), which copes with the comma and gives a whole number:
  // "12,5" counts as 13.
  std::string NumPlannedPlants1;  // A decimal number as text, with a point or a comma.
  std::string NumPlannedPlants2;
  std::string NumPlannedPlants3;
  std::string NumPlannedPlants4;
  std::string NumPlannedPlants5;
  std::string NumPlannedPlants6;
  std::string GlobalId;

  // Slot 1 to 6.
  const std::string& PlantTypeDesc(int slot) const;
  // As with PlantTypeDesc(), a slot outside the range gives an empty string. The reference
  // otherwise points into the record and must not be kept longer than it.
  const std::string& PlantTypeId(int slot) const;
  // The planned plants of the slot, rounded half away from zero. A text that is empty, not finite
  // or beyond 64 bits is logged and counts as 0.
  int64_t getNumPlannedPlants(int slot) const;
};
// In the quantity keys the slot is the middle digit: "QuantityPlants3_Decimal1" belongs to slot 3,
// and the ending is the same for all six.
RECORD(DoneWorkCompatible) = {
    FIELD(PlantTypeDesc1, "plant_type_description_1"),
    FIELD(PlantTypeDesc2, "plant_type_description_2"),
    FIELD(PlantTypeDesc3, "plant_type_description_3"),
    FIELD(PlantTypeDesc4, "plant_type_description_4"),
    FIELD(PlantTypeDesc5, "plant_type_description_5"),
    FIELD(PlantTypeDesc6, "plant_type_description_6"),
    FIELD(PlantTypeId1, "_plantTypeIdentifier_1"),
    FIELD(PlantTypeId2, "_plantTypeIdentifier_2"),
    FIELD(PlantTypeId3, "_plantTypeIdentifier_3"),
    FIELD(PlantTypeId4, "_plantTypeIdentifier_4"),
    FIELD(PlantTypeId5, "_plantTypeIdentifier_5"),
    FIELD(PlantTypeId6, "_plantTypeIdentifier_6"),
    FIELD(NumPlannedPlants1, "QuantityPlants1_Decimal1"),
    FIELD(NumPlannedPlants2, "QuantityPlants2_Decimal1"),
    FIELD(NumPlannedPlants3, "QuantityPlants3_Decimal1"),
    FIELD(NumPlannedPlants4, "QuantityPlants4_Decimal1"),
    FIELD(NumPlannedPlants5, "QuantityPlants5_Decimal1"),
    FIELD(NumPlannedPlants6, "QuantityPlants6_Decimal1"),
    FIELD(GlobalId, "_globalId"),
};

// The plants of all the products at one place.
int64_t NumPlants(const InventoryProductCommonList& products, std::string_view place_global_id);

}  // namespace ovra::model
