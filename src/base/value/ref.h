// References to values of any described type, for engines that walk records by their tables.
//
// A reference does not own what it points to and is passed by value. Any record, or any type that
// a record may hold, converts to one. An operation that names kinds needs a value of those kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/value/type_info.h"

namespace ovra {

// A field of a record, with the reference to its member.
template <class R>
struct Member {
  const RecordField* field;
  R value;
};

class ConstRef {
 public:
  template <class T>
    requires(!std::is_base_of_v<ConstRef, T>)
  ConstRef(const T& object)  // NOLINT(google-explicit-constructor)
      : type_(&kTypeInfo<T>), object_(&object) {}
  ConstRef(const TypeInfo& type, const void* object) : type_(&type), object_(object) {}

  const TypeInfo& type() const { return *type_; }
  TypeKind kind() const { return type_->kind; }
  const void* address() const { return object_; }

  // The value when it is a T, else null.
  template <class T>
  const T* If() const {
    return type_ == &kTypeInfo<T> ? static_cast<const T*>(object_) : nullptr;
  }

  // kInt, kUint and kFloat in turn, whatever their width.
  int64_t Int() const;
  uint64_t Uint() const;
  double Float() const;

  // kOptional: the content, when present.
  std::optional<ConstRef> Content() const;

  // kList and kMap.
  size_t Size() const;

  // kList. The index is below Size().
  ConstRef At(size_t index) const;

  // kMap: sorted by key. Integer keys are given in decimal.
  std::vector<std::pair<std::string, ConstRef>> Entries() const;

  // kRecord: in declared order, with those of an embedded record in its place.
  std::vector<Member<ConstRef>> Members() const;

  // Whether this is false, 0, empty, absent or null, or a record of only such members. An optional
  // that is present is not empty, whatever it holds.
  bool IsEmpty() const;

  // The printed form, as Value's, with a record as "{1 a}".
  std::string String() const;

  // A record's declared name, "int32", "list of text" and so on.
  std::string TypeName() const;

 private:
  const TypeInfo* type_;
  const void* object_;
};

class Ref : public ConstRef {
 public:
  template <class T>
    requires(!std::is_base_of_v<ConstRef, T> && !std::is_const_v<T>)
  Ref(T& object) : ConstRef(object) {}  // NOLINT(google-explicit-constructor)
  Ref(const TypeInfo& type, void* object) : ConstRef(type, object) {}

  void* address() const { return const_cast<void*>(ConstRef::address()); }

  template <class T>
  T* If() const {
    return const_cast<T*>(ConstRef::If<T>());
  }

  // kInt, kUint and kFloat in turn. False, and nothing set, when the number does not fit.
  bool SetInt(int64_t number) const;
  bool SetUint(uint64_t number) const;
  bool SetFloat(double number) const;

  // kOptional: the content, made when absent. A shared_ptr first gets a copy of its own.
  Ref Ensure() const;

  // kList. A std::array keeps its size.
  void Resize(size_t size) const;
  Ref At(size_t index) const;

  // kMap: the entry, made when missing. None when the map has integer keys and this is not one.
  std::optional<Ref> EnsureEntry(std::string_view key) const;
  void Erase(std::string_view key) const;

  // kRecord.
  std::vector<Member<Ref>> Members() const;

  // Makes the value empty. Of a record, this and Assign() reach the members that its table lists.
  void Clear() const;

  // Copies a value of the same type that is no part of this one.
  void Assign(ConstRef source) const;
};

}  // namespace ovra
