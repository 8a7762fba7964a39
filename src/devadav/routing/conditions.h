// Decides which parts of a view model the user is not to see or to use.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/value/value.h"
#include "devadav/documents/intent.h"
#include "devadav/state/snapshot.h"

namespace ovra::routing {

// Make one for each screen, and use it on one thread. It reads the user's record and each job list
// when first needed and keeps the outcome, so that all rows of a long list are judged alike.
class Conditions {
 public:
  explicit Conditions(appstate::Snapshot app) : app_(std::move(app)) {}

  // A rule without any test prunes nothing.
  Result<bool> IsNodePruned(const appdoc::NodePruneIf& rule);
  // Before the exceptions of its condition.
  Result<bool> IsIntentDisabled(const appdoc::Intent& intent);

  // --- For the objects of a JSON document. A failure is logged, and never fails the screen.

  // By its "prunedIf". False on failure.
  bool pruneNode(const ValueMap& node);
  // By its "disabledIf", with the exceptions. False when the condition fails.
  bool disableIntent(const ValueMap& intent);
  // By the "adminOnly" and "adminForOrg" of a list's element. True on failure.
  bool IsForOtherAdmins(const Value& element);

 private:
  const Result<pb::PBUser>& User();
  Result<bool> IsListed(const appdoc::CacheValueExists& test);
  Result<bool> isCollectionOwnerPruned(const appdoc::CollectionOwnerPruneIf& test);
  bool IsExcepted(const appdoc::IntentDisabledIf& condition);

  const appstate::Snapshot app_;
  std::optional<Result<pb::PBUser>> user_;
  std::map<std::string, Result<std::vector<appdoc::CacheAction>>, std::less<>> job_lists_;
};

}  // namespace ovra::routing
