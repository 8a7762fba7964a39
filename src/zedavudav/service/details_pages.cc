#include "zedavudav/service/details_pages.h"

#include "devadav/texts/language_choice.h"
#include "planner/featuresave/featuresave.h"
#include "zedavudav/jobpages/pages.h"
#include "zedavudav/service/zedavudav.h"

namespace ovra::zedavudav {
namespace {

constexpr const char* kForestFundButtons[] = {
    "reset_skogfond",
    "send_summary_to_user",
    "send_to_skogfond_only",
    "send_to_skogfond_and_forest_owner",
};

Error NotAvailable(std::string_view what) { return Errorf("%v is not available", what); }

}  // namespace

details::DetailsTables AdminDetailsTables() {
  details::DetailsTables tables;
  jobpages::AddJobPages(tables);
  tables.pages[svc::SilviCultureSkogfond] = {
      .load = [](const details::PageEnv&, std::optional<details::EditFeature>&,
                 const svc::DetailsPageRequest&) -> Result<svc::EditModelPage> {
        return NotAvailable("the forest-fund page");
      },
      .build = [](const details::PageEnv&, details::EditFeature&) -> Result<svc::EditModelPage> {
        return NotAvailable("the forest-fund page");
      },
  };
  for (const char* id : kForestFundButtons) {
    tables.buttons[id] = [id](const details::PageEnv&,
                              const details::ButtonPress&) -> Result<svc::EmptyResponse> {
      return NotAvailable(Sprintf("button %v", id));
    };
  }
  tables.uploads[svc::INVOICE] =
      [](const details::PageEnv&, details::Slots&,
         const svc::EditModelUploadFileButtonField&) -> Result<svc::EmptyResponse> {
    return NotAvailable("the invoice upload");
  };
  tables.files[svc::INVOICE] = [](const details::PageEnv&,
                                  details::Slots&) -> Result<svc::DetailsGetFileResponse> {
    return NotAvailable("the invoice file");
  };
  return tables;
}

details::PageEnv Zedavudav::detailsEnv() const {
  const appstate::Snapshot app = snapshot();
  const std::shared_ptr<planner::Planner> planner = planner_;
  return {
      .app = app,
      .config = config_,
      .tables = lists_->tables(),
      .contractors = lists_->contractors(),
      .language = apptexts::GetLanguage(app.store()),
      .store = [planner](std::string_view encoded, const std::string& collection) -> std::string {
        if (!planner) return "configClient is required";
        return planner::SavePBSlimFeature_PBSlimFeature(planner->env(), planner->state(),
                                                        std::string(encoded), collection)
            .Failure;
      },
      .announce =
          [lists = lists_, app](const std::string& collection,
                                const std::vector<std::string>& updated) {
            lists->SyncCollectionUpdated(app, collection, updated, {});
          },
  };
}

}  // namespace ovra::zedavudav
