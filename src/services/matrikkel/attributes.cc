/*
 * Makes a list of readable texts from an owner's attributes, leaving out the empty ones, with the
 * type of each member deciding how it is written.
 */
#include "services/matrikkel/attributes.h"

#include "base/oqtime/device_location.h"

namespace ovra::matrikkel {
namespace {

std::string ReadableText(ConstRef member) {
  if (const double* number = member.If<double>()) return FormatDecimal(*number);
  if (const int64_t* milliseconds = member.If<int64_t>()) {
    // The date function is given seconds, so 1500 milliseconds become 1.5.
    return oqtime::DeviceLocationSortableDateFromEpoch(static_cast<double>(*milliseconds) / 1000);
  }
  return member.String();
}

}  // namespace

std::vector<KeyValueString> CleanAttributes(const Attributes& attributes) {
  std::vector<KeyValueString> readable;
  for (const auto& [field, member] : ConstRef(attributes).Members()) {
    if (!member.IsEmpty()) readable.push_back({field->name, ReadableText(member)});
  }
  return readable;
}

}  // namespace ovra::matrikkel
