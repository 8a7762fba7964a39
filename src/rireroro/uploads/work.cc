// A pass over the queue and the state machine of one entry.
#include <algorithm>
#include <cmath>

#include "base/error/kinds.h"
#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/language/language.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/task/sleep.h"
#include "org/companies/registry.h"
#include "rireroro/client/client.h"
#include "rireroro/matches/matches.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/uploads/queue.h"
#include "rireroro/volumes/messages.h"
#include "schema/json/message_json.h"
#include "schema/wire/wire.h"

namespace ovra::uploads {
namespace {

using pb::PBUploadStateEnum;
using tradeclient::ReqParms;

constexpr double kFirstDelayMinutes = 1.0 / 12;  // Five seconds.
// The longest that a "Retry-After" makes an entry wait. A server that asks for longer (or names a
// date far off) is asked again after an hour; the back-off, which passes an hour by itself from
// the eleventh failure, and its limit of seven days decide the rest.
constexpr Duration kLongestRetryAfter = std::chrono::hours(1);
constexpr char kReadingProductionFailed[] = "Klarte ikke lese gjeldende produksjon";
constexpr char kRawUploadFailed[] = "Opplasting til vask feilet";
constexpr char kUploadingReport[] = "Laster opp rapport";
constexpr char kReportFailed[] = "Sluttrapport feilet";
constexpr char kWaitingForTrade[] = "Takk! Filen er lastet opp OK! Rireroro kverner stokkmatrisa..";
constexpr char kDone[] = "Opplasting fullført";
constexpr char kTradeNotYet[] =
    "Takk for opplastingen. Det kan ta omtrent 30 minutter før volumene er oppdatert i "
    "virkeshandelen.";
constexpr char kSendingVolumes[] = "Sender inn volum til VSYS";
constexpr char kVolumesDone[] = "Filen er lastet opp og volumtabeller er oppdatert";
constexpr char kVolumesFailed[] = "Opplasting til VSYS feilet";

bool DebugEnabled() { return file::GetEnv("PRODUCTION_UPLOADS_DEBUG") == "true"; }

template <class... Args>
void pruDebug(FormatString<Args...> format, const Args&... args) {
  if (DebugEnabled()) log::Debugf(format, args...);
}

// The entry as the debug trace shows it: without the field box's password, and without the people
// that its volumes and its summary, which repeats the buyers, name.
void DumpMatch(const pb::PBAssortmentMatch& match, std::string_view label) {
  pb::PBAssortmentMatch shown = match;
  shown.clear_cpuid();
  shown.clear_summarymessage();
  for (auto* volumes : {shown.mutable_beforeatserver(), shown.mutable_volumestoreport(),
                        shown.mutable_deltasreported(), shown.mutable_mismatch()}) {
    for (pb::PBAssortmentVolume& volume : *volumes)
      volume = rireroro::ShownVolume(std::move(volume));
  }
  JSONDump(shown, label);
}

ReqParms Fresh(const Context& ctx) {
  return ReqParms{.ctx = ctx, .Mode = cache::kReadWebUpdateCache};
}

// The trade system's refusal of an entry's volumes: an answer from 400 to 499 that no later try
// changes. Its status, when the failure tells it; a 404 comes as an error of its own kind.
struct Refusal {
  std::optional<int> status;

