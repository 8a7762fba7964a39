/*
 * Prepares purchase orders for saving and answers small questions about them. Clean-up runs from
 * the head down through its lines and delivery schedules to the connected sales orders, editing
 * the caller's record in place, while period correction works on one line at a time against the
 * current month. The id checks share one test for real ids, and the naming functions share one
 * character filter. The remaining functions find a matching sales line and build a contractor
 * order from a job assignment. Nothing is kept between calls.
 */
#include "rireroro/records/purchase_order_rules.h"

#include <optional>
#include <string>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "model/records/job_types.h"

namespace ovra::rireroro {
namespace {

// Splits the number at white space and joins the pieces with nothing between them, so "910 000
// 001" becomes "910000001". An absent number stays absent, while one of blanks only becomes
// present but empty.
void normalizeOrgNumWhitespaceForVsys(std::optional<std::string>& org_num) {
  if (org_num) *org_num = text::Join(text::Fields(*org_num), "");
}

// March 2026 gives 202603. Since the month is at most 12, plain integer comparison follows the
// calendar: 202512 is less than 202601. The device's zone decides which month it is around
// midnight at a month's end.
int64_t CurrentPeriod(const Clock& clock) {
  const oqtime::Civil now = oqtime::ToCivil(clock.Now(), oqtime::DeviceLocation(clock));
  return int64_t{now.year} * 100 + now.month;
}

}  // namespace

void NormalizeOrgNumsForVsys(SDExtPurchaseOrder& order) {
  normalizeOrgNumWhitespaceForVsys(order.BuyerOrgNum);
  normalizeOrgNumWhitespaceForVsys(order.SellerOrgNum);
  for (SDExtPurchaseLine& line : order.Products) NormalizeOrgNumsForVsys(line);
}

void NormalizeOrgNumsForVsys(SDExtPurchaseLine& line) {
  normalizeOrgNumWhitespaceForVsys(line.MPartyOrgNum);
  normalizeOrgNumWhitespaceForVsys(line.TrAdmOrgNum);
  normalizeOrgNumWhitespaceForVsys(line.TransportAccountableOrgNum);
  for (SDExtDeliveryScheduleList& schedule : line.DeliveryScheduleList) {
    for (SDExtConnectedSalesOrders& sale : schedule.ConnectedSalesOrders) {
      normalizeOrgNumWhitespaceForVsys(sale.BuyerOrgNum);
      normalizeOrgNumWhitespaceForVsys(sale.SellerOrgNum);
    }
  }
}

// The month is read once, so all periods of the line are held against the same value even if the
// month turns during the call. With a current month of 202603, 202601 becomes 202603 and 202605
// stays.
void MakeSurePeriodsAreCurrent(SDExtPurchaseLine& line, const Clock& clock) {
  const int64_t current = CurrentPeriod(clock);
  if (line.PeriodStart && *line.PeriodStart < current) {
    // Logged before the assignment because the message quotes the old value.
    log::Debugf("Setting line period start to %v (was %v)", current, *line.PeriodStart);
    line.PeriodStart = current;
  }
  // Used for the log messages alone; a line without a number is logged as 0.
  const int64_t line_num = line.LineNum.value_or(0);
  for (SDExtDeliveryScheduleList& schedule : line.DeliveryScheduleList) {
    // The start is not optional here, so one left at its default of 0 lies before the current
    // month and is raised as well.
    if (schedule.PeriodStart < current) {
      log::Debugf("Setting line %d period start to %v (was %v)", line_num, current,
                  schedule.PeriodStart);
      schedule.PeriodStart = current;
    }
    // Start and stop are raised to the same floor, so a start that was not after its stop is still
    // not after it. An absent stop stays absent.
    if (schedule.PeriodStop && *schedule.PeriodStop < current) {
      log::Debugf("Setting line %d period stop to %v (was %v)", line_num, current,
                  *schedule.PeriodStop);
      schedule.PeriodStop = current;
    }
  }
}

// Looks for one character other than 0 and dash. "00000000-0000" and the empty string have none
// and give false; "0000-00a0" has one and gives true.
bool IsRealID(std::string_view id) { return id.find_first_not_of("0-") != std::string_view::npos; }

bool HasValidHeadID(const SDExtPurchaseOrder& order) { return IsRealID(order.PurchaseHeadID); }

bool HasLineID(const SDExtPurchaseLine& line) { return line.LineID && IsRealID(*line.LineID); }

bool ModifiedAfter(const SDExtPurchaseLine& line, const SDExtPurchaseLine& other) {
  if (!line.LastModified || !other.LastModified) return false;
  // The zero time makes an unreadable time lose against a readable later one. Two unreadable times
  // are equal, so neither line counts as newer.
  const auto read = [](const std::string& text) {
    const Result<Time> time = oqtime::TimeFromTFormattedString(text);
    if (!time) {
      log::Errorf("Unable to parse modified after %v: %v", text, time.error());
      return oqtime::kZeroTime;
    }
    return *time;
  };
  return read(*line.LastModified) > read(*other.LastModified);
}

std::string GetOrderNum(const SDExtPurchaseOrder& order) {
  // The fallback is Norwegian for "without number". An order number of 0 that is present prints as
  // "0".
  return order.OrderNum ? Sprintf("%d", *order.OrderNum) : "uten nr";
}

std::string sanitizeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    // Works byte by byte, which leaves letters such as æ and ø whole in UTF-8: their bytes are
    // never equal to an ASCII character.
    if (std::string_view("<>:\"/\\|?*%").contains(c)) c = '_';
  }
  return std::string(text::TrimSpace(safe));
}

