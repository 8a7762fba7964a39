#include "testing/planner/planner.h"

#include <cstdlib>

#include "base/log/log.h"
#include "org/companies/registry.h"
#include "planner/planner/setup.h"

namespace ovra::fixture {

PlannerApp::PlannerApp(PlannerAppOptions options)
    : app_({.app_name = "Zedavudav", .user = options.user}) {
  const std::string org_num = companies::Ulvmark().orgnum();
  app_.servers().config().Put("planner-" + companies::Ulvmark().configname() + "-beta.json",
                              options.org_config);
  app_.servers().config().Put("planner-beta.json", options.app_config);
  planner_ = planner::Planner::NewPlannerForZedaVudav(app_.env().configClient).value();
  const Status set_up = planner::SetUpPlanner(
      *planner_, {.events = events_, .app = app_.snapshot(), .currentOrgNum = [org_num] {
                    return Result<std::string>(org_num);
                  }});
  if (!set_up) {
    log::Errorf("The planner could not be set up: %v", set_up.error());
    std::abort();
  }
}

}  // namespace ovra::fixture
