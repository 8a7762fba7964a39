#include "zedavudav/tables/all_features.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "model/stored/convert.h"
#include "schema/wire/wire.h"
#include "store/features/reader.h"

namespace ovra::tables {
namespace {

std::vector<std::string> WithoutEmpty(std::set<std::string> texts) {
  texts.erase("");
  return {texts.begin(), texts.end()};
}

// Whether the entry of field id `id` at `position` is the field's there, and no other field shares
// its id (the first of those would be found for both). That is how the store writes them, and
// cheap to tell.
bool InFieldOrderAt(const model::Collection& col, int position, int32_t id) {
  const pb::PBField& field = col.Fields.fields(position);
  return id == field.fieldid() && col.FieldForId(id) == &field;
}

bool InFieldOrder(const model::Collection& col, const pb::PBValues& values) {
  for (int i = 0; i < values.values_size(); ++i) {
    if (!InFieldOrderAt(col, i, values.values(i).fieldid())) return false;
  }
  return true;
}

// Whether the values have one entry for each field of the collection, and no other.
bool HasEntryPerField(const model::Collection& col, const pb::PBValues& values) {
  if (values.values_size() != col.Fields.fields_size()) return false;
  if (InFieldOrder(col, values)) return true;
  std::vector<int32_t> ids;
  ids.reserve(static_cast<size_t>(values.values_size()));
  for (const pb::PBValue& entry : values.values()) {
    if (col.FieldForId(entry.fieldid()) == nullptr) return false;
    ids.push_back(entry.fieldid());
  }
  std::ranges::sort(ids);
  return std::ranges::adjacent_find(ids) == ids.end();
}

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

CodedInputStream StreamOver(std::string_view bytes) {
  return CodedInputStream(reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int>(bytes.size()));
}

// One entry of encoded values: the id of its field, and whether it has nothing but that id.
struct EncodedEntry {
  int32_t field_id = 0;
  bool bare = true;
};

// What an entry holds. None for bytes that the runtime should judge.
std::optional<EncodedEntry> ScanEntry(std::string_view bytes) {
  constexpr uint32_t kFieldIdTag = WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_VARINT);
  CodedInputStream in = StreamOver(bytes);
  EncodedEntry entry;
  while (static_cast<size_t>(in.CurrentPosition()) < bytes.size()) {
    const uint32_t tag = in.ReadTag();
    if (tag == kFieldIdTag) {
      uint32_t id = 0;
      if (!in.ReadVarint32(&id)) return std::nullopt;
      entry.field_id = static_cast<int32_t>(id);
    } else if (tag == 0 || !WireFormatLite::SkipField(&in, tag)) {
      return std::nullopt;
    } else {
      entry.bare = false;
    }
  }
  return entry;
}

// Hands `visit` each entry of encoded values with its bytes, and answers false for bytes that are
// not entries alone, or whose entries cannot be told apart without the runtime.
template <class Visit>
bool ForEachEntry(std::string_view bytes, const Visit& visit) {
  constexpr uint32_t kEntryTag =
      WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
  if (bytes.size() > wire::kMaxEncodedBytes) return false;
  CodedInputStream in = StreamOver(bytes);
  while (static_cast<size_t>(in.CurrentPosition()) < bytes.size()) {
    int size = 0;
    if (in.ReadTag() != kEntryTag || !in.ReadVarintSizeAsInt(&size)) return false;
    const auto start = static_cast<size_t>(in.CurrentPosition());
    if (bytes.size() - start < static_cast<size_t>(size)) return false;
    const std::string_view entry_bytes = bytes.substr(start, static_cast<size_t>(size));
    const std::optional<EncodedEntry> entry = ScanEntry(entry_bytes);
    if (!entry) return false;
    in.Skip(size);
    visit(*entry, entry_bytes);
  }
  return true;
}

// What the store would decode, and CompactValues() then leave.
Result<bool> DecodeWholeThenCompact(const model::Collection& col, std::string_view bytes,
                                    pb::PBValues& values) {
  ASSIGN_OR_RETURN(values, store::DecodeValues(bytes));
  return CompactValues(col, values);
}

// A saved feature among compact siblings must be compact too; one that is not is left to a new
// read of the table.
Status ReplaceOrAppend(colFeatures& children, model::DBFeature saved) {
  if (children.compact && !CompactValues(*children.col, saved.Values)) {
    return Errorf("saved feature of %v has not one entry per field", children.col->Name);
  }
  const auto id_of = [&](const model::DBFeature& child) {
    return model::GlobalIdFromValuesNoErr(*children.col, child.Values);
  };
  const auto same = std::ranges::find(children.features, id_of(saved), id_of);
  if (same == children.features.end()) {
    children.features.push_back(std::move(saved));
  } else {
    *same = std::move(saved);
  }
  return {};
}

}  // namespace

