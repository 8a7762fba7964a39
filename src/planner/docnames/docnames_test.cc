/*
 * Checks the exact names, prefixes and queries built from a purchase order. Most cases call the
 * functions directly with small hand-made orders and a fixed time, so the expected strings can be
 * written out in full. One test changes the time zone to pin down which day is used, and the last
 * stores an order through the planner fixture and reads it back by head id.
 */
#include "planner/docnames/docnames.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>

#include "base/oqtime/device_location.h"
#include "base/oqtime/fake_clock.h"
#include "base/oqtime/layout.h"
#include "planner/localorders/store.h"
#include "testing/check/check.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;

constexpr Time kDay = FakeClock::kDefaultStart;  // 17 May 2024, noon.

// A nullopt leaves the field unset, which the names treat differently from 0 or from a blank text.
SDExtPurchaseOrder Order(std::optional<int64_t> number, std::optional<std::string> seller) {
  SDExtPurchaseOrder order;
  order.OrderNum = number;
  order.SellerName = std::move(seller);
  return order;
}

TEST(DocNames, NamesEachDocumentPieceByPiece) {
  const SDExtPurchaseOrder eik = Order(4711, "Eik Selger");
  const SDExtPurchaseOrder bare = Order(std::nullopt, std::nullopt);
  // Zero is present but not positive, so the contract shows it and the work order drops it. The
  // seller name has outer blanks, a run of blanks and a slash, which all have to shrink to
  // "EIK_SELGER_SØNN".
  const SDExtPurchaseOrder zero = Order(0, " Eik   Selger/Sønn ");
  // The seller is present but comes out empty for file names, which separates checks on presence
  // from checks on content.
  const SDExtPurchaseOrder blanks = Order(-3, "   ");
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {HarvestContractFilename(eik, kDay), "AVTALE_HOGST__4711__EIK_SELGER__20240517.pdf"},
      {HarvestContractFilename(bare, kDay), "AVTALE_HOGST__20240517.pdf"},
      {HarvestContractFilename(zero, kDay), "AVTALE_HOGST__0__EIK_SELGER_SØNN__20240517.pdf"},
      {HarvestContractFilename(blanks, kDay), "AVTALE_HOGST__-3____20240517.pdf"},
      {workOrderFilename(eik, 2, kDay), "ARBEIDSINSTRUKS_HOGST__4711__2__EIK_SELGER__20240517.pdf"},
      {workOrderFilename(bare, 1, kDay), "ARBEIDSINSTRUKS_HOGST__1__20240517.pdf"},
      {workOrderFilename(zero, 3, kDay), "ARBEIDSINSTRUKS_HOGST__3__EIK_SELGER_SØNN__20240517.pdf"},
      {workOrderFilename(blanks, 1, kDay), "ARBEIDSINSTRUKS_HOGST__1__20240517.pdf"},
      {workOrderFilenamePrefix(eik), "ARBEIDSINSTRUKS_HOGST__4711"},
      {workOrderFilenamePrefix(zero), "ARBEIDSINSTRUKS_HOGST"},
      {oldWorkOrderFilenamePrefix(eik), "Eik Selger - 4711 - "},
      {oldWorkOrderFilenamePrefix(zero), " Eik   Selger/Sønn  - "},
      {oldWorkOrderFilenamePrefix(Order(12, std::nullopt)), "12 - "},
      {oldWorkOrderFilenamePrefix(bare), ""},
      {foreVarFilename(eik, kDay), "FOREVAR__EIK_SELGER__20240517.pdf"},
      {foreVarFilename(blanks, kDay), "FOREVAR__20240517.pdf"},
      {fieldControlFilename(eik, "Drift", kDay),
       "OVRAKONTROLL__4711__DRIFT__EIK_SELGER__20240517.pdf"},
      {fieldControlFilenamePrefix(bare, "Avsluttet"), "OVRAKONTROLL__AVSLUTTET"},
      {mapImageFilename(eik, 1, kDay), "KART_1_HOGST__4711__EIK_SELGER__20240517"},
      {mapImageFilename(zero, 2, kDay), "KART_2_HOGST__EIK_SELGER_SØNN__20240517"},
      {mapImageFilename(bare, 3, kDay), "KART_3_HOGST__20240517"},
  };
  // EXPECT rather than ASSERT, so one wrong name does not hide the rows after it.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

  // The same order on the same day names its pre-notice alike; the next day not.
  EXPECT_EQ(foreVarFilename(eik, kDay + 5h), foreVarFilename(eik, kDay));
  // From noon, 5 hours more is still 17 May, while 24 hours more is 18 May.
  EXPECT_NE(foreVarFilename(eik, kDay + 24h), foreVarFilename(eik, kDay));
}

