// The electronic signing of a silviculture job's forest-owner contract: the stored contract goes to
// the e-signing service with the planner's contact person as buyer ("VK") and the forest owner as
// seller ("SE"), both taken from the job feature and checked before anything is sent, and tagged
// with the parties and the measures of the job.
//
// In the staging release the forest owner's contact is replaced by the test identity of the
// settings planner.stagingContactPhone, …Email and …Name, so that no real forest owner is asked.
//
// Any thread may call these. Sending waits on the network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "documents/esigning/recipients.h"
#include "model/collection/collection.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// What is sent for one job: the two signers with the document's tags, and the document.
struct SilviCultureContract {
  esigning::VerifiedRecipientsRequests recipients;
  esigning::SignDoc doc;
};

// The job's stored contract with its signers, tags and file name. Fails with "mangler kontrakt"
// while no contract is stored.
Result<SilviCultureContract> SilviCultureContractContract(PlannerEnv& env,
                                                          const PlannerStatePtr& state,
                                                          std::string_view global_id);

// `Success` is the new envelope's id. With `dry_run` nothing is sent, and `Failure` describes
// what would be: the buyer, the seller and the file name.
StringResult SendSkogkulturContractToVerified(PlannerEnv& env, const PlannerStatePtr& state,
                                              std::string_view global_id, bool dry_run);

// The file name that the contract is sent under.
StringResult SilviCultureContractFilename(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view global_id);

// The buyer and the seller of the job feature, checked.
Result<esigning::VerifiedRecipientsRequests> skogkulturContractRecipients(
    const PlannerState& state, const model::Collection& col, const pb::PBValues& job);

// "Skogkultur", then the alias of each measure collection that holds a measure of the job.
std::vector<std::string> skogkulturChildTags(const PlannerState& state, std::string_view global_id);

// The checks of one signer's contact; `role` begins each message ("Planleggers e-post mangler").
// The two texts are joined with ". " when both fail.
Status validateSkogkulturVerifiedRecipient(std::string_view role, std::string_view email,
                                           std::string_view phone);
Status validateSkogkulturVerifiedEmail(std::string_view label, std::string_view value);
Status validateSkogkulturVerifiedPhone(std::string_view label, std::string_view value);

}  // namespace ovra::planner
