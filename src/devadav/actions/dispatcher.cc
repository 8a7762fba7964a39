/*
 * Parses a route into either an action document or an inventory message and carries it out against
 * the stores, caches and sync databases behind the snapshot. PerformAction picks the path:
 * performAction walks the steps of a document in a fixed order and gathers their failures, while
 * performProtoAction runs a single inventory step. Activating and deactivating jobs keeps the sync
 * filter, the stored job lists and the candidate cache in line with each other. In both paths the
 * view model refreshes come after the state changes, because the host may build a screen as soon
 * as it is told.
 */
#include "devadav/actions/dispatcher.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "devadav/actions/feature_writes.h"
#include "devadav/assignment/assign.h"
#include "devadav/attachments/attachments.h"
#include "devadav/attachments/connected_features.h"
#include "devadav/completion/completion.h"
#include "devadav/databases/opening.h"
#include "devadav/hooks/activated_jobs.h"
#include "devadav/hooks/collection_events.h"
#include "devadav/routing/parse.h"
#include "devadav/session/session_records.h"
#include "schema/json/message_json.h"
#include "sync/jobs/jobs_sync.h"

namespace ovra::appactions {
namespace {

using appstate::kActivatedJobs;
using appstate::kCompletedJobs;

// A rendered screen fills an action in with what a job holds or what the user typed: a log line
// names only the steps that it has.
std::string StepsForLog(const appdoc::Action& action) {
  const Result<ValueMap> members = StructToMap(action);
  if (!members) return Sprintf("that cannot be read: %v", members.error());
  std::vector<std::string_view> steps;
  // Works on the action as a map of member names to values and keeps the names, not the values. A
  // member that is null or an empty text counts as absent, so an action holding only Name and
  // WriteToField logs those two names.
  for (const auto& [key, value] : *members) {
    if (!value.IsNull() && value != Value("")) steps.push_back(key);
  }
  return Sprintf("with steps [%s]", text::Join(steps, ", "));
}

// Callers do this after a job list or an assignment has been changed successfully, so that the
// next candidate list is not served from before the change.
void ClearCandidates(const appstate::Snapshot& app) {
  app.env().jobsListCaches.clearJobsListCandidateCache();
}

// The filter is keyed by collection and global id alone. The sub collection is not passed on, so
// the measures of one job share one filter, and DeactivateJob has to look for other measures
// before it removes it.
Status AddOrRemoveJobFilter(const appstate::Snapshot& app, const appdoc::CacheAction& job,
                            bool add) {
  const apphooks::JobsProvider provider(app);
  return jobsync::JobsSync(Context(), provider).addOrRemoveJob(job.Collection, job.GlobalID, add);
}

// Opens the databases of a company whose first job this is, and lets the job's rows through.
Status ActivateJob(const appstate::Snapshot& app, const appdoc::CacheAction& job) {
  // The first two characters of the collection are the company prefix. A shorter name has none, so
  // the opening of databases is skipped and only the filter is added.
  if (job.Collection.size() >= 2) {
    const std::string prefix = job.Collection.substr(0, 2);
    // This reads the store before performAction adds the job to the activated list. Were the job
    // added first, its own prefix could already be found there and the databases would not be
    // opened.
    if (!apphooks::getActivatedPrefixes(app.store()).contains(prefix)) {
      appdbs::addSyncDatabasesForPrefix(app, prefix, job.GlobalID);
    }
  }
  if (Status added = AddOrRemoveJobFilter(app, job, true); !added) {
    log::Warnf("Failed to maintain add job filters: %v", added.error());
    return added;
  }
  return {};
}

// Looks at the field write of the same action that removes the job from a list. That write itself
// runs later in performAction, so the answer comes from the action and not from the stored status.
bool CompletesJob(const appdoc::Action& action) {
  return action.WriteToField && action.WriteToField->Field == "workStatus" &&
         action.WriteToField->Value == "Completed";
}

// The sync filter belongs to the job, and each of its measures is activated on its own: the job's
// rows keep coming while another of them is still activated.
bool AnotherMeasureActivated(const appstate::Snapshot& app, const appdoc::CacheAction& job) {
  const auto activated = appstate::ReadJobList(app.store(), kActivatedJobs);
  // A list that cannot be read counts as holding no other measure, and the caller then goes on to
  // remove the filter.
  if (!activated) return false;
  return std::ranges::any_of(*activated, [&](const appdoc::CacheAction& entry) {
    return entry.Collection == job.Collection && entry.GlobalID == job.GlobalID &&
           entry.SubCollection != job.SubCollection;
  });
}

// Runs after the removal step of performAction and settles what else depends on the job: first the
// sync filter, then the job lists. Failures here are logged and do not reach the result of the
// action.
void DeactivateJob(const appstate::Snapshot& app, const appdoc::Action& action,
                   const appdoc::CacheAction& job) {
  if (AnotherMeasureActivated(app, job)) {
    log::Debugf("Job %v keeps its sync filters for another activated measure", job.GlobalID);
  } else if (Status removed = AddOrRemoveJobFilter(app, job, false); !removed) {
    log::Warnf("Failed to remove job from sync dbs: %v", removed.error());
  }
  appstate::JobLists& lists = app.env().jobLists;
  // A job that is being completed moves to the completed list and is done here. Without the return
  // below, the removals further down would take it straight out of that list again.
  if (CompletesJob(action)) {
    if (Status added = lists.addCacheAction(app.store(), kCompletedJobs, job); !added) {
      log::Warnf("Failed to add completed job to cache: %v", added.error());
    } else {
      ClearCandidates(app);
    }
    return;
  }
  // A job that leaves without being completed is taken out of both lists, whichever of them the
  // action named. The second removal is tried even when the first fails, and one success is enough
  // to make the cached candidates stale.
  const Status activated = lists.removeCacheAction(app.store(), kActivatedJobs, job);
  if (!activated) log::Warnf("Failed to remove activated job from cache: %v", activated.error());
  const Status completed = lists.removeCacheAction(app.store(), kCompletedJobs, job);
  if (!completed) log::Warnf("Failed to remove completed job from cache: %v", completed.error());
  if (activated || completed) ClearCandidates(app);
}

// The whole text as a decimal integer of 64 bits, or none.
std::optional<int64_t> WholeInteger(std::string_view text) {
  int64_t number = 0;
  // Parsing stops at the first character that does not fit, so the end must be compared with the
  // end of the text. "12" gives 12, while "12a", "12.5", " 12" and "+12" give none, as does a
  // number too large for 64 bits.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// A confirm that is sent twice must not withdraw the plants twice: the check that the job has none
// of the plant type yet, and the saves, are one step. Recursive, as the job lists' lock: a save
// logs, and the host's log callback may call back in.
std::recursive_mutex& SubmitLock() {
  // A function static gives one lock for the whole process, shared by all snapshots and created on
  // first use in a thread-safe way.
  static std::recursive_mutex lock;
  return lock;
}

Status SubmitTransactions(const appstate::Snapshot& app, const rendering::ScreenTable& screens,
                          const vm::PBInventoryTransactions& submitted) {
  // Held over both loops and released on return, so the caller sends its refresh event without it.
  const std::scoped_lock lock(SubmitLock());
  // Read once, so that the whole batch is checked against the same job even if the current job is
  // switched meanwhile.
  const auto current = app.env().currentJob.Get();
  // Pairs of job and plant type already checked. Three transactions with plant types A, A and B on
  // one job lead to two checks and three saves.
  std::set<std::pair<std::string, std::string>> checked;
  for (const vm::PBInventoryTransaction& transaction : submitted.transactions()) {
    const std::string job =
        current && !current->GlobalID.empty() ? current->GlobalID : transaction.parentglobalid();
    if (!checked.emplace(job, transaction.planttypeidentifier()).second) continue;
    RETURN_IF_ERROR(screens.ensureNoTransactionExistForThisPlantType(
        app, job, transaction.planttypeidentifier()));
  }
  // Saving starts after the last check has passed. If checks and saves took turns, the second
  // transaction of a plant type in the same batch could be refused because of the first.
  for (const vm::PBInventoryTransaction& transaction : submitted.transactions()) {
    RETURN_IF_ERROR(screens.savePBInventoryTransaction(app, transaction));
  }
  return {};
}

}  // namespace

// The parsed route holds one of two alternatives. The inventory message is tried first, and its
// errors are returned as they are, while errors from parsing and from the action document get a
// Norwegian prefix. The parsed value stays alive in this frame, since both calls work on
// references into it.
Status PerformAction(const appstate::Snapshot& app, const rendering::ScreenTable& screens,
                     std::string_view route, std::string_view argument) {
  auto parsed = routing::parseActionRoute(route);
  if (!parsed) return Errorf("navigasjonsfeil: %w", parsed.error());
  if (const auto* proto = std::get_if<vm::PBActionType>(&*parsed)) {
    return performProtoAction(app, screens, *proto, argument);
  }
  if (Status done = performAction(app, screens, std::get<appdoc::Action>(*parsed), argument);
      !done) {
    return Errorf("noe gikk galt: %w", done.error());
  }
  return {};
}

// Most steps hand their result to collect, so one failure does not keep the later steps from
// running. The exceptions are the completion check and the adding to a job list, which return at
// once because what follows builds on them. The order of the steps matters; the reasons stand at
// the steps concerned.
Status performAction(const appstate::Snapshot& app, const rendering::ScreenTable& screens,
                     const appdoc::Action& action, std::string_view argument) {
  log::Debugf("performAction %v", StepsForLog(action));
  std::vector<Error> failures;
  // Records a failure under the step's own prefix and tells whether the step succeeded, so a
  // caller can make follow-up work depend on it.
  const auto collect = [&](Status step, auto prefix) {
    if (!step) failures.push_back(Errorf(prefix, step.error()));
    return step.has_value();
  };

  if (action.ReplaceJobsListQueryState) {
    collect(app.env().jobsList.handleJobsListQueryAction(app.config(), action, argument),
            FormatString<Error>("jobsListQuery: %w"));
  }
  if (action.ClearJobsListQueryState) {
    app.env().jobsList.clearStoredJobsListQueryState(action.ClearJobsListQueryState->ViewModelName);
  }
  if (action.SetJobsListMapFilter) app.env().jobsList.setJobsListMapFilterEnabled(action);

  // Comes before the job lists and features are touched, so a job that may not be completed leaves
  // them as they were. Failures gathered by the jobs list steps above are returned along with this
  // one.
  if (Status valid = completion::validateJobCompletion(app, action); !valid) {
    failures.push_back(valid.error());
    return JoinErrors(std::move(failures));
  }

  if (action.AddToCache) {
    // The filter must be in place before the job is listed as activated. If it fails, the action
    // ends here and the job does not enter the list.
    if (action.Name == kActivatedJobs) RETURN_IF_ERROR(ActivateJob(app, *action.AddToCache));
    RETURN_IF_ERROR(app.env().jobLists.addToCache(app.store(), action));
    if (!action.Name.empty()) ClearCandidates(app);
  }
  for (const appdoc::CreateFeatureAction& create : action.CreateFeatureActions) {
    collect(createFeatureAction(app, create), FormatString<Error>("createFeatureAction: %w"));
  }
  if (action.PrepOffline) {
    const appdoc::PrepOfflineAction& prep = *action.PrepOffline;
    // Connected features are downloaded only when the preparation succeeded, so at most one of the
    // two failures is reported.
    if (Status prepared =
            screens.prepOffline(app, prep.Collection, prep.SubCollection, prep.GlobalID);
        !prepared) {
      log::Errorf("Prep %v failed: %v", DebugStruct(prep), prepared.error());
      collect(prepared, FormatString<Error>("prepOffline: %w"));
    } else if (Status downloaded = appattachments::downloadConnectedFeatures(app, prep);
               !downloaded) {
      log::Errorf("Download connected features %v failed: %v", DebugStruct(prep),
                  downloaded.error());
      collect(downloaded, FormatString<Error>("downloadConnectedFeatures: %w"));
    }
  }
  if (action.RemoveFromCache) {
    // The candidates are cleared only after a successful removal from a named list.
    if (collect(app.env().jobLists.removeFromCache(app.store(), action),
                FormatString<Error>("removeFromCache: %w")) &&
        !action.Name.empty()) {
      ClearCandidates(app);
    }
    // Does not depend on the removal above: a failed removal is reported, but the filter and the
    // lists are still settled.
    if (action.Name == kActivatedJobs || action.Name == kCompletedJobs) {
      DeactivateJob(app, action, *action.RemoveFromCache);
    }
  }
  if (action.DeleteFeatureAction) {
    collect(deleteFeature(app, action), FormatString<Error>("deleteFeature: %w"));
  }
  if (action.SyncAttachments) {
    auto downloaded = appattachments::DownloadAttachment(app, *action.SyncAttachments);
    // The step yields a value on success that is not needed here, so the result is reduced to its
    // error before it is collected.
    collect(downloaded ? Status() : Status(downloaded.error()),
            FormatString<Error>("syncAttachments: %w"));
  }
  if (action.AssignUser && collect(assignment::performAssignUserAction(app, *action.AssignUser),
                                   FormatString<Error>("assignUser: %w"))) {
    ClearCandidates(app);
  }
  if (action.AddAttachmentAction) {
    // The argument carries the attachment itself here, whereas writeToFields below takes the same
    // argument as the user's text.
    collect(appattachments::addAttachment(app, *action.AddAttachmentAction, std::string(argument)),
            FormatString<Error>("addAttachment: %w"));
  }
  if (action.DeleteAttachmentAction) {
    collect(appattachments::deleteAttachment(app, *action.DeleteAttachmentAction),
            FormatString<Error>("deleteAttachment: %w"));
  }
  if (action.WriteToField) {
    collect(writeToField(app, action), FormatString<Error>("writeToField: %w"));
  }
  if (!action.WriteToFields.empty()) {
    collect(writeToFields(app, action, argument), FormatString<Error>("writeToFields: %w"));
  }
  if (action.SetCurrentJob) {
    const appdoc::CurrentJobAction& job = *action.SetCurrentJob;
    const appstate::CurrentJob current{
        .Collection = job.Collection, .SubCollection = job.SubCollection, .GlobalID = job.GlobalID};
    // Set before the session feature is created, which takes only the snapshot and so has no other
    // way from here to learn of the new job.
    app.env().currentJob.Set(current);
    sessionrecords::CreateAndUploadSessionFeature(app);
    // What was set: a logout meanwhile may have emptied the slot.
    JSONDump(current, "setCurrentJob");
  }
  // Must come before the refresh events, or the host could ask for a jobs list before the primed
  // one is stored. A failure is collected and the events are still sent.
  if (!action.RefreshCollectionSuffixes.empty()) {
    collect(primeJobsListRefreshState(app, screens, action.RefreshViewModels),
            FormatString<Error>("primeJobsListRefreshState: %w"));
  }
  for (const appdoc::RefreshViewModel& refresh : action.RefreshViewModels) {
    log::Debugf("Refreshing destination %v with name %v", refresh.TargetType,
                refresh.ViewModelName);
    app.env().events.RefreshViewModel(refresh.TargetType, refresh.ViewModelName);
  }
  if (!action.RefreshCollectionSuffixes.empty()) {
    apphooks::refreshCollectionsBySuffix(app, action.RefreshCollectionSuffixes);
  }
  return JoinErrors(std::move(failures));
}

// Entries that are not named jobs lists, or that the configuration does not know as such, are
// passed over without error. The first list that cannot be built ends the loop, and those already
// stored stay primed.
Status primeJobsListRefreshState(const appstate::Snapshot& app,
                                 const rendering::ScreenTable& screens,
                                 const std::vector<appdoc::RefreshViewModel>& refresh) {
  for (const appdoc::RefreshViewModel& entry : refresh) {
    if (entry.TargetType != "jobsList" || entry.ViewModelName.empty()) continue;
    std::optional<appdoc::ViewModel> view_model = app.config().GetViewModel(entry.ViewModelName);
    if (!view_model || !view_model->JobsList) continue;
    // Taken before the build and stored with the result. Read afterwards, it would hide that the
    // caches had moved on while the list was being built.
    const uint64_t generation = app.env().jobsListCaches.generation();
    auto built =
        screens.jobsListViewModel(app, appdoc::Route{.ViewModel = std::move(view_model)}, "");
    if (!built) return Errorf("%s: %w", entry.ViewModelName, built.error());
    app.env().jobsList.storePrimedJobsListViewModel(entry.ViewModelName, *std::move(built),
                                                    generation);
  }
  return {};
}

void refreshInventoryTotalsFromLocal(const appstate::Snapshot& app) {
  // Raised before the event, since the host may request the totals as soon as it hears of it.
  app.env().skipNextTotalsSync = true;
  app.env().events.RefreshViewModel("", "inventoryTotalsProto");
}

// Each handled case changes state first and sends its refresh last. Where the change can fail, the
// error is returned before any event goes out, so the host is not asked to redraw for something
// that did not happen.
Status performProtoAction(const appstate::Snapshot& app, const rendering::ScreenTable& screens,
                          const vm::PBActionType& action, std::string_view argument) {
  const appstate::HostEvents& events = app.env().events;
  switch (action.actionType_case()) {
    case vm::PBActionType::kSelectPlace: {
      const auto& place = action.selectplace();
      log::Debugf("Got place selection %v place global id %v", place.name(), place.placeglobalid());
      RETURN_IF_ERROR(screens.SetLatestInventoryPlaceForCurrentJob(app, place.placeglobalid()));
      events.RefreshViewModel("", "inventoryWithdrawAllProto");
      events.RefreshViewModel("", "inventoryWithdrawStandProto");
      return {};
    }
    case vm::PBActionType::kEnqueueTransaction: {
      // A copy, because the action is constant and the quantity may be replaced below.
      vm::PBInventoryTransaction transaction = action.enqueuetransaction();
      // An argument that is a whole number overrides the quantity in the message. With "7" the
      // quantity becomes 7; with an empty text or "7.5" the included one stands.
      if (const auto quantity = WholeInteger(argument)) {
        transaction.set_quantity(*quantity);
        log::Debugf("Got transaction with user provided (arg) quantity %v", *quantity);
      } else {
        log::Debugf("Got transaction with included quantity %v", transaction.quantity());
      }
      RETURN_IF_ERROR(screens.EnqueueTransaction(app, transaction));
      events.RefreshViewModel("", "inventoryWithdrawStandProto");
      return {};
    }
    case vm::PBActionType::kSubmitWithdrawQueue:
      log::Debugf("Submitting transaction queue");
      RETURN_IF_ERROR(screens.SaveTransactions(app));
      refreshInventoryTotalsFromLocal(app);
      return {};
    case vm::PBActionType::kSelectWithdrawOrReturn: {
      const vm::PBTransactionTypeEnum type = action.selectwithdraworreturn().transactiontype();
      log::Debugf("Setting withdraw or return to %v", vm::PBTransactionTypeEnum_Name(type));
      // Stored before the totals are refreshed, so a screen built in answer to the event finds the
      // new choice.
      app.env().SelectedTransactionType.Store(type);
      refreshInventoryTotalsFromLocal(app);
      return {};
    }
    case vm::PBActionType::kWithDrawAllSelectProduct: {
      const std::string& product = action.withdrawallselectproduct().selectedproductglobalid();
      log::Debugf("Setting current selected withdraw all product id to %v", product);
      app.env().SelectedWithdrawAllProductID.Store(product);
      events.RefreshViewModel("", "inventoryWithdrawAllProto");
      return {};
    }
    case vm::PBActionType::kSubmitTransactions:
      // The transactions come with the message here, while the withdraw queue case above saves
      // what was enqueued earlier.
      RETURN_IF_ERROR(SubmitTransactions(app, screens, action.submittransactions()));
      refreshInventoryTotalsFromLocal(app);
      return {};
    // Also reached when the message has no action set.
    default:
      break;
  }
  log::Warnf("ukjent action type %v", action.GetTypeName());
  return Errorf("ukjent action type %v", action.GetTypeName());
}

}  // namespace ovra::appactions
