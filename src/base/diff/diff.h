// Structure diffs: the differences between two values of described types (record.h) as a change
// log, and the application of such a log to another value.
//
//   DiffResult found = Diff(saved, edited);           // Saved and edited copies of one record.
//   RETURN_IF_ERROR(found.AsStatus());
//   std::string stored = ToJson(found.Changes).value();
//   ...
//   ASSIGN_OR_RETURN(Differ differ, NewDiffer({ConvertCompatibleTypes()}));
//   PatchLog applied = differ.Patch(ParseJson<Changelog>(stored).value(), fresh);
//   if (HasErrors(applied)) ...
//
// A path names each step from the root: a field by its declared name, a list element by its
// position in decimal (or by its identifier, below), a map entry by its key. The old and new values
// of a change are Values: a scalar as itself, and anything else (a record, a list, a map) as the
// Value of its JSON, in which a record's keys are its JSON keys and numbers keep their kind. A
// patch reads them back the same way, so a log kept in memory and one read back from JSON (where
// every number is a double) patch alike once conversion is on.
//
// How values compare, by their kind in the field tables:
//  - records field by field, in declared order; a time by its instant;
//  - an optional, Box or shared_ptr as a reference to its content, Value as a dynamic value that
//    compares what it holds; bool, integers, floating values (NaN never equals), and texts, Bytes
//    and RawJson as texts;
//  - lists as unordered collections, unless SliceOrdering; a fixed array like a list;
//  - maps by key. A type with only a JSON form of its own cannot be compared.
// A field-table option of RecordOptions may mark a field kDiffSkip, kDiffIdentifier,
// kDiffImmutable, kDiffNoCreate or kDiffOmitUnequal; they are read while TagName is not empty.
//
// The functions keep no state. A Differ may be shared by threads for Patch(), which only reads its
// settings, but Diff() fills it, so one Differ serves one comparison at a time. Patch() writes into
// its target, which the caller holds alone meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/format/format.h"
#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::diff {

// Change types.
inline constexpr std::string_view CREATE = "create";
inline constexpr std::string_view UPDATE = "update";
inline constexpr std::string_view DELETE = "delete";

// Two present values of different kinds.
inline constexpr Sentinel ErrTypesDiffer{"types do not match"};
// A whole record or map expanded for a change type other than create or delete.
inline constexpr Sentinel ErrChangeTypeInvalid{"change type must be one of 'create' or 'delete'"};

using Path = std::vector<std::string>;

// One difference.
struct Change {
  std::string Type;  // CREATE, UPDATE or DELETE.
  std::vector<std::string> Path;
  Value From;  // Null for a create.
  Value To;    // Null for a delete.
  // The old record that directly held the changed field, where the comparison records one. A
  // patch rebuilds from it a list element or map entry that its target lacks. It is not written
  // to JSON, so a change read back has none.
  std::shared_ptr<const Value> parent;
};
RECORD(Change) = {FIELD(Type, "type"), FIELD(Path, "path"), FIELD(From, "from"), FIELD(To, "to")};

// The changes in the order the comparison found them: depth first, fields in declared order, list
// entries by position, map entries by key.
using Changelog = std::vector<Change>;

void Add(Changelog& log, std::string_view type, std::vector<std::string> path, Value from, Value to,
         std::shared_ptr<const Value> parent = nullptr);

// The changes whose path matches, or does not match, the patterns: pattern i is a regular
// expression that must be found somewhere in path element i. A path shorter than the patterns
// does not match, a longer one may; no patterns match every path, and a pattern that does not
// compile matches nothing.
Changelog Filter(const Changelog& log, std::span<const std::string> patterns);
Changelog FilterOut(const Changelog& log, std::span<const std::string> patterns);

// The library's own error: a message and a chain of causes, written
// " MESSAGE (cause count N)\nCAUSES". ToError() gives it as an Error, in which it can be found
// again with As<DiffError>().
class DiffError {
 public:
  explicit DiffError(std::string message) : message_(std::move(message)) {}

  // A later cause goes in front of the earlier ones.
  DiffError& WithCause(const std::optional<ovra::Error>& cause);

  const std::string& message() const { return message_; }
  int count() const { return count_; }
  const std::optional<Error>& next() const { return next_; }

  std::string Text() const;
  ovra::Error ToError() const;

 private:
  int count_ = 0;
  std::string message_;
  std::optional<ovra::Error> next_;
};

DiffError NewError(std::string message, std::span<const Error> causes = {});
template <class... Args>
DiffError NewErrorf(FormatString<Args...> format, const Args&... args) {
  return DiffError(Sprintf(format, args...));
}

// A value taking part in a comparison, or none (the missing side of a created or deleted value).
using Side = std::optional<ConstRef>;

// The form in which a value enters a change (see above).
Value ToChangeValue(ConstRef value);

// Both sides are present and each is of one of the types.
bool AreType(Side a, Side b, std::initializer_list<const TypeInfo*> types);

// The comparison rule chosen for a pair of values: the first code, in this order, whose kind
// both have (a missing side fits every code).
enum DiffType : uint8_t {
  DiffTypeStruct = 1,
  DiffTypeSlice = 2,
  DiffTypeArray = 3,
  DiffTypeString = 4,
  DiffTypeBool = 5,
  DiffTypeInt = 6,
  DiffTypeUint = 7,
  DiffTypeFloat = 8,
  DiffTypeMap = 9,
  DiffTypePointer = 10,
  DiffTypeInterface = 11,
  DiffTypeUnsupported = 0,
};

