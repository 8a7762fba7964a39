/*
 * Keeps one lower-case text per job in memory and matches queries against those texts. The first
 * search waits for a build of the whole index; later ones answer from what is stored, while
 * missing or dirty jobs are rebuilt in the background. One build runs at a time, claimed through
 * building_ and ended by EndBuild, and lock_ is released while rows are read. Reset raises
 * generation_, by which a running build notices that its results no longer belong in the index.
 */
#include "zedavudav/search/search_index.h"

#include <utility>

#include "base/log/log.h"
#include "base/task/event.h"
#include "base/text/lists.h"
#include "base/text/unicode.h"
#include "zedavudav/search/query.h"

namespace ovra::jobsearch {
namespace {

constexpr size_t kJobsPerChunk = 100;

bool EndedByItsCaller(const ovra::Status& outcome) {
  return !outcome && (outcome.error().Is(kCanceled) || outcome.error().Is(kDeadlineExceeded));
}

using Texts = std::unordered_map<std::string, std::string>;

// Joins the rows of a job, such as one per measure, into one text. Jobs without rows are absent
// from the result.
Result<Texts> buildVozuVaroraSearchDocsForParentsContext(const Context& ctx,
                                                         const JobSource& source,
                                                         const GlobalIds& jobs) {
  ASSIGN_OR_RETURN(const svc::TableResponse table, source.Rows(ctx, jobs));
  Texts texts;
  for (const svc::TableRow& row : table.rows()) {
    RETURN_IF_ERROR(ctx.Err());
    if (row.jobid().globalid().empty()) continue;
    std::string& text = texts[row.jobid().globalid()];
    const auto add = [&](const std::string& words) {
      // The blank keeps neighbouring cells apart: "gran" and "12" become " gran 12", not "gran12".
      if (!words.empty()) text.append(" ").append(words);
    };
    for (const svc::TableCell& cell : row.cells()) add(cell.pretty());
    add(row.jobid().subcollection());
  }
  for (auto& [job, text] : texts) text = text::ToLower(text);
  return texts;
}

}  // namespace

using Index = vozuVaroraJobSearchIndexType;

svc::TableSearchIndexStatus Index::Status() const {
  svc::TableSearchIndexStatus status;
  const std::lock_guard lock(lock_);
  status.set_ready(warmed_);
  status.set_building(building_);
  return status;
}

bool Index::IsUnused() const {
  const std::lock_guard lock(lock_);
  return docs_.empty() && !building_;
}

// Leaves building_ alone: a build under way keeps its claim until EndBuild, and stores nothing
// more once the generation differs.
void Index::Reset() {
  const std::lock_guard lock(lock_);
  ++generation_;
  docs_.clear();
  overtaken_ = {};
  warmed_ = false;
  last_outcome_ = {};
}

// The caller must hold lock_, have seen building_ false, and call EndBuild on every outcome, or
// waiting searches stay blocked and no other build can start.
uint64_t Index::BeginBuild() {
  building_ = true;
  return generation_;
}

Result<GlobalIds> Index::SearchContext(const Context& ctx, const JobSourcePtr& source,
                                       std::string_view query, const GlobalIds& candidates,
                                       int64_t limit) {
  RETURN_IF_ERROR(EnsureBuiltContext(ctx, *source));
  // The refresh is not waited for, so this search may still use the old text of a dirty job and
  // miss a job not yet indexed.
  EnsureParentsAsync(source, candidates);
  RETURN_IF_ERROR(ctx.Err());

  // Sharing the texts lets the matching run without the lock, even if a build replaces or a
  // removal erases the entries meanwhile.
  std::vector<std::shared_ptr<const std::string>> texts;
  texts.reserve(candidates.size());
  {
    const std::lock_guard lock(lock_);
    for (const std::string& job : candidates) {
      const auto doc = docs_.find(job);
      texts.push_back(doc == docs_.end() ? nullptr : doc->second.searchText);
    }
  }

  const Query parsed(query);
  GlobalIds matches;
  for (size_t i = 0; i < candidates.size(); ++i) {
    RETURN_IF_ERROR(ctx.Err());
    if (!texts[i] || !parsed.matchesVozuVaroraJobSearchQuery(*texts[i])) continue;
    matches.push_back(candidates[i]);
    // Checked after adding a match, so a limit of 0 or less means no limit.
    if (std::ssize(matches) == limit) break;
  }
  return matches;
}

Status Index::EnsureBuiltContext(const Context& ctx, const JobSource& source) {
  std::unique_lock lock(lock_);
  while (!warmed_) {
    if (!building_) {
      const uint64_t generation = BeginBuild();
      lock.unlock();
      const ovra::Status outcome = buildAllContext(ctx, source, generation);
      EndBuild(outcome, generation);
      return outcome;
    }
    // Counting ended builds, rather than watching building_, lets a waiter notice the end even if
    // another build has started before it wakes: having seen 4, it goes on at 5.
    const uint64_t ended = builds_ended_;
    ++waiters_;
    waiters_changed_.notify_all();
    const ovra::Status waited =
        task::WaitUntil(ctx, lock, build_done_, [&] { return builds_ended_ > ended; });
    --waiters_;
    RETURN_IF_ERROR(waited);
    // The request that ran the build may have gone, or the build may have been for a login that
    // has been replaced; that is no failure of this one, which then builds the index itself.
    if (!warmed_ && last_build_generation_ == generation_ && !EndedByItsCaller(last_outcome_)) {
      return last_outcome_;
    }
  }
  return {};
}

void Index::AwaitWaiters(int count) const {
  std::unique_lock lock(lock_);
  waiters_changed_.wait(lock, [&] { return waiters_ >= count; });
}

void Index::EnsureBuiltAsync(JobSourcePtr source) {
  uint64_t generation = 0;
  {
    const std::lock_guard lock(lock_);
    if (warmed_ || building_) return;
    generation = BeginBuild();
  }
  background_.Spawn([this, source = std::move(source), generation] {
    const ovra::Status outcome = buildAllContext(stop_, *source, generation);
    if (!outcome) log::Warnf("Unable to build VozuVarora job search index: %v", outcome.error());
    EndBuild(outcome, generation);
  });
}

void Index::EnsureParentsAsync(JobSourcePtr source, const GlobalIds& jobs) {
  GlobalIds stale;
  uint64_t generation = 0;
  {
    const std::lock_guard lock(lock_);
    // While another build runs nothing is queued; jobs still stale are picked up by a later search
    // that has them as candidates.
    if (!warmed_ || building_) return;
    for (const std::string& job : jobs) {
      const auto doc = docs_.find(job);
      if (doc == docs_.end() || doc->second.dirty) stale.push_back(job);
    }
    if (stale.empty()) return;
    generation = BeginBuild();
  }
  background_.Spawn([this, source = std::move(source), stale = std::move(stale), generation] {
    const ovra::Status outcome = buildAndStoreParentsContext(stop_, *source, stale, generation);
    if (!outcome) {
      log::Warnf("Unable to incrementally build VozuVarora job search index: %v", outcome.error());
    }
    EndBuild(outcome, generation);
  });
}

void Index::removeParents(const GlobalIds& jobs) {
  const std::lock_guard lock(lock_);
  for (const std::string& job : jobs) docs_.erase(job);
  // A running build may have read the job's rows before the removal; this note stops it from
  // storing the job again.
  if (building_) overtaken_.removed.insert(jobs.begin(), jobs.end());
}

void Index::markIndexedParentsDirty(const GlobalIds& jobs) {
  const std::lock_guard lock(lock_);
  for (const std::string& job : jobs) {
    // The old text stays searchable until a rebuild replaces it.
    if (const auto doc = docs_.find(job); doc != docs_.end()) doc->second.dirty = true;
  }
  if (building_) overtaken_.changed.insert(jobs.begin(), jobs.end());
}

void Index::markAllIndexedParentsDirty() {
  const std::lock_guard lock(lock_);
  for (auto& [job, doc] : docs_) doc.dirty = true;
  overtaken_.all_changed = true;
}

Status Index::buildAllContext(const Context& ctx, const JobSource& source, uint64_t generation) {
  ASSIGN_OR_RETURN(const GlobalIds jobs, source.AllJobs(ctx));
  return buildAndStoreParentsContext(ctx, source, jobs, generation);
}

Status Index::buildAndStoreParentsContext(const Context& ctx, const JobSource& source,
                                          const GlobalIds& jobs, uint64_t generation) {
  // With 250 different jobs the chunks are 100, 100 and 50. Duplicates must go first, because
  // storing a chunk moves each job's text out and a repeat would store an empty one.
  for (const GlobalIds& chunk : text::Batch(text::Unique(jobs), kJobsPerChunk)) {
    RETURN_IF_ERROR(ctx.Err());
    {
      const std::lock_guard lock(lock_);
      if (generation != generation_) return {};  // What it would build is of the login before.
    }
    RETURN_IF_ERROR(BuildAndStoreChunk(ctx, source, chunk, generation));
  }
  return {};
}

Status Index::BuildAndStoreChunk(const Context& ctx, const JobSource& source, const GlobalIds& jobs,
                                 uint64_t generation) {
  {
    const std::lock_guard lock(lock_);
    // Cleared before the rows are read, so that what is noted from here on are the changes this
    // read may have missed.
    overtaken_ = {};
  }
  ASSIGN_OR_RETURN(Texts texts, buildVozuVaroraSearchDocsForParentsContext(ctx, source, jobs));

  const std::lock_guard lock(lock_);
  if (generation != generation_) return {};
  for (const std::string& job : jobs) {
    if (overtaken_.removed.contains(job)) continue;
    // A job without rows gets an empty text, so it does not count as missing at each search. A job
    // changed during the read is stored but stays dirty, and is rebuilt later.
    docs_[job] = {.searchText = std::make_shared<const std::string>(std::move(texts[job])),
                  .dirty = overtaken_.all_changed || overtaken_.changed.contains(job)};
  }
  return {};
}

void Index::EndBuild(const ovra::Status& outcome, uint64_t generation) {
  const std::lock_guard lock(lock_);
  last_build_generation_ = generation;
  // The outcome of a build from before a Reset must not mark the new, empty index as warmed.
  // Waiters are still woken, and one of them can then build.
  if (generation == generation_) {
    last_outcome_ = outcome;
    if (outcome) warmed_ = true;
  }
  building_ = false;
  ++builds_ended_;
  build_done_.notify_all();
}

}  // namespace ovra::jobsearch
