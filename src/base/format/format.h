// Type-safe printf-style formatting, independent of the process locale.
//
//   %v  any value in its default form      %s  a text, an error, a duration, or a String()
//   %d  an integer                         %q  the same, quoted and escaped
//   %f  a number, six decimals by default  %x  an integer or a text in hexadecimal (%X: capitals)
//   %g  a number in its shortest form      %t  a bool
//   %e  a number with an exponent          %T  the name of the value's type
//   %w  an Error (see Errorf)              %%  a percent sign
//
// A verb takes the flags "-+0 #", a width (in characters) and a precision. A format whose verbs do
// not fit its arguments does not compile.
//
// Default forms: durations "1m30s", ranges "[a b]", maps "map[a:1 b:2]", an empty optional or null
// pointer "<nil>", enums their number. A type of our own prints through a member `String()` or a
// function `ToString(value)` in its namespace, and may name its dynamic type by `TypeName()`.
#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace ovra {

class Error;

// The shortest text that reads back as `value`; with an exponent below 1e-04 and from 1e+06.
std::string FormatDouble(double value);

// The same in JSON's form: an exponent below 1e-6 and from 1e21. `value` is finite.
std::string FormatJsonDouble(double value);
void AppendJsonDouble(std::string& out, double value);

// The shortest digits that read back as `value`, never with an exponent.
std::string FormatDecimal(double value);

// "1h2m3.5s", "1.5ms", "250µs", "0s".
std::string FormatDuration(std::chrono::nanoseconds duration);

// `text` in double quotes, with quotes, backslashes and whatever is not printable escaped.
std::string Quote(std::string_view text);

// Gives a default form to a type that is not ours to extend: specialise it with a member
// `static std::string Of(const T&)`.
template <class T>
struct DefaultForm {};

namespace format_internal {

enum class Kind : uint8_t { kBool, kInt, kUint, kFloat, kDouble, kText, kError, kOther };

template <class T>
concept DurationLike = std::same_as<T, std::chrono::duration<typename T::rep, typename T::period>>;
template <class T>
concept HasString = requires(const T& value) { std::string_view(value.String()); };
template <class T>
concept HasToString = requires(const T& value) { std::string_view(ToString(value)); };

template <class T>
consteval Kind KindOf() {
  if (std::same_as<T, Error>) return Kind::kError;
  if (std::same_as<T, bool>) return Kind::kBool;
  if (std::same_as<T, float>) return Kind::kFloat;
  if (std::floating_point<T>) return Kind::kDouble;
  if (std::unsigned_integral<T>) return Kind::kUint;
  if (std::integral<T> || (std::is_enum_v<T> && !HasToString<T>)) return Kind::kInt;
  if (std::convertible_to<const T&, std::string_view>) return Kind::kText;
  return Kind::kOther;
}

// One argument with its type erased. It refers to the value, which must outlive it.
struct Arg {
  template <class T>
  explicit Arg(const T& value);

  Kind kind;
  union {
    bool boolean;
    int64_t integer;
    uint64_t natural;
    double real;
    std::string_view text;
    const void* object;  // kError and kOther
  };
  void (*append)(std::string& out, const void* object) = nullptr;
  std::string (*type_name)(const void* object) = nullptr;
};

void AppendDefault(std::string& out, const Arg& arg);
std::string Format(std::string_view format, std::span<const Arg> args);
std::string Concatenate(std::span<const Arg> args);
std::string TypeInSignature(std::string_view signature);

template <class T>
std::string NameOfType(const void* object) {
  if constexpr (requires(const T& value) { value.TypeName(); }) {
    return std::string(static_cast<const T*>(object)->TypeName());
  } else {
    return TypeInSignature(__PRETTY_FUNCTION__);
  }
}

template <class T>
void AppendObject(std::string& out, const void* object) {
  const T& value = *static_cast<const T*>(object);
  if constexpr (std::same_as<T, Error>) {
    out += value.text();
  } else if constexpr (HasString<T>) {
    out += value.String();
  } else if constexpr (requires { DefaultForm<T>::Of(value); }) {
    out += DefaultForm<T>::Of(value);
  } else if constexpr (DurationLike<T>) {
    out += FormatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(value));
  } else if constexpr (std::same_as<T, std::filesystem::path>) {
    out += value.string();
  } else if constexpr (std::ranges::range<const T>) {
    out += requires { typename T::mapped_type; } ? "map[" : "[";
    for (bool first = true; const auto& element : value) {
      if (!first) out += ' ';
      first = false;
      AppendDefault(out, Arg(element));
    }
    out += ']';
  } else if constexpr (requires { value.first, value.second; }) {
    AppendDefault(out, Arg(value.first));
    out += ':';
    AppendDefault(out, Arg(value.second));
  } else if constexpr (requires { *value, static_cast<bool>(value); }) {
    value ? AppendDefault(out, Arg(*value)) : void(out += "<nil>");
  } else {
    static_assert(HasToString<T>, "give this type a String() member or a ToString() function");
    out += ToString(value);
  }
}