  std::string Text() const {
    const LocalizedError texts =
        status
            ? LocalizedError{Sprintf("VSYS avviste volumene (status %d)", *status),
                             Sprintf("The trade system refused the volumes (status %d)", *status)}
            : LocalizedError{"VSYS avviste volumene", "The trade system refused the volumes"};
    // Norwegian, as every other state text, unless the user has chosen English.
    return language::IsEnglish() ? texts.English : texts.Norwegian;
  }
};

// None for a failure worth another try. A 401 has renewed the login and been sent once more by the
// client already; it, 408, 429 and 5xx wait for the back-off, as failures without an answer do.
std::optional<Refusal> RefusalOf(const Error& error) {
  std::optional<int> status;
  if (const auto* answered = error.As<rireroro::HTTPStatusError>()) {
    status = answered->StatusCode;
  } else if (tradeclient::IsNotFound(error)) {
    status = 404;
  } else if (!error.Is(rireroro::kErrClient)) {
    return std::nullopt;
  }
  if (status &&
      (*status < 400 || *status >= 500 || *status == 401 || *status == 408 || *status == 429)) {
    return std::nullopt;
  }
  return Refusal{status};
}

// How long the trade system's answer asked the queue to wait, at most kLongestRetryAfter.
Duration RetryAfterOf(const std::optional<Error>& error) {
  const auto* answered = error ? error->As<rireroro::HTTPStatusError>() : nullptr;
  return answered ? std::min(answered->RetryAfter, kLongestRetryAfter) : Duration::zero();
}

std::vector<pb::PBAssortmentVolume> VolumesToReport(const pb::PBAssortmentMatch& match) {
  return {match.volumestoreport().begin(), match.volumestoreport().end()};
}

}  // namespace

Status Queue::work() {
  const Context& ctx = stopCtx_;
  if (ctx.Done()) return ctx.Err();
  Result<std::vector<std::string>> keys = Keys();
  if (!keys) return log::Failure(keys.error(), "PRU Unable to list keys");
  for (const std::string& key : *keys) {
    if (ctx.Done()) return ctx.Err();
    if (key.size() < 10) continue;
    Handled handled{.key = key};
    {
      const std::lock_guard lock(store_mutex_);
      Result<std::optional<std::string>> bytes = readBytes(key);
      if (!bytes || !*bytes) {
        log::Errorf("PRU Unable to fetch match for key %v", key);
        continue;
      }
      handled.bytes = **std::move(bytes);
    }
    pb::PBAssortmentMatch match;
    if (Status decoded = wire::Decode(handled.bytes, match); !decoded.has_value()) {
      log::Errorf("PRU Unable to fetch match for key %v", key);
      continue;
    }
    handleMatch(ctx, handled, match);
  }
  return {};
}

bool Queue::shouldDelayThisMatch(const pb::PBAssortmentMatch& match) const {
  return match.retryepoch() != 0 && match.retryepoch() > oqtime::EpochD(*config_.clock);
}

void Queue::handleMatch(const Context& ctx, Handled& handled, pb::PBAssortmentMatch& match) {
  if (match.uploadstate() == pb::SUCCESS || match.uploadstate() == pb::FAILED) return;
  if (shouldDelayThisMatch(match)) {
    pruDebug("PRU %v waits until %v", handled.key, match.retryepoch());
    return;
  }
  if (rireroro::IsDmFile(match.filename())) {
    handleDmMatch(ctx, handled, match);
  } else {
    handleVsysVolumeMatch(ctx, handled, match);
  }
  storeStep(handled, match, false);
}

void Queue::handleDmMatch(const Context& ctx, Handled& handled, pb::PBAssortmentMatch& match) {
  DumpMatch(match, "PRU handling dm match");
  // Once the entry is stored past S0 the raw file is no longer needed; until then it must stay, or
  // a retry after a crash or a failed store would have nothing to upload. A repeated upload after a
  // crash before the store only replaces the box server's row.
  const auto stored_step = [&] {
    if (storeStep(handled, match, true) && match.uploadstate() != pb::S0_CREATED____UPLOAD_FILE) {
      removeRawFile(match);
    }
  };
  // A shutdown, also one that an event of a step asked for, leaves the next step to the next
  // queue: two queues would deliver it twice.
  if (match.uploadstate() == pb::S0_CREATED____UPLOAD_FILE) {
    processDmUploadFile(ctx, match);
    stored_step();
    if (handled.lost || ctx.Done()) return;
  }
  if (match.uploadstate() == pb::S1_FILE_OK____UPLOAD_REPORT) {
    processDmUploadReport(ctx, match);
    stored_step();
    if (handled.lost || ctx.Done()) return;
  }
  if (match.uploadstate() == pb::S2_REPORT_OK__WAITING_FOR_VSYS) {
    processDmWaitForVsys(ctx, match);
    stored_step();
  }
}

void Queue::removeRawFile(const pb::PBAssortmentMatch& match) {
  const std::string& path = match.gzippedrawdatafilepath();
  if (path.empty()) return;
  if (Status removed = file::RemoveAll(path); !removed.has_value()) {
    log::Warnf("PRU _uploadToDm - Unable to remove uploaded match file %v: %v", path,
               removed.error());
  }
}

void Queue::processDmUploadFile(const Context& ctx, pb::PBAssortmentMatch& match) {
  pruDebug("PRU %v: reading the production before the upload", match.filename());
  Result<std::shared_ptr<const tradeclient::MobileClient>> client =
      config_.settingsFetcher->GetClient(match.orgnum());
  if (!client) return delayRetryOfMatch(ctx, match, client.error(), kReadingProductionFailed);
  auto totals = (*client)->GetProducedMessages(match.orderid(), Fresh(ctx));
  if (!totals) return delayRetryOfMatch(ctx, match, totals.error(), kReadingProductionFailed);
  match.set_latestproducedmessagestampbeforedmupload(
      rireroro::LatestProducedMessageStamp(totals->value, VolumesToReport(match)));
  if (Status uploaded = _uploadToDm(ctx, match); !uploaded.has_value()) {
    return delayRetryOfMatch(ctx, match, uploaded.error(), kRawUploadFailed);
  }
  match.set_uploadstatusmessage(kUploadingReport);
  match.set_uploadstate(pb::S1_FILE_OK____UPLOAD_REPORT);
}

bool Queue::waitForVSYS(const pb::PBAssortmentMatch& match) const {
  if (match.orgnum() == companies::Fjellvang().orgnum()) return match.sdenv() == "stg.";
  return companies::HasVsys(match.orgnum());
}

void Queue::processDmUploadReport(const Context& ctx, pb::PBAssortmentMatch& match) {
  pruDebug("PRU %v: sending the end report", match.filename());
  if (!flushVolumeReport(ctx, match))
    return delayRetryOfMatch(ctx, match, std::nullopt, kReportFailed);
  if (waitForVSYS(match)) {
    match.set_uploadstatusmessage(kWaitingForTrade);
    match.set_uploadstate(pb::S2_REPORT_OK__WAITING_FOR_VSYS);
  } else {
    match.set_uploadstatusmessage(kDone);
    match.set_uploadstate(pb::SUCCESS);
  }
}

void Queue::processDmWaitForVsys(const Context& ctx, pb::PBAssortmentMatch& match) {
  pruDebug("PRU %v: asking whether the trade system has the new production", match.filename());
  Result<std::shared_ptr<const tradeclient::MobileClient>> client =
      config_.settingsFetcher->GetClient(match.orgnum());
  if (!client) return delayRetryOfMatch(ctx, match, client.error(), kTradeNotYet);
  auto totals = (*client)->GetProducedMessages(match.orderid(), Fresh(ctx));
  if (!totals) return delayRetryOfMatch(ctx, match, totals.error(), kTradeNotYet);
  const Result<bool> after = rireroro::AreAllNewTotalsAfter(
      totals->value, VolumesToReport(match), match.latestproducedmessagestampbeforedmupload());
  if (!after) return delayRetryOfMatch(ctx, match, after.error(), kTradeNotYet);
  if (!*after) return delayRetryOfMatch(ctx, match, std::nullopt, kTradeNotYet);
  match.set_uploadstatusmessage(kDone);
  match.set_uploadstate(pb::SUCCESS);
}

void Queue::handleVsysVolumeMatch(const Context& ctx, Handled& handled,
                                  pb::PBAssortmentMatch& match) {
  DumpMatch(match, "PRU handling volume match");
  match.set_uploadstate(pb::S1_FILE_OK____UPLOAD_REPORT);
  match.set_uploadstatusmessage(kSendingVolumes);
  storeStep(handled, match, true);
  if (handled.lost || ctx.Done()) return;

  const auto post_all = [&]() -> Status {
    ASSIGN_OR_RETURN(const std::shared_ptr<const tradeclient::MobileClient> client,
                     config_.settingsFetcher->GetClient(match.orgnum()));
    ASSIGN_OR_RETURN(const rireroro::SDVolumeStructs volumes,
                     client->FetchAllVolumeStructs(match.orderid(), Fresh(ctx)));
    std::vector<pb::PBAssortmentVolume> posted;
    // Each in turn, up to the first failure.
    const auto post_each = [&](const auto& pairs, const auto& post) -> Status {
      for (const auto& pair : pairs) {
        if (const auto answer = post(pair.PostMessage); !answer) return answer.error();
        log::Infof("PRU Posted volume %v to %v OK (%v)", pair.PostMessage.Volume,
                   pair.PostMessage.TradeOrderLineID,
                   rireroro::InfoStr(rireroro::ShownVolume(*pair.VolumeToReport)));
        posted.push_back(*pair.VolumeToReport);
      }
      return {};
    };
    Status outcome;
    if (match.isharvester()) {
      ASSIGN_OR_RETURN(const auto pairs, rireroro::CreateHarvestedMessages(volumes, match));
      outcome = post_each(pairs, [&](const rireroro::SDPostProducedMessage& message) {
        return client->PostProducedMessage(ctx, message);
      });
    } else {
      ASSIGN_OR_RETURN(const auto pairs, rireroro::CreateShippedToRoadMessages(volumes, match));
      outcome = post_each(pairs, [&](const rireroro::SDPostShippedToRoadMessage& message) {
        return client->PostShippedToRoadMessage(ctx, message);
      });
    }
    // Also after a failure, so that a retry posts only what is left.
    rireroro::RemoveFromVolumesToReportAndMoveToDeltasReported(match, posted);
    return outcome;
  };

  const Status outcome = post_all();
  if (outcome.has_value()) {
    match.set_uploadstatusmessage(kVolumesDone);
    match.set_uploadstate(pb::SUCCESS);
  } else if (const std::optional<Refusal> refused = RefusalOf(outcome.error())) {
    log::Warnf("PRU Opplasting til VSYS feilet (%v)", outcome.error());
    match.set_uploadstatusmessage(refused->Text());
    match.set_uploadstate(pb::FAILED);
  } else {
    delayRetryOfMatch(ctx, match, outcome.error(), kVolumesFailed);
  }
  storeStep(handled, match, true);
}

void Queue::delayRetryOfMatch(const Context& ctx, pb::PBAssortmentMatch& match,
                              const std::optional<Error>& error, std::string_view base_text) {
  if (ctx.Done()) {
    log::Infof("PRU %v interrupted by shutdown, leaving retry state untouched for %v", base_text,
               match.filename());
    return;
  }
  const double delay =
      match.retrydelayminutes() == 0 ? kFirstDelayMinutes : match.retrydelayminutes() * 2;
  if (kRetryLimitDays * 1440.0 < delay) {
    // Without a cause there is nothing to show in parentheses.
    const std::string text = error ? Sprintf("%v. Kontakt kundeservice (%v)", base_text, *error)
                                   : Sprintf("%v. Kontakt kundeservice", base_text);
    match.set_uploadstatusmessage(text);
    match.set_uploadstate(pb::FAILED);
    log::Warnf("PRU %v", text);
    return;
  }
  // The later of the back-off and the time the trade system asked for; the back-off goes on
  // doubling from its own delay.
  const Duration wait = std::max(oqtime::DurationFromSeconds(delay * 60), RetryAfterOf(error));
  const Time at = oqtime::Add(config_.clock->Now(), wait);
  match.set_retrydelayminutes(delay);
  match.set_retryepoch(oqtime::ToEpochD(at));
  const std::string text =
      Sprintf("%v. Prøver igjen kl %v", base_text, oqtime::DeviceLocationHHMM(at));
  match.set_uploadstatusmessage(text);
  log::Infof("PRU status %v err %v", text, error ? error->text() : std::string());
}

void Queue::callbackMatch(const pb::PBAssortmentMatch& match) {
  std::shared_ptr<ICallbacks> sink;
  {
    const std::lock_guard lock(callbacks_mutex_);
    sink = callbacks_;
  }
  if (!sink) {
    pruDebug("PRU callbackMatch - no callbacks set, not sending state of %v", match.filename());
    return;
  }
  pb::PBCallback callback;
  pb::PBFileUploadStateCallback& state = *callback.mutable_fileuploadstate();
  state.set_filename(match.filename());
  state.set_orgnum(match.orgnum());
  state.set_orderid(match.orderid());
  state.set_uploadstate(match.uploadstate());
  state.set_filemodifiedonmachinepc(match.filemodifiedonmachinepc());
  state.set_message(match.filename() + ": " + match.uploadstatusmessage());
  state.set_isharvester(match.isharvester());
  const Result<std::string> bytes = wire::Encode(callback);
  if (!bytes) {
    log::Errorf("PRU callbackMatch - Unable to encode callback: %v", bytes.error());
    return;
  }
  log::Infof("PRU callbackMatch - Sending callback to UI: state=%v, message='%v'",
             pb::PBUploadStateEnum_Name(match.uploadstate()), state.message());
  sink->Message(*bytes);
}

}  // namespace ovra::uploads
