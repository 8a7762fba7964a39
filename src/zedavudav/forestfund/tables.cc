// What the forest-fund page adds to the details pages' tables.
#include "zedavudav/forestfund/forestfund.h"

namespace ovra::forestfund {

// Moves the services into one shared constant object. The handlers stored in the tables run long
// after this function has returned, so each keeps that object alive through its own copy of the
// pointer.
void AddForestFundPages(details::DetailsTables& tables, Services given) {
  const auto services = std::make_shared<const Services>(std::move(given));
  // Captures the pointer by value; a reference to the local would dangle once the tables outlive
  // this call. Each handler below copies this lambda in turn and builds a fresh FundEnv per call
  // from the caller's page and slots.
  const auto with = [services](const PageEnv& env, Slots& slots) {
    return FundEnv{.page = env, .services = *services, .slots = slots};
  };
  tables.pages[svc::SilviCultureSkogfond] = {
      .loadWithSlots =
          [with](const PageEnv& env, Slots& slots, const svc::DetailsPageRequest& request) {
            return reloadSkogfondEditModelPage(with(env, slots), request.jobid(), false);
          },
      .buildWithSlots = [with](
                            const PageEnv& env, Slots& slots,
                            EditFeature& state) { return toSkogFondPage(with(env, slots), state); },
  };
  tables.buttons["reset_skogfond"] = [with](const PageEnv& env, const details::ButtonPress& press) {
    return handleButtonResetSkogfondPressed(with(env, press.slots));
  };
  tables.buttons["send_summary_to_user"] = [with](const PageEnv& env,
                                                  const details::ButtonPress& press) {
    return handleButtonSendSummaryToUserPressed(with(env, press.slots));
  };
  // Two buttons share one handler and differ only in the flag, which each lambda copies, so that
  // it outlives the loop variable.
  for (const auto& [id, to_owner] : {std::pair("send_to_skogfond_and_forest_owner", true),
                                     std::pair("send_to_skogfond_only", false)}) {
    tables.buttons[id] = [with, to_owner](const PageEnv& env, const details::ButtonPress& press) {
      return handleButtonSaveToSkogfondPressed(with(env, press.slots), press.state, to_owner);
    };
  }
  // The handler gets a pointer to the caller's upload, which is good only as long as that request
  // lives.
  tables.uploads[svc::INVOICE] = [with](const PageEnv& env, Slots& slots,
                                        const svc::EditModelUploadFileButtonField& upload) {
    return handleButtonUploadInvoicePressed(with(env, slots), &upload);
  };
  tables.files[svc::INVOICE] = [with](const PageEnv& env,
                                      Slots& slots) -> Result<svc::DetailsGetFileResponse> {
    // The invoice is shown on the forest-fund page: once another job's page has been opened, that
    // job's invoice would be shown there.
    if (!slots.lastJobId.globalid().empty()) RETURN_IF_ERROR(RequirePageOfLastJob(slots));
    ASSIGN_OR_RETURN(const std::optional<InvoiceFile> invoice,
                     getForestOwnerInvoice(with(env, slots)));
    svc::DetailsGetFileResponse file;
    // Having no invoice is not an error: the response then goes out with neither data nor filename
    // set.
    if (invoice) {
      file.set_data(invoice->data);
      file.set_filename(invoice->filename);
    }
    return file;
  };
}

}  // namespace ovra::forestfund
