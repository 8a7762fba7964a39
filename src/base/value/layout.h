// A record's field table with its embedded records flattened. Private to this module.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/value/ref.h"

namespace ovra::record_internal {

// What a field is called: by its key in JSON, by its declared name in ToValue() and FromValue().
enum class Naming { kKeys, kDeclared };

struct Slot {
  const RecordField* field;
  std::vector<const RecordField*> embedded_in;  // Outermost first.

  Ref In(ConstRef record) const {
    void* at = const_cast<void*>(record.address());
    for (const RecordField* outer : embedded_in) at = outer->reach(at);
    return Ref(*field->type, field->reach(at));
  }
};

// The fields that can be reached under one naming, in declared order.
class Directory {
 public:
  struct Entry {
    std::string_view name;
    const Slot* slot;
  };

  Directory(const std::vector<Slot>& slots, Naming naming, bool exact);

  const std::vector<Entry>& entries() const { return entries_; }

  // Null when there is none. `next` is the caller's place in the record, at first 0: documents
  // mostly keep the declared order, which makes most searches one comparison.
  const Entry* Find(std::string_view name, size_t& next) const;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, size_t> by_name_;
  std::unordered_map<std::string, size_t> by_folded_name_;  // Empty where case matters.
};

struct Layout {
  explicit Layout(const RecordOps& record);

  const Directory& Under(Naming naming) const { return naming == Naming::kKeys ? keys : names; }

  const std::vector<Slot> slots;
  const Directory keys;
  const Directory names;
};

// Of a record type. Made once and never freed; any thread may call this.
const Layout& LayoutOf(const TypeInfo& type);

}  // namespace ovra::record_internal