// A comparison rule: compares a with b at the path, appending to the change log. `parent` is
// the record that holds them, where there is one.
using DiffFunc =
    std::function<Status(const std::vector<std::string>& path, Side a, Side b, Side parent)>;

// Whether a record's field is compared: given the path it would have, the record's type and the
// field's row in the table.
using FilterFunc = std::function<bool(const std::vector<std::string>& path, const TypeInfo& holder,
                                      const RecordField& field)>;

// A comparer of its own for the pairs it matches, asked before the built-in rules.
class ValueDiffer {
 public:
  virtual ~ValueDiffer() = default;
  // `builtin` is the rule of `type`; it is empty for DiffTypeUnsupported.
  virtual Status Diff(DiffType type, const DiffFunc& builtin, Changelog& log,
                      const std::vector<std::string>& path, Side a, Side b, Side parent) = 0;
  // Hands over the Differ's dispatch, through which nested values go back to the library.
  virtual void InsertParentDiffer(DiffFunc dispatch) = 0;
  virtual bool Match(Side a, Side b) = 0;
};

// What applying one change did, as a set of flags.
enum PatchFlags : uint32_t {
  PatchNoCreate = 2,             // Passed a kDiffNoCreate field.
  PatchOmitUnequal = 4,          // Passed a kDiffOmitUnequal field.
  PatchImmutable = 8,            // Passed a kDiffImmutable field: the change is refused.
  PatchInvalidTarget = 16,       // The path could not be followed.
  PatchApplied = 32,             // A value was written.
  PatchFailed = 64,              // Writing a value failed.
  PatchCreated = 128,            // A list element or map entry was made.
  PatchIgnored = 256,            // The change was left out.
  PatchDeleted = 512,            // A list element or map entry was removed.
  PatchUpdated = 1024,           // A create or update reached the end of its path.
  PatchParentSetApplied = 2048,  // The list that held a deleted element was written.
  PatchParentSetFailed = 4096,   // Writing that list failed.
};

// One change as applied: its path and values, the flags, and its error, if any.
struct PatchLogEntry {
  std::vector<std::string> Path;
  Value From;
  Value To;
  uint32_t Flags = 0;
  std::optional<Error> Errors;

  bool HasFlag(PatchFlags flag) const { return (Flags & flag) != 0; }
};
// Keys "path", "from", "to", "flags" and "errors", the error as its text.
void MarshalJSON(JsonWriter& writer, const PatchLogEntry& entry);

// One entry for each change, in order.
using PatchLog = std::vector<PatchLogEntry>;

// No entry has an error, or every entry wrote its value.
bool Applied(const PatchLog& log);
bool HasErrors(const PatchLog& log);
int ErrorCount(const PatchLog& log);

class Differ;

// A setting of NewDiffer(); one that fails ends the construction.
using Option = std::function<Status(Differ&)>;

// Patching converts each value to the type of the place it is written to.
Option ConvertCompatibleTypes();
// Registers custom comparers, asked in this order.
Option CustomValueDiffers(std::vector<std::shared_ptr<ValueDiffer>> differs);

// The changes found, and the error that ended the comparison, if any: with an error, the changes
// found before it.
struct DiffResult {
  Changelog Changes;
  std::optional<Error> Failure;

  // Success, or the failure.
  Status AsStatus() const;
};

// The settings of a comparison or a patch. A Differ is copied cheaply.
class Differ {
 public:
  // Field-table options are read unless this is empty.
  std::string TagName = "diff";
  // Lists are compared position by position instead of as unordered collections.
  bool SliceOrdering = false;
  // A record created or deleted as a whole gives one change holding it, instead of one for each
  // field that is not empty.
  bool DisableStructValues = false;
  // Two present values of different kinds give an update instead of ErrTypesDiffer.
  bool AllowTypeMismatch = false;
  // Changes carry no parent.
  bool DiscardParent = false;
  // Map keys and identifiers are written into paths in MessagePack form, and read back from it.
  bool StructMapKeys = false;
  // The fields of an embedded record are named as if they were the holder's own.
  bool FlattenEmbeddedStructs = false;
  // Patching converts values (see ConvertCompatibleTypes()).
  bool ConvertCompatibleTypes = false;
  // Decides for each field whether it is compared.
  FilterFunc Filter;

  // Compares a with b; a Value holding null counts as missing.
  DiffResult Diff(Side a, Side b);

  // Applies each change to the target in turn. A change that fails does not stop the others, and
  // nothing is undone.
  PatchLog Patch(const Changelog& log, Ref target) const;

  const std::vector<std::shared_ptr<ValueDiffer>>& customValueDiffers() const {
    return customValueDiffers_;
  }

 private:
  friend Option CustomValueDiffers(std::vector<std::shared_ptr<ValueDiffer>> differs);
  friend class Comparison;

  std::vector<std::shared_ptr<ValueDiffer>> customValueDiffers_;
  Changelog cl_;
};

Result<Differ> NewDiffer(std::initializer_list<Option> options = {});

// NewDiffer() with the options, then Diff(). A failed option fails it with no changes.
DiffResult Diff(Side a, Side b, std::initializer_list<Option> options = {});

}  // namespace ovra::diff
