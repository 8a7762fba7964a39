// The admin service: the one object behind every operation of the admin application. It builds and
// owns the parts of the service, and hands them out; the operations themselves live in the modules
// of their concerns, and are given the parts that they use.
//
//   const appstate::Snapshot app = service.snapshot();
//   return service.lists().GetTableWithContext(ctx, app, request);
//
// There is one in the process, made once the application core has started, and never replaced.
// Threads may share it: its fields do not change after construction, and each part locks for
// itself.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "devadav/core/devadav.h"
#include "devadav/state/snapshot.h"
#include "org/configserver/client.h"
#include "planner/planner/planner.h"
#include "schema/events/callbacks.h"
#include "services/oqemail/mailer.h"
#include "zedavudav/adminconfig/config.h"
#include "zedavudav/adminmap/admin_map.h"
#include "zedavudav/details/details.h"
#include "zedavudav/editstate/edit_state.h"
#include "zedavudav/exports/exports.h"
#include "zedavudav/lists/list_pages.h"
#include "zedavudav/organisation/organisation.h"
#include "zedavudav/plantunnel/plan_tunnel.h"
#include "zedavudav/priorities/priorities.h"
#include "zedavudav/service/planner_changes.h"

namespace ovra::zedavudav {

// What start-up has made before the service exists.
struct Parts {
  std::unique_ptr<appcore::Devadav> core;  // Required, and started.
  adminconfig::ZedaVudavConfig config;     // Its application part is what the core started with.
  std::shared_ptr<configserver::Client> configClient;  // Without one there is no planner.
  std::shared_ptr<Callbacks> events;                   // The host's event sink, if it wants one.
  std::string initFolder;  // The host's data folder, with "beta" for a test build.
  bool isTestBuild = false;
  bool isAndroid = false;
};

class Zedavudav {
 public:
  // Makes the list pages the core's observer, so that they learn of what sync brings in.
  explicit Zedavudav(Parts parts);
  // Stops the parts' background work, and then the core. Only tests end a service.
  ~Zedavudav();

  Zedavudav(const Zedavudav&) = delete;
  Zedavudav& operator=(const Zedavudav&) = delete;

  appcore::Devadav& core() const { return *core_; }
  // Take one for each operation, and pass it down.
  appstate::Snapshot snapshot() const { return core_->snapshot(); }

  const adminconfig::ZedaVudavConfig& config() const { return config_; }
  const std::shared_ptr<configserver::Client>& configClient() const { return config_client_; }
  const std::string& initFolder() const { return init_folder_; }
  bool isTestBuild() const { return is_test_build_; }
  bool isAndroid() const { return is_android_; }
  // Where documents are turned into PDF; the address differs for test builds.
  Result<std::string> pdfGeneratorURL() const { return core_->env().pdfGeneratorURL(); }

  // Gives the planner the core's services as they are now and the planner configuration of the
  // organisation: the one given, else the current admin organisation in the store. The planner's
  // changes of the collections pass the list pages' change hook before the host hears of them.
  // Start-up runs it, and so does each change of organisation. Fails with "configClient is
  // required" when the service has no planner; one set-up runs at a time.
  Status setupPlanner(std::optional<std::string> org_num = std::nullopt) const;

  // What a change of organisation does besides setting the core up: it forgets the pages and the
  // cached jobs of the organisation before, and sets the planner up for the new one.
  adminorg::SwitchHooks organisationSwitch() const;

  // Null when the service has no configuration client.
  const std::shared_ptr<planner::Planner>& planner() const { return planner_; }
  // The company prefix of the organisation whose configuration the planner holds; empty while it
  // holds none.
  std::string orgPrefix() const;

  lists::ListPages& lists() const { return *lists_; }
  // What the details pages are editing.
  editstate::EditState& editState() const { return edit_state_; }
  // The details pages, and what one operation on them works with (see details_pages.cc).
  details::Details& details() const { return *details_; }
  details::PageEnv detailsEnv() const;
  // The host's events, held back on a thread while a details operation runs there; null when
  // the host wants none.
  const std::shared_ptr<Callbacks>& events() const { return events_; }
  priorities::Priorities& priorities() const { return *priorities_; }
  // The map that the host was sent last, for identify.
  adminmap::AdminMap& map() const { return map_; }
  // The tunnel to the forest-management plans; a logout closes it.
  plantunnel::TunnelState& tunnel() const { return tunnel_; }
  // Sends the report and forest-fund mail, and follows its delivery.
  oqemail::Mailer& mailer() const { return *mailer_; }
  // The sync server's reports client of the current admin organisation.
  exports::ReportsClientHolder& reportsClient() const { return reports_client_; }

 private:
  const std::unique_ptr<appcore::Devadav> core_;
  const adminconfig::ZedaVudavConfig config_;
  const std::shared_ptr<configserver::Client> config_client_;
  const std::string init_folder_;
  const bool is_test_build_;
  const bool is_android_;
  const std::shared_ptr<Callbacks> events_;

  const std::shared_ptr<planner::Planner> planner_;
  mutable std::mutex planner_setup_;  // Held by a set-up of the planner.

  // The core holds the list pages as its observer too.
  const std::shared_ptr<lists::ListPages> lists_;
  // The planner tells the list pages of its changes through this.
  const std::shared_ptr<PlannerChanges> planner_changes_;
  const std::unique_ptr<priorities::Priorities> priorities_;  // Uses what the list pages own.
  const std::unique_ptr<oqemail::Mailer> mailer_;             // Tracks what it sent.
  mutable editstate::EditState edit_state_;                   // Locks for itself.
  const std::unique_ptr<details::Details> details_;           // Uses the edit state.
  mutable plantunnel::TunnelState tunnel_;                    // Locks for itself.
  mutable exports::ReportsClientHolder reports_client_;       // Locks for itself.
  mutable adminmap::AdminMap map_;                            // Locks for itself.
};

}  // namespace ovra::zedavudav
