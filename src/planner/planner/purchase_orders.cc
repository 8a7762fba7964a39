#include "planner/planner/purchase_orders.h"

#include <algorithm>
#include <set>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::planner {
namespace {

std::string KeyOf(const diff::Change& change) { return text::Join(change.Path, "-"); }

}  // namespace

void PurchaseOrderSlim::addingOld(const std::optional<diff::Changelog>& older) {
  if (!older) return;
  if (!Changelog) Changelog.emplace();
  diff::Changelog& log = *Changelog;
  std::set<std::string, std::less<>> current;
  for (const diff::Change& change : log) current.insert(KeyOf(change));

  diff::Changelog taken;
  for (const diff::Change& change : *older) {
    // One taken counts as in the log for those after it.
    if (current.insert(KeyOf(change)).second) taken.push_back(change);
  }
  // The older changes were made first, and a save replays the log in its order: reversed, a change
  // below an element that an older one creates would come before the element exists.
  log.insert(log.begin(), std::make_move_iterator(taken.begin()),
             std::make_move_iterator(taken.end()));
}

std::string ChangesForLog(const std::optional<diff::Changelog>& log) {
  std::vector<std::string> shown;
  for (const diff::Change& change : log.value_or(diff::Changelog())) {
    shown.push_back(change.Type + " " + text::Join(change.Path, "."));
  }
  return "[" + text::Join(shown, ", ") + "]";
}

void PurchaseOrderSlim::applyingChangeLog(std::optional<diff::Changelog> changes,
                                          ChangeLogMode mode,
                                          const std::optional<diff::Changelog>& previous) {
  switch (mode) {
    case ChangeLogMode::kLocalEdit:
      log::Debugf("Merging new %v and previous changelog %v", ChangesForLog(changes),
                  ChangesForLog(previous));
      Changelog = std::move(changes);
      addingOld(previous);
      return;
    case ChangeLogMode::kServerCopy:
      Changelog = diff::Changelog();
      return;
    case ChangeLogMode::kKeepLog:
      Changelog = previous;
      return;
  }
}

bool HasOrderWithHeadID(const PurchaseOrderSlims& orders, std::string_view head_id) {
  return std::ranges::any_of(
      orders, [&](const PurchaseOrderSlim& order) { return order.HeadID == head_id; });
}

}  // namespace ovra::planner