bool CompactValues(const model::Collection& col, pb::PBValues& values) {
  if (!HasEntryPerField(col, values)) return false;
  const Result<int32_t> global_id = col.IdForAttributeName(col.GlobalIdField);
  const auto kept = [&](const pb::PBValue& entry) {
    return model::HoldsValue(&entry) || (global_id && entry.fieldid() == *global_id);
  };
  const auto count = std::ranges::count_if(values.values(), kept);
  if (count == values.values_size()) return true;
  // Into values of their own size: dropping entries in place would keep both them and the room.
  pb::PBValues compact;
  compact.mutable_values()->Reserve(static_cast<int>(count));
  for (pb::PBValue& entry : *values.mutable_values()) {
    if (kept(entry)) *compact.add_values() = std::move(entry);
  }
  values.Swap(&compact);
  return true;
}

Result<bool> DecodeCompactValues(const model::Collection& col, std::string_view bytes,
                                 pb::PBValues& values) {
  const Result<int32_t> global_id = col.IdForAttributeName(col.GlobalIdField);
  const auto is_global_id = [&](int32_t id) { return global_id && id == *global_id; };
  // First only the ids, to tell whether there is one entry for each field, in their order.
  int count = 0;
  int kept = 0;
  bool in_order = true;
  const bool scanned = ForEachEntry(bytes, [&](const EncodedEntry& entry, std::string_view) {
    in_order =
        in_order && count < col.Fields.fields_size() && InFieldOrderAt(col, count, entry.field_id);
    ++count;
    if (!entry.bare || is_global_id(entry.field_id)) ++kept;
  });
  if (!scanned || !in_order || count != col.Fields.fields_size()) {
    return DecodeWholeThenCompact(col, bytes, values);
  }
  pb::PBValues compact;
  compact.mutable_values()->Reserve(kept);
  bool decoded = true;
  pb::PBValue read;
  ForEachEntry(bytes, [&](const EncodedEntry& entry, std::string_view entry_bytes) {
    if (!decoded) return;
    if (entry.bare) {
      if (is_global_id(entry.field_id)) compact.add_values()->set_fieldid(entry.field_id);
      return;
    }
    decoded = static_cast<bool>(wire::Decode(entry_bytes, read));
    if (decoded && (model::HoldsValue(&read) || is_global_id(read.fieldid()))) {
      *compact.add_values() = std::move(read);
    }
  });
  // What the runtime refuses fails as the whole would.
  if (!decoded) return DecodeWholeThenCompact(col, bytes, values);
  values.Swap(&compact);
  return true;
}

const pb::PBValue* StoredEntry(const model::Collection& col, const pb::PBValues& values,
                               const pb::PBField* field, bool compact) {
  if (field == nullptr) return nullptr;
  const pb::PBValue* entry = model::ValueForFieldID(values, field->fieldid());
  if (entry != nullptr || !compact || col.FieldForId(field->fieldid()) == nullptr) return entry;
  return &pb::PBValue::default_instance();
}

