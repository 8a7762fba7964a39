#include <gmock/gmock.h>

#include "base/task/task.h"
#include "devadav/setup/admin_org.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "zedavudav/exports/exports.h"

namespace ovra::exports {
namespace {

// A report of a long period may keep the server busy for longer than the core's client waits.
TEST(ReportsClient, ARequestMayTakeTwoMinutesAndNoMore) {
  fixture::App app({.app_name = "Zedavudav"});
  ASSERT_OK(appsetup::SetCurrentZedaVudavOrgNum(app.snapshot().store(), fixture::kOwnerOrgNum));
  standin::HttpServer& sync = app.servers().sync().server();
  ReportsClientHolder holder;
  svc::ExportReportsPeriodOptionsRequest request;
  request.set_type(svc::ExportReportsQuery::PlantingSeason);
  const auto ask = [&](Duration busy) {
    sync.Inject(standin::Fault::Stall().On("GET /reports/{report}").Once());
    Result<svc::ExportReportsPeriodOptionsResponse> answer;
    // The request blocks until it is answered, so it runs in a task of its own while this thread
    // moves the clock.
    task::Group asking;
    asking.Spawn([&] { answer = GetExportReportsPeriodOptions(app.snapshot(), holder, request); });
    // The request must have reached the server before the clock moves; otherwise the time might
    // pass before its limit began to count.
    sync.AwaitStalled();
    app.clock().Advance(busy);
    sync.ReleaseStalled();
    asking.Wait();
    return answer;
  };
  EXPECT_OK(ask(119s));
  EXPECT_THAT(ask(120s), FailsWith("deadline exceeded"));
}

}  // namespace
}  // namespace ovra::exports
