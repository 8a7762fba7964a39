// The local copy of the customer register that two timber companies keep in their accounting
// system: one SQLite file per organisation in the planner's working folder, downloaded whole from
// the organisation's accounting-register service, and the lookups that answer from it and fall back
// to the same service's online query when it finds nothing. Another company group, without that
// integration, is answered from the seller data of its order presets.
//
// The open register is one process-wide handle. It is used only for the organisation it belongs
// to, and a new download replaces it only once the new file has been written under another name,
// opened and counted; lookups share a lock that the replacement takes alone, so that none reads a
// file that is being replaced. A logout or a change of organisation cancels a pending download, and
// one that ends later writes nothing. The planner, when it goes, cancels the refresh that a load
// started in the background and waits for it. Loads and downloads run one at a time.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/message.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "services/visma/customer.h"
#include "services/visma/visma_db.h"

namespace ovra::customers {

using planner::PlannerEnv;
using planner::PlannerState;
using planner::PlannerStatePtr;
using visma::VismaCustomer;

// The key of the time of the last successful download, seconds since 1970, in the key/value store.
inline constexpr char kVismaDownloadedKey[] = "vismaDownloadedKey";

// The two organisations that keep their customers in the accounting system.
bool orgNumHasIntegration(std::string_view org_num);
// The two organisations of the company group that is answered from its presets.
bool isGrevholtOrg(std::string_view org_num);

// Opens the register on the device, else downloads one. With a usable register on the device a
// fresh download follows 60 seconds later in the background when the last one is older than 24
// hours, was never made, or the register's version is below the configured one.
void LoadCustomersDB(PlannerEnv& env, const PlannerStatePtr& state);
// On success the new register is the open one. An organisation without the integration fails
// without asking the service.
planner::BoolResult DownloadCustomersDB(PlannerEnv& env, const PlannerStatePtr& state);
// By organisation or supplier number when the text is a whole number, else by the names. "null"
// when the local register found nobody and the online query failed.
planner::ByteResult QueryCustomerByName(PlannerEnv& env, const PlannerStatePtr& state,
                                        std::string_view first_name, std::string_view last_name,
                                        std::string_view text);
planner::ByteResult QueryCustomers_JSON(PlannerEnv& env, const PlannerStatePtr& state,
                                        std::string_view org_num, std::string_view knr,
                                        std::string_view gnr, std::string_view bnr,
                                        bool online_only);

// The local register first, else the online query; a failure of either gives no customers. A
// query that sets no organisation number, property or name asks nobody and finds no customers.
std::vector<VismaCustomer> queryVismaDbThenOnline(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const VismaCustomer& query);
Result<std::vector<VismaCustomer>> queryVismaOnline(PlannerEnv& env, const PlannerStatePtr& state,
                                                    const VismaCustomer& query);

// Closes the open register and removes every organisation's register file in the working folder,
// with the companions of each. A download in flight writes nothing after this. The logout calls it.
void deleteVismaDbs(const PlannerStatePtr& state);
// Cancels a pending download, and forgets an open register that is not the organisation's. A
// change of organisation calls it.
void forgetOtherOrganisations(std::string_view org_num);
// Has the planner's logout call deleteVismaDbs, and each set-up forgetOtherOrganisations. The code
// that embeds the planner calls this once.
void InstallOrganisationHooks(PlannerEnv& env);

std::string vismaDbPath(const PlannerState& state);
Result<std::shared_ptr<visma::VismaDb>> existingVismaDb(const PlannerState& state);
Result<std::shared_ptr<visma::VismaDb>> downloadVismaDB(PlannerEnv& env,
                                                        const PlannerStatePtr& state);
bool shouldDownloadVismaDb(const PlannerState& state);
bool vismaDbVersionOK(const PlannerState& state);
Result<http::Request> vismaRequest(const PlannerState& state,
                                   const std::optional<VismaCustomer>& query);
Result<std::optional<VismaCustomer>> getGrevholtOrgFromPresets(PlannerEnv& env,
                                                               const PlannerStatePtr& state,
                                                               int64_t knr, int64_t gnr,
                                                               int64_t bnr,
                                                               std::string_view org_num);

// The open register, or null.
std::shared_ptr<visma::VismaDb> openVismaDb();

}  // namespace ovra::customers
