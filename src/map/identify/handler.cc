/*
 * Turns layer names and a point into a plan of requests, carries them out side by side and hands
 * each outcome to the callback as one message. A run counts its requests and ready answers before
 * it starts; a request then goes through Ask and ends in Report, which lowers the shared count
 * under a lock. Errors travel up as results and become failure answers in one place, so a failed
 * request still takes its turn in the countdown. The two single look-ups use the same sources but
 * neither the plan nor the callback.
 */
#include "map/identify/handler.h"

#include <mutex>

#include "base/cache/request_handler.h"
#include "base/http/errors.h"
#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/task/task.h"
#include "base/text/oqstring.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "map/identify/ags.h"
#include "map/identify/attributes.h"
#include "map/identify/plan.h"
#include "map/identify/wms.h"
#include "map/tokens/token_manager.h"

namespace ovra::identify {
namespace {

using Answer = pb::PBIdentifyCallback;
using Kind = IdentifyRequest::Kind;

// Asking for the mutable submessage is enough to set it, so the host can tell this answer from one
// with no outcome at all.
Answer EmptyAnswer(const std::string& layer_name) {
  Answer answer;
  answer.set_layername(layer_name);
  answer.mutable_empty();
  return answer;
}

// A list without features still sets the ags part, so the host sees a feature answer with nothing
// in it and not an empty answer.
Answer FeatureAnswer(const std::string& layer_name, pb::PBAgsIdentifyCallback features) {
  Answer answer;
  answer.set_layername(layer_name);
  *answer.mutable_ags() = std::move(features);
  return answer;
}

// A text that is not UTF-8 cannot be sent to the host, who would then wait for this answer for
// ever. Both of these may hold whatever bytes a service sent.

Answer FailureAnswer(const IdentifyRequest& request, const Error& error) {
  log::Debugf("%v got err %v %v", request.layer_name, error, request);
  Answer answer;
  answer.set_layername(request.DisplayName());
  answer.set_failure(text::ToValidUtf8(error.text()));
  return answer;
}

Answer WmsAnswer(const IdentifyRequest& request, const std::string& body) {
  // The check reads its phrases from a service record, so one is made here with just the two that
  // the request carries.
  const mapservices::WmsService phrases{
      .NoResultsIfBodyContains = request.no_results_if_body_contains,
      .OnlyResultsIfBodyContains = request.only_results_if_body_contains};
  if (WMSIdentifyBodyIsEmpty(body, &phrases)) return EmptyAnswer(request.DisplayName());

  // The page may name a property's owner: the line gives its size alone.
  log::Debugf("%v %v got response: %v", request.layer_name, http::RedactSensitiveURL(request.url),
              Sprintf("%d bytes", body.size()));
  Answer answer;
  // A page goes out under the layer's own name with the display name as its title, whereas the
  // empty answer above goes out under the display name.
  answer.set_layername(request.layer_name);
  answer.mutable_wms()->set_title(request.DisplayName());
  answer.mutable_wms()->set_html(text::ToValidUtf8(WithViewportTags(body)));
  return answer;
}

Result<Answer> AgsAnswer(const IdentifyRequest& request, const std::string& body,
                         const mapservices::Serverjson& services) {
  // A body of no bytes counts as nothing found and must be caught before the reader sees it. A
  // body that does not read is an error, which DoOne turns into a failure.
  if (body.empty()) return EmptyAnswer(request.DisplayName());
  ASSIGN_OR_RETURN(auto results, ReadAgsResults(body));
  if (results.empty()) return EmptyAnswer(request.DisplayName());

  // The size is logged here because the results are moved away in the next step.
  log::Debugf("%v %v got %v features in response", request.layer_name,
              http::RedactSensitiveURL(request.url), results.size());
  pb::PBAgsIdentifyCallback features = ToFeatures(std::move(results), request.layer_name, services);
  log::Debugf("Identify %v gave %v features", request.DisplayName(), features.features_size());
  return FeatureAnswer(request.DisplayName(), std::move(features));
}

// Nulls and empty texts are dropped before the conversion, while a null can still be told from a
// text. So alder 80, tom "" and ingen null become alder "80" alone.
void KeepAttributesAsTexts(agsidentify::AgsIdentifyResult& result) {
  std::erase_if(result.Attributes, [](const auto& attribute) {
    return attribute.second.IsNull() || attribute.second == Value("");
  });
  for (auto& [name, value] : result.Attributes) value = value.String();
}

}  // namespace

// One run. It has its own copy of the handler, which may be gone before the run is.
class IdentifyHandler::Run {
 public:
  Run(IdentifyHandler handler, std::string session_id)
      : handler_(std::move(handler)),
        session_id_(std::move(session_id)),
        requests_(PlanRequests(handler_.layer_names_, handler_.screen_, sources_)),
        tokens_(sources_.http, sources_.token_server_url) {}

