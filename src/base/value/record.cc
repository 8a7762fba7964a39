/*
 * Turns a source into an untyped Value by recursion over its kind, and merges one record over
 * another. Records become maps by declared names, while raw JSON, opaque values and non-records
 * with MarshalJSON take the detour through JSON.
 */
#include "base/value/record.h"

#include <utility>

#include "base/oqtime/layout.h"
#include "base/value/json_util.h"
#include "base/value/layout.h"

namespace ovra {
namespace {

using enum TypeKind;
using record_internal::LayoutOf;

// ToValue() has no way to report an error, so a source that cannot be written becomes null.
Value JsonFormOrNull(ConstRef source) { return ToJsonValue(source).value_or(Value()); }

Value ListToValue(ConstRef list) {
  if (const auto* texts = list.If<TextList>()) return *texts;
  ValueList elements;
  elements.reserve(list.Size());
  for (size_t i = 0; i < list.Size(); ++i) elements.push_back(ToValue(list.At(i)));
  return elements;
}

Value MapToValue(ConstRef map) {
  ValueMap entries;
  for (auto& [key, entry] : map.Entries()) entries.emplace(std::move(key), ToValue(entry));
  return entries;
}

Value RecordToValue(ConstRef record) {
  ValueMap members;
  for (const auto& [name, slot] : LayoutOf(record.type()).names.entries()) {
    members.emplace(name, ToValue(slot->In(record)));
  }
  return members;
}

}  // namespace

Value ToValue(ConstRef source) {
  // A record is excepted even if it has MarshalJSON, so that its declared names appear.
  if (source.type().marshal != nullptr && source.kind() != kRecord) return JsonFormOrNull(source);
  switch (source.kind()) {
    case kBool:
      return *source.If<bool>();
    case kInt:
      return source.Int();
    case kUint:
      // Above the int64_t range precision may be lost: 18446744073709551615 becomes
      // 18446744073709551616.
      if (!std::in_range<int64_t>(source.Uint())) return static_cast<double>(source.Uint());
      return source.Uint();
    case kFloat:
      return source.Float();
    case kText:
      return *source.If<std::string>();
    case kBytes:
      return *source.If<Bytes>();
    case kTime:
      return oqtime::Format(*source.If<Time>(), oqtime::kRfc3339Nano, oqtime::Zone::Utc());
    case kValue:
      return *source.If<Value>();
    case kRawJson:
    case kOpaque:
      return JsonFormOrNull(source);
    case kOptional:
      return source.Content() ? ToValue(*source.Content()) : Value();
    case kList:
      return ListToValue(source);
    case kMap:
      return MapToValue(source);
    case kRecord:
      return RecordToValue(source);
  }
  std::unreachable();
}

void record_internal::MergeOverride(Ref target, ConstRef changes) {
  // Goes over slots, not a Directory, so fields with kNoJson or a name taken by another are merged
  // too. Both records must have the same type. An empty member is skipped, so a merge cannot clear
  // a field.
  for (const Slot& slot : LayoutOf(target.type()).slots) {
    if (!slot.In(changes).IsEmpty()) slot.In(target).Assign(slot.In(changes));
  }
}

}  // namespace ovra
