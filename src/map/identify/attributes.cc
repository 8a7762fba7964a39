/*
 * Decides what text of a feature's raw attributes reaches the user. AddAttributes copies the
 * values worth showing under their field names, and FilterAndAlias later reduces them to the
 * fields that have an alias and renames them. Subtitle works from the raw attributes instead,
 * trying a template, then two display fields, and at last AttributeSummary, which composes a text
 * from well-known keys.
 */
#include "map/identify/attributes.h"

#include <vector>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/number.h"
#include "model/featurelayer/attributes.h"

namespace ovra::identify {
namespace {

using featurelayer::GetValue;

// In order of preference; the first with a text wins.
constexpr std::string_view kNameKeys[] = {"navn", "name", "title"};
constexpr std::string_view kSummaryKeys[] = {"festenr",
                                             "beskrivelse",
                                             "description",
                                             "informasjon",
                                             "kulturminnekategori",
                                             "kulturminnelokalitetart",
                                             "vernetype",
                                             "kommune",
                                             "matrikkelnummer"};
constexpr size_t kMaxSummaryParts = 3;

// 0 for anything that is no number.
int64_t WholeNumber(const Value& value) {
  // The same number may come as the integer 12, the real 12.0 or the text "12"; all three give 12.
  // A fraction is cut off, not rounded.
  if (const int64_t* whole = value.IfInt()) return *whole;
  if (const double* real = value.IfDouble()) return TruncateToInt64(*real);
  return text::ParseInt(value.AsText()).value_or(0);
}

// Empty for a value that says nothing.
std::string SummaryText(const Value& value) {
  if (value.IsNull() || value.Number() == 0.0 || value.AsText() == "null") return "";
  if (const double* real = value.IfDouble()) return Sprintf("%.0f", *real);
  return value.String();
}

std::optional<std::string> ShownValue(const ValueMap& attributes, std::string_view key) {
  // An empty key means that no display field is configured, so there is nothing to look up.
  if (key.empty()) return std::nullopt;
  return StringOrSkip(key, GetValue(attributes, key));
}

}  // namespace

std::optional<std::string> StringOrSkip(std::string_view key, const Value& value) {
  if (key.starts_with('_') || value.IsNull()) return std::nullopt;
  std::string shown = value.String();
  // Compared as whole texts without regard to case: "NULL" and "0" are dropped, "00" is kept.
  for (const std::string_view nothing : {"", "0", "null", "<nil>"}) {
    if (text::EqualFoldAscii(shown, nothing)) return std::nullopt;
  }
  return shown;
}

void AddAttributes(const ValueMap& attributes, pb::PBAgsIdentifyFeature& feature) {
  for (const auto& [key, value] : attributes) {
    std::optional<std::string> shown = StringOrSkip(key, value);
    if (!shown) continue;
    pb::PBStringValuePair& pair = *feature.add_attributes();
    pair.set_key(key);
    pair.set_value(*std::move(shown));
  }
}

// Must run once per answer, after the features are added: it looks up keys as field names, and a
// second run would look up the aliases.
void FilterAndAlias(const mapservices::Serverjson& services, std::string_view layer_name,
                    pb::PBAgsIdentifyCallback& answer) {
  for (pb::PBAgsIdentifyFeature& feature : *answer.mutable_features()) {
    // The kept pairs move to a new list that then replaces the old one, so nothing is erased
    // during the loop and the order stays.
    google::protobuf::RepeatedPtrField<pb::PBStringValuePair> kept;
    for (pb::PBStringValuePair& pair : *feature.mutable_attributes()) {
      std::optional<std::string> alias = services.AliasForField(pair.key(), layer_name);
      // No alias means that the field is not to be shown.
      if (!alias) continue;
      pair.set_key(*std::move(alias));
      kept.Add(std::move(pair));
    }
    *feature.mutable_attributes() = std::move(kept);
  }
}

std::string Subtitle(const mapservices::Serverjson& services,
                     const agsidentify::AgsIdentifyResult& result) {
  // A layer that the services do not know gets a default AgsService, so the steps below need no
  // special case.
  const mapservices::AgsService service =
      services.GetAgsLayer(result.LayerName).value_or(mapservices::AgsService{});
  if (const std::string& source = service.RenderDisplayFieldName; !source.empty()) {
    Result<std::string> rendered = mustache::Render(source, Value(result.Attributes));
    // A successful rendering is final, even an empty one; a failed one is logged and the next
    // source is tried.
    if (rendered) return *std::move(rendered);
    log::Errorf("Mustache unable to render %v: %v", source, rendered.error());
  }
  if (auto shown = ShownValue(result.Attributes, result.DisplayFieldName)) return *std::move(shown);
  if (const auto shown = ShownValue(result.Attributes, service.DisplayFieldName)) {
    // Title case applies to the field configured for the service; the field named by the result
    // itself, above, is shown unchanged.
    return text::TitleCase(*shown);
  }
  return AttributeSummary(result.Attributes, result.LayerName);
}

// With no name, gardsnr 12, bruksnr 3 and kommune "Bergen" give "gnr/bnr: 12/3, kommune: Bergen".
// `fallback` is returned when no key has anything to say.
std::string AttributeSummary(const ValueMap& attributes, std::string_view fallback) {
  for (const std::string_view key : kNameKeys) {
    if (const std::string& name = GetValue(attributes, key).AsText(); !name.empty()) return name;
  }
  std::vector<std::string> parts;
  const int64_t farm = WholeNumber(GetValue(attributes, "gardsnr"));
  const int64_t holding = WholeNumber(GetValue(attributes, "bruksnr"));
  // Both numbers are needed, as 0 stands for a missing one. The pair counts as one of the
  // kMaxSummaryParts.
  if (farm != 0 && holding != 0) parts.push_back(Sprintf("gnr/bnr: %d/%d", farm, holding));
  for (const std::string_view key : kSummaryKeys) {
    // Tested before the lookup, so the order of kSummaryKeys decides which values are left out.
    if (parts.size() == kMaxSummaryParts) break;
    const std::string value = SummaryText(GetValue(attributes, key));
    if (!value.empty()) parts.push_back(Sprintf("%s: %s", key, value));
  }
  return parts.empty() ? std::string(fallback) : text::Join(parts, ", ");
}

}  // namespace ovra::identify
