/*
 * Fills configured done-work attributes with the mean of a count attribute over one stand's
 * control counts. setDoneWorkFieldsBasedOnCounts picks the configuration entry, checks that the
 * done work is ready, fetches the job's counts and narrows them to the stand before handing them
 * to computeAndSetDoneWorkFields. That function asks averageValueForField for each configured
 * field, which turns each count into one sample through SampleOf, then rounds the mean and writes
 * it into the caller's done_work. Unusable counts and fields without a mean are skipped, while
 * failures in lookup, filtering or writing are returned.
 */
#include "devadav/donework/from_counts.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "devadav/controlcounts/registered.h"
#include "devadav/jobs/attributes.h"
#include "devadav/jobs/company.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/messages/features.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::donework {
namespace {

using Entry = pb::ConfigDoneWorkFromCountsConfig;
using EntryField = pb::ConfigDoneWorkFromCountsConfigField;

// Turns a count per square metre into a count per decare.
constexpr double kSquareMetresPerDecare = 1000;

// The job type maps the stand collection to its counting collection, and the first entry for that
// collection wins. An unknown job type is an error, but a missing entry is an empty optional,
// which the caller takes as nothing to do. The entry is returned as a copy, so it does not depend
// on the config pointer held here.
Result<std::optional<Entry>> getDoneWorkFromCountsConfig(const appstate::Snapshot& app,
                                                         const model::Collection& col,
                                                         std::string_view sub_collection) {
  const auto* type = geomjobtypes::JobTypeForCollection(sub_collection);
  if (!type) return Errorf("DWFC No job type for %v", sub_collection);
  ASSIGN_OR_RETURN(const orgconfig::ConfigPtr config, jobs::orgConfig(app, col.Name));
  const std::string count_collection = type->CountingCollection(sub_collection);
  for (const Entry& entry : config->doneworkfromcounts()) {
    if (entry.countcollection() == count_collection) return entry;
  }
  return std::nullopt;
}

// A done-work collection that lacks either field is skipped without an error. Only the missing
// count is read afterwards; the required count merely has to exist.
bool validateRequiredFields(const model::Collection& col) {
  for (const std::string_view name : {kMissingControlCounts, kRequiredControlCounts}) {
    if (!col.FieldForName(name)) {
      log::Debugf("DWFC collection %v missing field %v", col.Name, name);
      return false;
    }
  }
  return true;
}

bool shouldCompute(const model::Collection& col, const pb::PBValues& done_work,
                   const Entry& entry) {
  // The number is compared as text, so anything but exactly "0" counts as incomplete and needs
  // computebeforelastregistrationdone to go on.
  const std::string missing =
      model::StringValueForAttrNameNoErr(col, done_work, kMissingControlCounts);
  if (missing == "0") return true;
  log::Debugf("DWFC collection %v is missing counts, expected '0', got '%v'", col.Name, missing);
  if (entry.computebeforelastregistrationdone()) return true;
  log::Debugf(
      "DWFC collection %v is missing counts, but config says not to compute before last "
      "registration",
      col.Name);
  return false;
}

// Why a strict read gave nothing.
template <class T>
Error WhyNone(const Result<std::optional<T>>& read) {
  // A read that succeeded with an empty optional carries no error of its own, so a fixed text
  // takes its place.
  return read ? Error("no value") : read.error();
}

// A blank text reads as 0, but a count whose number was left blank counted nothing.
bool IsBlankText(const model::Collection& col, const pb::PBValues& count, std::string_view name) {
  // A failed lookup and an absent value both become a null pointer, so neither is reported as
  // blank here; the strict read in getCountValue deals with them.
  const pb::PBValue* entry = model::valueForAttrName(col, count, name).value_or(nullptr);
  return entry && entry->has_stringval() && entry->stringval().empty();
}

Result<double> getCountValue(const model::Collection& col, const pb::PBValues& count,
                             std::string_view name) {
  // Has to come before the numeric read, which would give 0 for a blank text and pull the mean
  // down.
  if (IsBlankText(col, count, name)) {
    return Errorf("unable to get count for %s: no value", col.Name);
  }
  const auto value = model::DoubleValueForAttrName(col, count, name);
  // Three things must hold: the read succeeded, it found a value, and the value is neither NaN nor
  // infinite. One such number would spoil the sum for the whole stand.
  if (value && *value && std::isfinite(**value)) return **value;
  return Errorf("unable to get count for %s: %v", col.Name, WhyNone(value));
}

// In metres. A coded value cannot hold a point, so "3-99" stands for 3.99.
Result<double> parseCountRadius(std::string_view code, std::string_view collection) {
  ASSIGN_OR_RETURN(const double radius, text::ParseFiniteDouble(text::ReplaceAll(code, "-", ".")),
                   "unable to parse radius for %s", collection);
  // SampleOf divides by the square of the radius, so a zero must be stopped here.
  if (radius == 0) return Errorf("radius for %s is zero", collection);
  return radius;
}

// Searches the layer's feature templates in order. The first one that has the attribute decides,
// even if its text cannot be parsed; later templates are not tried.
Result<double> defaultRadiusValue(const model::Collection& col, std::string_view name) {
  ASSIGN_OR_RETURN(const model::LayerInfoPtr info, col.Info());
  for (const auto& type : info->Types) {
    for (const auto& feature_template : type.Templates) {
      const auto& defaults = feature_template.Prototype.Attributes;
      if (const auto found = defaults.find(name); found != defaults.end()) {
        return parseCountRadius(found->second.String(), col.Name);
      }
    }
  }
  return Errorf("no default radius for %s.%s", col.Name, name);
}

// A double read as text has lost its decimals, which would make a plot of 3.99 m one of 4 m.
Result<std::optional<std::string>> RadiusText(const model::Collection& col,
                                              const pb::PBValues& count, std::string_view name) {
  const pb::PBValue* entry = model::valueForAttrName(col, count, name).value_or(nullptr);
  if (entry && entry->has_doubleval()) return FormatDecimal(entry->doubleval());
  return model::StringValueForAttrName(col, count, name);
}

// The count's own radius goes first and the layer's default second. With "abc" in the count and
// "3-99" in the template the result is 3.99. If both fail, the error quotes the count's text when
// there was one, and otherwise says why none was read.
Result<double> getRadiusValue(const model::Collection& col, const pb::PBValues& count,
                              std::string_view name) {
  const auto code = RadiusText(col, count, name);
  const bool has_code = code && *code;
  if (has_code) {
    if (const Result<double> radius = parseCountRadius(**code, col.Name)) return radius;
  }
  if (const Result<double> radius = defaultRadiusValue(col, name)) return radius;
  if (has_code) return Errorf("unable to parse radius for %s from %q", col.Name, **code);
  return Errorf("unable to get count type for %s: %v", col.Name, WhyNone(code));
}

// What one count adds to the mean.
std::optional<double> SampleOf(const model::Collection& col, const pb::PBValues& count,
                               const EntryField& field) {
  const Result<double> value = getCountValue(col, count, field.countfield());
  if (!value) {
    log::Warnf("DWFC getCountValue failed: %v", value.error());
    return std::nullopt;
  }
  // Without a count type field the raw value is the sample, and no area is involved.
  if (field.counttypefield().empty()) return *value;
  const Result<double> radius = getRadiusValue(col, count, field.counttypefield());
  if (!radius) {
    log::Warnf("DWFC getRadiusValue failed: %v", radius.error());
    return std::nullopt;
  }
  // Value divided by the plot's area, scaled to a decare: 8 plants within 3.99 m stand on about
  // 50.01 m², which gives 8 / 50.01 * 1000, or about 160 per decare.
  return *value / (std::numbers::pi * *radius * *radius) * kSquareMetresPerDecare;
}

// The divisor is the number of usable samples, not of counts: samples 100 and 200 beside one
// unusable count give 150. Each sample may be finite and the sum still overflow, hence the check
// after the loop.
std::optional<double> averageValueForField(const syncfeatures::CollectionResult& counts,
                                           const EntryField& field) {
  double sum = 0;
  int samples = 0;
  for (const pb::PBSlimFeature& count : counts.Features.features()) {
    if (const std::optional<double> sample = SampleOf(*counts.Coll, count.values(), field)) {
      sum += *sample;
      ++samples;
    }
  }
  // No JSON could be written of a feature that holds an infinity.
  if (samples == 0 || !std::isfinite(sum)) return std::nullopt;
  return sum / samples;
}

// With more decimals than a double has, the number stays as it is.
double RoundToDecimals(double number, int64_t decimals) {
  // 12.34 with 1 decimal becomes 123.4, then 123, then 12.3. With 400 decimals the factor is
  // infinite and the quotient NaN, so the number is returned unrounded.
  const double factor = std::pow(10.0, static_cast<double>(decimals));
  const double rounded = std::round(number * factor) / factor;
  return std::isfinite(rounded) ? rounded : number;
}

}  // namespace