std::string SellerNameForPDFs(const SDExtPurchaseOrder& order) {
  if (!order.SellerName) return "";
  // The filter runs last, so characters that the name conversion lets through are still replaced.
  return sanitizeFileName(text::NameInFilename(*order.SellerName));
}

std::optional<SDExtSalesOrderLine> OrderLineForShipment(
    const SDExtSalesOrder& order, const SDFindSaleOrdersForPurchaseResaleShipment& shipment) {
  for (const SDExtSalesOrderLine& line : order.Lines) {
    if (line.PriceListNum == shipment.PricelistNum &&
        line.AssortmentNum == shipment.AssortmentNum) {
      // Returned by value, so editing the result does not change the order. When several lines
      // match, their position in the order decides.
      return line;
    }
  }
  return std::nullopt;
}

// The job's id and service order id are each stored twice, on the outer record and on the inner
// Order; keep both pairs equal when changing this. Members not assigned here keep their defaults.
SDContractorOrder ToContractorOrder(const model::OQPJobAssignment& assignment) {
  SDContractorOrder order;
  order.OrderID = assignment.P_GLOBALID;
  order.Order.OrderID = assignment.P_GLOBALID;
  order.Order.ServiceOrderID = assignment.P_SERVICEORDERID;
  order.Order.OrderNum = assignment.JOBNUMBER;
  order.Order.OrderTypeNum = 4;
  order.Order.OrderStatusNum = 2;
  order.Order.Message = assignment.JOBNAME;
  order.Order.BuyerParty.OrgNum = assignment.PLANNERORGNUM;
  order.Order.BuyerParty.Name = assignment.PLANNERORGNAME;
  order.Order.SellerParty.OrgNum = assignment.P_WORKTEAMORGNUM;
  order.Order.SellerParty.Name = assignment.WORKTEAMORGNAME;
  order.ServiceOrderID = assignment.P_SERVICEORDERID;
  // The job type text is mapped to a number by the model. The tests expect 3 for "hogst+lass", and
  // 0 with a log entry for a type it does not know.
  order.ServiceItemNum = model::ServiceItemNumForJobRole(assignment.JOBTYPE);
  order.OwnershipMark = assignment.OWNERSHIPMARK;
  return order;
}

}  // namespace ovra::rireroro
