/*
 * Keeps one client for the sync server's reports and makes a new one when the organisation number
 * differs from that of the client kept. The number is read from the store on each call, so a
 * switch of organisation needs no notice here.
 */
#include "base/http/named_client.h"
#include "base/log/log.h"
#include "base/oqenv/oqenv.h"
#include "devadav/core/process.h"
#include "zedavudav/exports/exports.h"
#include "zedavudav/organisation/organisation.h"

namespace ovra::exports {

Result<std::shared_ptr<const syncreports::Client>> ReportsClientHolder::getSyncReportsClient(
    const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const std::optional<std::string> org_num,
                   adminorg::getCurrentZedaVudavOrgNum(app));
  if (!org_num || org_num->empty()) return Errorf("no current admin organisation chosen");
  {
    // Held only for the look at the kept client, not while a new one is made.
    std::lock_guard lock(mutex_);
    if (client_ && client_->orgNum() == *org_num) return client_;
  }
  std::string base_url = oqenv::LocalSyncServerURL();
  if (base_url.empty()) {
    base_url = app.config().SyncServer;
  } else {
    log::Infof("Using custom sync reports server url: %v", base_url);
  }
  // A report of a long period takes the server a while: longer than the core's client waits.
  auto http = http::NewNamedClient(appcore::DevaDavUserAgent(app.config().AppName),
                                   {.timeout = kReportsTimeout, .clock = &app.env().clock});
  auto client = std::make_shared<const syncreports::Client>(std::move(base_url), std::move(http),
                                                            app.env().Auth, *org_num);
  std::lock_guard lock(mutex_);
  // Another call may have stored its client meanwhile; the later one stays. A caller with the
  // earlier one can go on using it, since ownership is shared.
  client_ = client;
  return client;
}

}  // namespace ovra::exports
