/*
 * Reads the stand's attributes out of a GML answer by walking its layers and features and copying
 * the elements listed in a table into one record. Names are compared without their namespace
 * prefix, and unlisted elements are skipped.
 */
#include "geo/floodfill/feature_info.h"

#include <pugixml.hpp>
#include <utility>

namespace ovra::floodfill {
namespace {

using Feature = HogstklasserFeature;

// Element names must match exactly, including case. A new member of the record stays empty until
// it has an entry here.
constexpr std::pair<std::string_view, std::string Feature::*> kElements[] = {
    {"prosjekt", &Feature::Prosjekt},
    {"kommune", &Feature::Kommune},
    {"hogstkl_verdi", &Feature::Hogstklasse},
    {"bonitet_beskrivelse", &Feature::BonitetBeskrivelse},
    {"bontre_beskrivelse", &Feature::BontreBeskrivelse},
    {"areal", &Feature::Areal},
    {"arealm2", &Feature::Arealm2},
    {"alder", &Feature::Alder},
    {"alder_korr", &Feature::AlderKorr},
    {"regaar_korr", &Feature::RegaarKorr},
    {"regdato", &Feature::Regdato},
    {"sl_sdeid", &Feature::SlSdeid},
    {"teig_best_nr", &Feature::TeigBestNr},
};

// Without any namespace prefix.
std::string_view LocalName(const pugi::xml_node& node) {
  // With no colon, find gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  const std::string_view name = node.name();
  return name.substr(name.find(':') + 1);
}

void ReadElements(const pugi::xml_node& node, Feature& feature) {
  for (const pugi::xml_node& element : node) {
    for (const auto& [name, member] : kElements) {
      // An element that is present but has no text sets its member to empty, even over a value
      // from an earlier feature.
      if (LocalName(element) == name) feature.*member = element.text().get();
    }
  }
}

}  // namespace

Result<HogstklasserFeature> ParseHogstklasserGml(std::string_view gml) {
  pugi::xml_document document;
  if (const pugi::xml_parse_result parsed = document.load_buffer(gml.data(), gml.size()); !parsed) {
    return Errorf("XML syntax error at byte %d: %s", parsed.offset, parsed.description());
  }
  // One record serves all features. If no layer or feature matches, it is returned empty, without
  // an error.
  Feature feature;
  for (const pugi::xml_node& layer : document.document_element()) {
    if (LocalName(layer) != "hogstklasser_layer") continue;
    for (const pugi::xml_node& node : layer) {
      if (LocalName(node) == "hogstklasser_feature") ReadElements(node, feature);
    }
  }
  return feature;
}

}  // namespace ovra::floodfill
