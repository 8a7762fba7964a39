/*
 * Turns a blank PDF form into a finished document in steps that each take PDF bytes and return new
 * ones. The usual path is to download the blank, fill its text fields, tick checkboxes if the form
 * has them, and let SignAndAppendMaps add the signature and the map pages. Failures up to the
 * filling are returned to the caller, while those of signature and maps are logged and cost only
 * that part. No state is kept here between calls.
 */
#include "planner/statutoryforms/form_pdf.h"

#include <vector>

#include "base/http/errors.h"
#include "base/log/log.h"
#include "base/pdf/pdf.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/mapimages/mapimages.h"
#include "planner/mapimages/signature.h"
#include "planner/planner/http_client.h"

namespace ovra::planner {
namespace {

constexpr Duration kBlankFormTimeout = 60s;

// Where each form takes the signature.
constexpr pdf::Placement kRoadApplicationSignature = {.page = 3, .x = 350, .y = 287, .scale = 0.15};
constexpr pdf::Placement kVernskogSignature = {.page = 1, .x = 390, .y = 287, .scale = 0.086};

// `what` goes into the error texts directly before "signature", so it is either empty or ends in a
// space: "vernskog " gives "stamping vernskog signature".
Result<std::string> Stamp(std::string_view pdf, std::string_view png,
                          const pdf::Placement& placement, std::string_view what) {
  ASSIGN_OR_RETURN(const pdf::StampImage stamp, pdf::StampFromPng(png),
                   "creating %ssignature watermark", what);
  ASSIGN_OR_RETURN(std::string stamped, pdf::AddStamp(pdf, stamp, placement),
                   "stamping %ssignature", what);
  return stamped;
}

}  // namespace

void EnterField(FormFields& fields, std::string_view name, std::string text) {
  // emplace does not overwrite, so the first text entered under a name stays: entering "A" and
  // then "B" keeps "A".
  if (!text.empty()) fields.emplace(name, std::move(text));
}

ByteResult DownloadBlankForm(std::string_view path, std::string_view label) {
  const std::string message = Sprintf("Klarte ikke laste PDF-mal for %s", label);
  // Without the setting the call ends here, before any request is made.
  Result<std::string> base = GetSettings().Documents.StaticFiles.Require();
  if (!base) return NewByteResultErr(base.error(), "%s", message);
  const CancelContext limit = Context().WithTimeout(kBlankFormTimeout);
  Result<http::Response> response =
      PlannerHttpClient()->Do({.url = *base + "/" + std::string(path), .context = limit});
  if (!response) {
    if (response.error().Is(http::kBodyIncomplete)) {
      return NewByteResultErr(response.error(), "Klarte ikke lese PDF-mal for %s", label);
    }
    return NewByteResultErr(response.error(), "%s", message);
  }
  // The exchange itself succeeded, so there is no underlying error to pass on and the status line
  // takes its place. Any status other than 200 counts as a failure, even another 2xx, because the
  // body would not be known to be the form.
  if (response->status != 200) {
    return NewByteResultMsg("%s: status %v", message, response->StatusLine());
  }
  return {.Bytes = std::move(response->body)};
}

Result<std::string> fillAcroFormFields(std::string_view pdf, const FormFields& fields,
                                       std::string_view log_prefix) {
  // FormFields is a plain map that can be filled without EnterField, so empty texts are dropped
  // again here. That also keeps them out of the total in the last log line.
  FormFields entered;
  for (const auto& [name, value] : fields) {
    if (!value.empty()) entered.emplace(name, value);
  }
  ASSIGN_OR_RETURN(const pdf::FilledForm form, pdf::FillTextFields(pdf, entered));
  // A value that cannot be written costs only its own field; the form fails only if no other field
  // was filled.
  for (const std::string& name : form.unwritable) {
    log::Debugf("%v: could not escape value for field %q: %v", log_prefix, name,
                "the value is not UTF-8");
  }
  // The values may name people: only the names of the fields are logged.
  for (const std::string& name : form.filled) log::Debugf("%v: filled field %q", log_prefix, name);
  if (form.filled.empty()) return Errorf("no form fields were filled");
  log::Debugf("%v: filled %d of %d fields", log_prefix, form.filled.size(), entered.size());
  return form.document;
}

Result<std::string> fillAcroFormFieldsWithCheckboxes(std::string_view pdf, const FormFields& fields,
                                                     const FormCheckboxes& checkboxes) {
  // The ticking works on the bytes that come out of the filling, so the result holds both. A
  // failed filling ends the call before any box is ticked.
  ASSIGN_OR_RETURN(std::string filled, fillAcroFormFields(pdf, fields));
  if (checkboxes.empty()) return filled;
  ASSIGN_OR_RETURN(pdf::TickedForm ticked, pdf::TickCheckboxes(filled, checkboxes));
  // Unlike text fields, checkboxes that match nothing are no failure: the form is returned with
  // its texts alone.
  if (ticked.ticked.empty()) return filled;
  for (const auto& [name, state] : ticked.ticked) {
    log::Debugf("Vernskog: checked checkbox %q = %q", name, state);
  }
  log::Debugf("Vernskog: checked %d checkboxes", ticked.ticked.size());
  // A member of a local is not moved implicitly on return, so without std::move the whole document
  // would be copied.
  return std::move(ticked.document);
}

Result<std::string> stampSignatureOnPDF(std::string_view pdf, std::string_view png) {
  return Stamp(pdf, png, kRoadApplicationSignature, "");
}

Result<std::string> stampVernskogSignature(std::string_view pdf, std::string_view png) {
  return Stamp(pdf, png, kVernskogSignature, "vernskog ");
}

Result<std::string> mapImagesToPDF(PlannerEnv&, const PlannerStatePtr& state,
                                   std::string_view head_id, std::string_view log_prefix) {
  ASSIGN_OR_RETURN(
      const pb::PBGeoJpgs images,
      MapImagesOfFeature(state, orgconfig::CollectionNameOrdre(state->orgConfig.get()), head_id));
  if (images.values().empty()) return Errorf("no map images found");
  // These are views into `images`, which must therefore stay alive and unchanged until JpegPages
  // has returned.
  std::vector<std::string_view> jpegs;
  for (const pb::PBGeoJpg& image : images.values()) {
    // An image without data is skipped, so the others still get their pages.
    if (!image.bytes().empty()) jpegs.push_back(image.bytes());
  }
  if (jpegs.empty()) return Errorf("no map image data");
  log::Debugf("%v: creating PDF from %d map images", log_prefix, jpegs.size());
  ASSIGN_OR_RETURN(std::string pages, pdf::JpegPages(jpegs, 0.9), "importing images to PDF");
  return pages;
}

Result<std::string> mergePDFs(std::string_view first, std::string_view second) {
  const std::vector<std::string_view> rest = {second};
  ASSIGN_OR_RETURN(std::string merged, pdf::Merge(first, rest), "merging PDFs");
  return merged;
}

// For example, 12 and 7 with the separator "/" give "12/7"; no numbers give an empty string.
std::string joinInts(std::span<const int64_t> numbers, std::string_view separator) {
  std::vector<std::string> texts;
  texts.reserve(numbers.size());
  for (const int64_t number : numbers) texts.push_back(Sprintf("%d", number));
  return text::Join(texts, separator);
}

// `stamp` is the form's own stamping function, since page, position and scale differ between
// forms. Signing comes before merging, so a signature that succeeded is kept even when the map
// pages fail.
std::string SignAndAppendMaps(PlannerEnv& env, const PlannerStatePtr& state,
                              std::string_view head_id, std::string pdf,
                              Result<std::string> (*stamp)(std::string_view, std::string_view),
                              std::string_view log_prefix) {
  const ByteResult signature = GetSignature(env, state);
  // Only the bytes decide: without any, the form goes on unsigned and nothing is logged.
  if (!signature.Bytes.empty()) {
    Result<std::string> signed_pdf = stamp(pdf, signature.Bytes);
    if (signed_pdf) {
      // `pdf` is replaced only on success. The stamping function gets a view of it, so after a
      // failure the unsigned form is still whole for the steps below.
      pdf = *std::move(signed_pdf);
    } else {
      log::Debugf("%v: could not stamp signature: %v", log_prefix, signed_pdf.error());
    }
  }
  const Result<std::string> maps = mapImagesToPDF(env, state, head_id, log_prefix);
  if (!maps) {
    log::Debugf("%v: no map images to append: %v", log_prefix, maps.error());
    return pdf;
  }
  Result<std::string> merged = mergePDFs(pdf, *maps);
  if (!merged) {
    log::Debugf("%v: could not append map images: %v", log_prefix, merged.error());
    return pdf;
  }
  return *std::move(merged);
}

}  // namespace ovra::planner
