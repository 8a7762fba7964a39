// The customer-update mail that the planner app sends to the company's customer office: what a
// purchase order says of its seller beside what the accounting register and the trade system's
// party register hold, with a star on every register value that differs from the order; or the
// forest owner's details of a silviculture job. Only the mail is composed here; the app sends it.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
#pragma once

#include <string>
#include <string_view>

#include "base/value/record.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::sellermail {

using planner::PlannerEnv;
using planner::PlannerStatePtr;

struct SellerDetailsEmail {
  std::string Subject;
  std::string Body;
  std::string Recipient;
};
RECORD(SellerDetailsEmail) = {FIELD(Subject, "subject"), FIELD(Body, "body"),
                              FIELD(Recipient, "recipient")};

// The receiver is the setting mail.sellerDetailsReceivers of Kvistra for Kvistra's orders, and of
// Ulvmark for every other.
Result<SellerDetailsEmail> doCreateSellerDetailsEmail(PlannerEnv& env, const PlannerStatePtr& state,
                                                      std::string_view head_id);
planner::ByteResult CreateSellerDetailsEmail(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view head_id);

// The forest owner's details of the job with that global id in the job collection of the logged-in
// organisation's company, for Ulvmark's receiver. An organisation that the company registry lacks
// has no job collection, and fails.
Result<SellerDetailsEmail> doCreateSellerDetailsEmailSilviCulture(PlannerEnv& env,
                                                                  const PlannerStatePtr& state,
                                                                  std::string_view global_id);
planner::ByteResult CreateSellerDetailsEmailSilviCulture(PlannerEnv& env,
                                                         const PlannerStatePtr& state,
                                                         std::string_view global_id);

}  // namespace ovra::sellermail
