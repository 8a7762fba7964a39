// Patching: each change's path is followed down through records, optionals, Values, lists and
// maps, and its new value written, or its element removed, at the end.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <set>

#include "base/diff/internal.h"

namespace ovra::diff {
namespace {

using enum TypeKind;

// For each list, by the path that names it, the elements that this patch has put elsewhere: a
// position in decimal or an identifier, as the log names it, and where that element stands now.
// A delete moves the last element into the place it empties, an element appended past the end
// stands at the end, and one appended for an identifier lacks it until a later change writes it.
using Moves = std::map<Path, std::map<std::string, size_t>>;

// The state of applying one change.
class ChangeValue {
 public:
  ChangeValue(const Differ& settings, const Change& change, Ref target, Moves* moves = nullptr)
      : d_(settings),
        change_(change),
        target_(target),
        read_options_(!settings.TagName.empty()),
        moves_(moves) {}

  // A walk that only removes the list element or map entry at the end of the path, where it is
  // empty. It makes nothing on its way. It first clears the element's identifier, where a delete
  // left it.
  static ChangeValue Pruning(const Differ& settings, const Change& change, Ref target,
                             bool clear_identifier) {
    ChangeValue pruning(settings, change, target);
    pruning.pruning_ = true;
    pruning.clear_identifier_ = clear_identifier;
    return pruning;
  }

  void Walk();
  PatchLogEntry Entry() &&;

  // The paths to the list elements and map entries that this change's delete went into, for a
  // later look at whether the delete emptied them.
  std::vector<Path> ElementsEntered() const;
  // The list element whose identifier this change's delete left for the end, by which the later
  // changes of the same record still find it.
  std::optional<Path> IdentifierLeft() const;

 private:
  // A map level whose entry the walk went into, for the store-back.
  struct MapLevel {
    Ref map;
    std::string key;
    size_t pos;  // Path elements followed once in the entry.
  };

  void SetFlag(uint32_t flag) { flags_ |= flag; }
  void ClearFlag(uint32_t flag) { flags_ &= ~flag; }
  bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
  void AddError(Error error) { err_ = std::move(error); }
  const std::string& Element() const { return change_.Path[pos_]; }
  bool IsDelete() const { return change_.Type == DELETE; }

  void Descend(std::optional<Ref> parent, Ref target);
  void PatchStruct();
  void RenderSlice();
  void RenderMap();
  void Apply();
  void DeleteSliceEntry();
  void RemoveEmptyElement();
  void UpdateMapEntries();

  void Set(const Value& value, bool convert);
  void SetZero();
  void ParentSet(size_t keep);
  Ref NewArrayElement(Ref list);
  void NewElement(Ref made);

