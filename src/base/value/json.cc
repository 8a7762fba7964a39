/*
 * Reads JSON nodes into described C++ values, and writes such values as text through JsonWriter.
 * The reading functions each start one Reader, which walks the nodes and the target in step:
 * Read() picks between a type's own form and ReadPlain(), and the functions for lists, maps and
 * records call Read() again for what they hold. A failure does not stop the walk; the Reader keeps
 * the first one, so its status() means something only once the walk is over. Text is parsed in
 * full before the target is touched.
 */
#include "base/value/json.h"

#include <optional>
#include <utility>

#include "base/oqtime/layout.h"
#include "base/text/encoding.h"
#include "base/value/layout.h"

namespace ovra {
namespace {

using enum TypeKind;
using record_internal::Naming;

// The way from the root to the value being read, as a list on the stack that costs nothing until
// an error needs it.
struct Path {
  // Marks a step by key; no list reaches this index.
  static constexpr size_t kNoIndex = ~size_t{0};

  // Null for a step taken at the root. The others point into stack frames of calls still running,
  // so a Path must not be kept after the Read() it was passed to.
  const Path* parent;
  std::string_view key = {};
  size_t index = kNoIndex;
};

// Recurses to the root first, so the steps come out from the outside in. A dot goes before a key
// only when a step precedes it: "symbols", 1 and "outline" give "symbols[1].outline".
std::string Show(const Path* path) {
  if (path == nullptr) return "";
  const std::string before = Show(path->parent);
  if (path->index != Path::kNoIndex) return Sprintf("%s[%d]", before, path->index);
  return Sprintf("%s%s%s", before, path->parent != nullptr ? "." : "", path->key);
}

template <class T, class Content>
bool SetIfPresent(T& target, const std::optional<Content>& content) {
  if (content) target = *content;
  return content.has_value();
}

// Reads nodes into described values, and keeps the first failure.
class Reader {
 public:
  explicit Reader(Naming naming) : naming_(naming) {}

  void Read(const JsonNode& node, Ref target, const Path* path) {
    // Null is settled before a type's own form is asked and before an optional is filled, so
    // neither sees it.
    if (node.IsNull()) return;
    // Under declared names a record's table holds, as it does in ToValue().
    if (target.type().unmarshal != nullptr &&
        (naming_ == Naming::kKeys || target.kind() != kRecord)) {
      // The form may run a Reader of its own, whose error has a path from this value down; Fail()
      // puts the way to this value in front.
      const Status status = target.type().unmarshal(node, target.address());
      if (!status) Fail(status.error(), path);
    } else {
      ReadPlain(node, target, path);
    }
  }

  // Ignores a form of the target's own.
  void ReadPlain(const JsonNode& node, Ref target, const Path* path) {
    // With an earlier error Fail() would drop the message, so it is not even built.
    if (!ReadIfFits(node, target, path) && !error_) Fail(node.Mismatch(target.TypeName()), path);
  }

  Status status() const { return error_ ? Status(*error_) : Status(); }

 private:
  // False when the node is of the wrong kind for the target.
  bool ReadIfFits(const JsonNode& node, Ref target, const Path* path) {
    switch (target.kind()) {
      case kBool:
        return SetIfPresent(*target.If<bool>(), node.Bool());
      case kInt: {
        const auto number = node.Int();
        // The number may fit 64 bits and still not the target: 2147483648 is refused for an int32,
        // which counts as a mismatch.
        return number && target.SetInt(*number);
      }
      case kUint: {
        const auto number = node.Uint();
        return number && target.SetUint(*number);
      }
      case kFloat: {
        const auto number = node.Double();
        return number && target.SetFloat(*number);
      }
      case kText:
        return SetIfPresent(*target.If<std::string>(), node.Text());
      case kBytes:
        if (!node.Text()) return false;
        // A text that does not decode is of the right kind, so this returns true and leaves the
        // decoder's more exact error to Store().
        Store(text::Base64Decode(*node.Text()), target.If<Bytes>()->data, path);
        return true;
      case kTime:
        if (!node.Text()) return false;
        Store(oqtime::Parse(oqtime::kRfc3339, *node.Text()), *target.If<Time>(), path);
        return true;
      case kValue:
        *target.If<Value>() = node.ToValue();
        return true;
      case kRawJson:
        target.If<RawJson>()->text = node.String();
        return true;
      case kOptional:
        Read(node, target.Ensure(), path);
        return true;
      case kList:
        return ReadList(node, target, path);
      case kMap:
        return ReadMap(node, target, path);
      case kRecord:
        return ReadRecord(node, target, path);
      case kOpaque:
        return false;
    }
    std::unreachable();
  }

