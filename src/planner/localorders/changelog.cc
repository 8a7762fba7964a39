/*
 * Compares an order's head with its locally stored copy and returns the differences that count as
 * the user's edits. changeLogFromPreviousSave() loads the stored copy, runs the differ with a
 * field filter and hands the raw changes to filterOutIrrelevantLocalChanges(), which asks
 * skipDiff() about each one. filterOutChangesFrozenByServer() is a separate pass for when a server
 * head is at hand. No state is kept between calls, and the logs passed in are copied from, not
 * altered.
 */
#include "planner/localorders/changelog.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "planner/localorders/slim_list.h"

namespace ovra::localorders {
namespace {

// Saved by steps of their own, or the trade system's to set.
constexpr std::array<std::string_view, 3> kOwnSteps = {"Products", "SupplyPoints", "ModifiedBy"};
// skipDiff() looks for these at any depth of a path, so a nested field such as Resale,
// LastModified is caught too; it tests kOwnSteps against the first step only.
constexpr std::array<std::string_view, 3> kServerSet = {"TransactionHistoryNum", "LastModified",
                                                        "RowVersion"};
constexpr std::array<std::string_view, 3> kFrozenWhenAccepted = {"ContractDate", "ValidToDate",
                                                                 "OwnershipMark"};
constexpr std::string_view kZeroFraction = ".000000";

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// An absent side prints as nothing that any text can match.
std::optional<std::string> TextForm(const Value& value) {
  if (value.IsNull()) return std::nullopt;
  return Sprintf("%v", value);
}

// True when a is b with the zero fraction added, as "2026-01-01T00:00:00.000000" is to
// "2026-01-01T00:00:00". It looks one way only, so skipDiff() calls it with the sides in both
// orders.
bool GainedZeroFraction(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b && *a == *b + std::string(kZeroFraction);
}

}  // namespace

bool skipDiff(const diff::Change& change) {
  const std::optional<std::string> from = TextForm(change.From);
  const std::optional<std::string> to = TextForm(change.To);
  if (GainedZeroFraction(from, to) || GainedZeroFraction(to, from)) return true;
  const std::string* from_text = change.From.IfText();
  const std::string* to_text = change.To.IfText();
  if (from_text != nullptr && to_text != nullptr &&
      text::TrimSpace(*from_text) == text::TrimSpace(*to_text)) {
    return true;
  }
  // Must stay ahead of the front() below, which is undefined on an empty path.
  if (change.Path.empty()) return true;
  if (OneOf(kOwnSteps, change.Path.front())) return true;
  return std::ranges::any_of(change.Path,
                             [](const std::string& step) { return OneOf(kServerSet, step); });
}

diff::Changelog filterOutIrrelevantLocalChanges(const diff::Changelog& log) {
  diff::Changelog kept;
  for (const diff::Change& change : log) {
    if (!skipDiff(change)) kept.push_back(change);
  }
  return kept;
}

std::optional<diff::Changelog> changeLogFromPreviousSave(
    planner::PlannerEnv& env, const planner::PlannerStatePtr& state,
    const purchaseorder::SDPurchaseOrder& order) {
  // A missing number counts as 0, so an order not yet numbered is turned away before the stored
  // copy is read.
  if (order.Head.OrderNum.value_or(0) <= 0) {
    log::Debug("PO missing order num, no need to scan for changelog");
    return std::nullopt;
  }
  const Result<purchaseorder::SDPurchaseOrder> stored =
      getPurchaseOrderFromLocal(env, state, order.Head.PurchaseHeadID);
  if (!stored) {
    // EmptyResult means that no copy is stored, an expected case, so only other errors are logged.
    if (stored.error().As<EmptyResult>() == nullptr) {
      log::Errorf("Unable to check for existing changelog: %v", stored.error());
    }
    return std::nullopt;
  }
  // The lines and supply points are saved by steps of their own and skipped below anyway: leaving
  // them out of the comparison spares comparing every line at every store.
  diff::Differ differ;
  differ.Filter = [](const diff::Path& path, const TypeInfo&, const RecordField& field) {
    return !(path.size() == 1 && OneOf(kOwnSteps, field.name));
  };
  const diff::DiffResult found = differ.Diff(stored->Head, order.Head);
  if (found.Failure) {
    log::Errorf("Unable to create diff from previous changelog: %v", *found.Failure);
    return std::nullopt;
  }
  return filterOutIrrelevantLocalChanges(found.Changes);
}

diff::Changelog filterOutChangesFrozenByServer(const diff::Changelog& log,
                                               const rireroro::SDExtPurchaseOrder* server_head) {
  // A head without a status counts as 0, and so as not accepted.
  if (server_head == nullptr || server_head->HeadStatusNum.value_or(0) < 2) return log;
  diff::Changelog kept;
  for (const diff::Change& change : log) {
    // A change without a path is kept here, whereas skipDiff() drops it.
    if (!change.Path.empty() && OneOf(kFrozenWhenAccepted, change.Path.front())) {
      log::Infof("Dropping local change to %v: VSYS freezes it on accepted orders",
                 change.Path.front());
      continue;
    }
    kept.push_back(change);
  }
  return kept;
}

}  // namespace ovra::localorders
