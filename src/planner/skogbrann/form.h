// The forest-fire preparedness form of one order: found open in the form collection, or prepared
// from the order's numbers and its orders in the trade system; then made into a PDF that is filed
// with the order's service order, where every party can fetch it.
//
// A form is open until its PDF is filed. The PDF is uploaded first and the form closed only after
// a good upload, so that a failed upload leaves the form open, its answers in reach, and a second
// try possible.
//
// One caller uses a Skogbrann at a time; it blocks on the sync server, the trade system and the
// PDF generator.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "model/records/order_num_bundle.h"
#include "rireroro/records/attachments.h"
#include "rireroro/records/trade_order.h"
#include "rireroro/tradeclient/skogbrann_client.h"
#include "schema/messages/messages.h"
#include "sync/client/sync_client_database.h"

namespace ovra::planner {

// The start of the name of every filed form.
inline constexpr std::string_view kSkogbrannFilePrefix = "SKOGBRANNBEREDSKAP__";

// What the form needs of the trade system; a planner's trade client offers it when it implements
// this too.
using tradeclient::SkogbrannClient;

class Skogbrann {
 public:
  Skogbrann(std::shared_ptr<const SkogbrannClient> client, syncclient::SyncClientDatabasePtr db,
            std::string generic_reports_template_url, std::string client_id,
            std::string config_server_url, std::string pdf_url, const Clock& clock);

  // The order's numbers; set by LoadForServiceOrderID() or by the owner.
  std::optional<model::OrderNumBundle> Bundle;

  // A failed load leaves the form without a bundle.
  Status LoadForServiceOrderID(std::string_view service_order_id);

  // The order's open form, or a new one that is prefilled and not stored.
  Result<pb::PBFeature> GetExistingOrCreateNewFeature();

  // Files the form's PDF with the service order, then closes the form.
  Result<pb::PBContractorAttachment> CreateAndUploadPDF(const pb::PBFeature& feature);

  // The forms filed for the order, without their contents.
  Result<pb::PBContractorAttachments> ExistingPdfNames() const;
  Result<pb::PBContractorAttachment> PdfForFilename(std::string_view filename) const;

 private:
  Result<pb::PBValues> NewFormValues(const model::Collection& col) const;
  Result<std::string> RenderPdf(const model::Collection& col, const pb::PBValues& values) const;
  std::string OrderNum() const;

  const std::shared_ptr<const SkogbrannClient> sd_client_;
  const syncclient::SyncClientDatabasePtr sync_db_;
  const std::string generic_reports_template_url_;
  const std::string client_id_;
  const std::string config_server_url_;
  const std::string pdf_url_;
  const Clock& clock_;
};

std::unique_ptr<Skogbrann> NewSkogbrann(std::shared_ptr<const SkogbrannClient> client,
                                        syncclient::SyncClientDatabasePtr db,
                                        std::string generic_reports_template_url,
                                        std::string client_id, std::string config_server_url,
                                        std::string pdf_url, const Clock& clock = SystemClock());

// Fails when the form stored under the values' id has its PDF filed. A caller may hold a copy from
// before (a second tap, a retry after the host stopped waiting on the generator): it is neither
// filed again nor stored over the closed form, which would open it.
Status RefuseIfFiled(const syncclient::SyncClientDatabase& db, const model::Collection& col,
                     const pb::PBValues& values);

// "SKOGBRANNBEREDSKAP__ORDER__OWNER__YYYYMMDD.PDF", the owner's name with every run of other than
// ASCII letters and digits made one "_".
std::string SkogbrannFilename(std::string_view order_num, std::string_view forest_owner, Time day,
                              const Clock& clock);

}  // namespace ovra::planner
