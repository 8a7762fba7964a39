/*
 * Assembles what the details pages run on: the fixed tables of pages, made once for the service,
 * and an environment that carries the current state into an operation. Saves go from a page
 * through the planner, and announcements go to the list pages.
 */
#include "zedavudav/service/details_pages.h"

#include "devadav/texts/language_choice.h"
#include "planner/featuresave/featuresave.h"
#include "zedavudav/forestfund/forestfund.h"
#include "zedavudav/jobpages/pages.h"
#include "zedavudav/service/zedavudav.h"

namespace ovra::zedavudav {
namespace {}  // namespace

details::DetailsTables AdminDetailsTables(oqemail::Mailer& mailer) {
  details::DetailsTables tables;
  jobpages::AddJobPages(tables);
  forestfund::AddForestFundPages(tables, {.mailer = &mailer});
  return tables;
}

details::PageEnv Zedavudav::detailsEnv() const {
  // One snapshot serves the language, the state and the announcements, so they agree within the
  // environment.
  const appstate::Snapshot app = snapshot();
  // A copy for the callback to own, so that it needs no `this`.
  const std::shared_ptr<planner::Planner> planner = planner_;
  return {
      .app = app,
      .config = config_,
      .tables = lists_->tables(),
      .contractors = lists_->contractors(),
      .language = apptexts::GetLanguage(app.store()),
      .store = [planner](std::string_view encoded, const std::string& collection) -> std::string {
        // The callback answers with the text of a failure, so a missing planner is reported the
        // same way as a failed save.
        if (!planner) return "configClient is required";
        return planner::SavePBSlimFeature_PBSlimFeature(planner->env(), planner->state(),
                                                        std::string(encoded), collection)
            .Failure;
      },
      .announce =
          [lists = lists_, app](const std::string& collection,
                                const std::vector<std::string>& updated) {
            // The empty last list means that no records are announced as deleted.
            lists->SyncCollectionUpdated(app, collection, updated, {});
          },
  };
}

}  // namespace ovra::zedavudav