  // Returns when everything has been reported.
  void DoAll() {
    // The full count stands before the first task starts, so no report can meet a count that is
    // still growing. Two requests and one ready answer give 3, and the reports carry 2, 1 and 0.
    waiting_ = static_cast<int32_t>(requests_.size() + handler_.initial_results_.size());
    if (waiting_ == 0) {
      log::Debugf("Identify session '%v' has no requests; completing with empty result",
                  session_id_);
      // Report lowers the count before it uses it, so 1 gives this lone answer the countdown 0.
      waiting_ = 1;
      Report(EmptyAnswer(""));
      return;
    }
    // The tasks refer to this run, its requests and the ready answers, so they must have ended
    // before the run is destroyed.
    task::Group tasks;
    for (const Answer& ready : handler_.initial_results_) {
      tasks.Spawn([this, &ready] { Report(ready); });
    }
    // Those that wait for the network get under way before the local ones take this thread.
    for (const IdentifyRequest& request : requests_) {
      if (request.kind != Kind::kLocal) tasks.Spawn([this, &request] { DoOne(request); });
    }
    for (const IdentifyRequest& request : requests_) {
      if (request.kind == Kind::kLocal) DoOne(request);
    }
  }

 private:
  // Whichever way Ask ends, one report follows. An early return without one would leave the
  // countdown above zero.
  void DoOne(const IdentifyRequest& request) {
    log::Debugf("Performing identify request %v", request);
    Result<Answer> answer = Ask(request);
    Report(answer ? *std::move(answer) : FailureAnswer(request, answer.error()));
  }

  // The cadastre comes first because it is no layer of the map. The check for disabled layers
  // stands before the local and network branches, so such a layer costs no query or call and still
  // reports. A name that the map does not know passes this check.
  Result<Answer> Ask(const IdentifyRequest& request) {
    if (request.kind == Kind::kMatrikkel) return AskCadastre();
    const auto layer = sources_.map->GetLayer(request.layer_name);
    if (layer && layer->IsIdentifyDisabled()) return EmptyAnswer(request.DisplayName());
    if (request.kind == Kind::kLocal) return AskCollection(request);

    ASSIGN_OR_RETURN(const std::string body, Fetch(SecuredUrl(request)));
    if (request.kind == Kind::kWms) return WmsAnswer(request, body);
    return AgsAnswer(request, body, *sources_.services);
  }

  Result<Answer> AskCadastre() const {
    ASSIGN_OR_RETURN(auto owners, sources_.matrikkel(sources_.map->GetOrgNum(), handler_.Point()));
    pb::PBAgsIdentifyCallback features;
    for (pb::PBAgsIdentifyFeature& owner : owners) *features.add_features() = std::move(owner);
    FilterAndAlias(*sources_.services, "", features);
    return FeatureAnswer("Matrikkel", std::move(features));
  }

  // An error becomes a failure, no value becomes an empty answer, and a value is reported as
  // features even when its list is empty.
  Result<Answer> AskCollection(const IdentifyRequest& request) const {
    ASSIGN_OR_RETURN(auto features,
                     IdentifyLocally(request, handler_.screen_, sources_, handler_.local_options_));
    if (!features) return EmptyAnswer(request.DisplayName());
    return FeatureAnswer(request.DisplayName(), *std::move(features));
  }

  // When no token is to be had, the service is asked without one and may decide for itself.
  std::string SecuredUrl(const IdentifyRequest& request) {
    if (request.token_service.empty()) return request.url;
    const Result<std::string> token = tokens_.GetTokenForService(request.token_service);
    if (token) return WithToken(request.url, *token);
    log::Warnf("Unable to get token for %v: %v", request.token_service, token.error());
    return request.url;
  }

  Result<std::string> Fetch(const std::string& url) const {
    // The URL may carry a token, so the log lines and error texts here use this redacted form.
    const std::string shown = http::RedactSensitiveURL(url);
    RETURN_IF_ERROR(http::ParseUrl(url), "parse %q", shown);
    log::Debugf("Identify performing GET %v", shown);
    http::Request request{.url = url,
                          .headers = {{cache::kModeHeader, cache::kWebNoCache},
                                      {cache::kCollectionHeader, "mapcache"}}};
    ASSIGN_OR_RETURN(http::Response response, sources_.http->Do(std::move(request)));
    // A status of 300 or more is an error, redirects that get this far included. A 204 passes, and
    // for an ArcGIS service its empty body then counts as nothing found.
    if (response.status > 299) {
      return Errorf("%v gave unexpected status code %v", shown, response.status);
    }
    return std::move(response.body);
  }