Status setDoneWorkFieldsBasedOnCounts(const appstate::Snapshot& app, const model::Collection& col,
                                      pb::PBValues& done_work, std::string_view job_global_id,
                                      std::string_view sub_collection) {
  if (job_global_id.empty() || sub_collection.empty()) return {};
  // All the conditions that need only the configuration and the done work are tested before the
  // counts are fetched.
  ASSIGN_OR_RETURN(const auto entry, getDoneWorkFromCountsConfig(app, col, sub_collection));
  if (!entry || !validateRequiredFields(col) || !shouldCompute(col, done_work, *entry)) return {};

  ASSIGN_OR_RETURN(auto counts, controlcounts::countFeatures(app, job_global_id, sub_collection));
  ASSIGN_OR_RETURN(const std::string stand_id, model::GlobalIdFromValues(col, done_work));
  // Counts that lie in no stand have an empty stand id too, and would be taken for this one's.
  if (stand_id.empty()) {
    log::Debugf("DWFC done work in %v has no global id", col.Name);
    return {};
  }
  RETURN_IF_ERROR(model::FilterByStrAttributeValue(counts.Features, jobs::kGeomGlobalId, stand_id));
  return computeAndSetDoneWorkFields(col, done_work, counts, *entry);
}

// Fields are written one at a time, so when a write fails the earlier ones are already set in
// done_work.
Status computeAndSetDoneWorkFields(const model::Collection& col, pb::PBValues& done_work,
                                   const syncfeatures::CollectionResult& counts,
                                   const Entry& entry) {
  for (const EntryField& field : entry.fields()) {
    const std::optional<double> average = averageValueForField(counts, field);
    if (!average) continue;
    const double value = RoundToDecimals(*average, field.donefielddecimalcount());
    log::Debugf("DWFC setting field %v to %v in %v", field.donefield(), value, col.Name);
    RETURN_IF_ERROR(model::SetValueForAttrName(col, done_work, field.donefield(), value));
  }
  return {};
}

}  // namespace ovra::donework
