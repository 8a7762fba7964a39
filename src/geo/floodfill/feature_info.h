// What the forest-plan map service knows of a stand.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/record.h"

namespace ovra::floodfill {

// The members' names are also the attribute names in an identify answer.
struct HogstklasserFeature {
  std::string Prosjekt;
  std::string Kommune;
  std::string Hogstklasse;
  std::string BonitetBeskrivelse;
  std::string BontreBeskrivelse;
  std::string Areal;
  std::string Arealm2;
  std::string Alder;
  std::string AlderKorr;
  std::string RegaarKorr;
  std::string Regdato;
  std::string SlSdeid;
  std::string TeigBestNr;
};
RECORD(HogstklasserFeature) = {
    FIELD(Prosjekt),          FIELD(Kommune),    FIELD(Hogstklasse), FIELD(BonitetBeskrivelse),
    FIELD(BontreBeskrivelse), FIELD(Areal),      FIELD(Arealm2),     FIELD(Alder),
    FIELD(AlderKorr),         FIELD(RegaarKorr), FIELD(Regdato),     FIELD(SlSdeid),
    FIELD(TeigBestNr),
};

// Reads a GetFeatureInfo answer. What it does not mention stays empty; of several features, the
// later one's values hold.
Result<HogstklasserFeature> ParseHogstklasserGml(std::string_view gml);

}  // namespace ovra::floodfill
