/*
 * Expands a compact constant table into GeomJobType records, once, and answers questions about job
 * types by scanning those. Names are built from a prefix, fixed words and the type's torso. The
 * way back is either strict, where the whole geometry pattern must fit, or loose, where the torso
 * may stand anywhere in the name. Pointers handed out refer to the one table, so they can be kept
 * and compared.
 */
#include "org/geomjobtypes/job_types.h"

#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "org/companies/registry.h"

namespace ovra::geomjobtypes {
namespace {

// Bits that a row combines, so each must be a power of two: kTrackLogs | kCounts is 3.
enum Trait : unsigned { kTrackLogs = 1, kCounts = 2, kNoGeometry = 4 };

struct Row {
  const char* short_form;
  const char* form_type;  // Also the Norwegian name.
  const char* english;
  // Stored and not derived from form_type, because the spelling follows no single rule: "å"
  // becomes "a" in "Forhandsrydding" but "aa" in "Saaing".
  const char* torso;  // None occurs inside another.
  unsigned traits;
};

// The form type of the "PS" row must stay equal to kPlantSale, which the checks for plant sale
// compare it with.
constexpr Row kRows[] = {
    {"FR", "Forhåndsrydding", "Pre-clearing", "Forhandsrydding", kCounts},
    {"GA", "Gravearbeid", "Excavation", "Gravearbeid", kTrackLogs},
    {"GJ", "Gjødsling", "Fertilization", "Gjodsling", kTrackLogs},
    {"GR", "Grøfterensk", "Ditch Cleaning", "Grofterensk", kTrackLogs},
    {"IS", "Infrastruktur", "Infrastructure", "Infrastruktur", kTrackLogs},
    {"MB", "Markberedning", "Soil Scarification", "Markberedning", kTrackLogs | kCounts},
    {"PL", "Planting", "Planting", "Planting", kCounts},
    {"PS", "Plantesalg", "Plant sale", "Plantesalg", kCounts | kNoGeometry},
    {"SA", "Såing", "Seeding", "Saaing", kTrackLogs | kCounts},
    {"SK", "Stammekvisting", "Pruning", "Stammekvisting", 0},
    {"SP", "Sprøyting", "Spraying", "Sproyting", kTrackLogs},
    {"SR", "Sporskaderetting", "Track Repair", "Sporskaderetting", kTrackLogs},
    {"SS", "Skogskade", "Forest Damage", "Skogskade", kTrackLogs},
    {"UP", "Ungskogpleie", "Young Forest Care", "Ungskogpleie", kCounts},
};

std::vector<GeomJobType> MakeTable() {
  std::vector<GeomJobType> types;
  for (const Row& row : kRows) {
    types.push_back({.FormType = row.form_type,
                     .AliasNO = row.form_type,
                     .AliasEN = row.english,
                     .TwoLetterShortForm = row.short_form,
                     .GeomColTorso = row.torso,
                     .SupportsTrackLogs = (row.traits & kTrackLogs) != 0,
                     .SupportsCountReporting = (row.traits & kCounts) != 0,
                     .GeometryDisabled = (row.traits & kNoGeometry) != 0});
  }
  return types;
}

bool Any(const GeomJobType&) { return true; }
bool HasCounts(const GeomJobType& type) { return type.SupportsCountReporting; }
// Plant sale has no end report, although it does have counts; the end-report lists therefore leave
// it out.
bool HasEndReport(const GeomJobType& type) { return type.FormType != kPlantSale; }
bool HasEndReportCounts(const GeomJobType& type) { return HasEndReport(type) && HasCounts(type); }

// With the prefix "ZZ", "Sluttrapport" before and "Telling" after, planting gives
// "ZZSluttrapportPlantingTelling". The names keep the table's order.
std::vector<std::string> Names(bool (*applies)(const GeomJobType&), std::string_view prefix,
                               std::string_view before_torso, std::string_view after_torso) {
  std::vector<std::string> names;
  for (const GeomJobType& type : AllJobTypes()) {
    if (applies(type))
      names.push_back(text::Concat({prefix, before_torso, type.GeomColTorso, after_torso}));
  }
  return names;
}

}  // namespace

// Upper or lower case does not matter, so "EN-gb" gives English. A type without an English name
// falls back to the Norwegian one.
std::string GeomJobType::Alias(std::string_view language) const {
  return text::HasPrefixFold(language, "en") && !AliasEN.empty() ? AliasEN : AliasNO;
}

// The "P" is a marker of its own, so planting in "ZZ" has two in a row: "ZZPPlantingGeom".
std::string GeomJobType::ColName(std::string_view prefix) const {
  if (prefix.size() < 2) return "";
  return text::Concat({prefix.substr(0, 2), "P", GeomColTorso, "Geom"});
}

// Has no "P" marker, unlike the geometry name: "ZZPlantingTelling".
std::string GeomJobType::CountingCollection(std::string_view prefix) const {
  if (!SupportsCountReporting || prefix.size() < 2) return "";
  return text::Concat({prefix.substr(0, 2), GeomColTorso, "Telling"});
}

// The company is looked up for plant sale alone; the other types are settled by the first
// comparison.
bool GeomJobType::IsDisabledForCompany(std::string_view org_num) const {
  return FormType == kPlantSale &&
         !companies::HasFeature(companies::ByOrgNum(org_num), companypb::SILVICULTURE_PLANT_SALE);
}

const std::vector<GeomJobType>& AllJobTypes() {
  // Allocated once and not deleted, so pointers into it hold even while the process shuts down.
  // The language makes the initialisation of a local static safe between threads.
  static const auto* const table = new std::vector(MakeTable());
  return *table;
}

std::vector<GeomJobType> JobTypesWithCountReporting() {
  std::vector<GeomJobType> types;
  std::ranges::copy_if(AllJobTypes(), std::back_inserter(types), HasCounts);
  return types;
}

const GeomJobType* JobTypeForCollection(std::string_view collection) {
  // The length check must come first: it makes both the index 2 and the cut at 3 valid.
  if (collection.size() < 3 || collection[2] != 'P') return nullptr;
  // "ZZPPlantingGeom" leaves "PlantingGeom" and then "Planting". The comparison is for the whole
  // torso, so extra text on either side finds nothing.
  const auto torso = text::CutSuffix(collection.substr(3), "Geom");
  for (const GeomJobType& type : AllJobTypes()) {
    if (torso == type.GeomColTorso) return &type;
  }
  return nullptr;
}

std::string ShortFormForCollection(std::string_view collection) {
  for (const GeomJobType& type : AllJobTypes()) {
    // The first hit is the only possible type for a name built here, since no torso lies inside
    // another. A new torso that breaks this would make the answer depend on the table's order.
    if (collection.contains(type.GeomColTorso)) return type.TwoLetterShortForm;
  }
  return "";
}

bool collectionSupportsTrackLogging(std::string_view collection) {
  return std::ranges::any_of(AllJobTypes(), [&](const GeomJobType& type) {
    // Both must hold for the same type: "PPlantingGeom" contains a torso, but planting has no
    // track logs.
    return type.SupportsTrackLogs && collection.contains(type.GeomColTorso);
  });
}

std::vector<std::string> AllGeomCollectionPatterns(std::string_view prefix) {
  return Names(Any, prefix, "P", "Geom");
}

std::vector<std::string> AllCountingCollectionPatterns(std::string_view prefix) {
  return Names(HasCounts, prefix, "", "Telling");
}

std::vector<std::string> AllSluttrapportCollectionPatterns(std::string_view prefix) {
  return Names(HasEndReport, prefix, "Sluttrapport", "");
}

std::vector<std::string> AllSluttrapportTellingPatterns(std::string_view prefix) {
  return Names(HasEndReportCounts, prefix, "Sluttrapport", "Telling");
}

std::vector<std::string> AllOvrakontrollTellingPatterns(std::string_view prefix) {
  // The "P" marker comes before the fixed word here. Plant sale is included, as the choice is by
  // counts alone.
  return Names(HasCounts, prefix, "POvrakontroll", "Telling");
}

}  // namespace ovra::geomjobtypes
