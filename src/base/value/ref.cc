/*
 * Reads and changes values whose C++ type is known only through a TypeInfo. Numbers are loaded and
 * stored as bytes by their size, containers go through the operation tables of their type, and
 * records through the slots of their layout. Emptiness, printing, clearing and assigning switch on
 * the kind and recurse into elements and members. Ref adds the writes to what ConstRef reads. The
 * accessors for one kind do not check it, so the caller looks at kind() first.
 */
#include "base/value/ref.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/format/format.h"
#include "base/oqtime/layout.h"
#include "base/value/layout.h"
#include "base/value/record.h"

namespace ovra {
namespace {

using enum TypeKind;
using record_internal::LayoutOf;

// Numbers are copied as bytes because the object may be an enum or a duration.
template <class T>
T Load(const void* object) {
  T number;
  std::memcpy(&number, object, sizeof(T));
  return number;
}

// An integer target is checked before anything is written, so 300 for a uint8_t gives false and
// leaves the object as it was. A floating target is not checked here; SetFloat() does that before
// it calls.
template <class T, class Number>
bool Store(void* object, Number number) {
  if constexpr (std::integral<T>) {
    if (!std::in_range<T>(number)) return false;
  }
  const T narrow = static_cast<T>(number);
  std::memcpy(object, &narrow, sizeof(T));
  return true;
}

template <class R>
std::vector<Member<R>> MembersOf(ConstRef record) {
  std::vector<Member<R>> members;
  for (const auto& slot : LayoutOf(record.type()).slots) {
    members.push_back({slot.field, slot.In(record)});
  }
  return members;
}

// Follows the element types downwards. An optional adds nothing of its own, so a vector of
// std::optional<int32_t> becomes "list of int32": the size 4 times 8 gives the 32.
std::string NameOf(const TypeInfo& type) {
  switch (type.kind) {
    case kBool:
      return "bool";
    case kInt:
      return Sprintf("int%d", type.size * 8);
    case kUint:
      return Sprintf("uint%d", type.size * 8);
    case kFloat:
      return type.size == sizeof(float) ? "float" : "double";
    case kText:
      return "text";
    case kBytes:
      return "bytes";
    case kTime:
      return "time";
    case kValue:
    case kOpaque:
      return "value";
    case kRawJson:
      return "JSON";
    case kOptional:
      return NameOf(*type.element);
    case kList:
      return "list of " + NameOf(*type.element);
    case kMap:
      return "map of " + NameOf(*type.element);
    case kRecord:
      return type.record->name;
  }
  std::unreachable();
}

}  // namespace

// Loading through a signed type of the exact width extends the sign, which Uint() has to undo.
int64_t ConstRef::Int() const {
  switch (type_->size) {
    case 1:
      return Load<int8_t>(object_);
    case 2:
      return Load<int16_t>(object_);
    case 4:
      return Load<int32_t>(object_);
    default:
      return Load<int64_t>(object_);
  }
}

uint64_t ConstRef::Uint() const {
  // Clears the bits that sign extension filled in. A one-byte 0xFF arrives from Int() as -1; the
  // mask is all ones shifted right by 64 - 8 = 56, which is 0xFF, and the result is 255. For eight
  // bytes the shift is 0 and every bit stays.
  const uint64_t mask = ~uint64_t{0} >> (64 - 8 * type_->size);
  return static_cast<uint64_t>(Int()) & mask;
}

double ConstRef::Float() const {
  return type_->size == sizeof(float) ? Load<float>(object_) : Load<double>(object_);
}

std::optional<ConstRef> ConstRef::Content() const {
  const void* content = type_->optional->get(object_);
  if (content == nullptr) return std::nullopt;
  return ConstRef(*type_->element, content);
}

size_t ConstRef::Size() const {
  return kind() == kList ? type_->list->size(object_) : type_->map->size(object_);
}

ConstRef ConstRef::At(size_t index) const {
  assert(index < Size());
  // The data operation takes a mutable list, hence the cast, but nothing is written here. Elements
  // lie next to each other, so index 2 in a list of int32 is 8 bytes from the start.
  const auto* data = static_cast<const char*>(type_->list->data(const_cast<void*>(object_)));
  return ConstRef(*type_->element, data + index * type_->element->size);
}

std::vector<std::pair<std::string, ConstRef>> ConstRef::Entries() const {
  struct State {
    const TypeInfo& element;
    std::vector<std::pair<std::string, ConstRef>> entries;
  } state{*type_->element, {}};
  state.entries.reserve(Size());
  // The visitor is a plain function pointer and cannot capture, so the element type and the
  // growing list reach it through the state pointer.
  type_->map->visit(object_, &state, [](void* opaque, std::string_view key, const void* value) {
    State& collected = *static_cast<State*>(opaque);
    // The key has to be copied: the text of an integer key is a temporary that ends with this
    // call.
    collected.entries.emplace_back(key, ConstRef(collected.element, value));
  });
  // An unordered map has no order of its own to rely on. Keys compare as texts, so the integer key
  // 10 comes before 9.
  std::ranges::sort(state.entries, {}, &std::pair<std::string, ConstRef>::first);
  // A member of a local is not moved implicitly on return, so without this the list would be
  // copied.
  return std::move(state.entries);
}

std::vector<Member<ConstRef>> ConstRef::Members() const { return MembersOf<ConstRef>(*this); }

bool ConstRef::IsEmpty() const {
  switch (kind()) {
    case kBool:
      return !*If<bool>();
    case kInt:
    case kUint:
      return Int() == 0;
    case kFloat:
      return Float() == 0;
    case kText:
      return If<std::string>()->empty();
    case kBytes:
      return If<Bytes>()->data.empty();
    case kTime:
      return oqtime::IsZero(*If<Time>());
    case kValue:
      return If<Value>()->IsNull();
    case kRawJson:
      return If<RawJson>()->text.empty();
    case kOptional:
      return !Content();
    case kList:
    case kMap:
      return Size() == 0;
    case kRecord:
      // A record without members counts as empty.
      return std::ranges::all_of(Members(), [](const auto& m) { return m.value.IsEmpty(); });
    case kOpaque: {
      // The table of an opaque type offers no way to look inside, so the form it converts to is
      // judged instead.
      const Value form = ToValue(*this);
      return form.IsNull() || form == false || form == 0.0 || form == "" || form == ValueList() ||
             form == ValueMap();
    }
  }
  std::unreachable();
}

std::string ConstRef::String() const {
  switch (kind()) {
    case kFloat:
      // A float is printed at its own width, because widening can bring out digits it never had:
      // 0.1F as a double is about 0.10000000149.
      return type_->size == sizeof(float) ? Sprint(Load<float>(object_)) : Sprint(Float());
    case kRawJson:
      return If<RawJson>()->text;
    case kOptional:
      return Sprint(Content());
    case kList: {
      std::vector<ConstRef> elements;
      for (size_t i = 0; i < Size(); ++i) elements.push_back(At(i));
      return Sprint(elements);
    }
    case kMap:
      return "map" + Sprint(Entries());
    case kRecord: {
      std::string out = "{";
      for (bool first = true; const auto& member : Members()) {
        // The exchange gives true once, so no space precedes the first member.
        if (!std::exchange(first, false)) out += ' ';
        out += member.value.String();
      }
      return out + '}';
    }
    default:
      return ToValue(*this).String();
  }
}

std::string ConstRef::TypeName() const {
  // A Value is named by what it holds at the moment, anything else by its static type.
  return kind() == kValue ? If<Value>()->TypeName() : NameOf(*type_);
}

bool Ref::SetInt(int64_t number) const {
  switch (type().size) {
    case 1:
      return Store<int8_t>(address(), number);
    case 2:
      return Store<int16_t>(address(), number);
    case 4:
      return Store<int32_t>(address(), number);
    default:
      return Store<int64_t>(address(), number);
  }
}

// The unsigned targets set the range: 200 fits one byte here, while SetInt() would refuse it for a
// signed one.
bool Ref::SetUint(uint64_t number) const {
  switch (type().size) {
    case 1:
      return Store<uint8_t>(address(), number);
    case 2:
      return Store<uint16_t>(address(), number);
    case 4:
      return Store<uint32_t>(address(), number);
    default:
      return Store<uint64_t>(address(), number);
  }
}

bool Ref::SetFloat(double number) const {
  if (type().size == sizeof(double)) return Store<double>(address(), number);
  // Numbers up to half a step beyond the largest float round to it; its own shortest form does.
  constexpr double kFloatOverflow = 0x1.ffffffp127;
  // Infinity and NaN pass, since a float can hold them. A finite number from the bound upwards
  // would turn into infinity, so it is refused.
  if (std::isfinite(number) && std::abs(number) >= kFloatOverflow) return false;
  return Store<float>(address(), number);
}

Ref Ref::Ensure() const { return Ref(*type().element, type().optional->ensure(address())); }

void Ref::Resize(size_t size) const {
  // A list of fixed size has no resize operation, and the request is then ignored.
  if (type().list->resize != nullptr) type().list->resize(address(), size);
}

Ref Ref::At(size_t index) const {
  return Ref(*type().element, const_cast<void*>(ConstRef::At(index).address()));
}

std::optional<Ref> Ref::EnsureEntry(std::string_view key) const {
  void* entry = type().map->ensure(address(), key);
  if (entry == nullptr) return std::nullopt;
  return Ref(*type().element, entry);
}

void Ref::Erase(std::string_view key) const { type().map->erase(address(), key); }

std::vector<Member<Ref>> Ref::Members() const { return MembersOf<Ref>(*this); }

void Ref::Clear() const {
  switch (kind()) {
    case kBool:
    case kInt:
    case kUint:
    case kFloat:
    case kTime:
      // Goes by size alone, so enums, durations and every width of number share this path.
      std::memset(address(), 0, type().size);
      return;
    case kText:
      return If<std::string>()->clear();
    case kBytes:
      return If<Bytes>()->data.clear();
    case kValue:
      *If<Value>() = nullptr;
      return;
    case kRawJson:
      return If<RawJson>()->text.clear();
    case kOptional:
      return type().optional->reset(address());
    case kList:
      Resize(0);
      for (size_t i = 0; i < Size(); ++i) At(i).Clear();  // What a std::array keeps.
      return;
    case kMap:
      return type().map->clear(address());
    case kRecord:
      for (const auto& member : Members()) member.value.Clear();
      return;
    case kOpaque:
      return type().opaque->assign(address(), nullptr);
  }
}

void Ref::Assign(ConstRef source) const {
  // Everything below relies on this. Bytes are copied by the size of this type, and the source's
  // If() gives null for any other type.
  assert(&source.type() == &type());
  switch (kind()) {
    case kBool:
    case kInt:
    case kUint:
    case kFloat:
    case kTime:
      std::memcpy(address(), source.address(), type().size);
      return;
    case kText:
      *If<std::string>() = *source.If<std::string>();
      return;
    case kBytes:
      *If<Bytes>() = *source.If<Bytes>();
      return;
    case kValue:
      *If<Value>() = *source.If<Value>();
      return;
    case kRawJson:
      *If<RawJson>() = *source.If<RawJson>();
      return;
    case kOptional:
      // Content is dropped first, so Ensure() makes a new object. For a shared_ptr this keeps the
      // other owners from seeing the assignment.
      Clear();
      if (const auto content = source.Content()) Ensure().Assign(*content);
      return;
    case kList:
      // The old elements are gone before the copy starts, which is why the source may not lie
      // inside this list.
      Clear();
      Resize(source.Size());
      for (size_t i = 0; i < source.Size(); ++i) At(i).Assign(source.At(i));
      return;
    case kMap:
      Clear();
      // The keys come from a map of the same type, so their texts parse back and an entry is there
      // to dereference: 7 is listed as "7" and read as 7 again.
      for (const auto& [key, entry] : source.Entries()) EnsureEntry(key)->Assign(entry);
      return;
    case kRecord:
      // With equal types one slot table serves both sides, which pairs the members without
      // building two lists.
      for (const auto& slot : LayoutOf(type()).slots) slot.In(*this).Assign(slot.In(source));
      return;
    case kOpaque:
      return type().opaque->assign(address(), source.address());
  }
}

}  // namespace ovra