TEST(DocNames, DatesANameByTheDayTheUserSees) {
  // The system names no zone; the host has reported Norway's, where it is 01:30 on 1 July.
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the TZ value just set.
  tzset();
  // Must stay in scope until the name has been built, since the date is formatted in the device
  // location.
  const oqtime::ScopedDeviceLocation host(oqtime::NorwayZone());
  // Norway is two hours ahead of UTC in summer, so a name dated in UTC would end in 20240630 and
  // fail the test.
  const Time late = oqtime::Date(2024, 6, 30, 23, 30, 0, oqtime::Zone::Utc());
  EXPECT_EQ(HarvestContractFilename(Order(4711, "Eik"), late),
            "AVTALE_HOGST__4711__EIK__20240701.pdf");
}

TEST(DocNames, QueriesFindBothNamings) {
  using rireroro::AttachmentQueryPrimitive;
  // Matches both fields, so an alternative that filled in the wrong one, or both, would fail.
  const auto primitive = [](std::string contains, std::string prefix) {
    return ::testing::AllOf(Field(&AttachmentQueryPrimitive::Contains, contains),
                            Field(&AttachmentQueryPrimitive::Prefix, prefix));
  };
  // ElementsAre also fixes the order of the alternatives: the name as stored comes first, then the
  // newer prefix.
  EXPECT_THAT(workOrderQuery(Order(4711, "Eik Selger")).Ors,
              ElementsAre(primitive("", "Eik Selger - 4711 - "),
                          primitive("", "ARBEIDSINSTRUKS_HOGST__4711")));
  EXPECT_THAT(workOrderQuery(Order(std::nullopt, std::nullopt)).Ors,
              ElementsAre(primitive("", ""), primitive("", "ARBEIDSINSTRUKS_HOGST")));
  EXPECT_THAT(fieldControlAttachmentQuery(Order(9, "Eik"), "Drift").Ors,
              ElementsAre(primitive("", "OVRAKONTROLL__9__DRIFT__EIK"),
                          primitive("OvrakontrollDrift", "")));
}

TEST(DocNames, TheContractIsNamedByTheStoredOrder) {
  fixture::PlannerApp app;
  fixture::UseOrders(app);
  // Failure is empty on success. The ASSERT stops the test here, as the names below mean nothing
  // unless the order was stored.
  ASSERT_EQ(localorders::PersistPurchaseOrderLocally(
                app.env(), app.state(), "head-1",
                R"({"head": {"PurchaseHeadId": "head-1", "OrderNum": 7, "SellerName": "Skog AS"}})")
                .Failure,
            "");
  // The expected day is worked out from the same DocumentTime that ContractFileName uses, so no
  // date is written into the test.
  EXPECT_EQ(ContractFileName(app.env(), app.state(), "head-1"),
            "AVTALE_HOGST__7__SKOG_AS__" +
                oqtime::Format(DocumentTime(*app.state()), "20060102", oqtime::DeviceLocation()) +
                ".pdf");
  // No order was stored under this id, so the read fails and the name is empty.
  EXPECT_EQ(ContractFileName(app.env(), app.state(), "head-404"), "");
}

}  // namespace
}  // namespace ovra::planner
