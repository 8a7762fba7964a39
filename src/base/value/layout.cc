/*
 * Flattens a record's field table and finds fields in it by name. Flatten() gives each field the
 * chain of embedded records that leads to it, Layout builds one Directory by JSON keys and one by
 * declared names, and LayoutOf() makes the Layout on first use and shares it. Entries point into
 * Layout's slots, which must therefore be built first and never move.
 */
#include "base/value/layout.h"

#include <memory>

#include "base/text/unicode.h"

namespace ovra::record_internal {
namespace {

std::vector<Slot> Flatten(const RecordOps& record) {
  std::vector<Slot> slots;
  for (const RecordField& field : *record.fields) {
    if ((field.options & RecordOptions::kEmbedded) == 0) {
      slots.push_back({&field, {}});
      continue;
    }
    for (Slot& inner : Flatten(*field.type->record)) {
      // The recursion returns from the inside out, so each level goes in front: B, then A before
      // it, for A that embeds B.
      inner.embedded_in.insert(inner.embedded_in.begin(), &field);
      slots.push_back(std::move(inner));
    }
  }
  return slots;
}

}  // namespace

Directory::Directory(const std::vector<Slot>& slots, Naming naming, bool exact) {
  std::vector<Entry> candidates;
  std::unordered_map<std::string_view, const Slot*> owners;
  for (const Slot& slot : slots) {
    if (naming == Naming::kKeys && (slot.field->options & RecordOptions::kNoJson) != 0) continue;
    const std::string_view name = naming == Naming::kKeys ? slot.field->key : slot.field->name;
    candidates.push_back({name, &slot});
    const Slot*& owner = owners[name];
    // At equal depth the field declared first keeps the name.
    if (owner == nullptr || slot.embedded_in.size() < owner->embedded_in.size()) owner = &slot;
  }
  // A second pass, since the owner of a name is known only when all slots have been seen.
  for (const Entry& entry : candidates) {
    if (owners[entry.name] != entry.slot) continue;
    by_name_.emplace(entry.name, entries_.size());
    if (!exact) by_folded_name_.emplace(text::FoldCase(entry.name), entries_.size());
    entries_.push_back(entry);
  }
}

const Directory::Entry* Directory::Find(std::string_view name, size_t& next) const {
  if (next < entries_.size() && entries_[next].name == name) return &entries_[next++];
  if (const auto exact = by_name_.find(name); exact != by_name_.end()) {
    next = exact->second;
  } else if (const auto folded = by_folded_name_.find(text::FoldCase(name));
             folded != by_folded_name_.end()) {
    next = folded->second;
  } else {
    return nullptr;
  }
  return &entries_[next++];
}

Layout::Layout(const RecordOps& record)
    : slots(Flatten(record)),
      keys(slots, Naming::kKeys, (record.options & RecordOptions::kExactKeys) != 0),
      names(slots, Naming::kDeclared, (record.options & RecordOptions::kExactKeys) != 0) {}

const Layout& LayoutOf(const TypeInfo& type) {
  std::atomic<const Layout*>& shared = *type.record->layout;
  const Layout* known = shared.load(std::memory_order_acquire);
  if (known != nullptr) return *known;
  auto made = std::make_unique<const Layout>(*type.record);
  // If another thread stored its layout first, the exchange puts that one into `known`, and ours
  // is freed on return.
  return shared.compare_exchange_strong(known, made.get()) ? *made.release() : *known;
}

}  // namespace ovra::record_internal
