// The comparison: the dispatch from a pair of values to the rule of their kind, and the rules.
#include <algorithm>
#include <map>
#include <utility>

#include "base/diff/internal.h"

namespace ovra::diff {

using internal::Kind;
using internal::KindOf;

namespace {

// Ends a comparison that only asks whether there is any change, at the first one.
constexpr Sentinel kFoundChange{"found a change"};

// The error is made once, on the first call, and is never destroyed; each caller gets a copy.
Error FoundChange() {
  static const Error* const found = new Error(kFoundChange);  // Probes meet it often.
  return *found;
}

// The pairs of a list or map comparison, filed by key in the order of first use.
struct Comparative {
  std::string element;  // The key as a path element.
  Side a;
  Side b;
};

// Pairs keep the order in which their keys first appear, so the log follows the old side and then
// what is new on the other. A key repeated on the same side keeps its first place and its last
// value.
class ComparativeList {
 public:
  void AddA(const std::string& identity, std::string element, ConstRef value) {
    At(identity, std::move(element)).a = value;
  }
  void AddB(const std::string& identity, std::string element, ConstRef value) {
    At(identity, std::move(element)).b = value;
  }
  const std::vector<Comparative>& pairs() const { return pairs_; }

 private:
  // The reference lasts until the next call, since adding a pair can move the vector's contents.
  // For the same reason the index holds positions and not pointers.
  Comparative& At(const std::string& identity, std::string element) {
    const auto [found, added] = index_.try_emplace(identity, pairs_.size());
    if (added) pairs_.push_back({std::move(element), std::nullopt, std::nullopt});
    return pairs_[found->second];
  }

  std::map<std::string, size_t, std::less<>> index_;
  std::vector<Comparative> pairs_;
};

// Two keys are one where their kinds and contents are.
std::string IdentityOf(const Value& key) {
  return std::to_string(static_cast<int>(key.kind())) + ':' + key.String();
}

// A list element or map key as a path element, without MessagePack.
std::string IdString(const Value& key) {
  if (const std::string* text = key.IfText()) return *text;
  return key.String();
}

}  // namespace

// One run of the comparison over a Differ's settings, into a change log.
class Comparison {
 public:
  enum class Mode {
    kFull,
    kNoParents,  // The changes are rewritten by the caller, which drops their parents.
    kProbe,      // Only whether there is a change.
  };

  // An empty TagName turns the reading of field options off. A probe needs paths only if a filter
  // or a custom comparer could look at them.
  Comparison(const Differ& settings, Changelog& log, Mode mode)
      : d_(settings),
        log_(log),
        mode_(mode),
        read_options_(!settings.TagName.empty()),
        tracks_paths_(mode != Mode::kProbe || settings.Filter ||
                      !settings.customValueDiffers().empty()) {}

  Status Dispatch(Path& path, Side a, Side b, Side parent);

  // The returned function works on a copy of the path, because Dispatch extends and shortens the
  // one it is given. It holds a pointer to this run and may be called only while the run lasts.
  DiffFunc AsDiffFunc() {
    return [this](const Path& path, Side a, Side b, Side parent) {
      Path own = path;
      return Dispatch(own, a, b, parent);
    };
  }

 private:
  using Rule = Status (Comparison::*)(Path&, Side, Side, Side);

  static DiffType TypeOf(Kind a, Kind b);
  static Rule RuleOf(DiffType type);

  Status Record(std::string_view type, const Path& path, Side from, Side to, Side parent);
  Status RecordValues(std::string_view type, const Path& path, Value from, Value to);
  std::shared_ptr<const Value> ParentValue(ConstRef parent);

  Status Scalar(Path& path, Side a, Side b, Side parent);
  Status Struct(Path& path, Side a, Side b, Side parent);
  Status StructValues(std::string_view type, Path& path, Side value);
  Status Pointer(Path& path, Side a, Side b, Side parent);
  Status Interface(Path& path, Side a, Side b, Side parent);
  Status Map(Path& path, Side a, Side b, Side parent);
  Status MapValues(std::string_view type, Path& path, Side value);
  Status Slice(Path& path, Side a, Side b, Side parent);
  Status SliceGeneric(Path& path, ConstRef a, ConstRef b);
  Status SliceComparative(Path& path, ConstRef a, ConstRef b);
  bool Comparable(ConstRef list) const;
  Status Compare(Path& path, const ComparativeList& list);
  // Compares a list element or map entry, one side of which may be missing.
  Status Entry(Path& path, Side a, Side b);
  Result<std::string> ElementOf(const Value& key) const;