  const Differ& d_;
  const Change& change_;
  std::optional<Ref> parent_;
  Ref target_;
  uint32_t flags_ = 0;
  std::optional<Error> err_;
  size_t pos_ = 0;
  size_t index_ = 0;
  bool read_options_;
  bool in_map_entry_ = false;  // The last step went into a map entry.
  bool pruning_ = false;
  Moves* moves_;
  // Of the last list entered: its moves, where they are kept, and the position that the path
  // names in it, if a number.
  std::map<std::string, size_t>* list_moves_ = nullptr;
  std::optional<std::string> named_;
  bool by_identifier_ = false;     // The last list element was found by its identifier.
  bool at_identifier_ = false;     // The last field is its record's identifier.
  bool identifier_left_ = false;   // A delete of the identifier waits for the end.
  bool clear_identifier_ = false;  // Pruning: clear the identifier first.
  std::vector<MapLevel> maps_;
  std::vector<size_t> elements_;  // The path position of each list element that the walk entered.
};

void ChangeValue::Walk() {
  const size_t length = change_.Path.size();
  // The target is where the walk stands at the start, so a change of the root applies at once.
  while (pos_ < length) {
    if (HasFlag(PatchImmutable)) {
      AddError(NewError("Option immutable set, cannot apply change").ToError());
      UpdateMapEntries();
      return;
    }
    SetFlag(PatchInvalidTarget);
    switch (target_.kind()) {
      case kMap:
        RenderMap();
        break;
      case kOptional:
        // Where the path goes on through a missing value, one is made.
        if (!pruning_ || target_.Content()) Descend(parent_, target_.Ensure());
        break;
      case kValue:
        if (const auto held = internal::Held(*target_.If<Value>())) Descend(parent_, *held);
        break;
      case kList:
        if (target_.type().list->resize != nullptr) RenderSlice();
        break;
      case kRecord:
        PatchStruct();
        break;
      default:
        break;
    }
    if (HasFlag(PatchInvalidTarget)) {
      if (pruning_) return;
      if (!err_) {
        AddError(NewErrorf("Unable to access path position %d. Target field is invalid", pos_)
                     .ToError());
      }
      if (IsDelete()) SetFlag(PatchIgnored);
      UpdateMapEntries();
      return;
    }
  }
  if (pruning_) {
    if (in_map_entry_) {
      if (target_.IsEmpty()) maps_.back().map.Erase(maps_.back().key);
      return;
    }
    if (!parent_ || parent_->kind() != kList) return;
    if (clear_identifier_ && target_.kind() == kRecord) {
      for (const RecordField& field : internal::FieldsOf(target_.type())) {
        if ((field.options & RecordOptions::kDiffIdentifier) == 0) continue;
        internal::FieldOf(target_, field).Clear();
        break;
      }
    }
    if (target_.IsEmpty()) RemoveEmptyElement();
    return;
  }
  Apply();
  UpdateMapEntries();
}

std::optional<Path> ChangeValue::IdentifierLeft() const {
  if (!identifier_left_) return std::nullopt;
  return Path(change_.Path.begin(), change_.Path.begin() + static_cast<ptrdiff_t>(pos_) - 1);
}

// A record removed from a list or a map comes as deletes of its fields, and through record fields
// alone. A delete that went on into a map entry or a list element below the record removed that
// entry, and leaves the record, however empty, where it is.
std::vector<Path> ChangeValue::ElementsEntered() const {
  std::vector<Path> entered;
  if (!IsDelete() || !HasFlag(PatchApplied)) return entered;
  // Just past the last list element or map entry of the path.
  size_t past = elements_.empty() ? 0 : elements_.back() + 1;
  if (!maps_.empty()) past = std::max(past, maps_.back().pos);
  if (past > 0 && past < change_.Path.size()) {
    entered.emplace_back(change_.Path.begin(), change_.Path.begin() + static_cast<ptrdiff_t>(past));
  }
  return entered;
}

void ChangeValue::Descend(std::optional<Ref> parent, Ref target) {
  ClearFlag(PatchInvalidTarget);
  parent_ = parent;
  target_ = target;
}

void ChangeValue::PatchStruct() {
  // The fields by their declared names, those of embedded records among them when flattened.
  std::optional<std::pair<const RecordField*, Ref>> found;
  const auto search = [&](const auto& self, Ref record) -> void {
    for (const RecordField& field : internal::FieldsOf(record.type())) {
      if (found) return;
      const Ref value = internal::FieldOf(record, field);
      if (d_.FlattenEmbeddedStructs && (field.options & RecordOptions::kEmbedded) != 0 &&
          value.kind() == kRecord) {
        self(self, value);
        continue;
      }
      const unsigned options = internal::OptionsOf(field, read_options_);
      if ((options & RecordOptions::kDiffSkip) == 0 && field.name == Element()) {
        found.emplace(&field, value);
      }
    }
  };
  search(search, target_);
  if (!found) return;
  const Side identifier = internal::IdentifierOf(target_, read_options_);
  at_identifier_ = identifier && identifier->address() == found->second.address() &&
                   &identifier->type() == &found->second.type();
  const unsigned options = internal::OptionsOf(*found->first, read_options_);
  if ((options & RecordOptions::kDiffNoCreate) != 0) SetFlag(PatchNoCreate);
  if ((options & RecordOptions::kDiffOmitUnequal) != 0) SetFlag(PatchOmitUnequal);
  if ((options & RecordOptions::kDiffImmutable) != 0) SetFlag(PatchImmutable);
  Descend(target_, found->second);
  in_map_entry_ = false;
  ++pos_;
}

void ChangeValue::RenderSlice() {
  const Ref list = target_;
  const size_t length = list.Size();
  const std::string& element = Element();

  // A position, or for records that have an identifier, the identifier's text.
  int64_t number = 0;
  const auto [end, failed] =
      std::from_chars(element.data(), element.data() + element.size(), number);
  size_t position = length;
  const bool numeric = failed == std::errc() && end == element.data() + element.size();
  named_.reset();
  list_moves_ = nullptr;
  by_identifier_ = false;
  if (moves_ != nullptr) {
    list_moves_ =
        &(*moves_)[Path(change_.Path.begin(), change_.Path.begin() + static_cast<ptrdiff_t>(pos_))];
  }
  const auto moved = [&]() -> std::optional<size_t> {
    if (list_moves_ == nullptr || !named_) return std::nullopt;
    const auto found = list_moves_->find(*named_);
    if (found == list_moves_->end()) return std::nullopt;
    return found->second;
  };
  if (numeric) {
    // A negative position names no element, like one past the end.
    position = number < 0 ? length : static_cast<size_t>(number);
    if (number >= 0) named_ = std::to_string(number);
    position = moved().value_or(position);
  } else if (internal::HasIdentifierField(*list.type().element, read_options_)) {
    named_ = element;
    by_identifier_ = true;
    for (size_t i = 0; i < length; ++i) {
      const Side id = internal::IdentifierOf(list.At(i), read_options_);
      if (id && id->kind() == kText && internal::TextOf(*id) == element) {
        position = i;
        break;
      }
    }
    // An element appended for this identifier, which no change has written into it yet.
    if (const std::optional<size_t> made = moved(); position == length && made && *made < length) {
      const Side id = internal::IdentifierOf(list.At(*made), read_options_);
      if (id && id->IsEmpty()) position = *made;
    }
  } else {
    AddError(NewErrorf("invalid index in path. %s is not a number", element)
                 .WithCause(Errorf("cannot read %q as a number", element))
                 .ToError());
    return;
  }

  std::optional<Ref> found;
  size_t at = position;
  if (position < length) {
    found = list.At(position);
  } else if (pruning_) {
    return;
  } else if (change_.Type == CREATE && !HasFlag(PatchNoCreate)) {
    found = NewArrayElement(list);
    at = length;
  }
  if (!found && !HasFlag(PatchOmitUnequal)) {
    AddError(
        NewErrorf("Value index %d is invalid", numeric ? number : static_cast<int64_t>(position))
            .WithCause(NewError("scanning for Value index").ToError())
            .ToError());
    // The element may have moved: look for it by its old value.
    at = length;
    for (size_t i = 0; i < length; ++i) {
      if (ToChangeValue(list.At(i)) == change_.From) {
        found = list.At(i);
        at = i;
        AddError(NewErrorf("Value changed index to %d", i).ToError());
        break;
      }
    }
  }
  if (!found && !IsDelete() && !HasFlag(PatchNoCreate)) {
    found = NewArrayElement(list);
    at = length;
  }
  if (!found) return;
  index_ = at;
  elements_.push_back(pos_);
  Descend(list, *found);
  in_map_entry_ = false;
  ++pos_;
}

void ChangeValue::RenderMap() {
  const Ref map = target_;
  std::string key = Element();
  const auto refuse = [&](std::optional<Error> cause) {
    SetFlag(PatchIgnored);
    AddError(NewError("Unable to unmarshal path element to target type for key in map")
                 .WithCause(cause)
                 .ToError());
  };
  if (d_.StructMapKeys) {
    Result<std::string> decoded = internal::DecodeMsgpackKey(key, map.type().map->integer_keys);
    if (!decoded) return refuse(decoded.error());
    key = *std::move(decoded);
  }
  const size_t before = map.Size();
  const std::optional<Ref> entry = map.EnsureEntry(key);
  if (!entry) return refuse(Errorf("%q is not an integer key", key));
  if (map.Size() > before) {
    if (IsDelete() || HasFlag(PatchNoCreate)) {
      map.Erase(key);
      return;
    }
    NewElement(*entry);
  }
  if (HasFlag(PatchOmitUnequal) && ToChangeValue(*entry) != change_.From) {
    if (map.Size() > before) map.Erase(key);
    SetFlag(PatchIgnored);
    AddError(NewError("target change doesn't match original").ToError());
    return;
  }
  ++pos_;
  maps_.push_back({map, key, pos_});
  Descend(parent_, *entry);
  in_map_entry_ = true;
}

void ChangeValue::Apply() {
  if (change_.Type == CREATE || change_.Type == UPDATE) {
    Set(change_.To, d_.ConvertCompatibleTypes);
    SetFlag(PatchUpdated);
  } else if (IsDelete()) {
    if (in_map_entry_) {
      SetZero();  // The store-back removes the entry.
    } else if (parent_ && parent_->kind() == kList) {
      DeleteSliceEntry();
    } else if (parent_ && parent_->kind() == kRecord) {
      // The identifier of a record found by it goes last, once no change needs it to find the
      // record.
      const bool of_listed = !elements_.empty() && elements_.back() + 2 == change_.Path.size();
      if (at_identifier_ && by_identifier_ && of_listed && !HasFlag(PatchImmutable)) {
        identifier_left_ = true;
        SetFlag(PatchApplied);
      } else {
        SetZero();
      }
    } else {
      SetFlag(PatchIgnored);
    }
  }
}

void ChangeValue::DeleteSliceEntry() {
  // The last element takes the place of the removed one.
  const Ref list = *parent_;
  const size_t length = list.Size();
  const bool moves_last = length > 1 && index_ + 1 < length;
  if (moves_last) list.At(index_).Assign(list.At(length - 1));
  ParentSet(length - 1);
  SetFlag(PatchDeleted);
  // The later changes of the log name the moved element by the position it had.
  if (list_moves_ == nullptr) return;
  std::erase_if(*list_moves_, [&](const auto& move) { return move.second == index_; });
  if (!moves_last) return;
  std::string last = std::to_string(length - 1);
  for (auto move = list_moves_->begin(); move != list_moves_->end(); ++move) {
    if (move->second != length - 1) continue;
    last = move->first;
    list_moves_->erase(move);
    break;
  }
  (*list_moves_)[last] = index_;
}

// The elements after it move up one place, so that the list keeps its order.
void ChangeValue::RemoveEmptyElement() {
  const Ref list = *parent_;
  const size_t length = list.Size();
  for (size_t i = index_; i + 1 < length; ++i) list.At(i).Assign(list.At(i + 1));
  list.Resize(length - 1);
}

// Maps were written in place; what is left is to remove what a delete emptied.
void ChangeValue::UpdateMapEntries() {
  for (auto level = maps_.rbegin(); level != maps_.rend(); ++level) {
    if (change_.Type == CREATE) {
      SetFlag(PatchCreated);
    } else if (change_.Type == UPDATE) {
      SetFlag(PatchUpdated);
    } else if (IsDelete() && !HasFlag(PatchDeleted)) {
      // An entry goes where the delete was of the entry itself, or left it empty.
      const std::optional<Ref> entry = level->map.EnsureEntry(level->key);
      const bool whole = level->pos == change_.Path.size();
      if (entry && (whole || entry->IsEmpty())) {
        level->map.Erase(level->key);
        SetFlag(PatchDeleted);
      }
    }
  }
}

void ChangeValue::Set(const Value& value, bool convert) {
  if (HasFlag(PatchImmutable)) {
    SetFlag(PatchIgnored);
    return;
  }
  const Status written = internal::WriteValue(target_, value, convert);
  if (written) {
    SetFlag(PatchApplied);
    return;
  }
  SetFlag(PatchFailed);
  if (convert && !value.IsNull()) {
    AddError(Error(
        Sprintf("Value of type %s is not convertible to %s", value.TypeName(), target_.TypeName()),
        {written.error()}));
  } else {
    AddError(written.error());
  }
}

void ChangeValue::SetZero() {
  if (HasFlag(PatchImmutable)) {
    SetFlag(PatchIgnored);
    return;
  }
  target_.Clear();
  SetFlag(PatchApplied);
}

// The parent list keeps its first `keep` elements; none leaves it empty.
void ChangeValue::ParentSet(size_t keep) {
  parent_->Resize(keep);
  SetFlag(PatchParentSetApplied);
}

Ref ChangeValue::NewArrayElement(Ref list) {
  const size_t length = list.Size();
  list.Resize(length + 1);
  const Ref made = list.At(length);
  NewElement(made);
  SetFlag(PatchCreated);
  if (list_moves_ != nullptr && named_ && *named_ != std::to_string(length)) {
    (*list_moves_)[*named_] = length;
  }
  return made;
}

// A new element is the change's old holder where it has one, else zero.
void ChangeValue::NewElement(Ref made) {
  if (change_.parent) (void)internal::WriteValue(made, *change_.parent, true);
}

PatchLogEntry ChangeValue::Entry() && {
  return {.Path = change_.Path,
          .From = change_.From,
          .To = change_.To,
          .Flags = flags_,
          .Errors = std::move(err_)};
}

}  // namespace

namespace {

// Deeper paths first, and of one list the later positions first, so that removing an element
// moves none that is still to be looked at.
bool LaterFirst(const Path& x, const Path& y) {
  if (x.size() != y.size()) return x.size() > y.size();
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] == y[i]) continue;
    if (x[i].size() != y[i].size()) return x[i].size() > y[i].size();
    return x[i] > y[i];
  }
  return false;
}

