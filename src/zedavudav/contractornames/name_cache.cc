/*
 * Answers name requests from a cache and fetches what is missing or expired. Both name() and the
 * background task of prefetch() go through the single flight to LookUp, which takes a slot,
 * fetches, and stores the outcome with its lifetime. Callers see an empty string for a failure as
 * well as for a number without a name.
 */
#include "zedavudav/contractornames/name_cache.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/task/event.h"
#include "base/task/for_each.h"
#include "base/text/lists.h"
#include "base/text/strings.h"

namespace ovra::contractornames {
namespace {

constexpr int kMaxLookups = 8;
constexpr Duration kFailureLifetime = 60s;
constexpr Duration kNoNameLifetime = 10min;

bool IsOrgNum(std::string_view number) { return number.size() == 9 && text::IsDigits(number); }

// Shared by the background task and the waiting caller, since either may finish first.
struct Prefetch {
  std::vector<std::string> org_nums;
  task::Event done;
  // Set by whichever ends first: the lookups, or the caller's wait.
  std::atomic<bool> one_has_ended = false;
};

}  // namespace

contractorNameCache::contractorNameCache(const Clock& clock, Fetch fetch)
    : clock_(clock), fetch_(std::move(fetch)), slots_(kMaxLookups) {}

std::optional<std::string> contractorNameCache::cached(std::string_view org_num) const {
  const Duration now = clock_.Monotonic();
  const auto entries = entries_.Lock();
  const auto found = entries->find(org_num);
  if (found == entries->end()) return std::nullopt;
  const contractorNameEntry& entry = found->second;
  // The end is exclusive: a failure stored at 0 s is still served at 59 s and gone at 60 s. The
  // expired entry stays in the map until the next lookup overwrites it.
  if (entry.expiresAt && now >= *entry.expiresAt) return std::nullopt;
  return entry.name;
}

std::string contractorNameCache::name(const std::string& org_num) {
  if (!IsOrgNum(org_num)) return "";
  if (auto known = cached(org_num)) return *std::move(known);
  return inflight_.Do(org_num, [&] {
    // Looked up again inside the flight, because another one may have stored the answer after the
    // first check and ended before this one began.
    auto known = cached(org_num);
    return known ? *std::move(known) : LookUp(org_num);
  });
}

std::string contractorNameCache::LookUp(const std::string& org_num) {
  auto slot = slots_.Acquire();
  const Result<std::string> fetched = fetch_(org_num);
  // The slot covers the fetch alone, so another lookup can start while this one stores its answer.
  slot.reset();

  contractorNameEntry entry;
  if (!fetched) {
    log::Warnf("Contractor name lookup for %v failed: %v", org_num, fetched.error());
    entry.expiresAt = clock_.Monotonic() + kFailureLifetime;
  } else if (fetched->empty()) {
    entry.expiresAt = clock_.Monotonic() + kNoNameLifetime;
  } else {
    entry.name = *fetched;
  }
  entries_.Lock()->insert_or_assign(org_num, entry);
  return entry.name;
}

void contractorNameCache::prefetch(const Context& ctx, std::span<const std::string> org_nums,
                                   std::function<void()> on_late_names) {
  const auto run = std::make_shared<Prefetch>();
  for (std::string& org_num : text::Unique(org_nums)) {
    if (IsOrgNum(org_num) && !cached(org_num)) run->org_nums.push_back(std::move(org_num));
  }
  if (run->org_nums.empty()) return;

  background_.Spawn([this, run, on_late_names = std::move(on_late_names)] {
    std::atomic<bool> found_any = false;
    const auto look_up = [&](const Context&, const std::string& org_num) -> Status {
      if (!name(org_num).empty()) found_any = true;
      return {};
    };
    // The empty context, not the caller's, lets the lookups go on after the caller has left.
    static_cast<void>(task::ForEach({}, run->org_nums, look_up, task::WithMaxWorkers(kMaxLookups)));
    // The names are cached before this exchange. If it gives false, the caller had not yet stopped
    // waiting and finds them on its return, so no announcement is needed.
    const bool caller_has_left = run->one_has_ended.exchange(true);
    if (caller_has_left && found_any && on_late_names) on_late_names();
    run->done.Set();
  });

  const CancelContext wait = ctx.WithTimeout(kPrefetchBudget, clock_);
  if (run->done.Wait(wait)) return;
  run->one_has_ended = true;
  // A caller whose own context ended did not exceed the budget, so that case is not logged.
  if (!ctx.Done()) {
    log::Debugf("Contractor name prefetch exceeded %v; continuing in the background",
                kPrefetchBudget);
  }
}

}  // namespace ovra::contractornames
