#include "rireroro/records/purchase_order_rules.h"

#include <optional>
#include <string>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/zone.h"
#include "base/text/strings.h"

namespace ovra::rireroro {
namespace {

void normalizeOrgNumWhitespaceForVsys(std::optional<std::string>& org_num) {
  if (org_num) *org_num = text::Join(text::Fields(*org_num), "");
}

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

void MakeSurePeriodsAreCurrent(SDExtPurchaseLine& line, const Clock& clock) {
  const int64_t current = CurrentPeriod(clock);
  if (line.PeriodStart && *line.PeriodStart < current) {
    log::Debugf("Setting line period start to %v (was %v)", current, *line.PeriodStart);
    line.PeriodStart = current;
  }
  const int64_t line_num = line.LineNum.value_or(0);
  for (SDExtDeliveryScheduleList& schedule : line.DeliveryScheduleList) {
    if (schedule.PeriodStart < current) {
      log::Debugf("Setting line %d period start to %v (was %v)", line_num, current,
                  schedule.PeriodStart);
      schedule.PeriodStart = current;
    }
    if (schedule.PeriodStop && *schedule.PeriodStop < current) {
      log::Debugf("Setting line %d period stop to %v (was %v)", line_num, current,
                  *schedule.PeriodStop);
      schedule.PeriodStop = current;
    }
  }
}

bool HasValidHeadID(const SDExtPurchaseOrder& order) {
  return !order.PurchaseHeadID.empty() && !order.PurchaseHeadID.contains("00000");
}

}  // namespace ovra::rireroro
