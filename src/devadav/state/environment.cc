/*
 * Builds the shared environment from what start-up supplies, replaces the login and resets what
 * belongs to it. Logout goes through Publish() like any other change of login, so the observer
 * hears of both.
 */
#include "devadav/state/environment.h"

#include "base/settings/settings.h"

namespace ovra::appstate {

// Members are built in the order of their declaration, so Config and clock must stay declared
// before those that use them here. The clock is kept by reference and must outlive the
// environment.
Environment::Environment(StartUp given)
    : Config(std::move(given.Config)),
      WorkingDir(std::move(given.WorkingDir)),
      Auth(std::move(given.Auth)),
      httpClient(std::move(given.httpClient)),
      configClient(std::move(given.configClient)),
      isTestBuild(given.isTestBuild),
      isAndroid(given.isAndroid),
      clock(*given.clock),
      syncThrottle(clock),
      supportLogUploads(clock),
      sessions(Config.SessionIntervalSeconds),
      jobWorkStatusCache(clock),
      login_(std::make_shared<const Login>()) {}

Result<std::string> Environment::pdfGeneratorURL() const {
  const settings::Documents& documents = GetSettings().Documents;
  return (isTestBuild ? documents.PdfGeneratorTest : documents.PdfGenerator).Require();
}

LoginPtr Environment::Publish(Login login) {
  LoginPtr before = login_.Exchange(std::make_shared<const Login>(std::move(login)));
  // Called after the exchange, so that a listener that asks for the login gets the new one.
  if (const auto listener = observer.Load()) listener->LoginReplaced();
  return before;
}

void Environment::clearLoggedInRuntimeState() {
  // Lowered before the empty login is published, so that the flag does not vouch for databases
  // which that login lacks.
  syncDbsReady = false;
  didRunSetupWithOrgNums.Store({});
  Publish({});
  // The next user's new features and session records must not be tied to this user's job.
  currentJob.Clear();
  overviewMapContext.Clear();
  jobWorkStatusCache.clear();
  jobsList.Clear();
  jobsListCaches.clearJobsListCandidateCache();
  offlineWarmupOnce.Store({});
  skipNextTotalsSync = false;
  SelectedTransactionType.Store(vm::UNKNOWN);
  SelectedWithdrawAllProductID.Store({});
  static_cast<void>(transactionQueue.ClearQueue());
}

}  // namespace ovra::appstate
