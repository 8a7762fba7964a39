/*
 * Builds the JSON of three screens about a job: a menu, a report on the work done and an
 * instruction with its file. Each function takes a route that has been parsed already, gets its
 * data, makes a JSON text and passes that through routing as the last step, so that the host
 * receives routes and translated texts. Failures come back inside the PBByteResult, and a step
 * that fails ends the function at once. They share no state but the snapshot of the app.
 */
#include "devadav/screens/job_screens.h"

#include <string>
#include <utility>

#include "base/log/log.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "devadav/attachments/attachments.h"
#include "devadav/documents/view_model.h"
#include "devadav/donework/report.h"
#include "devadav/jobs/work_status.h"
#include "devadav/rendering/end_report.h"
#include "devadav/rendering/json_template.h"
#include "devadav/rendering/populated.h"
#include "devadav/routing/routify.h"
#include "model/records/job_types.h"

namespace ovra::screens {

using results::NewByteResultErr;
using results::NewByteResultFailedf;

// Both the view model and the destination are optional in a route, so they are tested before use.
// The route's view model only shows that this is a menu; the content is built from the name in the
// destination.
results::PBByteResult jobMenuViewModel(const appstate::Snapshot& app, const appdoc::Route& route) {
  if (!route.ViewModel || !route.ViewModel->JobMenu || !route.Destination) {
    return NewByteResultFailedf("view model %v is not a menu view model",
                                DebugStruct(appdoc::RouteForLog(route)));
  }
  const appdoc::Destination& destination = *route.Destination;
  auto json = rendering::populatedViewModel(app, destination.ViewModelName, destination);
  if (!json) {
    return NewByteResultErr(json.error(), "unable to create view model for %v",
                            destination.ViewModelName);
  }
  return routing::routifyIntentBytes(app, *json);
}

results::PBByteResult DocumentViewModelJSON(const appstate::Snapshot& app,
                                            const appdoc::Route& route) {
  JSONDump(appdoc::RouteForLog(route), "IN  DocumentViewModelJSON");
  // A route without a destination is not refused here: the report is then asked for with empty
  // names, and what comes of it is up to CreateReport.
  const appdoc::Destination destination = route.Destination.value_or(appdoc::Destination{});
  auto report = donework::CreateReport(app,
                                       {.GlobalID = destination.GlobalID,
                                        .Collection = destination.Collection,
                                        .SubCollection = destination.SubCollection},
                                       false);
  if (!report) return NewByteResultErr(report.error(), "Create report failed");
  appdoc::ViewModel document;
  // The report travels inside the JSON as Base64, which needs no escaping there.
  document.Document = appdoc::Document{.B64Data = text::Base64Encode(*report),
                                       .MimeType = "text/html",
                                       .Filename = "donework.pdf",
                                       .Title = ""};
  auto json = ToJson(document);
  if (!json) return NewByteResultErr(json.error(), "Navigasjonsfeil");
  // The document holds the job's attributes, owners' and workers' names among them: its file name
  // will do.
  log::Debugf("OUT DocumentViewModelJSON: %v", document.Document->Filename);
  return routing::routifyIntentBytes(app, *json);
}

results::PBByteResult instructionViewModel(const appstate::Snapshot& app,
                                           const appdoc::Route& route) {
  if (!route.ViewModel || !route.ViewModel->Instruction || !route.Destination) {
    return NewByteResultFailedf("view model %v is not an instruction view model",
                                route.ViewModel ? route.ViewModel->Name : std::string());
  }
  const appdoc::Destination& destination = *route.Destination;
  const std::string& name = route.ViewModel->Name;
  // The file is fetched first, by the name in the route's view model and from the job that the
  // destination names. Without it no screen is built.
  auto file =
      appattachments::DownloadAttachment(app, {.Collection = destination.Collection,
                                               .SubCollection = destination.SubCollection,
                                               .GlobalID = destination.GlobalID,
                                               .Filename = route.ViewModel->Instruction->Filename});
  if (!file) {
    return results::NewByteResultLocErr(file.error(), "Innlasting av fil feilet",
                                        "Reading file failed");
  }
  // Taken anew from the configuration by name, as a copy of its own, because the next step may
  // remove a part of it and the route is const.
  std::optional<appdoc::ViewModel> copy = app.config().GetViewModel(name);
  if (!copy) return NewByteResultFailedf("Navigation failure, missing %v", name);
  // When the job is completed the instruction is still shown, but without its intent.
  if (copy->Instruction &&
      jobs::jobWorkStatus(app, destination.Collection, destination.SubCollection,
                          destination.GlobalID) == jobs::kCompleted) {
    copy->Instruction->Intent = std::nullopt;
  }
  // The serialized view model is not yet the answer: it serves as the template that the job's
  // values are filled into below.
  auto json = ToJson(*copy);
  if (!json) return NewByteResultErr(json.error(), "Unable to serialize %v", name);

  // Custom mappings are optional. When they cannot be had, the first context is null and the
  // screen is rendered from the standard values alone.
  const auto mappings = rendering::customMappings(app, destination, nullptr);
  ValueMap mapped;
  if (mappings) {
    for (const auto& [key, text] : *mappings) mapped.emplace(key, text);
  }
  // The downloaded file goes in here as Base64 text. The company is the first two bytes of the
  // collection, "UM" for "UMStand", and empty for a shorter name; the size is tested so that one
  // byte alone is not taken for a company.
  const ValueMap values = {
      {"collection", destination.Collection},
      {"subCollection", destination.SubCollection},
      {"_globalId", destination.GlobalID},
      {"filename", (*file)->GetFilename()},
      {"b64pdf", text::Base64Encode((*file)->GetData())},
      {"jobType", model::JobTypeFromString(destination.SubCollection).String()},
      {"forestCompany",
       destination.Collection.size() >= 2 ? destination.Collection.substr(0, 2) : std::string()},
  };
  const Value contexts[] = {mappings ? Value(std::move(mapped)) : Value(), Value(values)};
  auto rendered = rendering::renderJSONTemplate(*json, contexts);
  if (!rendered) return NewByteResultErr(rendered.error(), "Unable to serialize map for %v", name);
  // Routing has to follow the rendering: a route is an escaped copy of its destination, and the
  // values must be in the destination before that copy is made.
  return routing::routifyIntentString(app, *rendered);
}

}  // namespace ovra::screens
