/*
 * Finds customers for an organisation, from a local database file, an online service or the order
 * presets. One register is open per process; a load or download swaps it under an exclusive lock,
 * while searches hold the same lock shared. A search asks the open register first and goes online
 * when that gives nothing. Loads and downloads run one at a time under a separate mutex, taken
 * before the register's lock. A logout or a change of organisation first cancels the downloads and
 * waits for them, then takes that mutex and closes the register.
 */
#include "planner/customers/customers.h"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "base/cache/values.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/format/format.h"
#include "base/log/log.h"
#include "base/task/context.h"
#include "base/task/rw_lock.h"
#include "base/task/sleep.h"
#include "base/text/parse.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/authhttp/authhttp.h"
#include "planner/orderpresets/presets.h"
#include "rireroro/records/additional_fields.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::customers {
namespace {

using namespace std::chrono_literals;

// A register with 99 rows is refused and one with 100 accepted, both for a download and for a file
// already on disk.
constexpr int64_t kMinCustomers = 100;
// Checked before anything is written: a body of 999 bytes fails, one of 1000 goes on to be opened
// and counted.
constexpr size_t kMinDownloadBytes = 1000;
constexpr Duration kBackgroundDelay = 60s;
// The limit itself is still fresh; a register is due once its age is above it.
constexpr double kMaxAgeHours = 24;

const Clock& ClockOf(const PlannerState& state) {
  return state.syncDbs ? state.syncDbs->clock() : SystemClock();
}

// Compares addresses, so it relies on the registry returning the same object from ByOrgNum as from
// the company's own function.
bool Is(std::string_view org_num, const companies::Company& company) {
  return !org_num.empty() && companies::ByOrgNum(org_num) == &company;
}

// The one open register of the process, and what keeps downloads in line with the logins.
class Register {
 public:
  // The open register while the lock is held shared, when it is the organisation's.
  struct Reader {
    // Declared before `db` so that it is destroyed after it: the reader gives up its share of the
    // register while the lock is still held.
    std::shared_lock<task::RwLock> lock;
    std::shared_ptr<visma::VismaDb> db;
  };
  // `db` stays empty when no register is open or when it belongs to another organisation. As long
  // as the reader lives, Replace has to wait, so the register cannot be closed in the middle of a
  // query.
  Reader Read(std::string_view org_num) {
    Reader reader{.lock = std::shared_lock(lock_)};
    if (db_ && db_->org_num() == org_num) reader.db = db_;
    return reader;
  }
  // The lock ends with the call, so a later Replace may close the register that the caller still
  // holds. Use Read to query it.
  std::shared_ptr<visma::VismaDb> Current() {
    const std::shared_lock lock(lock_);
    return db_;
  }

  // Runs `change` with the register held alone.
  template <class Fn>
  auto Replace(Fn&& change) {
    // `change` gets the pointer itself and may reassign it. It must not call Read, Current or
    // Replace, which would wait for the lock that this thread holds.
    const std::unique_lock lock(lock_);
    return std::forward<Fn>(change)(db_);
  }

  // Held by a load or a download from start to end.
  std::mutex& loads() { return loads_; }

  // What a download is cancelled through; it counts as running until Finished().
  Context Started() {
    // Counting and handing out the context under one mutex leaves no gap: a download is either
    // cancelled and waited for by CancelDownloads, or starts after it with the new context.
    const std::lock_guard lock(pending_mutex_);
    ++running_;
    return cancel_;
  }
  void Finished() {
    const std::lock_guard lock(pending_mutex_);
    --running_;
    pending_done_.notify_all();
  }
  // Cancels every download started so far and waits until none is running.
  void CancelDownloads() {
    // Must not be called with `loads()` held: a background download counts as running while it
    // waits for that mutex, so this wait would never end.
    std::unique_lock lock(pending_mutex_);
    cancel_.Cancel();
    // Later downloads need a fresh context, or they would start out cancelled.
    cancel_ = CancelContext();
    // The wait gives up the mutex, which Finished() needs to count down.
    pending_done_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  task::RwLock lock_;
  std::shared_ptr<visma::VismaDb> db_;
  std::mutex loads_;
  std::mutex pending_mutex_;
  std::condition_variable pending_done_;
  CancelContext cancel_;
  int running_ = 0;
};

Register& TheRegister() {
  static auto* const the_register = new Register();  // Never destroyed: threads run at exit.
  return *the_register;
}

// Counts a download as running for as long as it lives.
class RunningDownload {
 public:
  RunningDownload() : ctx_(TheRegister().Started()) {}
  ~RunningDownload() { TheRegister().Finished(); }
  // A copy would call Finished() a second time for one start, and CancelDownloads could then
  // return with a download still running.
  RunningDownload(const RunningDownload&) = delete;
  RunningDownload& operator=(const RunningDownload&) = delete;
  const Context& ctx() const { return ctx_; }

