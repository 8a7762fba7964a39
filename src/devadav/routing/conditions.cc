/*
 * Decides which nodes of a view model are left out, which intents are disabled and which elements
 * are kept from the user. A node's or intent's condition is read from JSON into a typed rule, its
 * tests are run one by one, and their outcomes are joined. The user and the job lists are fetched
 * when a test first needs them and kept in user_ and job_lists_, failures included. Errors travel
 * up as Result to the methods that return a plain bool, which log them and settle the answer: a
 * node or intent stays as it is, but an element for administrators is held back.
 */
#include "devadav/routing/conditions.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "auth/organisations/organisations.h"
#include "auth/user/user.h"
#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "base/value/json_util.h"
#include "model/featurelayer/attributes.h"
#include "org/companies/registry.h"

namespace ovra::routing {
namespace {

using featurelayer::GetValue;
using Text = std::string_view;

struct Operator {
  Text name;
  bool (*holds)(Text value, Text other);
};
// Operands are compared as bytes, so "10" < "9".
constexpr Operator kOperators[] = {
    {"==", [](Text value, Text other) { return value == other; }},
    {"!=", [](Text value, Text other) { return value != other; }},
    {"<", [](Text value, Text other) { return value < other; }},
    {">", [](Text value, Text other) { return value > other; }},
    {"HasPrefix", [](Text value, Text other) { return value.starts_with(other); }},
    {"HasSuffix", [](Text value, Text other) { return value.ends_with(other); }},
};

// The results of some tests under a logical operator.
class Outcomes {
 public:
  // Only the exact word "or" joins with OR; an empty or unknown operator counts as AND.
  explicit Outcomes(Text logical_operator) : any_(logical_operator == "or") {}

  void Add(bool outcome) { outcomes_.push_back(outcome); }
  bool empty() const { return outcomes_.empty(); }

  // With no outcomes AND gives true and OR gives false, so a caller for whom "no tests" means "no"
  // must ask empty() first.
  bool Combined() const {
    return any_ ? std::ranges::count(outcomes_, true) > 0
                : std::ranges::count(outcomes_, false) == 0;
  }

  void Log(Text level, Text notes, bool result) const {
    log::Debugf("prune_logic %v note: '%v' with bool values %v with operator %v == %v", level,
                notes, outcomes_, any_ ? "OR" : "AND", result);
  }

