/*
 * Changes the feature server's answers about jobs so that the map can draw each by measure and
 * state. The ShouldRewrite methods select the requests and return the text that the matching
 * Rewrite method takes. The info answer makes the renderer look symbols up by render key and
 * declares the computed fields; the query answer fills these fields and drops jobs that are not to
 * be shown. SymbolJSONForFeatures makes the same choice of type and state for features outside a
 * query.
 */
#include "devadav/joblayer/rewriter.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "devadav/joblayer/label_states.h"
#include "devadav/joblayer/labels.h"
#include "devadav/joblayer/measures.h"
#include "devadav/joblayer/symbols.h"
#include "org/companies/registry.h"
#include "store/ags/route.h"

namespace ovra::joblayer {
namespace {

using featurelayer::FeatureAttributes;

// Appended by ShouldRewriteQueryResponse and trimmed off again by RewriteResponseForRequest to get
// the collection back.
constexpr char kQuerySuffix[] = "/query";

// These names tie the two answers together: the renderer reads kRenderKey and the label expression
// reads kLabelText from the attributes that the query rewrite sets.
constexpr char kPrimaryJobType[] = "_primary_job_type";
constexpr char kJobNrsShort[] = "_job_nrs_short";
constexpr char kLabelText[] = "_job_label_text";
constexpr char kLabelState[] = "_job_label_state";
constexpr char kRenderKey[] = "_render_key";

// The alias differs between the two answers only for the label state.
struct ComputedField {
  const char* name;
  const char* alias_in_info;
  const char* alias_in_answer;
};
constexpr char kComputedFieldType[] = "esriFieldTypeString";
constexpr ComputedField kComputedFields[] = {
    {kPrimaryJobType, "Tiltakstype", "Tiltakstype"},
    {kJobNrsShort, "Oppdragsnr", "Oppdragsnr"},
    {kLabelText, "Oppdragsetikett", "Oppdragsetikett"},
    {kLabelState, "Oppdragsstatus i kart", "Oppdragsstatus"},
    {kRenderKey, "Rendernøkkel", "Rendernøkkel"},
};

// The jobs' collection that a request names, read as the feature server reads it, so that no form
// of a path that it answers from that collection passes unchanged.
std::optional<ags::Route> JobsRoute(const http::Request& request) {
  Result<ags::Route> route = ags::Route::Of(request);
  // A request whose route cannot be read is treated like one for another collection and passes
  // unchanged.
  if (!route || !route->collection.ends_with(kJobsSuffix)) return std::nullopt;
  return *std::move(route);
}

ValueList AsList(image::Rgba colour) { return {colour.r, colour.g, colour.b, colour.a}; }

void DeclareComputedFields(std::vector<featurelayer::Field>& fields) {
  for (const ComputedField& field : kComputedFields) {
    // The answer may already declare a computed field, and a second declaration of the same name
    // is avoided.
    if (std::ranges::count(fields, field.name, &featurelayer::Field::Name) > 0) continue;
    fields.push_back({.Name = field.name,
                      .Type = kComputedFieldType,
                      .Alias = field.alias_in_answer,
                      .Nullable = true,
                      .Editable = true});
  }
}

// A job without a global id has no entry in `states`, and so no state here.
std::optional<JobState> StateOf(const StatesByGlobalId& states, std::string_view global_id) {
  const auto found = states.find(global_id);
  return found == states.end() ? std::nullopt : std::optional(found->second);
}

// Replaces "_job_nrs" by the short number, after which the references in parentheses are gone.
// Whatever needs them, such as the primary type and the states, must be worked out before this
// call. With priority 3 and number "1001", the label text reads "3/1001" inside its markup.
void SetComputedAttributes(FeatureAttributes& job, const std::string& job_nr,
                           const std::string& type, std::optional<JobState> state) {
  const std::string_view state_name = state ? StyleOf(*state).name : "";
  job[kJobNrs] = job_nr;
  job[kPrimaryJobType] = type;
  job[kJobNrsShort] = job_nr;
  job[kLabelText] = formattedJobLabelText(jobLabelNumber(job_nr, type, job), state);
  job[kLabelState] = state_name;
  job[kRenderKey] = RenderKey(type, state_name);
}

void LogRenderKeys(const model::PointFeatures& jobs, std::string_view path) {
  // The keys are views into the jobs' attributes, so `jobs` must stay unchanged while they are
  // counted.
  std::map<std::string_view, int> counts;
  for (const model::PointFeature& job : jobs) {
    ++counts[featurelayer::GetValue(job.Attributes, kRenderKey).AsText()];
  }
  for (const auto& [key, count] : counts) {
    log::Debugf("RAravadaded ResponseRewriter: renderKey=%q count=%v for %v", key, count, path);
  }
}

}  // namespace

// Names attributes that the rewrite reads or sets. The team and priority fields of all job types
// are listed, because which measure is the primary one is known only once a job's attributes are
// there.
std::vector<std::string> raravadadedIncludeFields() {
  std::vector<std::string> names = {"_globalId",  kJobNrs,     kPrimaryJobType,
                                    kJobNrsShort, kLabelState, kRenderKey};
  for (const geomjobtypes::GeomJobType& type : geomjobtypes::AllJobTypes()) {
    names.push_back(type.WorkTeamOrgNumField());
    names.push_back(OrderPrioNumField(type));
  }
  return names;
}

ValueMap raravadadedLabelClass(std::string_view where, image::Rgba color, image::Rgba halo_color) {
  const ValueMap font = {
      {"family", "Arial"}, {"size", 11},           {"style", "normal"},
      {"weight", "bold"},  {"decoration", "none"},
  };
  const ValueMap symbol = {
      {"type", "esriTS"},
      {"color", AsList(color)},
      {"haloColor", AsList(halo_color)},
      {"haloSize", 2.5},
      {"horizontalAlignment", "center"},
      {"verticalAlignment", "center"},
      {"angle", 0},
      {"xoffset", 0},
      {"yoffset", 0},
      {"kerning", true},
      {"rightToLeft", false},
      {"font", font},
  };
  // The label shows the computed text, whose own markup carries the state's colour. A scale of 0
  // sets no limit, so labels appear at every scale.
  ValueMap label_class = {
      {"labelExpression", Sprintf("[%s]", kLabelText)},
      {"labelPlacement", "esriServerPointLabelPlacementAboveCenter"},
      {"maxScale", 0},
      {"minScale", 0},
      {"useCodedValues", false},
      {"symbol", symbol},
  };
  // An empty condition is left out, so that the class applies to all features.
  if (!where.empty()) label_class["where"] = where;
  return label_class;
}

// Looks only at the collection, not at the kind of request, unlike the query counterpart, which
// also requires IsQuery.
std::optional<std::string> raravadadedMapRewriter::ShouldRewriteInfoResponse(
    const http::Request& request) const {
  const std::optional<ags::Route> route = JobsRoute(request);
  if (!route) return std::nullopt;
  return route->collection;
}

void raravadadedMapRewriter::RewriteInfoForRequest(ags::SlimInfo& info,
                                                   std::string_view name) const {
  log::Debugf("RAravadaded InfoRewriter: rewriting info for %v, fields before: %v", name,
              info.Fields.size());
  info.GeometryType = model::kEsriGeometryPoint;

  featurelayer::Renderer& renderer = info.DrawingInfo.Renderer;
  renderer.Field1 = kRenderKey;
  renderer.UniqueValueInfos = raravadadedUniqueValueInfos();
  // Drawn for a job whose render key matches none of the unique values.
  renderer.DefaultSymbol = DefaultSymbol();
  info.DrawingInfo.LabelingInfo = {raravadadedLabelClass("", kWhite, kDark)};
  log::Debugf("RAravadaded InfoRewriter: set Field1=%v, UniqueValueInfos count=%v", renderer.Field1,
              renderer.UniqueValueInfos.size());

  for (const ComputedField& field : kComputedFields) {
    info.Fields.push_back({.Name = field.name,
                           .Type = kComputedFieldType,
                           .Alias = field.alias_in_info,
                           .Nullable = true,
                           .Editable = true});
  }
  log::Debugf("RAravadaded InfoRewriter: labels=%v fields=%v for %v",
              info.DrawingInfo.LabelingInfo.size(), info.Fields.size(), name);
}

// A query on "UMRAravadaded" gives "UMRAravadaded/query", however the request wrote its path.
std::optional<std::string> raravadadedMapRewriter::ShouldRewriteQueryResponse(
    const http::Request& request) const {
  const std::optional<ags::Route> route = JobsRoute(request);
  if (!route || !route->IsQuery()) return std::nullopt;
  std::string path = route->collection + kQuerySuffix;
  log::Debugf("RAravadaded ResponseRewriter: will rewrite query for %v", path);
  return path;
}

void raravadadedMapRewriter::RewriteResponseForRequest(model::PointQueryResult& result,
                                                       std::string_view path) const {
  log::Debugf("RAravadaded ResponseRewriter: rewriting %v features for %v", result.Features.size(),
              path);
  DeclareComputedFields(result.Fields);

  const std::string_view collection = text::TrimSuffix(path, kQuerySuffix);
  const std::vector<std::string> org_nums = sources_.orgNums();
  const bool is_owner = companies::isCollectionOwner(org_nums, collection);
  // Must come before the loop, which overwrites the job numbers and moves features out of the
  // result. Asking for all jobs at once also avoids a read of the store for each.
  const StatesByGlobalId states = labelStatesForFeatures(
      sources_.syncDbs.get(), sources_.cacheServer.get(), collection, result.Features);
  const bool several_companies = vozuvaroraHasJobsFromMultipleCompanies(sources_.syncDbs.get());
  // No function and no value both mean that nothing is filtered. A set that is present but empty
  // hides every job.
  const auto visible = sources_.visibleOverviewIDs ? sources_.visibleOverviewIDs() : std::nullopt;

  model::PointFeatures kept;
  for (model::PointFeature& feature : result.Features) {
    FeatureAttributes& job = feature.Attributes;
    const std::string global_id = GlobalIdOf(job);
    if (visible && !visible->contains(global_id)) continue;

    const std::string type = primaryJobTypeForUser(JobNrsOf(job), job, org_nums, is_owner);
    // A type that is unknown or has no pictogram cannot be drawn, so the job is left out of the
    // answer altogether.
    if (!hasRenderableMapSymbol(type)) {
      log::Debugf(
          "RAravadaded ResponseRewriter: skipping feature %q in %v due to missing renderable job "
          "type %q",
          global_id, path, type);
      continue;
    }
    // The first two characters of the collection serve as company prefix: "UMRAravadaded" gives
    // "UM". The result is a string of its own, so it survives the overwriting of "_job_nrs" that
    // follows.
    const std::string job_nr = normalizeJobNumberCompanyPrefix(
        jobNrsShort(JobNrsOf(job)), collection.substr(0, 2), several_companies);
    SetComputedAttributes(job, job_nr, type, StateOf(states, global_id));
    // `job` refers into the feature, so it must not be used after this move.
    kept.push_back(std::move(feature));
  }
  // Logged before `kept` is moved into the result, as it would be empty afterwards.
  LogRenderKeys(kept, path);
  result.Features = std::move(kept);
}

// Takes the organisations and the ownership from the caller rather than from the sources, and does
// not apply the map's filter of visible jobs. The jobs are only read, so their attributes keep the
// full numbers.
SymbolsByGlobalId raravadadedMapRewriter::SymbolJSONForFeatures(
    std::string_view collection, std::span<const model::PointFeature> jobs,
    std::span<const std::string> org_nums, bool is_owner) const {
  const StatesByGlobalId states =
      labelStatesForFeatures(sources_.syncDbs.get(), sources_.cacheServer.get(), collection, jobs);
  SymbolsByGlobalId symbols;
  for (const model::PointFeature& feature : jobs) {
    const FeatureAttributes& job = feature.Attributes;
    const std::string global_id = GlobalIdOf(job);
    const std::optional<JobState> state = StateOf(states, global_id);
    const std::string type = primaryJobTypeForUser(JobNrsOf(job), job, org_nums, is_owner);
    // Skips jobs without a global id, which have no state, and those without a pictogram. The
    // second test also ensures that jobTypeForRaw below does not return null.
    if (!state || !hasRenderableMapSymbol(type)) continue;

    if (auto json = ToJson(UniqueValueFor(*jobTypeForRaw(type), *state).Symbol)) {
      symbols[global_id] = *std::move(json);
    } else {
      // A symbol that cannot be written as JSON costs only its own job the entry; the others are
      // still answered.
      log::Warnf("RAravadaded SymbolJSONForFeatures: unable to marshal symbol for %v: %v",
                 global_id, json.error());
    }
  }
  return symbols;
}

void InstallRewriter(const appstate::Snapshot& app, syncdbs::SyncDbsPtr dbs,
                     ags::FeatureServer& server) {
  const appstate::EnvironmentPtr& env = app.shared_env();
  // The functions hold the shared environment, which keeps it alive as long as the rewriter. They
  // read it at each call, so later changes of organisations or filter take effect without a new
  // installation.
  const auto rewriter = std::make_shared<raravadadedMapRewriter>(raravadadedMapRewriter::Sources{
      .orgNums = [env] { return env->didRunSetupWithOrgNums.Load(); },
      .syncDbs = std::move(dbs),
      .cacheServer = app.shared_store(),
      .visibleOverviewIDs =
          [env] { return env->jobsList.visibleJobsForMapFilter(appstate::kOverviewJobsFilter); }});
  server.SetInfoRewriter(rewriter);
  // One object serves both roles. Setting it as response rewriter is also what lets
  // feature_symbols.cc find it through the login's server.
  server.SetResponseRewriter(rewriter);
}

}  // namespace ovra::joblayer
