// The fourteen silviculture job types, and the names of the collections that belong to each.
//
// This is the only list of them. Every list here is in the order of the two-letter short forms,
// and any thread may call these functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"

namespace ovra::geomjobtypes {

using GeomFormType = std::string;

inline constexpr std::string_view kPlantSale = "Plantesalg";

struct GeomJobType {
  GeomFormType FormType;
  std::string AliasNO;
  std::string AliasEN;
  std::string TwoLetterShortForm;
  std::string GeomColTorso;  // What the type's collection names are built from.
  bool SupportsTrackLogs = false;
  bool SupportsCountReporting = false;
  bool GeometryDisabled = false;

  // The English name for a language code that begins with "en", else the Norwegian.
  std::string Alias(std::string_view language) const;

  // The geometry collection, and the control-count collection if the type has one. Only the first
  // two characters of `prefix` count, so any collection of the company will do; with fewer the
  // answer is empty.
  std::string ColName(std::string_view prefix) const;
  std::string CountingCollection(std::string_view prefix) const;

  // The job's attribute with the number of the contractor for this type: "_workTeamOrgNumPL".
  std::string WorkTeamOrgNumField() const { return "_workTeamOrgNum" + TwoLetterShortForm; }

  // Only plant sale is ever off: for companies that do not sell plants, and in the field app.
  bool IsDisabledForCompany(std::string_view org_num) const;
  bool IsDisabledForVozuVarora() const { return FormType == kPlantSale; }
};
RECORD(GeomJobType) = {
    FIELD(FormType, "formType"),
    FIELD(AliasNO, "aliasNo"),
    FIELD(AliasEN, "aliasEn"),
    FIELD(TwoLetterShortForm, "twoLetterShortForm"),
    FIELD(GeomColTorso, "geomColTorso"),
    FIELD(SupportsTrackLogs, "supportsTrackLogs"),
    FIELD(SupportsCountReporting, "supportsCountReporting"),
    FIELD(GeometryDisabled, "geometryDisabled"),
};

// The table, which lives as long as the process.
const std::vector<GeomJobType>& AllJobTypes();
std::vector<GeomJobType> JobTypesWithCountReporting();

// The type whose geometry collection this is, or null.
const GeomJobType* JobTypeForCollection(std::string_view collection);

// The short form of the type that any of its collections belongs to, or the empty text.
std::string ShortFormForCollection(std::string_view collection);

// Whether the type that the collection belongs to has track logs.
bool collectionSupportsTrackLogging(std::string_view collection);

// The collections of one kind over all types that have one. `prefix` is used whole, so it may be a
// placeholder.
std::vector<std::string> AllGeomCollectionPatterns(std::string_view prefix);
std::vector<std::string> AllCountingCollectionPatterns(std::string_view prefix);
std::vector<std::string> AllSluttrapportCollectionPatterns(std::string_view prefix);
std::vector<std::string> AllSluttrapportTellingPatterns(std::string_view prefix);
std::vector<std::string> AllOvrakontrollTellingPatterns(std::string_view prefix);

}  // namespace ovra::geomjobtypes