 private:
  const bool any_;
  std::vector<bool> outcomes_;
};

// Comparing with Not by != reverses the outcome when Not is set: "a" == "a" holds, and true !=
// true gives false. An unknown operator is an error rather than false, because Not would turn
// false into true.
Result<bool> Holds(const appdoc::Expression& expression, Text notes) {
  const auto* op = std::ranges::find(kOperators, expression.Operator, &Operator::name);
  if (op == std::end(kOperators)) {
    return Errorf("operator '%v' not in list of known operators", expression.Operator);
  }
  const bool result = op->holds(expression.Value, expression.OtherValue) != expression.Not;
  // The operands are the job's values.
  log::Debugf("prune_logic Note: '%v' childExpression: %v not: %v result: %v", notes,
              Sprintf("{%v}", expression.Operator), expression.Not, result);
  return result;
}

// Each child is tested even when the answer is already settled, so an unknown operator in the last
// child fails the group also under "or". Not is applied once, after the children are joined.
Result<bool> Holds(const appdoc::Expressions& group, Text notes) {
  Outcomes children(group.LogicalOperator);
  for (const appdoc::Expression& expression : group.ChildExpressions) {
    ASSIGN_OR_RETURN(const bool holds, Holds(expression, notes));
    children.Add(holds);
  }
  const bool result = children.Combined() != group.Not;
  children.Log("CHILD", notes, result);
  return result;
}

// Joins the groups by the rule's own operator, apart from the one inside each group: groups that
// give true and false hold under "or" and fail under "and".
Result<bool> ExpressionsHold(const appdoc::NodePruneIf& rule) {
  Outcomes groups(rule.LogicalOperator);
  for (const appdoc::Expressions& group : appdoc::Each(rule.Expressions)) {
    ASSIGN_OR_RETURN(const bool holds, Holds(group, rule.Notes));
    groups.Add(holds);
  }
  groups.Log("RESULT", rule.Notes, groups.Combined());
  return groups.Combined();
}

// A node has been filled from the job, the owner's name and phone number perhaps: a log line names
// it by its id and its keys.
std::string NodeForLog(const ValueMap& node) {
  std::vector<std::string_view> keys;
  for (const auto& entry : node) keys.push_back(entry.first);
  // Only an id that is a text is written: a node with just the id "n1" gives "n1 {id}", and one
  // without an id gives its keys in braces.
  const std::string* id = GetValue(node, "id").IfText();
  return Sprintf("%s{%s}", id != nullptr ? *id + " " : "", text::Join(keys, ", "));
}

bool Owns(const pb::PBUser& user, Text collection) {
  return companies::isCollectionOwner(auth::OrgNumsOf(user), collection);
}

}  // namespace

// A failed fetch is kept like a good one, so later tests get the same error without asking again.
// Callers must check the Result before they read the user.
const Result<pb::PBUser>& Conditions::User() {
  if (!user_) user_ = auth::GetMe(app_.auth(), cache::kCacheThenWeb);
  return *user_;
}

// The list is read once for each cache key, and a failed read is kept and returned again. Id and
// collection must match in the same entry; the same id in another collection doesn't count.
Result<bool> Conditions::IsListed(const appdoc::CacheValueExists& test) {
  auto list = job_lists_.find(test.CacheKey);
  if (list == job_lists_.end()) {
    list =
        job_lists_.emplace(test.CacheKey, appstate::ReadJobList(app_.store(), test.CacheKey)).first;
  }
  RETURN_IF_ERROR(list->second);
  return std::ranges::any_of(*list->second, [&](const appdoc::CacheAction& job) {
    return job.GlobalID == test.GlobalID && job.Collection == test.Collection;
  });
}

// Applies the test's own Not, so callers must not reverse the answer again.
Result<bool> Conditions::isCollectionOwnerPruned(const appdoc::CollectionOwnerPruneIf& test) {
  RETURN_IF_ERROR(User());
  return Owns(*User(), test.Collection) != test.Not;
}

// Up to three kinds of test count, each as one outcome under the rule's operator. With an owner
// test that holds and a job that isn't listed, "or" prunes the node and "and" keeps it. The first
// test that fails with an error ends the check.
Result<bool> Conditions::IsNodePruned(const appdoc::NodePruneIf& rule) {
  Outcomes tests(rule.LogicalOperator);
  if (rule.CollectionOwner) {
    ASSIGN_OR_RETURN(const bool holds, isCollectionOwnerPruned(*rule.CollectionOwner));
    tests.Add(holds);
  }
  if (rule.CacheValueExists) {
    ASSIGN_OR_RETURN(const bool listed, IsListed(*rule.CacheValueExists));
    tests.Add(listed);
  }
  if (rule.Expressions) {
    ASSIGN_OR_RETURN(const bool hold, ExpressionsHold(rule));
    tests.Add(hold);
  }
  // A rule without tests prunes nothing; Combined() alone would give true for it under AND.
  return !tests.empty() && tests.Combined();
}

// Unlike the tests of a node, these have no operator: one that holds is enough to disable the
// intent. An error in a later test still replaces an answer already found.
Result<bool> Conditions::IsIntentDisabled(const appdoc::Intent& intent) {
  if (!intent.DisabledIf) return false;
  const appdoc::IntentDisabledIf& condition = *intent.DisabledIf;

  bool disabled = condition.Equals && text::ContainsString(appdoc::Each(condition.Equals->AnyValue),
                                                           condition.Equals->Key);
  if (condition.CacheValueExists) {
    ASSIGN_OR_RETURN(const bool listed, IsListed(*condition.CacheValueExists));
    // condition.Not reverses the list test alone; the owner test below has its own Not.
    disabled |= listed != condition.Not;
  }
  if (condition.CollectionOwner) {
    ASSIGN_OR_RETURN(const bool holds, isCollectionOwnerPruned(*condition.CollectionOwner));
    disabled |= holds;
  }
  return disabled;
}

// One exception that applies is enough. If the user can't be fetched none applies, and the intent
// stays disabled.
bool Conditions::IsExcepted(const appdoc::IntentDisabledIf& condition) {
  if (condition.ExceptWhen.empty()) return false;
  const Result<pb::PBUser>& user = User();
  if (!user) {
    log::Errorf("Unable to get user info for checking intent exceptions: %v", user.error());
    return false;
  }
  return std::ranges::any_of(condition.ExceptWhen, [&](const std::string& exception) {
    if (exception == "admin") return !auth::AdministeredNumbers(*user).empty();
    // Asks for plain ownership, without the Not of the owner test. Without an owner test there is
    // no collection to ask about, and the exception doesn't apply.
    return exception == "collectionOwner" && condition.CollectionOwner &&
           Owns(*user, condition.CollectionOwner->Collection);
  });
}

// False means the node is kept, which is also the answer when the rule can't be read or a test
// fails.
bool Conditions::pruneNode(const ValueMap& node) {
  const Value& condition = GetValue(node, "prunedIf");
  if (condition.IsNull()) return false;
  appdoc::NodePruneIf rule;
  if (const Status read = JSONCopy(condition, rule); !read) {
    log::Errorf("Unable to read prune condition %v: %v", NodeForLog(condition.AsMap()),
                read.error());
    return false;
  }
  const Result<bool> pruned = IsNodePruned(rule);
  if (!pruned) {
    log::Warnf("Unable to check if this node should be pruned: %v %v", pruned.error(),
               NodeForLog(node));
  }
  return pruned.value_or(false);
}

// The whole intent is read, not just its condition. If that or a test fails, the intent stays
// enabled.
bool Conditions::disableIntent(const ValueMap& intent) {
  if (GetValue(intent, "disabledIf").IsNull()) return false;
  appdoc::Intent typed;
  if (const Status read = JSONCopy(intent, typed); !read) {
    log::Errorf("Unable to serialize intent %v: %v", NodeForLog(intent), read.error());
    return false;
  }
  const Result<bool> disabled = IsIntentDisabled(typed);
  if (!disabled) {
    log::Errorf("Unable check if intent %v is disabled: %v", NodeForLog(intent), disabled.error());
  }
  // Exceptions are looked at only for a disabled intent. DisabledIf has a value then, since
  // IsIntentDisabled() answers false without it.
  return disabled.value_or(false) && !IsExcepted(*typed.DisabledIf);
}

// True means the element is not for this user. Elements not marked adminOnly return before the
// user is fetched.
bool Conditions::IsForOtherAdmins(const Value& element) {
  if (!element.Get("adminOnly").AsBool()) return false;
  const Result<pb::PBUser>& user = User();
  if (!user) {
    log::Errorf("Unable to check if user is admin: %v", user.error());
    // Here a failure holds the element back, the opposite of pruneNode() and disableIntent():
    // without a user nobody is known to be an administrator.
    return true;
  }
  const auto& administered = user->isadminfororgnums();
  log::Debugf("Only for admin: %v, IsAdminForOrgNums: %v", NodeForLog(element.AsMap()),
              administered);
  const std::string* org_num = element.Get("adminForOrg").IfText();
  // An empty number in the record names no organisation, and makes nobody an administrator.
  if (org_num == nullptr) return auth::AdministeredNumbers(*user).empty();
  // The user must administer the very organisation named: with "1" and "2" administered, "2" gives
  // false and "3" gives true. An empty adminForOrg holds the element back from everyone.
  return org_num->empty() || !text::ContainsString(administered, *org_num);
}

}  // namespace ovra::routing