// The path to where the element that a path of the log names stands after the moves.
Path WhereNow(const Path& named, const Moves& moves) {
  Path now = named;
  for (size_t i = 0; i < named.size(); ++i) {
    const auto list = moves.find(Path(named.begin(), named.begin() + static_cast<ptrdiff_t>(i)));
    if (list == moves.end()) continue;
    const auto moved = list->second.find(named[i]);
    if (moved != list->second.end()) now[i] = std::to_string(moved->second);
  }
  return now;
}

}  // namespace

PatchLog Differ::Patch(const Changelog& log, Ref target) const {
  PatchLog applied;
  applied.reserve(log.size());
  // A record removed from a list or a map comes as a delete of each of its fields, which leaves it
  // empty. Such elements and entries go once the whole log is in, so that the positions of the
  // later changes hold and a field whose own entries go after the others' empties it too.
  std::vector<Path> entered;
  std::set<Path> identifiers_left;
  Moves moves;
  for (const Change& change : log) {
    ChangeValue value(*this, change, target, &moves);
    value.Walk();
    std::ranges::move(value.ElementsEntered(), std::back_inserter(entered));
    if (std::optional<Path> left = value.IdentifierLeft()) {
      identifiers_left.insert(*std::move(left));
    }
    applied.push_back(std::move(value).Entry());
  }
  // Those paths name elements as the log does, which may since have moved.
  for (Path& path : entered) path = WhereNow(path, moves);
  std::set<Path> identifiers_now;
  for (const Path& path : identifiers_left) identifiers_now.insert(WhereNow(path, moves));
  std::ranges::sort(entered, LaterFirst);
  const auto [first, last] = std::ranges::unique(entered);
  entered.erase(first, last);
  for (Path& path : entered) {
    const Change remove{.Type = std::string(DELETE), .Path = std::move(path)};
    ChangeValue::Pruning(*this, remove, target, identifiers_now.contains(remove.Path)).Walk();
  }
  return applied;
}

}  // namespace ovra::diff
