// The paged grid of purchase heads of the trade system's older interface: the query and a page
// of rows. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/oqtime/time.h"
#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

// Each field filters a column by a part of it. Absent and zero fields are left out, and the
// fields are written in this order, on which the query's checksum depends.
struct PGetVPurchaseHeadGridByParamQuery {
  std::optional<std::string> SearchBuyerName;
  // Text although the row's OrderNum is a number, because a filter may hold just a part: "23" can
  // stand for a piece of 1234.
  std::optional<std::string> SearchOrderNum;
  std::optional<std::string> SearchPurchaseHeadStatus;
  // Text here, while the row's IsMaster is a bool. The two cannot be compared without a
  // conversion.
  std::optional<std::string> SearchIsMaster;
  // Spelt "Ordre" in both the member and its key, whereas the row's column is OrderDate. Changing
  // the key's spelling would change the query text and the checksum made from it.
  std::optional<std::string> SearchOrdreDate;
  std::optional<std::string> SearchVolLineTotal;
  std::optional<std::string> SearchVolConnectedLineTotal;
  std::optional<std::string> SearchMessage;
  std::optional<std::string> SearchBuyerOrgNum;
  std::optional<std::string> SearchBuyerDepartmentName;
  std::optional<std::string> SearchSellerName;
  std::optional<std::string> SearchSellerDepartmentName;
  std::optional<std::string> SearchDeliveryTypeDescription;
  std::optional<std::string> SearchPurchaseHeadID;
  std::optional<std::string> SearchMunicipality;
  std::optional<std::string> SortField;
  std::optional<std::string> SortDirection;
  // A plain number in which 0 means that no page size was asked for. With kOmitEmpty a 0 is not
  // written, so an explicit request for zero rows cannot be expressed.
  int64_t Take = 0;
  std::optional<int64_t> PageNumber;

  // "headId H, orderNum N", of the two that are present: for logs.
  std::string String() const;
};
// Each entry carries kOmitEmpty, so a query with nothing set writes no fields. A new filter needs
// the mark too: without it, its empty value would enter the text of queries that do not use it and
// change their checksums. Reordering entries has the same effect on queries that set more than one
// field.
RECORD(PGetVPurchaseHeadGridByParamQuery) = {
    FIELD(SearchBuyerName, "SearchBuyerName", kOmitEmpty),
    FIELD(SearchOrderNum, "SearchOrderNum", kOmitEmpty),
    FIELD(SearchPurchaseHeadStatus, "SearchPurchaseHeadStatus", kOmitEmpty),
    FIELD(SearchIsMaster, "SearchIsMaster", kOmitEmpty),
    FIELD(SearchOrdreDate, "SearchOrdreDate", kOmitEmpty),
    FIELD(SearchVolLineTotal, "SearchVolLineTotal", kOmitEmpty),
    FIELD(SearchVolConnectedLineTotal, "SearchVolConnectedLineTotal", kOmitEmpty),
    FIELD(SearchMessage, "SearchMessage", kOmitEmpty),
    FIELD(SearchBuyerOrgNum, "SearchBuyerOrgNum", kOmitEmpty),
    FIELD(SearchBuyerDepartmentName, "SearchBuyerDepartmentName", kOmitEmpty),
    FIELD(SearchSellerName, "SearchSellerName", kOmitEmpty),
    FIELD(SearchSellerDepartmentName, "SearchSellerDepartmentName", kOmitEmpty),
    FIELD(SearchDeliveryTypeDescription, "SearchDeliveryTypeDescription", kOmitEmpty),
    FIELD(SearchPurchaseHeadID, "SearchPurchaseHeadId", kOmitEmpty),
    FIELD(SearchMunicipality, "SearchMunicipality", kOmitEmpty),
    FIELD(SortField, "SortField", kOmitEmpty),
    FIELD(SortDirection, "SortDirection", kOmitEmpty),
    FIELD(Take, "Take", kOmitEmpty),
    FIELD(PageNumber, "PageNumber", kOmitEmpty),
};

// One row. The fields marked "any" keep whatever JSON form they come in.
struct PPurchaseHeadResult {
  std::string PurchaseHeadID;
  int64_t OrderNum = 0;
  std::string BuyerName;
  // The status comes both as a number and as text. They are separate fields, so code that changes
  // one must change the other.
  int64_t PurchaseHeadStatusNum = 0;
  std::string PurchaseHeadStatus;
  std::string OrderDate;
  // The two volume totals are kept as Value, so look at the form that arrived before doing
  // arithmetic on them; a number is not guaranteed.
  Value VolLineTotal;
  Value VolConnectedLineTotal;
  std::string Message;
  std::string BuyerOrgNum;
  std::string BuyerDepartmentName;
  std::string SellerName;
  std::string SellerDepartmentName;
  Value DeliveryTypeDescription;
  // This and the two municipality fields are Values as well. A condition on NeedsAction must
  // handle forms other than true and false.
  Value NeedsAction;
  Value MuniNum;
  Value MuniName;
  bool IsMaster = false;
};
// The keys equal the member names except for PurchaseHeadId, which ends in a small d.
RECORD(PPurchaseHeadResult) = {
    FIELD(PurchaseHeadID, "PurchaseHeadId"),
    FIELD(OrderNum, "OrderNum"),
    FIELD(BuyerName, "BuyerName"),
    FIELD(PurchaseHeadStatusNum, "PurchaseHeadStatusNum"),
    FIELD(PurchaseHeadStatus, "PurchaseHeadStatus"),
    FIELD(OrderDate, "OrderDate"),
    FIELD(VolLineTotal, "VolLineTotal"),
    FIELD(VolConnectedLineTotal, "VolConnectedLineTotal"),
    FIELD(Message, "Message"),
    FIELD(BuyerOrgNum, "BuyerOrgNum"),
    FIELD(BuyerDepartmentName, "BuyerDepartmentName"),
    FIELD(SellerName, "SellerName"),
    FIELD(SellerDepartmentName, "SellerDepartmentName"),
    FIELD(DeliveryTypeDescription, "DeliveryTypeDescription"),
    FIELD(NeedsAction, "NeedsAction"),
    FIELD(MuniNum, "MuniNum"),
    FIELD(MuniName, "MuniName"),
    FIELD(IsMaster, "IsMaster"),
};

// Both counts are read from the answer and not derived from the rows. Code that filters or adds
// rows in VPurchaseHeadGrid leaves them unchanged, so use the vector's size for looping.
struct PGetVPurchaseHeadGridByParamResult {
  int64_t PageItemCount = 0;
  int64_t TotalItemCount = 0;
  // Parsed into a Time, unlike OrderDate in the rows, which stays text.
  Time Timestamp;
  std::vector<PPurchaseHeadResult> VPurchaseHeadGrid;
};
RECORD(PGetVPurchaseHeadGridByParamResult) = {
    FIELD(PageItemCount, "PageItemCount"),
    FIELD(TotalItemCount, "TotalItemCount"),
    FIELD(Timestamp, "Timestamp"),
    FIELD(VPurchaseHeadGrid, "VPurchaseHeadGrid"),
};

}  // namespace ovra::rireroro
