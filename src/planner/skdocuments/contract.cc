#include "planner/skdocuments/contract.h"

#include "base/log/log.h"
#include "planner/jobrules/silviculture.h"
#include "planner/pdf/pdf.h"
#include "planner/skdocuments/documents.h"
#include "planner/skdocuments/stored_documents.h"
#include "planner/skdocuments/template_data.h"
#include "sync/attachments/synced.h"
#include "sync/features/by_global_id.h"

namespace ovra::planner {
namespace {

const orgconfig::ConfigSyncCollections& SyncCollections(const PlannerState& state) {
  static const orgconfig::ConfigSyncCollections kNone;
  return state.orgConfig != nullptr ? state.orgConfig->sync().collections() : kNone;
}

Result<const syncdbs::SyncDbs*> Databases(const PlannerState& state) {
  if (state.syncDbs == nullptr) return Errorf("sync databases not set up");
  return state.syncDbs.get();
}

}  // namespace

ByteResult CreateSkContractPdf(PlannerEnv& env, const PlannerStatePtr& state,
                               std::string_view global_id, std::string_view watermark,
                               bool return_html, bool upload_pdf) {
  log::Debugf("CreateSkContractPdf(globalID %v, watermark %v, returnHTML %v, uploadPDF %v)",
              global_id, watermark, return_html, upload_pdf);
  if (!return_html && !upload_pdf) {
    log::Debugf("CreateSkContractPdf: attempting to retrieve existing PDF for %v", global_id);
    const std::string job_collection = SkogkulturParentCollection(*state);
    if (!job_collection.empty()) {
      ByteResult stored = OpenSkPdfForFeature(state, global_id, job_collection);
      if (stored.Failure.empty() && !stored.Bytes.empty()) {
        log::Debugf("CreateSkContractPdf: returning existing PDF (%v bytes)", stored.Bytes.size());
        return stored;
      }
    }
    log::Debugf("CreateSkContractPdf: no existing PDF found, generating new one");
  }
  Result<std::string> built =
      _createSkPdfForFeature(env, state, global_id, "", watermark, "", return_html, upload_pdf);
  if (!built) return NewByteResultErr(built.error(), "Klarte ikke skape pdf");
  return {.Bytes = *std::move(built)};
}

Result<std::string> _createSkPdfForFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                           std::string_view global_id,
                                           std::string_view geom_collection,
                                           std::string_view watermark, std::string_view language,
                                           bool return_html, bool upload_pdf) {
  const std::string name = AttachmentKeyForCollection(state, geom_collection);
  const std::string job_collection = SkogkulturParentCollection(*state);
  if (job_collection.empty()) return Errorf("app feature skogkultur not set");
  ASSIGN_OR_RETURN(
      const std::string template_text,
      reportTemplate(env, state, geom_collection.empty() ? job_collection : geom_collection));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbs* dbs, Databases(*state));
  ASSIGN_OR_RETURN(const syncfeatures::FoundFeature job,
                   syncfeatures::PBFeatureForGlobalIDParams(*dbs, global_id, job_collection));
  if (!job.Feature) return Errorf("Could not find Skogkultur");
  ASSIGN_OR_RETURN(std::string html,
                   _renderSkFeature(env, state, global_id, job_collection, geom_collection,
                                    template_text, watermark, language, &*job.Feature));
  if (return_html) return html;
  ASSIGN_OR_RETURN(std::string pdf, renderPDF(env, state, html));
  if (upload_pdf) {
    RETURN_IF_ERROR(syncattachments::CreateAttachmentThenSync(
        *dbs, SyncCollections(*state), job_collection, global_id, name, pdf));
  }
  return pdf;
}

}  // namespace ovra::planner
