// Change logs, their filters, the library's error type, and what a patch log says.
#include <re2/re2.h>

#include "base/diff/internal.h"
#include "base/value/json_writer.h"

namespace ovra::diff {
namespace internal {

struct PathPattern::Impl {
  // Held by pointer because an RE2 can be neither copied nor moved, which a growing vector would
  // require.
  std::vector<std::unique_ptr<RE2>> patterns;
};

PathPattern::PathPattern(std::span<const std::string> patterns) : impl_(std::make_unique<Impl>()) {
  RE2::Options options;
  // A bad pattern is not reported here, not even in RE2's log; Matches finds it through ok().
  options.set_log_errors(false);
  for (const std::string& pattern : patterns) {
    impl_->patterns.push_back(std::make_unique<RE2>(pattern, options));
  }
}

PathPattern::PathPattern(PathPattern&&) noexcept = default;
// Defined here, where Impl is complete, because destroying the owned Impl needs its full type.
PathPattern::~PathPattern() = default;

// Pattern i is tried on element i alone. Patterns "a" and "b" match the path x.a is not split
// into, but two elements: {"xa", "b", "c"} matches, while {"xa"} is too short.
bool PathPattern::Matches(std::span<const std::string> path) const {
  for (size_t i = 0; i < impl_->patterns.size(); ++i) {
    const RE2& pattern = *impl_->patterns[i];
    if (i >= path.size() || !pattern.ok() || !RE2::PartialMatch(path[i], pattern)) return false;
  }
  return true;
}

}  // namespace internal

namespace {

// With the same patterns, the two values of `matching` split a log into two parts without loss or
// overlap, each in the original order. A pattern that does not compile therefore makes FilterOut
// keep the whole log.
Changelog Select(const Changelog& log, std::span<const std::string> patterns, bool matching) {
  const internal::PathPattern pattern(patterns);
  Changelog selected;
  for (const Change& change : log) {
    if (pattern.Matches(change.Path) == matching) selected.push_back(change);
  }
  return selected;
}

}  // namespace

void Add(Changelog& log, std::string_view type, std::vector<std::string> path, Value from, Value to,
         std::shared_ptr<const Value> parent) {
  log.push_back({.Type = std::string(type),
                 .Path = std::move(path),
                 .From = std::move(from),
                 .To = std::move(to),
                 .parent = std::move(parent)});
}

Changelog Filter(const Changelog& log, std::span<const std::string> patterns) {
  return Select(log, patterns, true);
}

Changelog FilterOut(const Changelog& log, std::span<const std::string> patterns) {
  return Select(log, patterns, false);
}

// Counts each cause that is present. The first is stored as it is; a later one is made the head of
// a new chain that ends in the earlier causes. With plain errors A and then B, the count is 2 and
// `next_` becomes an "auto wrapped error", also with count 2, whose text goes on with B and then
// A.
DiffError& DiffError::WithCause(const std::optional<ovra::Error>& cause) {
  if (!cause) return *this;
  ++count_;
  if (!next_) {
    next_ = cause;
    return *this;
  }
  // The new cause comes first, and the earlier chain follows its own.
  const DiffError* own = cause->As<DiffError>();
  DiffError head("auto wrapped error");
  // Equal texts show that the cause is itself this DiffError, not an error with other text that
  // merely contains one. Its message and chain can then be reused without a wrapper.
  if (own != nullptr && own->Text() == cause->text()) {
    head = *own;
  } else {
    head.count_ = 1;
    head.next_ = cause;
  }
  ++head.count_;
  // A head without causes of its own takes the earlier chain directly; otherwise both are joined,
  // its own first.
  head.next_ =
      head.next_ ? ovra::Error(head.next_->text() + next_->text(), {*head.next_, *next_}) : next_;
  next_ = head.ToError();
  return *this;
}

std::string DiffError::Text() const {
  return Sprintf(" %s (cause count %d)\n%s", message_, count_, next_ ? next_->text() : "");
}

ovra::Error DiffError::ToError() const {
  std::vector<ovra::Error> causes;
  if (next_) causes.push_back(*next_);
  // Carrying the DiffError itself, not just its text, is what lets WithCause recognise it when it
  // is later given as a cause.
  return ovra::Error::With(*this, Text(), std::move(causes));
}

DiffError NewError(std::string message, std::span<const Error> causes) {
  DiffError error(std::move(message));
  // Each cause goes in front of those before it, so the last one given ends up first in the text.
  for (const Error& cause : causes) error.WithCause(cause);
  return error;
}

Status DiffResult::AsStatus() const {
  if (Failure) return *Failure;
  return {};
}

bool HasErrors(const PatchLog& log) { return ErrorCount(log) > 0; }

int ErrorCount(const PatchLog& log) {
  return static_cast<int>(std::ranges::count_if(
      log, [](const PatchLogEntry& entry) { return entry.Errors.has_value(); }));
}

bool Applied(const PatchLog& log) {
  // An empty log counts as applied, and so does one without errors whose entries lack
  // PatchApplied. Once there is an error, every entry must carry the flag, including the failed
  // one.
  return !HasErrors(log) || std::ranges::all_of(log, [](const PatchLogEntry& entry) {
    return entry.HasFlag(PatchApplied);
  });
}

void MarshalJSON(JsonWriter& writer, const PatchLogEntry& entry) {
  writer.BeginObject();
  writer.Key("path");
  writer.Write(entry.Path);
  writer.Key("from");
  writer.Write(entry.From);
  writer.Key("to");
  writer.Write(entry.To);
  writer.Key("flags");
  // The flags are written as one number: PatchApplied with PatchUpdated is 32 + 1024 = 1056.
  writer.Uint(entry.Flags);
  writer.Key("errors");
  if (entry.Errors) {
    writer.Text(entry.Errors->text());
  } else {
    // The key is written even without an error, so each entry has the same five keys.
    writer.Null();
  }
  writer.EndObject();
}

}  // namespace ovra::diff