void CompactFeatures(colFeatures& features) {
  const auto allows = [&](const model::DBFeature& feature) {
    return HasEntryPerField(*features.col, feature.Values);
  };
  features.compact = std::ranges::all_of(features.features, allows);
  if (!features.compact) return;
  for (model::DBFeature& feature : features.features) CompactValues(*features.col, feature.Values);
}

std::vector<std::string> allFeatures::globalIDs() const {
  std::vector<std::string> ids;
  ids.reserve(features.size());
  for (const featureWithChildren& row : features) {
    std::string id = model::GlobalIdFromValuesNoErr(*col, row.feature.Values);
    if (!id.empty()) ids.push_back(std::move(id));
  }
  return ids;
}

Result<svc::JobId> allFeatures::ToJobID(std::string_view sub_collection,
                                        const model::DBFeature& row) const {
  svc::JobId id;
  ASSIGN_OR_RETURN(*id.mutable_globalid(), model::GlobalIdFromValues(*col, row.Values));
  id.set_collection(col->Name);
  id.set_subcollection(std::string(sub_collection));
  return id;
}

svc::JobId allFeatures::RowID(std::string_view sub_collection, const model::DBFeature& row) const {
  Result<svc::JobId> found = ToJobID(sub_collection, row);
  if (found) return *std::move(found);
  log::Warnf("Unable to fetch globalId for row in %v: %v", col->Name, found.error());
  svc::JobId id;
  id.set_collection(col->Name);
  id.set_subcollection(std::string(sub_collection));
  return id;
}

std::vector<std::string> allFeatures::getDistinctValueForParentField(std::string_view name) const {
  std::set<std::string> texts;
  for (const featureWithChildren& row : features) {
    texts.insert(model::StringValueForAttrNameNoErr(*col, row.feature.Values, name));
  }
  return WithoutEmpty(std::move(texts));
}

std::vector<std::string> allFeatures::GetUniqValueByFieldPrefix(std::string_view prefix) const {
  std::set<std::string> texts;
  for (const pb::PBField* field : col->FieldsForPrefix(prefix)) {
    for (const featureWithChildren& row : features) {
      const pb::PBValue* value = model::ValueForFieldID(row.feature.Values, field->fieldid());
      if (value != nullptr) texts.insert(value->stringval());
    }
  }
  return WithoutEmpty(std::move(texts));
}

Status allFeatures::updatedByGui(const EditedFeature& parent, bool parent_saved,
                                 std::span<const EditedFeature> children,
                                 const std::string& client_id) {
  ASSIGN_OR_RETURN(const std::string edited_id,
                   model::GlobalIdFromValues(*parent.col, parent.feature.values()));
  const auto id_of = [&](size_t row) {
    return model::GlobalIdFromValuesNoErr(*col, features[row].feature.Values);
  };
  // A save patches one job of thousands, so its rows are looked up rather than searched for.
  if (rowsIndexed != features.size()) {
    rowsByGlobalId.clear();
    for (size_t row = 0; row < features.size(); ++row) {
      if (std::string id = id_of(row); !id.empty()) rowsByGlobalId.emplace(std::move(id), row);
    }
    rowsIndexed = features.size();
  }
  const auto [first, last] = rowsByGlobalId.equal_range(edited_id);
  for (auto found = first; found != last; ++found) {
    const size_t row_index = found->second;
    if (row_index >= features.size() || id_of(row_index) != edited_id) {
      rowsIndexed = 0;  // The rows have moved: index them again at the next call.
      return updatedByGui(parent, parent_saved, children, client_id);
    }
    featureWithChildren& row = features[row_index];
    for (const EditedFeature& child : children) {
      const auto siblings = row.children.find(child.col->Name);
      if (siblings == row.children.end()) continue;
      RETURN_IF_ERROR(ReplaceOrAppend(siblings->second, model::ToDbFeature(child.feature)));
    }
    if (parent_saved) {
      row.feature = model::ToDB(parent.feature, client_id);
      if (row.compact) row.compact = CompactValues(*col, row.feature.Values);
    }
  }
  return {};
}

}  // namespace ovra::tables