  // A new comparison that keeps only the Filter and the custom comparers of this one.
  Differ Plain() const;
  bool Unchanged(const Differ& plain, ConstRef a, ConstRef b) const;

  const Differ& d_;
  Changelog& log_;
  Mode mode_;
  bool read_options_;
  bool tracks_paths_;
  // The type is part of the key because a record and its first field can have the same address.
  std::map<std::pair<const void*, const TypeInfo*>, std::shared_ptr<const Value>> parents_;
};

// A missing side takes the kind of the other. Two missing sides count as a struct, whose rule then
// reports that the types do not match.
DiffType Comparison::TypeOf(Kind a, Kind b) {
  const Kind kind = a == Kind::kAbsent ? b : a;
  switch (kind) {
    case Kind::kAbsent:
    case Kind::kStruct:
      return DiffTypeStruct;
    case Kind::kList:
      return DiffTypeSlice;
    case Kind::kArray:
      return DiffTypeArray;
    case Kind::kText:
      return DiffTypeString;
    case Kind::kBool:
      return DiffTypeBool;
    case Kind::kInt:
      return DiffTypeInt;
    case Kind::kUint:
      return DiffTypeUint;
    case Kind::kFloat:
      return DiffTypeFloat;
    case Kind::kMap:
      return DiffTypeMap;
    case Kind::kPointer:
      return DiffTypePointer;
    case Kind::kInterface:
      return DiffTypeInterface;
    case Kind::kUnsupported:
      break;
  }
  return DiffTypeUnsupported;
}

// Returns null for an unsupported type, which Dispatch turns into an error unless a custom
// comparer takes the pair first.
Comparison::Rule Comparison::RuleOf(DiffType type) {
  switch (type) {
    case DiffTypeStruct:
      return &Comparison::Struct;
    case DiffTypeSlice:
    case DiffTypeArray:
      return &Comparison::Slice;
    case DiffTypeString:
    case DiffTypeBool:
    case DiffTypeInt:
    case DiffTypeUint:
    case DiffTypeFloat:
      return &Comparison::Scalar;
    case DiffTypeMap:
      return &Comparison::Map;
    case DiffTypePointer:
      return &Comparison::Pointer;
    case DiffTypeInterface:
      return &Comparison::Interface;
    case DiffTypeUnsupported:
      break;
  }
  return nullptr;
}

Status Comparison::Dispatch(Path& path, Side a, Side b, Side parent) {
  // A parent is passed on only if it is a record, so list and map entries have none.
  if (d_.DiscardParent || KindOf(parent) != Kind::kStruct) parent.reset();
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  // A missing side is not a mismatch: it goes on to the rule, which records a create or a delete.
  // Past this point the kinds are the same or one side is missing.
  if (a && b && ka != kb) {
    if (!d_.AllowTypeMismatch) return internal::TypesDiffer();
    return Record(UPDATE, path, a, b, std::nullopt);
  }
  const DiffType type = TypeOf(ka, kb);
  const Rule rule = RuleOf(type);
  for (const std::shared_ptr<ValueDiffer>& custom : d_.customValueDiffers()) {
    // The first comparer that matches decides the pair alone; later ones and the built-in rule are
    // not asked.
    if (!custom->Match(a, b)) continue;
    DiffFunc builtin;
    if (rule != nullptr) {
      // Calls the rule directly and not through Dispatch, so a comparer that hands its pair back
      // isn't asked about it again without end. Values inside the pair still go through Dispatch
      // and can reach custom comparers. If the type has no rule, the function is left empty.
      builtin = [this, rule](const Path& at, Side x, Side y, Side holder) {
        Path own = at;
        return (this->*rule)(own, x, y, holder);
      };
    }
    return custom->Diff(type, builtin, log_, path, a, b, parent);
  }
  // The message names the kind of the old side, so a missing value against an unsupported one
  // reads "absent".
  if (rule == nullptr) return Error("unsupported type: " + std::string(internal::KindName(ka)));
  return (this->*rule)(path, a, b, parent);
}

Status Comparison::Record(std::string_view type, const Path& path, Side from, Side to,
                          Side parent) {
  // The error stops the whole probe, since each rule passes a failure straight up. No value is
  // converted for a change that nobody will read.
  if (mode_ == Mode::kProbe) return FoundChange();
  std::shared_ptr<const Value> holder;
  if (parent && mode_ == Mode::kFull) holder = ParentValue(*parent);
  Add(log_, type, path, from ? ToChangeValue(*from) : Value(), to ? ToChangeValue(*to) : Value(),
      std::move(holder));
  return {};
}

// Takes values that are already converted, for changes that an inner comparison has recorded and
// the caller rewrites.
Status Comparison::RecordValues(std::string_view type, const Path& path, Value from, Value to) {
  if (mode_ == Mode::kProbe) return FoundChange();
  Add(log_, type, path, std::move(from), std::move(to));
  return {};
}

// The changes of one record share its Value, which is made once.
std::shared_ptr<const Value> Comparison::ParentValue(ConstRef parent) {
  std::shared_ptr<const Value>& value = parents_[{parent.address(), &parent.type()}];
  if (!value) value = std::make_shared<const Value>(ToChangeValue(parent));
  return value;
}

// An update carries the parent, but a create or a delete does not.
Status Comparison::Scalar(Path& path, Side a, Side b, Side parent) {
  if (!a) return Record(CREATE, path, std::nullopt, b, std::nullopt);
  if (!b) return Record(DELETE, path, a, std::nullopt, std::nullopt);
  // Dispatch has compared the kinds already, but a custom comparer can call the built-in rule with
  // values of its own choice.
  if (KindOf(a) != KindOf(b)) return internal::TypesDiffer();
  bool equal = false;
  switch (KindOf(a)) {
    case Kind::kBool:
      equal = *static_cast<const bool*>(a->address()) == *static_cast<const bool*>(b->address());
      break;
    case Kind::kInt:
      equal = a->Int() == b->Int();
      break;
    case Kind::kUint:
      equal = a->Uint() == b->Uint();
      break;
    case Kind::kFloat:
      equal = a->Float() == b->Float();  // Never for NaN.
      break;
    default:
      equal = internal::TextOf(*a) == internal::TextOf(*b);
      break;
  }
  if (equal) return {};
  return Record(UPDATE, path, a, b, parent);
}

Status Comparison::Struct(Path& path, Side a, Side b, Side parent) {
  static constexpr TypeInfo const* kTime = &kTypeInfo<std::chrono::system_clock::time_point>;
  (void)parent;
  // A time counts as a struct for the dispatch but has no fields to walk, so it is compared as one
  // instant and recorded whole, without a parent.
  if (AreType(a, b, {kTime})) {
    if (internal::NanosOf(*a) == internal::NanosOf(*b)) return {};
    return Record(UPDATE, path, a, b, std::nullopt);
  }
  if (!a && !b) return internal::TypesDiffer();
  if (!a) {
    if (d_.DisableStructValues) return Record(CREATE, path, std::nullopt, b, std::nullopt);
    return StructValues(CREATE, path, b);
  }
  if (!b) {
    if (d_.DisableStructValues) return Record(DELETE, path, a, std::nullopt, std::nullopt);
    return StructValues(DELETE, path, a);
  }
  // Going through the fields needs a record on the old side; other values of struct kind give no
  // change here.
  if (a->kind() != TypeKind::kRecord) return {};
  // For the same type the field at the same position is the right one, which saves a search by
  // name. For another type the field is looked up by name, and one that isn't found reaches
  // Dispatch as a missing side and so becomes a delete.
  const bool same_type = &a->type() == &b->type();
  const auto fields = internal::FieldsOf(a->type());
  for (size_t i = 0; i < fields.size(); ++i) {
    const RecordField& field = fields[i];
    const unsigned options = internal::OptionsOf(field, read_options_);
    // An immutable field is passed over here but not in StructValues, where a record that comes or
    // goes whole still lists it.
    if ((options & (RecordOptions::kDiffSkip | RecordOptions::kDiffImmutable)) != 0) continue;
    const Side new_value = same_type ? Side(internal::FieldOf(*b, internal::FieldsOf(b->type())[i]))
                                     : internal::FindField(*b, field.name);
    // A probe with nothing that reads paths keeps none: it runs for each pair of list elements.
    const bool flat = !tracks_paths_ || (d_.FlattenEmbeddedStructs &&
                                         (field.options & RecordOptions::kEmbedded) != 0);
    // The name goes on before the filter is asked, so the filter sees the full path of the field.
    // A flattened embedded record adds no element, and its fields appear as if they belonged to
    // the outer record.
    if (!flat) path.emplace_back(field.name);
    Status compared;
    if (!d_.Filter || d_.Filter(path, a->type(), field)) {
      compared = Dispatch(path, internal::FieldOf(*a, field), new_value, a);
    }
    // The path is restored before a failure is passed on, since the callers go on using the same
    // object.
    if (!flat) path.pop_back();
    RETURN_IF_ERROR(compared);
  }
  return {};
}

// Expands a record that exists on one side into a change for each leaf. It compares a blank object
// of the same type with the record, then rewrites the resulting changes to the given type. For an
// Inner.X of 3, the inner update 0->3 becomes a create nil->3 or a delete 3->nil.
Status Comparison::StructValues(std::string_view type, Path& path, Side value) {
  if (type != CREATE && type != DELETE) return internal::ChangeTypeInvalid();
  // An optional is reduced to what it holds; an empty one leaves no struct and ends in the type
  // error below.
  if (value) value = value->kind() == TypeKind::kOptional ? internal::FinalValue(*value) : value;
  if (KindOf(value) != Kind::kStruct) return internal::TypesDiffer();
  if (value->type().make == nullptr) return Errorf("cannot make a %s", value->TypeName());
  // This pointer owns the blank object that zero refers to, so it has to stay alive through the
  // comparisons below.
  const std::shared_ptr<void> zero_object = value->type().make();
  // A created record is set against a new one, which a patch makes to write its fields into. A
  // deleted one is set against zeros, since a patch takes it away once its deletes leave it
  // empty, so a field that holds a default of its own has to be deleted too.
  if (type == DELETE) Ref(value->type(), zero_object.get()).Clear();
  const ConstRef zero(value->type(), zero_object.get());

  // Each field that is not empty compares unequal with its zero, and gives its own changes.
  const Differ plain = Plain();
  Changelog found;
  // The changes go into a log of their own, so the rewrite below can't touch what the outer run
  // has recorded. A probe stays a probe and ends at the first field that differs.
  Comparison sub(plain, found, mode_ == Mode::kProbe ? Mode::kProbe : Mode::kNoParents);
  // A time has no fields, so it is compared as a whole with the blank one, under the path of the
  // value itself.
  if (value->kind() == TypeKind::kTime) {
    RETURN_IF_ERROR(sub.Dispatch(path, zero, value, std::nullopt));
  } else {
    for (const RecordField& field : internal::FieldsOf(value->type())) {
      if ((internal::OptionsOf(field, read_options_) & RecordOptions::kDiffSkip) != 0) continue;
      path.emplace_back(field.name);
      Status compared;
      if (!d_.Filter || d_.Filter(path, value->type(), field)) {
        compared = sub.Dispatch(path, internal::FieldOf(zero, field),
                                internal::FieldOf(*value, field), value);
      }
      path.pop_back();
      RETURN_IF_ERROR(compared);
    }
  }
  for (Change& change : found) {
    const bool create = type == CREATE;
    // The blank object was the old side, so the record's value is in To in both cases. Only one of
    // the two arguments moves it out, so the order in which they are evaluated does not matter.
    RETURN_IF_ERROR(RecordValues(type, change.Path, create ? Value() : std::move(change.To),
                                 create ? std::move(change.To) : Value()));
  }
  return {};
}

// Optionals are compared by content, not by address. Where one side is missing and the other holds
// something, the content is dispatched in its place, so a record inside it expands into its
// leaves; an empty one is recorded itself.
Status Comparison::Pointer(Path& path, Side a, Side b, Side parent) {
  if (!a) {
    if (const Side content = b->Content()) return Dispatch(path, std::nullopt, content, parent);
    return Record(CREATE, path, std::nullopt, b, parent);
  }
  if (!b) {
    if (const Side content = a->Content()) return Dispatch(path, content, std::nullopt, parent);
    return Record(DELETE, path, a, std::nullopt, parent);
  }
  if (KindOf(a) != KindOf(b)) return internal::TypesDiffer();
  const Side x = a->Content();
  const Side y = b->Content();
  if (!x && !y) return {};
  // Both optionals exist but one is empty, so this is an update to or from nil, with the content
  // given whole and not expanded.
  if (!x) return Record(UPDATE, path, std::nullopt, b, parent);
  if (!y) return Record(UPDATE, path, a, std::nullopt, parent);
  return Dispatch(path, x, y, parent);
}

Status Comparison::Interface(Path& path, Side a, Side b, Side parent) {
  if (!a) return Record(CREATE, path, std::nullopt, b, std::nullopt);
  if (!b) return Record(DELETE, path, a, std::nullopt, std::nullopt);
  if (KindOf(a) != KindOf(b)) return internal::TypesDiffer();
  const Side x = internal::Held(*a->If<Value>());
  const Side y = internal::Held(*b->If<Value>());
  if (!x && !y) return {};
  if (!x) return Record(UPDATE, path, std::nullopt, b, parent);
  if (!y) return Record(UPDATE, path, a, std::nullopt, parent);
  // The held values are dispatched by their own kinds, so an integer against a text fails here
  // unless mismatches are allowed.
  return Dispatch(path, x, y, parent);
}

Status Comparison::Map(Path& path, Side a, Side b, Side parent) {
  (void)parent;
  if (!a) return MapValues(CREATE, path, b);
  if (!b) return MapValues(DELETE, path, a);
  if (KindOf(a) != KindOf(b)) return internal::TypesDiffer();
  ComparativeList list;
  // The key serves as both identity and path element, and is not encoded here even with
  // StructMapKeys set; that happens only for the entries of a map expanded whole by MapValues.
  for (const auto& [key, entry] : a->Entries()) list.AddA(key, key, entry);
  for (const auto& [key, entry] : b->Entries()) list.AddB(key, key, entry);
  return Compare(path, list);
}

// Expands a map that exists on one side. Every entry is first compared as if it were created, and
// for a delete the changes are then turned round: {"k": 1} gives a create of 1 at k, which becomes
// a delete from 1.
Status Comparison::MapValues(std::string_view type, Path& path, Side value) {
  if (type != CREATE && type != DELETE) return internal::ChangeTypeInvalid();
  if (value) value = value->kind() == TypeKind::kOptional ? internal::FinalValue(*value) : value;
  if (KindOf(value) != Kind::kMap) return internal::TypesDiffer();
  const bool integer_keys = value->type().map->integer_keys;
  // Only the changes that this expansion makes are rewritten.
  const size_t first = log_.size();
  for (const auto& [key, entry] : value->Entries()) {
    path.push_back(d_.StructMapKeys ? internal::EncodeMsgpackKey(key, integer_keys) : key);
    const Status compared = Entry(path, std::nullopt, entry);
    path.pop_back();
    RETURN_IF_ERROR(compared);
  }
  for (size_t i = first; i < log_.size(); ++i) {
    Change& change = log_[i];
    // The value is in To because each entry was compared with a missing old side. A delete moves
    // it to From.
    Value old = std::move(change.To);
    change.Type = std::string(type);
    change.From = type == CREATE ? Value() : old;
    change.To = type == CREATE ? std::move(old) : Value();
    change.parent = nullptr;
  }
  return {};
}

Status Comparison::Slice(Path& path, Side a, Side b, Side parent) {
  (void)parent;
  // A list with no counterpart is recorded as one value, where a record or a map would be
  // expanded.
  if (!a) return Record(CREATE, path, std::nullopt, b, std::nullopt);
  if (!b) return Record(DELETE, path, a, std::nullopt, std::nullopt);
  if (KindOf(a) != KindOf(b)) return internal::TypesDiffer();
  // One side is enough, so a keyed list that was or becomes empty still names its elements by
  // identifier.
  if (Comparable(*a) || Comparable(*b)) return SliceComparative(path, *a, *b);
  return SliceGeneric(path, *a, *b);
}

// Whether the first element holds a record with an identifier.
bool Comparison::Comparable(ConstRef list) const {
  if (list.Size() == 0) return false;
  const Side first = internal::FinalValue(list.At(0));
  return first && internal::IdentifierOf(*first, read_options_).has_value();
}

// Compares lists whose elements have no identifier. It finds the elements on each side that have
// no equal on the other, files them under positions, and lets Compare report each pair.
Status Comparison::SliceGeneric(Path& path, ConstRef a, ConstRef b) {
  ComparativeList list;
  const Differ plain = Plain();
  // Each element of one side is missing unless it equals an element of the other that no
  // earlier element has matched.
  const auto missing = [&](ConstRef from, ConstRef in) {
    std::vector<bool> matched(in.Size(), false);
    std::vector<size_t> positions;
    for (size_t i = 0; i < from.Size(); ++i) {
      bool found = false;
      if (d_.SliceOrdering) {
        found = i < in.Size() && internal::DeepEqual(from.At(i), in.At(i));
      } else {
        for (size_t k = 0; k < in.Size() && !found; ++k) {
          // Marking an element as used makes duplicates count: for {1, 1} against {1} the first 1
          // takes the match, and the second is reported as removed at position 1.
          if (matched[k] || !Unchanged(plain, in.At(k), from.At(i))) continue;
          matched[k] = found = true;
        }
      }
      if (!found) positions.push_back(i);
    }
    return positions;
  };
  // The positions come out in rising order, which the binary search below depends on.
  const std::vector<size_t> removed = missing(a, b);
  for (const size_t i : removed) list.AddA(std::to_string(i), std::to_string(i), a.At(i));
  // A new element takes the place of a removed one at its position. Otherwise, unless the
  // positions are what counts, it goes past the end of the old list: at its own position it
  // would be written over an old element that is still there.
  size_t appended = a.Size();
  for (const size_t j : missing(b, a)) {
    // From {1, 2} to {4, 2}, position 0 is removed and the 4 at 0 shares its key, giving one
    // update 1->4. From {1, 2} to {4, 1, 2} nothing is removed, so the 4 is created at 2, the old
    // size.
    const bool replaces = d_.SliceOrdering || std::ranges::binary_search(removed, j);
    // The counter moves only when it is used. It starts at the old size, and removed positions are
    // below that, so the two sorts of key cannot meet.
    const std::string key = std::to_string(replaces ? j : appended++);
    list.AddB(key, key, b.At(j));
  }
  if (list.pairs().empty()) return {};
  return Compare(path, list);
}

Status Comparison::SliceComparative(Path& path, ConstRef a, ConstRef b) {
  ComparativeList list;
  for (const auto& [side, old_side] : {std::pair{a, true}, std::pair{b, false}}) {
    for (size_t i = 0; i < side.Size(); ++i) {
      const ConstRef element = side.At(i);
      const Side record = internal::FinalValue(element);
      const Side id = record ? internal::IdentifierOf(*record, read_options_) : std::nullopt;
      // An element without an identifier has no key to be paired by and is left out.
      if (!id) continue;
      const Value key = ToChangeValue(*id);
      ASSIGN_OR_RETURN(std::string name, ElementOf(key));
      // The identity decides which elements belong together, and the name is what the path shows;
      // the element is stored as it stands, with its optional still around the record.
      if (old_side) {
        list.AddA(IdentityOf(key), std::move(name), element);
      } else {
        list.AddB(IdentityOf(key), std::move(name), element);
      }
    }
  }
  return Compare(path, list);
}

Result<std::string> Comparison::ElementOf(const Value& key) const {
  // Integer and text identifiers stay readable even with StructMapKeys set; other kinds are then
  // encoded as MessagePack.
  if (!d_.StructMapKeys || key.IfInt() || key.IfText()) return IdString(key);
  return internal::EncodeMsgpack(key);
}

Status Comparison::Compare(Path& path, const ComparativeList& list) {
  for (const Comparative& pair : list.pairs()) {
    path.push_back(pair.element);
    const Status compared = Entry(path, pair.a, pair.b);
    path.pop_back();
    RETURN_IF_ERROR(compared);
  }
  return {};
}

// Wraps Dispatch so that an entry found on one side leaves at least one change. In a probe that
// extra record is the error that marks the two values as different.
Status Comparison::Entry(Path& path, Side a, Side b) {
  // The log's size is taken before the dispatch, since comparing the two afterwards is how an
  // expansion that recorded nothing is noticed.
  const size_t before = log_.size();
  RETURN_IF_ERROR(Dispatch(path, a, b, std::nullopt));
  if ((a && b) || log_.size() != before) return {};
  // A record or map with nothing in it that is not zero expands to no change, yet the entry
  // itself comes or goes.
  return Record(a ? DELETE : CREATE, path, a, b, std::nullopt);
}

// Settings not copied here, such as SliceOrdering and AllowTypeMismatch, go back to those of a new
// Differ. With TagName cleared, immutable and skipped fields inside a list element also count when
// elements are matched.
Differ Comparison::Plain() const {
  Differ plain;
  plain.TagName.clear();
  plain.Filter = d_.Filter;
  plain.customValueDiffers_ = d_.customValueDiffers_;
  return plain;
}

bool Comparison::Unchanged(const Differ& plain, ConstRef a, ConstRef b) const {
  Changelog found;
  Comparison probe(plain, found, Mode::kProbe);
  Path path;
  // A failure means a difference was found or the values can't be compared, and both count as
  // changed, so list elements of mixed kinds simply don't match. The log is checked too, because a
  // custom comparer may add a change and still return success.
  return probe.Dispatch(path, a, b, std::nullopt).has_value() && found.empty();
}

// The changes are gathered in a member of the Differ and moved out at the end, so a Differ can run
// only one comparison at a time.
DiffResult Differ::Diff(Side a, Side b) {
  cl_.clear();
  // An empty dynamic value at the top stands for no value.
  const auto top = [](Side side) -> Side {
    if (side && side->kind() == TypeKind::kValue && side->If<Value>()->IsNull()) return {};
    return side;
  };
  Comparison comparison(*this, cl_, Comparison::Mode::kFull);
  for (const std::shared_ptr<ValueDiffer>& custom : customValueDiffers_) {
    // Each run hands over its own function, because the one from the run before refers to a
    // Comparison that is gone.
    custom->InsertParentDiffer(comparison.AsDiffFunc());
  }
  Path path;
  const Status compared = comparison.Dispatch(path, top(a), top(b), std::nullopt);
  // Changes recorded before a failure stay in the result beside it, so a caller has to look at
  // Failure before using them.
  DiffResult result{.Changes = std::move(cl_)};
  cl_.clear();
  if (!compared) result.Failure = compared.error();
  return result;
}

Option ConvertCompatibleTypes() {
  return [](Differ& differ) -> Status {
    differ.ConvertCompatibleTypes = true;
    return {};
  };
}

// New comparers go behind those already there, which sets the order in which Dispatch asks them.
// The pointers are copied, so each Differ built with this option shares the same comparer objects.
Option CustomValueDiffers(std::vector<std::shared_ptr<ValueDiffer>> differs) {
  return [differs = std::move(differs)](Differ& differ) -> Status {
    differ.customValueDiffers_.insert(differ.customValueDiffers_.end(), differs.begin(),
                                      differs.end());
    return {};
  };
}

Result<Differ> NewDiffer(std::initializer_list<Option> options) {
  Differ differ;
  // The options are applied in the order given, and the first failure ends the call, so no
  // half-configured Differ is returned.
  for (const Option& option : options) RETURN_IF_ERROR(option(differ));
  return differ;
}

DiffResult Diff(Side a, Side b, std::initializer_list<Option> options) {
  Result<Differ> differ = NewDiffer(options);
  // A failed option becomes the result's Failure, with no changes, before either value is looked
  // at.
  if (!differ) return {.Failure = differ.error()};
  return differ->Diff(a, b);
}

}  // namespace ovra::diff