  // One answer at a time, so that they reach the host in the order of their countdown: a host
  // that stops at zero has had every other answer before it.
  void Report(Answer answer) {
    // The callback runs with the lock held. It must not wait for another answer of the same run,
    // since that answer needs this lock.
    const std::lock_guard lock(reporting_);
    answer.set_countdown(--waiting_);
    answer.set_identifysession(session_id_);
    log::Debugf("Identify session '%v' callback layer '%v', countdown '%v',  failure '%v'",
                session_id_, answer.layername(), answer.countdown(), answer.failure());
    sources_.callbacks(std::move(answer));
  }

  // Members are initialised in the order of their declaration: the handler first, then the
  // reference into it, then the plan and the token manager that read the sources. Keep this order.
  // As sources_ refers into the object itself, a run has to stay where it was made.
  const IdentifyHandler handler_;
  const IdentifySources& sources_ = handler_.sources_;
  const std::string session_id_;
  const std::vector<IdentifyRequest> requests_;
  maptokens::TokenManager tokens_;
  std::mutex reporting_;
  int32_t waiting_ = 0;  // Guarded by reporting_, once the answers are under way.
};

IdentifyHandler::IdentifyHandler(std::vector<std::string> layer_names,
                                 const geometry::PointGeometry& point, double map_width,
                                 IdentifySources sources)
    : layer_names_(std::move(layer_names)),
      screen_(point, map_width),
      sources_(std::move(sources)) {
  // This filters the member, as the parameter has been moved from by now.
  std::erase_if(layer_names_, [](const auto& name) { return name.ends_with("styleOverride"); });
}

void IdentifyHandler::SetOverviewMapButtonProvider(IdentifyOverviewMapButtonProvider provider) {
  local_options_.buttons = std::move(provider);
}

void IdentifyHandler::AddWhereFilters(
    const google::protobuf::RepeatedPtrField<pb::PBMapViewModelLayer>& layers) {
  // Filters are kept by layer name: a second one for the same name replaces the first, and layers
  // not mentioned keep theirs.
  for (const pb::PBMapViewModelLayer& layer : layers) {
    local_options_.where_filters[layer.name()] =
        model::WhereFromString(layer.definitionexpression());
  }
}

void IdentifyHandler::IncludeCallback(pb::PBIdentifyCallback answer) {
  initial_results_.push_back(std::move(answer));
}

std::string IdentifyHandler::Do(bool wait, std::string session_id) const {
  // The run copies the handler as it is now, so filters or answers added later do not reach it.
  // The session id is copied too, since it is also the return value.
  auto run = std::make_unique<Run>(*this, session_id);
  if (wait) {
    run->DoAll();
  } else {
    // The task owns the run, which is therefore destroyed with it and needs nothing from the
    // caller.
    task::Spawn([run = std::move(run)] { run->DoAll(); });
  }
  return session_id;
}

Result<agsidentify::AgsIdentifyResponse> IdentifyHandler::PerformFeatureDatabaseIdentify(
    std::string_view collection) const {
  // A local source is optional. No filter is passed on below, so the definition expressions do not
  // narrow this look-up.
  if (!sources_.local) return Errorf("missing local identify source");
  ASSIGN_OR_RETURN(
      FeaturesAtPoint found,
      sources_.local->GetFeaturesForPoint(Point(), std::nullopt, collection, screen_.MapWidth()));
  return AsIdentifyResponse(std::move(found.features), collection);
}

Result<agsidentify::AgsIdentifyResponse> IdentifyHandler::PerformSingleOvraGisVectorLayerIdentify(
    std::string_view layer_name) const {
  const std::optional<orgconfig::MapLayer> layer = sources_.map->GetLayer(layer_name);
  if (!layer) return Errorf("unknown layer name %v", layer_name);
  const std::string url = VectorIdentifyUrl(layer->GetURL(), screen_);
  const std::string shown = http::RedactSensitiveURL(url);
  RETURN_IF_ERROR(http::ParseUrl(url), "parse %q", shown);
  log::Debugf("Single layer identify for %v: %v", layer_name, shown);

  const Result<http::Response> response =
      sources_.http->Do({.url = url, .headers = {{cache::kModeHeader, cache::kWebNoCache}}});
  // A body that broke off gets its own wording; other failures to get a response take the general
  // one below. The status decides nothing here and is told only when the body does not read.
  if (!response && response.error().Is(http::kBodyIncomplete)) {
    return Errorf("unable to read body of %v: %w", shown, response.error());
  }
  RETURN_IF_ERROR(response, "single layer identify %v failed with", shown);
  // An answer that does not read may still hold what lies at the point: it is named by its size.
  ASSIGN_OR_RETURN(auto found, ParseJson<agsidentify::AgsIdentifyResponse>(response->body),
                   "unable to unmarshal %v code %v from %v into identifyResponse",
                   http::BodySizeForLog(response->body), response->status, shown);
  for (agsidentify::AgsIdentifyResult& result : found.Results) KeepAttributesAsTexts(result);
  return found;
}

}  // namespace ovra::identify