 private:
  const Context ctx_;
};

// In the same directory as the register, so the rename stays within one file system.
// deleteVismaDbs recognises the ending ".db.download" and removes leftovers.
std::string DownloadPath(const PlannerState& state) { return vismaDbPath(state) + ".download"; }

Result<std::unique_ptr<visma::VismaDb>> OpenAndCount(std::string_view org_num,
                                                     std::string_view path) {
  ASSIGN_OR_RETURN(std::unique_ptr<visma::VismaDb> db, visma::NewVismaDb(org_num, path));
  ASSIGN_OR_RETURN(const int64_t rows, db->QueryRowCount());
  if (rows < kMinCustomers) return Errorf("visma has too few rows: %d", rows);
  log::Debugf("Using existing visma db with %d rows", rows);
  return db;
}

Result<http::Response> Send(PlannerEnv& env, http::Request request) {
  return planner::NewHttpLogoutClientWithAuth(env)->Do(std::move(request));
}

std::string Decimal(int64_t number) { return Sprintf("%d", number); }

// The body checked, written owner-only beside the register, opened and counted there; then, unless
// a logout or a change of organisation came between, it takes the register's name and becomes the
// open register. Any failure leaves the file and the open register as they were.
Result<std::shared_ptr<visma::VismaDb>> InstallDownload(const PlannerState& state,
                                                        const Context& ctx,
                                                        const std::string& body) {
  const std::string temp = DownloadPath(state);
  const std::string path = vismaDbPath(state);
  // A failed removal is only logged, so the caller gets the error that stopped the installation.
  const auto discard = [&] {
    if (const Status removed = file::RemoveSQLiteDatabase(temp); !removed) {
      log::Warnf("Unable to remove visma download %v: %v", temp, removed.error());
    }
  };
  if (const Status written = file::WriteFile(temp, body, file::Access::kOwnerOnly); !written) {
    discard();
    return Errorf("unable to write customer db to disk: %v", written.error());
  }
  // Judged under the temporary name, so a body that is no database, or one with too few customers,
  // never touches the register in use.
  Result<std::unique_ptr<visma::VismaDb>> checked = OpenAndCount(state.orgNum, temp);
  if (!checked) {
    discard();
    return checked.error();
  }
  (*checked)->Close();
  // Nothing may hold the download open when it is renamed.
  checked->reset();
  return TheRegister().Replace(
      [&](std::shared_ptr<visma::VismaDb>& open) -> Result<std::shared_ptr<visma::VismaDb>> {
        // Checked under the exclusive lock, just before the swap. If the cancel comes later, the
        // one who cancelled is still waiting for this download to finish, and closes or deletes
        // what it installed.
        if (ctx.Done()) {
          discard();
          return Errorf("customer download cancelled");
        }
        // Only a register on the same file has to be closed before that file is replaced. One of
        // another organisation stays open until the pointer is reassigned below.
        const bool replaces_open = open && open->path() == path;
        if (replaces_open) open->Close();
        if (const Status renamed = file::Rename(temp, path); !renamed) {
          discard();
          if (replaces_open) {
            // The former file is still in place, so it is opened again and searches can go on; if
            // that fails too, no register is open.
            Result<std::unique_ptr<visma::VismaDb>> reopened =
                visma::NewVismaDb(open->org_num(), path);
            open = reopened ? std::shared_ptr<visma::VismaDb>(*std::move(reopened)) : nullptr;
          }
          return Errorf("unable to write customer db to disk: %v", renamed.error());
        }
        Result<std::unique_ptr<visma::VismaDb>> reopened = visma::NewVismaDb(state.orgNum, path);
        if (!reopened) {
          open = nullptr;
          return reopened.error();
        }
        open = std::shared_ptr<visma::VismaDb>(*std::move(reopened));
        return open;
      });
}

Result<std::shared_ptr<visma::VismaDb>> Download(PlannerEnv& env, const PlannerStatePtr& state,
                                                 const Context& ctx) {
  // Without a query no query headers are set, and the service answers with the whole register.
  ASSIGN_OR_RETURN(http::Request request, vismaRequest(*state, std::nullopt));
  request.context = ctx;
  // Copied now, because the request is moved away before the error text needs its address.
  const std::string shown = request.url;
  ASSIGN_OR_RETURN(const http::Response answer, Send(env, std::move(request)));
  if (answer.status != 200) {
    return Errorf("customer download '%v' got unexpected status code %d", shown, answer.status);
  }
  if (answer.body.size() < kMinDownloadBytes) {
    return Errorf("unexpected customer db file size %d", answer.body.size());
  }
  ASSIGN_OR_RETURN(std::shared_ptr<visma::VismaDb> db, InstallDownload(*state, ctx, answer.body));
  // Stamped after the installation, so a failed download does not count as a fresh one. A stamp
  // that cannot be written is no failure either: the register is in use, and the next check may
  // ask for another download.
  if (state->cacheServer) {
    const int64_t now = oqtime::ToUnix(ClockOf(*state).Now());
    if (const Status stamped = cache::IntToCache(*state->cacheServer, kVismaDownloadedKey, now);
        !stamped) {
      log::Warnf("Unable to stamp downloaded key: %v", stamped.error());
    }
  } else {
    log::Warnf("Unable to stamp downloaded key: %v", "no key/value store");
  }
  return db;
}

// Runs in the env's background group, which ends it and waits for it when the planner goes: it
// refers to the env, and sleeps on the clock of the services that the planner is handed.
void BackgroundDownload(PlannerEnv& env, PlannerStatePtr state) {
  // `running` is created here and not inside the task, so a logout during the delay finds the
  // download counted and cancels it. It is held by pointer because RunningDownload cannot be
  // copied or moved.
  env.background().Spawn(
      [&env, state = std::move(state), running = std::make_shared<RunningDownload>()] {
        // A context of its own, which ends with the register's context or with the planner.
        // Cancelling it for the planner leaves other downloads alone.
        const CancelContext ctx = running->ctx().WithCancel();
        const Context::Subscription stopped = env.stopping().OnDone([&ctx] { ctx.Cancel(); });
        if (!task::Sleep(ctx, kBackgroundDelay, ClockOf(*state))) return;
        // Taken after the delay, so loads and other downloads are not held up while this one
        // sleeps.
        const std::lock_guard loads(TheRegister().loads());
        log::Debug("Downloading new visma db in background");
        if (const auto db = Download(env, state, ctx); !db) {
          log::Errorf("Unable to download visma db: %v", db.error());
        }
      });
}

// An empty result stands for no open register, a failed query and no match alike; the caller goes
// online in each case.
std::vector<VismaCustomer> QueryOpenRegister(const PlannerState& state,
                                             const VismaCustomer& query) {
  // Kept to the end of the function, so the register stays open while it is queried.
  const Register::Reader reader = TheRegister().Read(state.orgNum);
  if (!reader.db) return {};
  // The count is for the log alone, and failing to get it does not stop the query.
  if (const Result<int64_t> count = reader.db->QueryRowCount(); count) {
    log::Debugf("Visma query count is %d", *count);
  } else {
    log::Debugf("Unable to query visma query count: %v", count.error());
  }
  log::Debugf("Querying local visma db for '%v'", query.String());
  Result<std::vector<VismaCustomer>> found = reader.db->QueryCustomer(query);
  if (!found) {
    log::Warnf("Unable to query local visma db %v", found.error());
    return {};
  }
  if (found->empty()) log::Debugf("No customers in local visma db for %v", query.String());
  return *std::move(found);
}

planner::ByteResult CustomersJSON(const std::vector<VismaCustomer>& customers) {
  return planner::NewByteResultJSON(customers);
}

Result<std::shared_ptr<visma::VismaDb>> LoadExisting(const PlannerState& state) {
  // Opened and counted before the swap, so an unusable file leaves the current register as it was.
  ASSIGN_OR_RETURN(std::shared_ptr<visma::VismaDb> db, existingVismaDb(state));
  return TheRegister().Replace([&](std::shared_ptr<visma::VismaDb>& open) {
    // Closes the older connection to the same file at once, even if someone still shares it. A
    // register on another path is just let go.
    if (open && open != db && open->path() == db->path()) open->Close();
    open = db;
    return db;
  });
}

// Empty or unreadable text gives 0, the same as a number that was not given.
int64_t NumberOrZero(std::string_view text) { return text::ParseInt(text).value_or(0); }

std::string TextOf(const std::optional<std::string>& text) { return text.value_or(""); }

// Whether a text header asks for anything: the service reads one that is empty or "0" as not
// asked.
bool Asks(std::string_view header) { return !header.empty() && header != "0"; }

// Whether the query sets any of the seven query headers, as the service reads them: a query that
// sets none would be answered with every customer.
bool AsksAnything(const VismaCustomer& query) {
  // SupplierNo is left out because it is sent in no header, so a query that sets it alone asks the
  // service for nothing.
  return Asks(query.CompanyNo) || query.LocalGovernmentNo != 0 || query.ZUsrGnr != 0 ||
         query.ZUsrBnr != 0 || Asks(query.Firstname) || Asks(query.Lastname) || Asks(query.Name);
}

}  // namespace

bool orgNumHasIntegration(std::string_view org_num) {
  return Is(org_num, companies::Ulvmark()) || Is(org_num, companies::Kvistra());
}

bool isGrevholtOrg(std::string_view org_num) {
  return Is(org_num, companies::Grevholt()) || Is(org_num, companies::GrevholtSkoger());
}

std::string vismaDbPath(const PlannerState& state) {
  // Organisation 100000010 gets "visma.100000010.db", so registers of several organisations can
  // lie side by side. deleteVismaDbs finds the files by this prefix and ending, so they must
  // change together.
  return file::JoinPath(state.workingDir, Sprintf("visma.%s.db", state.orgNum));
}

// Returns the register of whichever organisation is open; compare its `org_num()` before relying
// on it.
std::shared_ptr<visma::VismaDb> openVismaDb() { return TheRegister().Current(); }

Result<std::shared_ptr<visma::VismaDb>> existingVismaDb(const PlannerState& state) {
  const std::string path = vismaDbPath(state);
  // Tested first, so a register that was never downloaded gets its own error and not one from
  // opening the database.
  if (!file::FileExists(path)) return Errorf("visma db does not exist");
  ASSIGN_OR_RETURN(std::unique_ptr<visma::VismaDb> db, OpenAndCount(state.orgNum, path));
  return std::shared_ptr<visma::VismaDb>(std::move(db));
}

// With a usable file the register is ready at once and is refreshed in the background when due.
// Without one the call itself downloads, and returns when that has ended, well or not.
void LoadCustomersDB(PlannerEnv& env, const PlannerStatePtr& state) {
  if (!orgNumHasIntegration(state->orgNum)) return;
  // Held to the end, so a background download started below cannot begin its transfer before this
  // call returns.
  const std::unique_lock loads(TheRegister().loads());
  if (const auto existing = LoadExisting(*state); !existing) {
    log::Warnf("Unable to check for existing visma db (%v), downloading new", existing.error());
    const RunningDownload running;
    if (const auto downloaded = Download(env, state, running.ctx()); !downloaded) {
      log::Errorf("Unable to download visma db: %v", downloaded.error());
    }
    return;
  }
  if (shouldDownloadVismaDb(*state)) BackgroundDownload(env, state);
}

Result<std::shared_ptr<visma::VismaDb>> downloadVismaDB(PlannerEnv& env,
                                                        const PlannerStatePtr& state) {
  // As every other way to the service: it would carry the login to it for nothing. The text is
  // the one that opening the downloaded file would fail with.
  if (!orgNumHasIntegration(state->orgNum)) {
    return Errorf("organization does not have Visma integration: org %s", state->orgNum);
  }
  const std::lock_guard loads(TheRegister().loads());
  const RunningDownload running;
  return Download(env, state, running.ctx());
}

planner::BoolResult DownloadCustomersDB(PlannerEnv& env, const PlannerStatePtr& state) {
  const Result<std::shared_ptr<visma::VismaDb>> db = downloadVismaDB(env, state);
  return planner::NewBoolResultErr(db ? Status() : Status(db.error()),
                                   "Nedlasting av kundebase feilet");
}

// In doubt the answer is yes: a store that is missing or cannot be read, or has no stamp, leads to
// a download.
bool shouldDownloadVismaDb(const PlannerState& state) {
  Result<std::optional<int64_t>> stamp =
      state.cacheServer ? cache::IntFromCache(*state.cacheServer, kVismaDownloadedKey)
                        : Result<std::optional<int64_t>>(Errorf("no key/value store"));
  if (!stamp) {
    log::Warnf("Unable to check visma downloaded: %v", stamp.error());
    return true;
  }
  if (!*stamp) {
    log::Debug("Visma has not been downloaded");
    return true;
  }
  // A stamp 90000 seconds old gives 25 hours and is due; one of 86400 seconds gives exactly 24,
  // and the version decides.
  const double hours = oqtime::ToSeconds(ClockOf(state).Since(oqtime::FromUnix(**stamp))) / 3600;
  log::Debugf("Previous Visma was downloaded %v hours ago", hours);
  // A stamp ahead of the clock, set before the clock was put back, tells no age.
  if (hours > kMaxAgeHours || hours < 0) return true;
  return !vismaDbVersionOK(state);
}

// In doubt the answer is yes, the opposite of shouldDownloadVismaDb: without an open register, a
// required version or a readable number, the version gives no cause for a download.
bool vismaDbVersionOK(const PlannerState& state) {
  // The reader, and with it the shared lock, is gone after this statement. When LoadCustomersDB
  // asks, its hold on `loads()` keeps the register from being replaced before the version is read.
  const std::shared_ptr<visma::VismaDb> db = TheRegister().Read(state.orgNum).db;
  if (!db) return true;
  if (!state.orgConfig || !state.orgConfig->has_customconfig() ||
      state.orgConfig->customconfig().customerdbversion().empty()) {
    log::Info("Missing visma version from config");
    return true;
  }
  const Result<int64_t> required =
      text::ParseInt(state.orgConfig->customconfig().customerdbversion());
  if (!required) {
    log::Infof("visma version parse err: %v", required.error());
    return true;
  }
  const Result<int64_t> current = db->Version();
  if (!current) {
    log::Errorf("Unable to read visma version: %v", current.error());
    return true;
  }
  // A newer register is fine too: version 4 satisfies a required 3, while version 2 does not.
  const bool ok = *current >= *required;
  log::Debugf("Current visma version %v >= required %v, OK? %v", *current, *required, ok);
  return ok;
}

// With a query the request is a search, without one it is a download of the whole register.
Result<http::Request> vismaRequest(const PlannerState& state,
                                   const std::optional<VismaCustomer>& query) {
  if (!state.appConfig || state.appConfig->Visma.empty()) {
    return Errorf("no accounting-register service in the application configuration");
  }
  ASSIGN_OR_RETURN(http::Request request,
                   planner::newHttpRequestWithNoopAuth("GET", state.appConfig->Visma, ""));
  if (query) {
    request.headers.Set("Orgnum", query->CompanyNo);
    // Numbers that were not given go out as "0", which the service reads as not asked.
    request.headers.Set("Knr", Decimal(query->LocalGovernmentNo));
    request.headers.Set("Gnr", Decimal(query->ZUsrGnr));
    request.headers.Set("Bnr", Decimal(query->ZUsrBnr));
    request.headers.Set("Firstname", query->Firstname);
    request.headers.Set("Lastname", query->Lastname);
    request.headers.Set("Name", query->Name);
  }
  // The header is left out when there is no client or when its environment has an empty name.
  if (state.sdClient && !state.sdClient->GetEnv().String().empty()) {
    request.headers.Set("Test", "true");
  }
  // The headers may carry a customer's name: the line shows the address alone.
  log::Debugf("Visma request %v", request.method + " " + request.url);
  return request;
}

Result<std::vector<VismaCustomer>> queryVismaOnline(PlannerEnv& env, const PlannerStatePtr& state,
                                                    const VismaCustomer& query) {
  // Answered with an empty list and no request, so a query that asks for nothing does not fetch
  // every customer.
  if (!orgNumHasIntegration(state->orgNum) || !AsksAnything(query)) {
    return std::vector<VismaCustomer>{};
  }
  ASSIGN_OR_RETURN(http::Request request, vismaRequest(*state, query));
  ASSIGN_OR_RETURN(const http::Response answer, Send(env, std::move(request)));
  if (answer.status != 200)
    return Errorf("unexpected status code from visma server %v", answer.status);
  return ParseJson<std::vector<VismaCustomer>>(answer.body);
}

namespace {

// None when the local register found nothing and the online query failed.
std::optional<std::vector<VismaCustomer>> LocalThenOnline(PlannerEnv& env,
                                                          const PlannerStatePtr& state,
                                                          const VismaCustomer& query) {
  // One local match is enough to keep the search off the network, even if the service would know
  // more customers.
  std::vector<VismaCustomer> found = QueryOpenRegister(*state, query);
  if (!found.empty()) return found;
  Result<std::vector<VismaCustomer>> online = queryVismaOnline(env, state, query);
  if (!online) {
    log::Warnf("Unable to query Visma online: %v", online.error());
    return std::nullopt;
  }
  // The customers' names, phones and bank accounts stay out of the log.
  log::Debugf("Visma online search result: %v", Sprintf("%d customers", online->size()));
  return *std::move(online);
}

}  // namespace

std::vector<VismaCustomer> queryVismaDbThenOnline(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const VismaCustomer& query) {
  if (!orgNumHasIntegration(state->orgNum)) return {};
  // A failed online search becomes an empty list here; callers that must tell the two apart use
  // LocalThenOnline.
  return LocalThenOnline(env, state, query).value_or(std::vector<VismaCustomer>{});
}

planner::ByteResult QueryCustomerByName(PlannerEnv& env, const PlannerStatePtr& state,
                                        std::string_view first_name, std::string_view last_name,
                                        std::string_view text) {
  if (!orgNumHasIntegration(state->orgNum)) return planner::NewEmptyByteErrJSON();
  VismaCustomer query;
  // A number is looked up as organisation number and as supplier number, and both names are
  // ignored. For "100000010" the local query carries both fields, but an online request sends the
  // organisation number alone.
  if (const Result<int64_t> number = text::ParseInt(text); number) {
    query.CompanyNo = std::string(text);
    query.SupplierNo = *number;
  } else {
    query.Name = std::string(text);
    query.Firstname = std::string(first_name);
    query.Lastname = std::string(last_name);
  }
  // "null" tells the app that no list could be had, where "[]" is a search that found nobody.
  const std::optional<std::vector<VismaCustomer>> found = LocalThenOnline(env, state, query);
  return found ? CustomersJSON(*found) : planner::NewByteResult(std::string("null"));
}

// An empty optional means that no preset matched; an error means that the presets could not be
// loaded. The three property numbers play no part in the match and are copied into the result.
Result<std::optional<VismaCustomer>> getGrevholtOrgFromPresets(PlannerEnv& env,
                                                               const PlannerStatePtr& state,
                                                               int64_t knr, int64_t gnr,
                                                               int64_t bnr,
                                                               std::string_view org_num) {
  ASSIGN_OR_RETURN(const std::vector<orderpresets::OrderPreset> presets,
                   orderpresets::getOrderPresets(env, state));
  for (const orderpresets::OrderPreset& preset : presets) {
    const rireroro::SDExtPurchaseOrder& head = preset.Order.Head;
    // The first preset with this seller wins, in the order the presets are listed; one without a
    // seller number never matches.
    if (!head.SellerOrgNum || *head.SellerOrgNum != org_num) continue;
    log::Infof("Found preset match, returning fake customer result for preset %v", preset.Alias);
    const rireroro::AdditionalFields& fields = preset.Order.AdditionalFields;
    // The preset's alias goes into Name and the seller's name into Firstname, so both can be
    // shown.
    VismaCustomer customer{
        .Telephone = TextOf(head.SellerContactPhone),
        .EmailAddress = TextOf(head.SellerContactEMail),
        .BankAccount = rireroro::AdditionalFieldText(fields, "sellerBankAccount"),
        .CompanyNo = std::string(org_num),
        .ZUsrBnr = bnr,
        .ZUsrGnr = gnr,
        .PostCode = head.SellerZipCode,
        .PostOffice = TextOf(head.SellerCity),
        .Address1 = TextOf(head.SellerAddress),
        .Address2 = rireroro::AdditionalFieldText(fields, "address2"),
        .LocalGovernmentNo = knr,
        .Name = preset.Alias,
        .Firstname = TextOf(head.SellerName),
    };
    // The record holds a phone, an address and a bank account: the line names the preset alone.
    log::Debugf("Customer %v", preset.Alias);
    return customer;
  }
  return std::optional<VismaCustomer>();
}

planner::ByteResult QueryCustomers_JSON(PlannerEnv& env, const PlannerStatePtr& state,
                                        std::string_view org_num, std::string_view knr,
                                        std::string_view gnr, std::string_view bnr,
                                        bool online_only) {
  // Comes before the integration test, which does not look for these organisations and would
  // answer with an empty result.
  if (isGrevholtOrg(state->orgNum)) {
    // Property numbers that cannot be read become 0 here, while the register search below reports
    // a query it cannot build as an error.
    const Result<std::optional<VismaCustomer>> preset = getGrevholtOrgFromPresets(
        env, state, NumberOrZero(knr), NumberOrZero(gnr), NumberOrZero(bnr), org_num);
    if (!preset) {
      return planner::NewByteResultErr(preset.error(),
                                       "Kunne ikke laste Grevholt-selskap fra presets");
    }
    if (!*preset) return planner::NewEmptyByteErrJSON();
    return CustomersJSON({**preset});
  }
  if (!orgNumHasIntegration(state->orgNum)) return planner::NewEmptyByteErrJSON();
  const Result<VismaCustomer> query =
      visma::NewVismaCustomer({.org_num = org_num, .knr = knr, .gnr = gnr, .bnr = bnr});
  if (!query) return planner::NewByteResultErr(query.error(), "Søk i Visma feilet");
  // This way hides a failed online search behind an empty list; with `online_only` the same
  // failure reaches the app as an error.
  if (!online_only) return CustomersJSON(queryVismaDbThenOnline(env, state, *query));
  const Result<std::vector<VismaCustomer>> online = queryVismaOnline(env, state, *query);
  if (!online) return planner::NewByteResultErr(online.error(), "Kundesøket feilet");
  return CustomersJSON(*online);
}

void forgetOtherOrganisations(std::string_view org_num) {
  // Before the mutex is taken: this ends the transfer that may be holding it, and a background
  // download that waits for it can still get it and finish.
  TheRegister().CancelDownloads();
  const std::lock_guard loads(TheRegister().loads());
  TheRegister().Replace([&](std::shared_ptr<visma::VismaDb>& open) {
    // A register of the given organisation stays open, and the files of the others stay on disk
    // for a later login.
    if (open && open->org_num() != org_num) {
      open->Close();
      open = nullptr;
    }
  });
}

void deleteVismaDbs(const PlannerStatePtr& state) {
  // Once this returns and the mutex is held, no download can put a file back while the directory
  // is being cleared.
  TheRegister().CancelDownloads();
  const std::lock_guard loads(TheRegister().loads());
  TheRegister().Replace([&](std::shared_ptr<visma::VismaDb>& open) {
    // Closed before the files are removed, so the open register does not hold on to one of them.
    if (open) open->Close();
    open = nullptr;
  });
  const Result<std::vector<file::FileInfo>> entries = file::ListDir(state->workingDir);
  if (!entries) {
    log::Warnf("Unable to list visma dbs in %v: %v", state->workingDir, entries.error());
    return;
  }
  for (const file::FileInfo& entry : *entries) {
    // Matches the registers and unfinished downloads of every organisation, not just the one in
    // `state`.
    const bool register_file =
        entry.name.starts_with("visma.") &&
        (entry.name.ends_with(".db") || entry.name.ends_with(".db.download"));
    if (entry.is_dir || !register_file) continue;
    // A file that cannot be removed is logged, and the loop goes on to the rest.
    if (const Status removed = file::RemoveSQLiteDatabase(entry.path); !removed) {
      log::Warnf("Unable to remove visma db %v: %v", entry.path, removed.error());
    } else {
      log::Infof("Deleted visma db %v", entry.path);
    }
  }
}

void InstallOrganisationHooks(PlannerEnv& env) {
  // The first function deletes the register files of all organisations; the second only closes a
  // register that belongs to another organisation than the one given.
  env.organisationHooks().Add(deleteVismaDbs, forgetOtherOrganisations);
}

}  // namespace ovra::customers