  bool ReadList(const JsonNode& node, Ref list, const Path* path) {
    if (node.kind() != JsonKind::kList) return false;
    // Emptied first, so that the new elements start from defaults and do not merge into the old
    // ones.
    list.Clear();
    list.Resize(node.Size());
    // Asked of the list and not of the node, because a std::array keeps its own size: [2,3,4] read
    // into two places stops after 3, and [1] leaves the second at its default.
    const size_t size = list.Size();
    Path step = {.parent = path, .index = 0};
    for (JsonNode element : node.Elements()) {
      if (step.index == size) break;  // A std::array is full.
      Read(element, list.At(step.index), &step);
      ++step.index;
    }
    return true;
  }

  bool ReadMap(const JsonNode& node, Ref map, const Path* path) {
    if (node.kind() != JsonKind::kObject) return false;
    for (const auto& [key, value] : node.Members()) {
      // Without this an entry already there would be merged into. It also makes the last of a
      // repeated key win as a whole.
      map.Erase(key);
      if (const auto entry = map.EnsureEntry(key)) {
        const Path step = {path, key};
        Read(value, *entry, &step);
      } else {
        // The entry does not exist, so the path ends at the map and the message names the key.
        Fail(Errorf("cannot read the key %q as an integer", key), path);
      }
    }
    return true;
  }

  bool ReadRecord(const JsonNode& node, Ref record, const Path* path) {
    if (node.kind() != JsonKind::kObject) return false;
    const auto& fields = record_internal::LayoutOf(record.type()).Under(naming_);
    size_t next = 0;
    for (const auto& [key, value] : node.Members()) {
      const auto* field = fields.Find(key, next);
      if (field == nullptr) continue;
      // The declared name goes into the path, not the key as sent: {"visible":1} is reported under
      // "Visible".
      const Path step = {path, field->name};
      Read(value, field->slot->In(record), &step);
    }
    return true;
  }

  // On failure the target keeps what it held.
  template <class T>
  void Store(Result<T> decoded, T& target, const Path* path) {
    if (decoded) {
      target = *std::move(decoded);
    } else {
      Fail(decoded.error(), path);
    }
  }

  void Fail(const Error& error, const Path* path) {
    if (!error_) error_ = path != nullptr ? error.Wrap(Show(path)) : error;
  }

  // Holds for the whole walk, nested records included.
  const Naming naming_;
  // Empty until the first failure, and not changed after it.
  std::optional<Error> error_;
};

Status ReadUnder(Naming naming, const JsonNode& node, Ref target) {
  Reader reader(naming);
  reader.Read(node, target, nullptr);
  return reader.status();
}

}  // namespace

Status ReadJson(std::string_view json, Ref target) {
  // The nodes are handles into this document, so it has to live until the walk is done.
  ASSIGN_OR_RETURN(const JsonDocument document, JsonDocument::Parse(json));
  return ReadJson(document.root(), target);
}

Status ReadJson(const JsonNode& node, Ref target) { return ReadUnder(Naming::kKeys, node, target); }

// Calls ReadPlain() directly, since Read() would find the record's own UnmarshalJSON() and call it
// again without end. Members below still go through Read() and use their own forms.
Status ReadFields(const JsonNode& node, Ref record) {
  Reader reader(Naming::kKeys);
  if (!node.IsNull()) reader.ReadPlain(node, record, nullptr);
  return reader.status();
}

// Going through the text keeps one set of rules for what fits what.
Status FromValue(const Value& value, Ref target) {
  // A NaN in the value fails here, before the target is touched.
  ASSIGN_OR_RETURN(const std::string json, ToJson(value));
  ASSIGN_OR_RETURN(const JsonDocument document, JsonDocument::Parse(json));
  return ReadUnder(Naming::kDeclared, document.root(), target);
}

bool IsValidJson(std::string_view json) { return JsonDocument::Parse(json).has_value(); }

Result<std::string> ToJson(ConstRef source, JsonOptions options) {
  JsonWriter writer(options);
  // A failure while writing comes out of Finish(), in place of the text.
  writer.Write(source);
  return writer.Finish();
}

}  // namespace ovra
