#include "zedavudav/details/details.h"

#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

#include <google/protobuf/util/message_differencer.h>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "geo/elevation/client.h"
#include "model/bookkeeping/common_fields.h"
#include "model/collection/attribute_map.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/messages/geometries.h"
#include "model/stored/convert.h"
#include "schema/json/message_json.h"
#include "schema/wire/log_text.h"
#include "schema/wire/wire.h"
#include "sync/registry/sync_dbs.h"
#include "zedavudav/answers/answers.h"
#include "zedavudav/details/held_events.h"

namespace ovra::details {
namespace {

std::string TypeName(svc::DetailsPageType type) {
  const std::string& name = svc::DetailsPageType_Name(type);
  return name.empty() ? std::to_string(static_cast<int>(type)) : name;
}

Error NoPageFor(svc::DetailsPageType type) {
  return Errorf("tabell for %v %v ikke implementert",
                svc::DetailsPageType_descriptor()->full_name(), TypeName(type));
}

// The message type of the value that a change carries, or "none".
std::string ValueKind(const svc::DetailsValueChangeRequest& request) {
  const auto* oneof = svc::DetailsValueChangeRequest::descriptor()->FindOneofByName("value");
  const auto* chosen = request.GetReflection()->GetOneofFieldDescriptor(request, oneof);
  return chosen == nullptr ? "none" : chosen->message_type()->full_name();
}

// What a user typed may be anything, names and numbers included, so logs get only its kind.
svc::DetailsValueChangeRequest WithoutValue(const svc::DetailsValueChangeRequest& request) {
  svc::DetailsValueChangeRequest copy = request;
  const auto* oneof = svc::DetailsValueChangeRequest::descriptor()->FindOneofByName("value");
  const auto* reflection = copy.GetReflection();
  if (const auto* chosen = reflection->GetOneofFieldDescriptor(copy, oneof)) {
    reflection->MutableMessage(&copy, chosen)->Clear();
  }
  return copy;
}

// The page whose edits a change is for; null without one. The default request would name the job
// page, and the change would land there whatever page the user was on.
const svc::DetailsPageRequest* PageRequestOf(const svc::DetailsValueChangeRequest& request) {
  return request.has_pagerequest() ? &request.pagerequest() : nullptr;
}

// No JSON holds a NaN or an infinity: a record with one could never be sent to the server.
Result<Value> FiniteNumber(double number) {
  if (std::isfinite(number)) return Value(number);
  return NewLocalizedErrf("Verdien er ikke et tall", "The value is no number");
}

// The value as the record stores it, whatever the field's type.
Result<Value> StoredForm(const svc::DetailsValueChangeRequest& request) {
  using R = svc::DetailsValueChangeRequest;
  switch (request.value_case()) {
    case R::kDropdown:
      return Value(request.dropdown().chosenvalue());
    case R::kShortText:
      return Value(request.shorttext().value());
    case R::kLongText:
      return Value(request.longtext().value());
    case R::kFloat:
      return FiniteNumber(request.float_().value());
    case R::kDate:
      return FiniteNumber(request.date().dateasepochseconds());
    case R::kInteger:
      return Value(int64_t{request.integer().has_value() ? request.integer().value() : 0});
    case R::kBoolean:
      return Value(int64_t{request.boolean().has_value() && request.boolean().value() ? 1 : 0});
    default:
      return Errorf("unknown value type %v", ValueKind(request));
  }
}

// Whether the pair is the record that the source names. Its id is read only when the collection
// is the source's.
Result<bool> Accepts(const EditFeaturePair& pair, const svc::EditModelFieldSource& source) {
  if (pair.col == nullptr || source.collection() != pair.col->Name) return false;
  ASSIGN_OR_RETURN(const std::string global_id,
                   model::GlobalIdFromValues(*pair.col, pair.feature.values()));
  return global_id == source.globalid();
}

Status Apply(EditFeaturePair& pair, const svc::EditModelFieldSource& source,
             const svc::DetailsValueChangeRequest& request) {
  ASSIGN_OR_RETURN(const Value value, StoredForm(request));
  pb::PBValues& values = *pair.feature.mutable_values();
  if (pair.col->FieldForId(source.fieldid()) != nullptr) {
    model::EnsureFieldExists(*pair.col, source.fieldid(), values);
  }
  RETURN_IF_ERROR(model::SetValue(values, value, source.fieldid()));
  pair.touched = true;
  return {};
}

std::string IdForLog(const EditFeaturePair& pair) {
  return model::GlobalIdFromValuesNoErr(*pair.col, pair.feature.values());
}

using google::protobuf::util::MessageDifferencer;

// A job's page holds its measures, and a measure's page the same measure beside its job: what one
// of them saves, the other must not put back from its older copy. Nor must either put back what
// the planner's rules or the server changed of the records while the page was open.
bool StoresItsChangesOnly(svc::DetailsPageType type) {
  return type == svc::SilviCultureJobs || type == svc::SilviCultureJobsChild;
}

// The record as it is stored; none when it is not, or cannot be read.
std::optional<pb::PBSlimFeature> StoredCopy(const PageEnv& env, const EditFeaturePair& pair) {
  const syncdbs::SyncDbsPtr& dbs = env.app.login().SyncDbs;
  if (!dbs || !pair.col) return std::nullopt;
  const std::string id = model::GlobalIdFromValuesNoErr(*pair.col, pair.feature.values());
  if (id.empty()) return std::nullopt;
  const Result<syncdbs::SyncClientDatabasePtr> db = dbs->GetSyncDb(pair.col->Name);
  Result<std::optional<model::DBFeature>> found =
      db ? (*db)->db().GetFeatureForGlobalId(id)
         : Result<std::optional<model::DBFeature>>(db.error());
  if (!found) {
    log::Warnf("Unable to read %v of %v as stored: %v", id, pair.col->Name, found.error());
    return std::nullopt;
  }
  if (!*found) return std::nullopt;
  return model::ToPbSlim(**std::move(found));
}

// Keeps the stored copy of each record that the page read. One that the loader changed as it
// opened is among them: a measure's page gives the done work its price model, and the done work
// that the contractor reports meanwhile must stay. What the loader made has no stored copy.
void RememberStored(const PageEnv& env, EditFeature& state) {
  const auto remember = [&](EditFeaturePair& pair) { pair.loaded = StoredCopy(env, pair); };
  remember(state.parent);
  for (EditFeaturePair& child : state.Children) remember(child);
}

// What the page changed of the record since it was opened, put on the record as it is stored now.
// A record without a stored copy from then, or none now, is stored as the page has it.
pb::PBSlimFeature OnStoredCopy(const PageEnv& env, const EditFeaturePair& pair) {
  if (!pair.loaded) return pair.feature;
  std::optional<pb::PBSlimFeature> now = StoredCopy(env, pair);
  if (!now) return pair.feature;
  const pb::PBSlimFeature& opened = *pair.loaded;
  // Of a field that the record holds twice, the page shows and edits the first entry. A later one,
  // compared with the field's first entry as opened, would look changed and be put over it.
  std::unordered_set<int32_t> seen;
  for (const pb::PBValue& entry : pair.feature.values().values()) {
    if (!seen.insert(entry.fieldid()).second) continue;
    // A field that was not stored then is as one stored without a value.
    const pb::PBValue* before = model::ValueForFieldID(opened.values(), entry.fieldid());
    const bool same = before != nullptr ? MessageDifferencer::Equals(*before, entry)
                                        : entry.value_case() == pb::PBValue::VALUE_NOT_SET;
    if (same) continue;
    if (pb::PBValue* stored =
            model::MutableValueForFieldID(*now->mutable_values(), entry.fieldid())) {
      *stored = entry;
    } else {
      *now->mutable_values()->add_values() = entry;
    }
  }
  const bool shape_changed =
      pair.feature.has_geometry() != opened.has_geometry() ||
      !MessageDifferencer::Equals(pair.feature.geometry(), opened.geometry());
  if (shape_changed && pair.feature.has_geometry()) {
    *now->mutable_geometry() = pair.feature.geometry();
  } else if (shape_changed) {
    now->clear_geometry();
  }
  return *std::move(now);
}

// Stores one record of the state. Its failure text is the error's text, as the planner gave it.
// The page takes the record as sent only once it is stored: after a failure it keeps its own
// copy, by which a later save tells the page's edits from what others stored meanwhile.
Status StorePair(const PageEnv& env, EditFeaturePair& pair, std::string_view role) {
  pb::PBSlimFeature feature = OnStoredCopy(env, pair);
  const std::optional<geometry::Geometry> geom =
      feature.has_geometry() ? model::Geometry(feature.geometry()) : std::nullopt;
  model::SetCommonFeatureFields(*pair.col, env.clientId(), geom ? &*geom : nullptr,
                                *feature.mutable_values(), elevation::DefaultClient(),
                                env.app.clock());
  log::Debugf("Persisting to col %v: %v", pair.col->Name, IdForLog(pair));
  ASSIGN_OR_RETURN(const std::string encoded, wire::Encode(feature));
  const std::string failure = env.store(encoded, pair.col->Name);
  if (!failure.empty()) {
    log::Errorf("Unable to save %v feature: %v", role, failure);
    return Errorf("%v", failure);
  }
  pair.feature = std::move(feature);
  pair.touched = false;
  if (pair.loaded) pair.loaded = pair.feature;
  return {};
}

}  // namespace

Status update(EditFeature& state, const svc::EditModelFieldSource& source,
              const svc::DetailsValueChangeRequest& request) {
  ASSIGN_OR_RETURN(const bool parent, Accepts(state.parent, source));
  if (parent) {
    RETURN_IF_ERROR(Apply(state.parent, source, request));
    log::Debugf("Updated col %v field %v with %v", source.collection(), source.fieldid(),
                ValueKind(request));
    return {};
  }
  for (EditFeaturePair& child : state.Children) {
    const Result<bool> accepts = Accepts(child, source);
    if (!accepts) {
      log::Warnf("Unable to update col %v field %v with %v: %v", source.collection(),
                 source.fieldid(), ValueKind(request), accepts.error());
      return accepts.error();
    }
    if (!*accepts) continue;
    RETURN_IF_ERROR(Apply(child, source, request));
    log::Debugf("Updated child col %v field %v with %v", source.collection(), source.fieldid(),
                ValueKind(request));
    return {};
  }
  return Errorf("unknown source %v", wire::LogText(source));
}

Result<svc::EditModelPage> Details::DetailsPage(const PageEnv& env,
                                                const svc::DetailsPageRequest& request) {
  JSONDump(request, Sprintf("DetailsPage request for job id %v", request.jobid().globalid()));
  const EventHold hold;
  auto slots = state_.Lock();
  slots->lastJobId = request.jobid();
  const auto page = tables_.pages.find(request.tabletype());
  std::optional<EditFeature>* slot = slots->Slot(request.tabletype());
  if (page == tables_.pages.end() || slot == nullptr) return NoPageFor(request.tabletype());
  if (page->second.loadWithSlots) return page->second.loadWithSlots(env, *slots, request);
  Result<svc::EditModelPage> loaded = page->second.load(env, *slot, request);
  if (loaded && *slot && StoresItsChangesOnly(request.tabletype())) RememberStored(env, **slot);
  return loaded;
}

Result<svc::EditModelPage> Details::DetailsPageOngoing(const PageEnv& env,
                                                       const svc::DetailsPageRequest& request) {
  JSONDump(request, "DetailsPageOngoing");
  const EventHold hold;
  auto slots = state_.Lock();
  EditFeature* state = slots->CurFeature(&request);
  const auto page = tables_.pages.find(request.tabletype());
  if (state == nullptr || page == tables_.pages.end()) {
    return Errorf("state missing for %v", wire::LogText(request));
  }
  if (page->second.buildWithSlots) return page->second.buildWithSlots(env, *slots, *state);
  return page->second.build(env, *state);
}

Result<svc::EmptyResponse> Details::DetailsValueChanged(
    const PageEnv& env, const svc::DetailsValueChangeRequest& request) {
  const svc::DetailsValueChangeRequest logged = WithoutValue(request);
  JSONDump(logged, "DetailsValueChanged");
  log::Debugf("DetailsValueChanged %v", text::HeadString(wire::LogText(logged), 2000));
  const EventHold hold;
  if (request.has_button()) return PressButton(env, request);
  auto slots = state_.Lock();
  EditFeature* state = slots->CurFeature(PageRequestOf(request));
  if (state == nullptr)
    return Errorf("missing feature for %v", wire::LogText(request.pagerequest()));
  return Change(env, *slots, *state, request);
}

Result<svc::EmptyResponse> Details::Change(const PageEnv& env, Slots& slots, EditFeature& state,
                                           const svc::DetailsValueChangeRequest& request) {
  using R = svc::DetailsValueChangeRequest;
  if (request.value_case() == R::kSearch) {
    if (!tables_.search) return Errorf("not available: search");
    return tables_.search(env, state, request.search());
  }
  if (request.value_case() == R::kUploadFileButton) {
    const auto upload = tables_.uploads.find(request.uploadfilebutton().type());
    if (upload == tables_.uploads.end()) {
      return Errorf("unknown upload file button id %v",
                    static_cast<int>(request.uploadfilebutton().type()));
    }
    return upload->second(env, slots, request.uploadfilebutton());
  }
  if (request.value_case() == R::kDropdown && request.source_size() > 0 &&
      request.source(0).collection().ends_with("Sluttrapport")) {
    if (!tables_.teamChoice) return Errorf("not available: team choice");
    if (const Status chosen = tables_.teamChoice(env, state, request.dropdown().chosenvalue());
        !chosen) {
      log::Warnf("Unable to set team %v: %v", request.dropdown().chosenvalue(), chosen.error());
      return answers::Alert(env.app, chosen.error());
    }
    return svc::EmptyResponse();
  }

  for (const svc::EditModelFieldSource& source : request.source()) {
    if (const Status applied = update(state, source, request); !applied) {
      log::Errorf("Unable to apply a %v to %v: %v", ValueKind(request), wire::LogText(source),
                  applied.error());
      return applied.error();
    }
  }
  const auto page = tables_.pages.find(request.pagerequest().tabletype());
  if (page != tables_.pages.end() && page->second.afterChange) page->second.afterChange(env, state);
  return svc::EmptyResponse();
}

Result<svc::EmptyResponse> Details::PressButton(const PageEnv& env,
                                                const svc::DetailsValueChangeRequest& request) {
  const svc::EditModelButtonField& button = request.button();
  const auto press = [&]() -> Result<svc::EmptyResponse> {
    auto slots = state_.Lock();
    EditFeature* state = slots->CurFeature(PageRequestOf(request));
    if (state == nullptr) {
      return Errorf("missing feature for %v", wire::LogText(request.pagerequest()));
    }
    if (button.id() == kCrashButton) {
      return NewLocalizedErrf("Dette er en prøvefeil, for å vise hvordan feil ser ut",
                              "This is a test error, to show how errors look");
    }
    const ButtonPress pressed{request.pagerequest().tabletype(), *state, *slots, button};
    if (const auto action = tables_.buttons.find(button.id()); action != tables_.buttons.end()) {
      return action->second(env, pressed);
    }
    if (tables_.otherButton) return tables_.otherButton(env, pressed);
    return NewLocalizedErrf("Knappen %v hører ikke til denne siden",
                            "Button %v does not belong to this page", button.id());
  };
  bool shared = false;
  Result<svc::EmptyResponse> answer =
      presses_.Do("handleButtonPressed " + button.id(), press, &shared);
  if (shared) log::Warnf("Button %v was already pressed", button.id());
  return answer;
}

Result<svc::DetailsPageSaveResponse> Details::DetailsValueDone(
    const PageEnv& env, const svc::DetailsPageRequest& request) {
  JSONDump(request, "DetailsValueDone");
  const EventHold hold;
  auto slots = state_.Lock();
  EditFeature* state = slots->CurFeature(&request);
  if (state == nullptr) return Errorf("bad state");
  RETURN_IF_ERROR(Save(env, request.tabletype(), *state));
  svc::DetailsPageSaveResponse saved;
  saved.set_globalidforchild(state->GlobalIdForChild);
  return saved;
}

Status Details::Save(const PageEnv& env, svc::DetailsPageType page, EditFeature& state) {
  const auto type = tables_.pages.find(page);
  if (type != tables_.pages.end() && type->second.beforeSave) {
    RETURN_IF_ERROR(type->second.beforeSave(env, state));
  }
  return SaveEditFeature(env, state);
}

Status SaveEditFeature(const PageEnv& env, EditFeature& state) {
  const bool parent_stored = state.parent.touched;
  std::vector<EditFeaturePair> stored;
  {
    // The planner announces what it stores; the jobs that the cache holds are patched below.
    const tables::TableStore::KeepingJobsCache patched_below;
    const Status saved = [&]() -> Status {
      if (parent_stored) RETURN_IF_ERROR(StorePair(env, state.parent, "parent"));
      for (EditFeaturePair& child : state.Children) {
        if (!child.touched) continue;
        RETURN_IF_ERROR(StorePair(env, child, "child"));
        stored.push_back(child);
      }
      return {};
    }();
    if (!saved) {
      // What was stored before the refusal is not patched in, so the next table is read anew.
      const bool some_stored = (parent_stored && !state.parent.touched) || !stored.empty();
      if (some_stored && tables::IsJobCollection(state.parent.col->Name)) {
        env.tables.DropJobsCache(tables::TableStore::WhileKept::kDrop);
      }
      return saved;
    }
  }
  if (!tables::IsJobCollection(state.parent.col->Name) || (!parent_stored && stored.empty())) {
    return {};
  }
  if (const Status patched =
          env.tables.PatchJobsCache(state.parent, parent_stored, stored, env.clientId());
      !patched) {
    log::Warnf("Unable to update cache master table: %v", patched.error());
  }
  return {};
}

Result<svc::DetailsGetFileResponse> Details::GetDetailsFile(
    const PageEnv& env, const svc::DetailsGetFileRequest& request) {
  JSONDump(request, "GetDetailsFile");
  const EventHold hold;
  auto slots = state_.Lock();
  // The file is that of the job whose page was opened last: a request that names another job, or
  // another measure type of the job, would get that one's file, which may be another owner's.
  const svc::JobId& asked = request.jobid();
  const svc::JobId& open = slots->lastJobId;
  const auto differs = [](const std::string& given, const std::string& kept) {
    return !given.empty() && given != kept;
  };
  if (differs(asked.globalid(), open.globalid()) ||
      differs(asked.collection(), open.collection()) ||
      differs(asked.subcollection(), open.subcollection())) {
    return NewLocalizedError({.Norwegian = "Filen hører ikke til oppdraget som er åpent",
                              .English = "The file does not belong to the open job"});
  }
  const auto file = tables_.files.find(request.type());
  if (file == tables_.files.end()) {
    return log::LogErrorStr("Ukjent forespørsel '%v'", static_cast<int>(request.type()));
  }
  return file->second(env, *slots);
}

}  // namespace ovra::details
