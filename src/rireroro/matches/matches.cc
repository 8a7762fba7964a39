/*
 * Works on the match between the assortment volumes in a timber file and those of an order on the
 * server. It builds a match's key, reads its box number, moves reported volumes out of the list
 * still to be reported, and writes the Norwegian summary shown for the match. The summary is made
 * from the lists as they stand, so it has to be updated again after they change. The remaining
 * functions look up volumes by assortment number.
 */
#include "rireroro/matches/matches.h"

#include <algorithm>
#include <limits>
#include <map>

#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::rireroro {
namespace {

using Volumes = google::protobuf::RepeatedPtrField<pb::PBAssortmentVolume>;

// Splits out each unbroken run of ASCII digits, in order: "K12-345" gives "12" and "345".
std::vector<std::string> DigitRuns(std::string_view text) {
  std::vector<std::string> runs;
  for (size_t i = 0; i < text.size();) {
    if (!text::IsAsciiDigit(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && text::IsAsciiDigit(text[i])) ++i;
    runs.emplace_back(text.substr(start, i - start));
  }
  return runs;
}

std::string OneDecimal(double volume) { return Sprintf("%.1f", volume); }

}  // namespace

// For org 123 and order A1 this gives "123_A1_prod" for a harvester and "123_A1_forw" otherwise.
std::string Key(const pb::PBAssortmentMatch& match) {
  return text::Concat(
      {match.orgnum(), "_", match.orderid(), match.isharvester() ? "_prod" : "_forw"});
}

// The last run of digits counts, so "K12-345" gives 345. Callers must know the two special
// results: 0 when there are no digits, and the largest 64-bit value when the digits cannot be
// parsed, as when there are too many of them.
int64_t BoxNumberFromSsid(const pb::PBAssortmentMatch& match) {
  const std::vector<std::string> runs = DigitRuns(match.ssid());
  if (runs.empty()) {
    log::Errorf("Unable to get box number from %v", match.ssid());
    return 0;
  }
  if (runs.size() > 1) log::Warnf("Multiple box number matches in %v", match.ssid());
  const Result<int64_t> number = text::ParseInt(runs.back());
  if (!number) {
    log::Errorf("Unable to parse box number from match %v: %v", runs.back(), number.error());
    return std::numeric_limits<int64_t>::max();
  }
  return *number;
}

// A line with price list 7 and buyer B at location L gives "7 (B), L".
std::string InfoStr(const pb::PBAssortmentVolume& volume) {
  std::string info;
  if (volume.has_line()) {
    info = Sprintf("%d", volume.line().pricelistnum());
    if (!volume.line().buyer().empty()) info += text::Concat({" (", volume.line().buyer(), ")"});
  }
  if (volume.has_location()) info += ", " + volume.location().name();
  return info;
}

// Entries are paired by line id, and an entry without a line is never moved. Several entries with
// the same line id all move. A line reported twice moves its entries once, as they are gone by the
// second time.
void RemoveFromVolumesToReportAndMoveToDeltasReported(
    pb::PBAssortmentMatch& match, const std::vector<pb::PBAssortmentVolume>& reported) {
  Volumes& to_report = *match.mutable_volumestoreport();
  for (const pb::PBAssortmentVolume& done : reported) {
    for (int i = 0; i < to_report.size();) {
      // This refers to the element inside the list, so it must be copied and logged before the
      // erase. The index stays put after an erase, because the next entry has slid into its place.
      const pb::PBAssortmentVolume& entry = to_report[i];
      if (!done.has_line() || !entry.has_line() || done.line().id() != entry.line().id()) {
        ++i;
        continue;
      }
      log::Debugf("Moving line %v-%v: %v from 'volumes to report' over to 'deltas reported'",
                  entry.assnum(), entry.assname(), entry.volume());
      *match.add_deltasreported() = entry;
      to_report.erase(to_report.begin() + i);
    }
  }
}

// Gives each number once and leaves out empty ones. Numbers are sorted by value, so "9" comes
// before "10", which plain text order would reverse.
std::vector<std::string> assortmentNumbers(const Volumes& volumes) {
  std::vector<std::string> numbers;
  for (const pb::PBAssortmentVolume& volume : volumes) {
    if (!volume.assnum().empty() && std::ranges::find(numbers, volume.assnum()) == numbers.end())
      numbers.push_back(volume.assnum());
  }
  std::ranges::sort(numbers,
                    [](const std::string& a, const std::string& b) { return CompAsInteger(a, b); });
  return numbers;
}

bool CompAsInteger(std::string_view a, std::string_view b) {
  const Result<int64_t> x = text::ParseInt(a), y = text::ParseInt(b);
  if (x && y) return *x < *y;
  return a < b;
}

void UpdateSummaryMessage(pb::PBAssortmentMatch& match) {
  std::string summary;
  if (match.volumestoreport().empty()) {
    summary = "Ingen sortiment i fila matcher med oppdraget i VSYS.\n";
    const std::vector<std::string> expected = assortmentNumbers(match.beforeatserver());
    const std::vector<std::string> found = assortmentNumbers(match.mismatch());
    // The sentence names both sides, so it is left out when either has no numbers.
    if (!expected.empty() && !found.empty()) {
      summary += Sprintf("Vi forventer sortiment %s på oppdraget i VSYS, men fant %s i fila.\n",
                         text::Join(expected, ", "), text::Join(found, ", "));
    }
  } else {
    summary += GetSettings().TimberTrade.NewVolumeOrgNum.Matches(match.orgnum())
                   ? "\nNytt volum for ordren:\n"
                   : "\nSortiment som matcher med ordren:\n";
    for (const std::string& number : assortmentNumbers(match.volumestoreport())) {
      std::vector<const pb::PBAssortmentVolume*> group;
      for (const pb::PBAssortmentVolume& volume : match.volumestoreport()) {
        if (volume.assnum() == number) group.push_back(&volume);
      }
      // The group cannot be empty, since the number was taken from this same list.
      const pb::PBAssortmentVolume& first = *group.front();
      if (group.size() == 1) {
        summary += text::Concat({first.assnum(), " - ", first.assname(), " ", InfoStr(first), ": ",
                                 OneDecimal(first.volume()), "\n"});
        continue;
      }
      // Several entries for one number are possible places for the same volume, so only the first
      // entry's volume is shown, not a sum. The entries then follow without volumes of their own.
      summary += text::Concat({first.assnum(), " - ", first.assname(), ": ",
                               OneDecimal(first.volume()), " kan fordeles på\n"});
      for (const pb::PBAssortmentVolume* volume : group) {
        summary += text::Concat({"- ", InfoStr(*volume), "\n"});
      }
    }
  }
  if (!match.mismatch().empty()) {
    summary += "\nFølgende sortiment matcher ikke med oppdraget i VSYS:\n";
    for (const pb::PBAssortmentVolume& volume : match.mismatch()) {
      if (volume.volume() <= 0) continue;
      summary += text::Concat(
          {volume.assnum(), " - ", volume.assname(), ": ", OneDecimal(volume.volume()), "\n"});
    }
  }
  // The first volume alone decides which note on bark is written, and other volume types give
  // none.
  if (!match.volumestoreport().empty()) {
    switch (match.volumestoreport(0).volumetype()) {
      case pb::PBAssortmentVolume::SOB:
        summary += "\nVolumet er beregnet over bark";
        break;
      case pb::PBAssortmentVolume::SUB:
        summary += "\nVolumet er beregnet under bark";
        break;
      default:
        break;
    }
  }
  match.set_summarymessage(summary);
}

// Compares the ending in lower case and without the dot, so "A.HPR" and "a.pri" both count.
bool IsDmFile(std::string_view file_name) {
  const std::string lower = text::ToLower(file_name);
  return lower.ends_with("hpr") || lower.ends_with("pri");
}

// The flag picks the list of totals and must also agree with each entry's own flag. Numbers are
// compared without regard to case, and 0 is returned when none fits.
double TotalServerVolumeForAssNum(const pb::PBVolumeReport& report, std::string_view ass_num,
                                  bool harvester) {
  double total = 0;
  for (const pb::PBAssortmentVolume& volume :
       harvester ? report.harvesttotals() : report.shippedtotals()) {
    if (text::EqualFold(volume.assnum(), ass_num) && volume.isharvester() == harvester) {
      total += volume.volume();
    }
  }
  return total;
}

// Gives a copy of the first entry whose number is exactly equal, case included, unlike
// TotalServerVolumeForAssNum.
std::optional<pb::PBAssortmentVolume> BeforeMatchForAssNum(const pb::PBAssortmentMatch& match,
                                                           std::string_view ass_num) {
  for (const pb::PBAssortmentVolume& volume : match.beforeatserver()) {
    if (volume.assnum() == ass_num) return volume;
  }
  return std::nullopt;
}

}  // namespace ovra::rireroro
