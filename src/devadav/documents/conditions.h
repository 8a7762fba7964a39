// The conditions under which a part of a view model is removed or disabled. Plain values.
//
// Their operands are texts, which the view model's template has filled in before they are tested.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/value/json_writer.h"
#include "base/value/record.h"

namespace ovra::appdoc {

struct Expression {
  std::string Value;
  std::string OtherValue;
  std::string Operator;  // "==", "!=", "<", ">", "HasPrefix" or "HasSuffix".
  bool Not = false;
};
RECORD(Expression, kExactKeys) = {
    FIELD(Value, "value"),
    FIELD(OtherValue, "otherValue"),
    FIELD(Operator, "operator"),
    FIELD(Not, "not"),
};

struct Expressions {
  std::vector<Expression> ChildExpressions;
  std::string LogicalOperator;  // "or"; anything else means "and".
  bool Not = false;
};
RECORD(Expressions, kExactKeys) = {
    FIELD(ChildExpressions, "childExpressions", kOmitEmpty),
    FIELD(LogicalOperator, "logicalOperator", kOmitEmpty),
    FIELD(Not, "not"),
};

// Whether the user belongs to the company that owns the collection.
struct CollectionOwnerPruneIf {
  std::string Collection;
  bool Not = false;
};
RECORD(CollectionOwnerPruneIf, kExactKeys) = {
    FIELD(Collection, "collection"),
    FIELD(Not, "not", kOmitEmpty),
};

// Whether a job is in a job list. `SubCollection` and `Not` are only carried along.
struct CacheValueExists {
  std::string Collection;
  std::string SubCollection;
  std::string GlobalID;
  std::string CacheKey;  // The list's name.
  bool Not = false;
};
RECORD(CacheValueExists, kExactKeys) = {
    FIELD(Collection, "collection"),
    FIELD(SubCollection, "subCollection"),
    FIELD(GlobalID, "globalId"),
    FIELD(CacheKey, "cacheKey"),
    FIELD(Not, "not"),
};

struct NodePruneIf {
  std::optional<appdoc::CacheValueExists> CacheValueExists;
  std::optional<CollectionOwnerPruneIf> CollectionOwner;
  std::optional<std::vector<appdoc::Expressions>> Expressions;  // An empty list counts as a test.
  std::string LogicalOperator;
  std::string Notes;  // For the log.
};
RECORD(NodePruneIf, kExactKeys) = {
    FIELD(CacheValueExists, "cacheValueExists"),
    FIELD(CollectionOwner, "collectionOwner", kOmitEmpty),
    FIELD(Expressions, "expressions", kOmitEmpty),
    FIELD(LogicalOperator, "logicalOperator", kOmitEmpty),
    FIELD(Notes, "notes", kOmitEmpty),
};

struct IntentDisabledIfEquals {
  std::optional<std::vector<std::string>> AnyValue;
  std::string Key;
};
RECORD(IntentDisabledIfEquals, kExactKeys) = {
    FIELD(AnyValue, "anyValue"),
    FIELD(Key, "key"),
};

struct IntentDisabledIf {
  std::optional<IntentDisabledIfEquals> Equals;
  std::optional<appdoc::CacheValueExists> CacheValueExists;
  std::optional<CollectionOwnerPruneIf> CollectionOwner;
  bool Not = false;                     // Negates the test of the job list.
  std::vector<std::string> ExceptWhen;  // "admin", "collectionOwner".
};
RECORD(IntentDisabledIf, kExactKeys) = {
    FIELD(Equals, "equals", kOmitEmpty),
    FIELD(CacheValueExists, "cacheValueExists"),
    FIELD(CollectionOwner, "collectionOwner", kOmitEmpty),
    FIELD(Not, "not"),
    FIELD(ExceptWhen, "exceptWhen", kOmitEmpty),
};

// The condition of any JSON object.
struct PruneableNode {
  Box<NodePruneIf> PrunedIf;
};
RECORD(PruneableNode, kExactKeys) = {
    FIELD(PrunedIf, "prunedIf", kOmitEmpty),
};

// True unless its condition holds. It is written with kNodeMarker, by which routing knows to turn
// the object into a plain boolean.
struct PruneableBool {
  Box<NodePruneIf> PrunedIf;
};
RECORD(PruneableBool, kExactKeys) = {
    FIELD(PrunedIf, "prunedIf", kOmitEmpty),
};

inline constexpr char kNodeMarker[] = "_nodeMarker";
void MarshalJSON(JsonWriter& writer, const PruneableBool& flag);

}  // namespace ovra::appdoc