template <class T>
Arg::Arg(const T& value) : kind(KindOf<T>()), object(nullptr) {
  constexpr Kind kKind = KindOf<T>();
  if constexpr (kKind == Kind::kBool) {
    boolean = value;
  } else if constexpr (kKind == Kind::kInt) {
    integer = static_cast<int64_t>(value);
  } else if constexpr (kKind == Kind::kUint) {
    natural = value;
  } else if constexpr (kKind == Kind::kFloat || kKind == Kind::kDouble) {
    real = static_cast<double>(value);
  } else if constexpr (kKind == Kind::kText && std::is_pointer_v<T>) {
    std::construct_at(&text, value != nullptr ? value : "<nil>");
  } else if constexpr (kKind == Kind::kText) {
    std::construct_at(&text, value);
  } else {
    object = std::addressof(value);
    append = &AppendObject<T>;
    type_name = &NameOfType<T>;
  }
}

// Not constexpr: the compiler's complaint about calling one of these names the mistake.
void TooFewArgumentsForTheFormat();
void TooManyArgumentsForTheFormat();
void VerbDoesNotFitItsArgument();

// The position of the verb that belongs to the '%' at `percent`.
constexpr size_t VerbPosition(std::string_view format, size_t percent) {
  return format.find_first_not_of("-+# .0123456789", percent + 1);
}

consteval bool Fits(char verb, Kind kind) {
  const bool integer = kind == Kind::kInt || kind == Kind::kUint;
  switch (verb) {
    case 'v':
    case 'T':
      return true;
    case 's':
    case 'q':
      return kind >= Kind::kText;
    case 'd':
      return integer;
    case 'x':
    case 'X':
      return integer || kind == Kind::kText;
    case 'e':
    case 'f':
    case 'g':
      return kind == Kind::kFloat || kind == Kind::kDouble;
    case 't':
      return kind == Kind::kBool;
    case 'w':
      return kind == Kind::kError;
    default:
      return false;
  }
}

consteval void Check(std::string_view format, std::initializer_list<Kind> kinds) {
  const Kind* next = kinds.begin();
  for (size_t at = format.find('%'); at != format.npos; at = format.find('%', at + 1)) {
    at = VerbPosition(format, at);
    if (at == format.npos) VerbDoesNotFitItsArgument();
    if (format[at] == '%') continue;
    if (next == kinds.end()) TooFewArgumentsForTheFormat();
    if (!Fits(format[at], *next++)) VerbDoesNotFitItsArgument();
  }
  if (next != kinds.end()) TooManyArgumentsForTheFormat();
}

template <class... Args>
std::array<Arg, sizeof...(Args)> Erase(const Args&... args) {
  return {Arg(args)...};
}

}  // namespace format_internal

// A format that is known only at run time, from a table of translations for example. A verb
// without an argument prints as it stands, and one that does not fit its argument acts as %v.
struct RuntimeFormat {
  std::string_view text;
};

// A format that has been checked against the types of its arguments.
template <class... Args>
struct CheckedFormat {
  template <std::convertible_to<std::string_view> Text>
  consteval CheckedFormat(const Text& format) : text(format) {
    format_internal::Check(text, {format_internal::KindOf<Args>()...});
  }
  CheckedFormat(RuntimeFormat format) : text(format.text) {}

  std::string_view text;
};

// The parameter type for a format, in a function template that takes `const Args&...`.
template <class... Args>
using FormatString = CheckedFormat<std::type_identity_t<Args>...>;

template <class... Args>
std::string Sprintf(FormatString<Args...> format, const Args&... args) {
  return format_internal::Format(format.text, format_internal::Erase(args...));
}

// The default forms of `args` in a row, with a space between two that are both not texts.
template <class... Args>
std::string Sprint(const Args&... args) {
  return format_internal::Concatenate(format_internal::Erase(args...));
}

}  // namespace ovra
