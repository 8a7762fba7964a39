/*
 * Turns form texts into one-digit codes by scanning small constant tables of text and code pairs.
 * The public functions differ in how they compare: species and site index ignore case, the others
 * need the exact text. Except for the species lookup, which hands back an empty optional, a text
 * that is no key becomes an empty string, so callers cannot tell it from empty input. The species
 * groups and the list of optional request keys are separate sets, tested by exact membership.
 */
#include "documents/skogfond/codes.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/text/unicode.h"

namespace ovra::skogfond {
namespace {

using Table = std::span<const std::pair<std::string_view, std::string_view>>;

// Matched exactly, so "barskog" finds nothing while "Barskog" gives "1".
constexpr std::pair<std::string_view, std::string_view> kMarkslag[] = {
    {"Barskog", "1"},         {"Lauvskog", "2"},      {"Snaumark", "3"},
    {"Fulldyrket jord", "4"}, {"Innmarksbeite", "5"}, {"Overflatedyrket jord", "6"},
    {"Blandingsskog", "7"},   {"Myr", "8"},
};

// The broadleaf key is stored as the forms have always written it.
constexpr std::pair<std::string_view, std::string_view> kTreslag[] = {
    {"Gran", "1"},     {"Furu", "2"},         {"Sitka", "3"},
    {"Contorta", "4"}, {"Lutzii", "5"},       {"Bjørk", "6"},
    {"Blandet", "7"},  {"Andre bartre", "8"}, {"Andfre lauvtre", "9"},
};

// The site-index class as text; the codes run the other way.
constexpr std::pair<std::string_view, std::string_view> kBonitet[] = {
    {"11", "6"}, {"14", "5"}, {"17", "4"}, {"20", "3"}, {"23", "2"}, {"26", "1"},
};

// Several wordings lead to one code, so the table cannot be read backwards: "Til planting" and
// "Planting" both give "2".
constexpr std::pair<std::string_view, std::string_view> kMetodeMarkberedning[] = {
    {"Med såing", "1"},
    {"Til naturlig foryngelse", "1"},
    {"Såing/naturlig foryngelse", "1"},
    {"Til planting", "2"},
    {"Planting", "2"},
    {"Kombinert", "3"},
};

constexpr std::pair<std::string_view, std::string_view> kPlantingEtterMarkberedning[] = {
    {"Med markberedning", "1"}, {"Uten markberedning", "2"}, {"Ikke oppgitt", "9"}};
constexpr std::pair<std::string_view, std::string_view> kTetthetEtterSupplering[] = {
    {"Tilfredsstiller min", "1"}, {"Ikke tilstrekkelig", "2"}};
constexpr std::pair<std::string_view, std::string_view> kArbeidskraft[] = {{"Eget arbeid", "1"},
                                                                           {"Entreprenør", "2"}};
constexpr std::pair<std::string_view, std::string_view> kGroftetype[] = {{"Grøfter", "1"},
                                                                         {"Kanaler", "2"}};
constexpr std::pair<std::string_view, std::string_view> kTorvmarksType[] = {
    {"Vannsyk skogsmark", "1"},
    {"Næringsrik tilsigmyr", "2"},
    {"Svak tilsigsmyr", "3"},
    {"Ren nedbørsmyr", "4"}};
// Both of the last two share a code; there is no "3".
constexpr std::pair<std::string_view, std::string_view> kTiltakSkogskade[] = {
    {"Barkbillefeller", "1"}, {"Råtebehandl. Stubber", "2"}, {"Andre Tiltak", "2"}};

// These groups are independent of the species codes: "Lerk" counts as spruce here but is no key of
// the species table, and "Contorta" has a code but belongs to no group.
constexpr std::string_view kSpruce[] = {"Gran", "Lerk", "Sitka"};
constexpr std::string_view kPine[] = {"Furu"};
constexpr std::string_view kBroadleaf[] = {"Bjørk", "Svartor"};

constexpr std::string_view kMayBeEmpty[] = {"festenr",  "antall_gran", "antall_furu", "antall_lauv",
                                            "markslag", "treslag",     "froparti_id"};

// The first matching row wins, and the code is copied out so that the result does not depend on
// the table.
std::optional<std::string> Exact(Table table, std::string_view key) {
  for (const auto& [text, code] : table) {
    if (text == key) return std::string(code);
  }
  return std::nullopt;
}

// Same scan as the exact lookup, but "gran" also finds "Gran" and gives "1".
std::optional<std::string> Folded(Table table, std::string_view key) {
  for (const auto& [text, code] : table) {
    if (text::EqualFold(text, key)) return std::string(code);
  }
  return std::nullopt;
}

bool Contains(std::span<const std::string_view> set, std::string_view text) {
  return std::ranges::find(set, text) != set.end();
}

}  // namespace

std::optional<Treslag> TreslagCodeFromString(std::string_view tree_kind,
                                             std::string_view tree_kind_2) {
  // The texts are not checked here: two equal ones, or two unknown ones, still give "7". With an
  // empty first text and "Furu" as the second, the lookup below searches for the empty text and
  // finds no code.
  if (!tree_kind.empty() && !tree_kind_2.empty()) return "7";
  return Folded(kTreslag, tree_kind);
}

MarkslagType MarkslagCodeFromString(std::string_view markslag) {
  return Exact(kMarkslag, markslag).value_or("");
}

// Only the six listed classes have a code: "14" gives "5", while "15" gives an empty text because
// nothing is rounded to the nearest class.
Bonitet BonitetCodeFromString(std::string_view bonitet) {
  return Folded(kBonitet, bonitet).value_or("");
}

MetodeMarkberedning MetodeMarkberedningCodeFromString(std::string_view method) {
  return Exact(kMetodeMarkberedning, method).value_or("");
}

PlantingEtterMarkberedning PlantingEtterMarkberedningCode(std::string_view text) {
  return Exact(kPlantingEtterMarkberedning, text).value_or("");
}
TetthetEtterSupplering TetthetEtterSuppleringCode(std::string_view text) {
  return Exact(kTetthetEtterSupplering, text).value_or("");
}
Arbeidskraft ArbeidskraftCode(std::string_view text) {
  return Exact(kArbeidskraft, text).value_or("");
}
Groftetype GroftetypeCode(std::string_view text) { return Exact(kGroftetype, text).value_or(""); }
TorvmarksType TorvmarksTypeCode(std::string_view text) {
  return Exact(kTorvmarksType, text).value_or("");
}
TiltakSkogskade TiltakSkogskadeCode(std::string_view text) {
  return Exact(kTiltakSkogskade, text).value_or("");
}

// The three tests are case-sensitive, unlike the species code lookup: "gran" has the code "1" but
// is not counted as spruce.
bool IsSpruce(std::string_view tree_kind) { return Contains(kSpruce, tree_kind); }
bool IsPine(std::string_view tree_kind) { return Contains(kPine, tree_kind); }
bool IsBroadleaf(std::string_view tree_kind) { return Contains(kBroadleaf, tree_kind); }

// A key outside the list answers false, so a new optional request field has to be added to the
// list.
bool MayBeEmpty(std::string_view request_key) { return Contains(kMayBeEmpty, request_key); }

}  // namespace ovra::skogfond
