#include "rireroro/volumes/volumes.h"

#include <algorithm>
#include <map>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "org/companies/registry.h"
#include "rireroro/matches/matches.h"
#include "rireroro/production/production.h"
#include "rireroro/volumes/messages.h"

namespace ovra::rireroro {
namespace {

bool SameAssortment(int64_t number, std::string_view ass_num) {
  return text::EqualFold(Sprintf("%d", number), ass_num);
}

bool IsRealLine(std::string_view line_id) { return line_id != kEmptyLineID; }

void Lower(double& oldest, double updated) { oldest = std::min(oldest, updated); }

pb::PBLine MakeLine(std::string_view id, int64_t price_list, std::string_view buyer,
                    std::string_view connected = {}) {
  pb::PBLine line;
  line.set_id(std::string(id));
  line.set_pricelistnum(price_list);
  line.set_buyer(std::string(buyer));
  line.set_connectedtradeorderid(std::string(connected));
  return line;
}

pb::PBLocation MakeLocation(std::string_view id, std::string_view name) {
  pb::PBLocation location;
  location.set_id(std::string(id));
  location.set_name(std::string(name));
  return location;
}

// Equal assortments by line id; otherwise by number where both are numbers, else as texts.
bool AssortmentBefore(const pb::PBAssortmentVolume& a, const pb::PBAssortmentVolume& b) {
  if (text::EqualFold(a.assnum(), b.assnum())) return a.line().id() < b.line().id();
  return CompAsInteger(a.assnum(), b.assnum());
}

// The line's shipped total at a pickup location, which names the line's buyer there.
const SDTotalShippedToRoadMessage* ShippedTotalAt(const SDVolumeStructs& v,
                                                  std::string_view location_id,
                                                  std::string_view line_id) {
  const auto at = v.ShippedTotal.find(std::string(location_id));
  if (at == v.ShippedTotal.end()) return nullptr;
  for (const SDTotalShippedToRoadMessage& total : at->second) {
    if (total.TradeOrderLineID == line_id) return &total;
  }
  return nullptr;
}

void SortByCreatedDescending(std::vector<pb::PBAssortmentVolume>& volumes) {
  std::stable_sort(volumes.begin(), volumes.end(),
                   [](const auto& a, const auto& b) { return a.created() > b.created(); });
}

// The address of a wreck-and-downgrade list: the endpoint's address without its scheme, under the
// organisation's proxy collection.
std::string WreckPath(const Client& client, std::string_view kind, std::string_view order_id) {
  const tradeendpoints::Endpoint& endpoint = client.GetEndpoint();
  std::string url =
      text::Concat({endpoint.EndpointURL, "/api/v1.1/rest/MeasuringTicket/WreckAndDowngrade/", kind,
                    "/Order/", order_id});
  url = text::ReplaceFirst(url, "https://", "");
  url = text::ReplaceFirst(url, "http://", "");
  return text::Concat({"/", endpoint.OrgNum, "/", url});
}

template <class T>
Result<WreckAnswer<T>> ReadWreck(const Client& client, std::string_view kind,
                                 std::string_view order_id, const OptParms& parms) {
  WreckAnswer<T> read;
  Reply reply = client.Unmarshal(WreckPath(client, kind, order_id), read.list, parms);
  RETURN_IF_ERROR(reply.status());
  if (reply.answer) read.answer = *std::move(reply.answer);
  return read;
}

pb::PBAssortmentVolume FjellvangVolume(const pb::PBAssortmentVolume& machine, double volume) {
  pb::PBAssortmentVolume out;
  out.set_assname(machine.assname());
  out.set_assnum(machine.assnum());
  out.set_volumetype(pb::PBAssortmentVolume::PRICE);
  *out.mutable_line() = MakeLine(machine.assnum(), 0, machine.assnum(), machine.assnum());
  *out.mutable_location() = MakeLocation("Fjellvang", "Fjellvang");
  out.set_isharvester(true);
  out.set_volume(volume);
  return out;
}

template <class List>
void Assign(google::protobuf::RepeatedPtrField<pb::PBAssortmentVolume>& field, const List& list) {
  field.Clear();
  for (const auto& volume : list) *field.Add() = volume;
}

}  // namespace

Result<SDVolumeStructs> FetchAllVolumeStructs(const Client& client, std::string_view order_id,
                                              const OptParms& parms) {
  if (client.GetEndpoint().OrgNum == companies::Fjellvang().orgnum()) {
    SDVolumeStructs everything{.UpdatedFromServer = 0};
    everything.HarvestedTotal.push_back({.ContractorOrderID = std::string(order_id)});
    return everything;
  }
  SDVolumeStructs v;
  ASSIGN_OR_RETURN(auto locations, GetPickupLocations(client, order_id, parms));
  v.PickupLocations = std::move(locations.value);
  Lower(v.UpdatedFromServer, locations.Updated);
  ASSIGN_OR_RETURN(auto produced, GetProducedMessages(client, order_id, parms));
  Lower(v.UpdatedFromServer, produced.Updated);
  v.HarvestedTotal = std::move(produced.value);
  for (const SDPickupLocation& location : v.PickupLocations) {
    ASSIGN_OR_RETURN(auto totals, GetTotalShippedToRoadMessages(client, order_id,
                                                                location.GeopositionID, parms));
    Lower(v.UpdatedFromServer, totals.Updated);
    v.ShippedTotal[location.GeopositionID] = std::move(totals.value);
    ASSIGN_OR_RETURN(auto reported, GetReportedShippedToRoadMessages(
                                        client, order_id, location.GeopositionID, parms));
    Lower(v.UpdatedFromServer, reported.Updated);
    v.ShippedReported[location.GeopositionID] = std::move(reported.value);
  }
  return v;
}

Result<WreckAnswer<SDWreckageAndDowngradePerAssortment>> WreckAndDowngradePerAssortment(
    const Client& client, std::string_view order_id, const OptParms& parms) {
  return ReadWreck<SDWreckageAndDowngradePerAssortment>(client, "Assortment", order_id, parms);
}

Result<WreckAnswer<SDWreckageAndDowngradeTotal>> WreckAndDowngradeTotal(const Client& client,
                                                                        std::string_view order_id,
                                                                        const OptParms& parms) {
  return ReadWreck<SDWreckageAndDowngradeTotal>(client, "Total", order_id, parms);
}

std::optional<pb::PBLine> PriceListForLine(const SDVolumeStructs& v, std::string_view line_id) {
  const SDTotalProducedMessage* total = HarvestedVolume(v, line_id);
  if (!total) return std::nullopt;
  return MakeLine(line_id, total->PriceListNum, BuyerForLine(v, line_id));
}

double TotalShippedVolumeForAssNum(const SDVolumeStructs& v, std::string_view ass_num,
                                   std::string_view location_id) {
  double sum = 0;
  for (const auto& [key, totals] : v.ShippedTotal) {
    for (const SDTotalShippedToRoadMessage& total : totals) {
      if (!SameAssortment(total.AssortmentNum, ass_num)) continue;
      if (!location_id.empty() && total.GeoPositionID != location_id) continue;
      sum += total.TotalVolume;
    }
  }
  return sum;
}

double TotalHarvestedVolumeForAssNum(const SDVolumeStructs& v, std::string_view ass_num) {
  double sum = 0;
  for (const SDTotalProducedMessage& total : v.HarvestedTotal) {
    if (SameAssortment(total.AssortmentNum, ass_num)) sum += total.TotalVolume;
  }
  return sum;
}

std::optional<pb::PBLine> ForwarderLineForAssNum(const SDVolumeStructs& v, std::string_view ass_num,
                                                 std::string_view location_id) {
  for (const auto& [key, totals] : v.ShippedTotal) {
    for (const SDTotalShippedToRoadMessage& total : totals) {
      // The empty line's total names no order line, so nothing may be reported on it.
      if (total.GeoPositionID != location_id || !IsRealLine(total.TradeOrderLineID) ||
          !SameAssortment(total.AssortmentNum, ass_num)) {
        continue;
      }
      // The buyer of the line at this location: it may go to another elsewhere.
      return MakeLine(total.TradeOrderLineID, total.PriceListNum, BuyerNumberDisplayName(&total),
                      total.ConnectedTradeOrderID);
    }
  }
  return std::nullopt;
}

std::vector<pb::PBLine> HarvesterLinesForAssNum(const SDVolumeStructs& v,
                                                std::string_view ass_num) {
  std::map<std::string, pb::PBLine> by_id;  // Byte order of the ids.
  for (const SDTotalProducedMessage& total : v.HarvestedTotal) {
    if (!IsRealLine(total.TradeOrderLineID) || !SameAssortment(total.AssortmentNum, ass_num)) {
      continue;
    }
    by_id[total.TradeOrderLineID] = MakeLine(total.TradeOrderLineID, total.PriceListNum,
                                             BuyerForLine(v, total.TradeOrderLineID));
  }
  std::vector<pb::PBLine> lines;
  for (auto& [id, line] : by_id) lines.push_back(std::move(line));
  return lines;
}

SDTotalShippedToRoadMessages ShippedTotalForPickupLocation(const SDVolumeStructs& v,
                                                           std::string_view geoposition_id) {
  SDTotalShippedToRoadMessages found;
  for (const auto& [key, totals] : v.ShippedTotal) {
    for (const SDTotalShippedToRoadMessage& total : totals) {
      if (total.GeoPositionID == geoposition_id) found.push_back(total);
    }
  }
  return found;
}

std::optional<pb::PBLocation> GeoLocation(const SDVolumeStructs& v, std::string_view location_id) {
  if (v.PickupLocations.empty()) {
    log::Errorf("No pickup locations (looking for '%v')", location_id);
    return std::nullopt;
  }
  if (location_id.empty()) {
    const SDPickupLocation& first = v.PickupLocations.front();
    return MakeLocation(first.GeopositionID, first.Name);
  }
  for (const SDPickupLocation& location : v.PickupLocations) {
    if (location.GeopositionID == location_id) return MakeLocation(location_id, location.Name);
  }
  return std::nullopt;
}

std::string GeoLocationName(const SDVolumeStructs& v, std::string_view location_id) {
  for (const SDPickupLocation& location : v.PickupLocations) {
    if (location.GeopositionID == location_id) return location.Name;
  }
  return "";
}

std::vector<pb::PBLocation> GeoLocations(const SDVolumeStructs& v) {
  std::vector<pb::PBLocation> locations;
  for (const auto& [key, totals] : v.ShippedTotal) {
    locations.push_back(MakeLocation(key, GeoLocationName(v, key)));
  }
  std::stable_sort(locations.begin(), locations.end(),
                   [](const auto& a, const auto& b) { return a.name() < b.name(); });
  return locations;
}

std::vector<std::string> GeoLocationNames(const SDVolumeStructs& v) {
  std::vector<std::string> names;
  for (const auto& [key, totals] : v.ShippedTotal) {
    names.push_back(text::ReplaceAll(GeoLocationName(v, key), ",", ""));
  }
  return names;
}

std::string BuyerForLine(const SDVolumeStructs& v, std::string_view line_id) {
  for (const auto& [key, totals] : v.ShippedTotal) {
    for (const SDTotalShippedToRoadMessage& total : totals) {
      if (total.TradeOrderLineID == line_id) return BuyerNumberDisplayName(&total);
    }
  }
  return "";
}

bool HasAssortment(const SDVolumeStructs& v, std::string_view ass_num) {
  return std::ranges::any_of(v.HarvestedTotal, [&](const SDTotalProducedMessage& total) {
    return IsRealLine(total.TradeOrderLineID) &&
           text::EqualFold(ass_num, Sprintf("%d", total.AssortmentNum));
  });
}

std::vector<pb::PBAssortmentVolume> ShippedTotals(const SDVolumeStructs& v, bool include_empty) {
  std::vector<pb::PBAssortmentVolume> volumes;
  for (const auto& [key, totals] : v.ShippedTotal) {
    for (const SDTotalShippedToRoadMessage& total : totals) {
      if (!include_empty && !IsRealLine(total.TradeOrderLineID)) continue;
      pb::PBAssortmentVolume& volume = volumes.emplace_back();
      volume.set_assname(total.AssortmentName);
      volume.set_assnum(Sprintf("%d", total.AssortmentNum));
      volume.set_volume(total.TotalVolume);
      *volume.mutable_line() =
          MakeLine(total.TradeOrderLineID, total.PriceListNum, BuyerNumberDisplayName(&total),
                   total.ConnectedTradeOrderID);
      *volume.mutable_location() = MakeLocation(key, GeoLocationName(v, key));
      volume.set_isharvester(false);
    }
  }
  std::stable_sort(volumes.begin(), volumes.end(), AssortmentBefore);
  return volumes;
}

std::vector<pb::PBAssortmentVolume> HarvestTotals(const SDVolumeStructs& v, bool include_empty) {
  std::vector<pb::PBAssortmentVolume> volumes;
  for (const SDTotalProducedMessage& total : v.HarvestedTotal) {
    if (!include_empty && !IsRealLine(total.TradeOrderLineID)) continue;
    pb::PBAssortmentVolume& volume = volumes.emplace_back();
    volume.set_assname(total.AssortmentName);
    volume.set_assnum(Sprintf("%d", total.AssortmentNum));
    volume.set_volume(total.TotalVolume);
    *volume.mutable_line() = MakeLine(total.TradeOrderLineID, total.PriceListNum,
                                      BuyerForLine(v, total.TradeOrderLineID));
    volume.set_isharvester(true);
  }
  std::stable_sort(volumes.begin(), volumes.end(), AssortmentBefore);
  return volumes;
}

std::vector<pb::PBAssortmentVolume> ShippedMessages(const SDVolumeStructs& v) {
  std::vector<pb::PBAssortmentVolume> volumes;
  for (const auto& [key, messages] : v.ShippedReported) {
    for (const SDReportedShippedToRoadMessage& message : messages) {
      pb::PBAssortmentVolume& volume = volumes.emplace_back();
      volume.set_assname(message.AssortmentName);
      volume.set_assnum(Sprintf("%d", message.AssortmentNum));
      volume.set_volume(message.Volume);
      if (auto line = PriceListForLine(v, message.TradeOrderLineID)) {
        *volume.mutable_line() = *std::move(line);
        if (const SDTotalShippedToRoadMessage* total =
                ShippedTotalAt(v, key, message.TradeOrderLineID)) {
          volume.mutable_line()->set_buyer(BuyerNumberDisplayName(total));
        }
      }
      *volume.mutable_location() = MakeLocation(key, GeoLocationName(v, key));
      volume.set_isharvester(false);
      volume.set_created(message.Created);
      volume.set_createdby(message.CreatedByName);
    }
  }
  SortByCreatedDescending(volumes);
  return volumes;
}

std::vector<pb::PBAssortmentVolume> HarvestMessages(const SDVolumeStructs& v) {
  std::vector<pb::PBAssortmentVolume> volumes;
  for (const SDTotalProducedMessage& total : v.HarvestedTotal) {
    for (const SDReportedProducedMessage& message : total.ProducedMessages) {
      pb::PBAssortmentVolume& volume = volumes.emplace_back();
      volume.set_assname(message.AssortmentName);
      volume.set_assnum(Sprintf("%d", message.AssortmentNum));
      volume.set_volume(message.Volume);
      *volume.mutable_line() = MakeLine(total.TradeOrderLineID, total.PriceListNum,
                                        BuyerForLine(v, total.TradeOrderLineID));
      volume.set_isharvester(true);
      volume.set_created(message.Created);
      volume.set_createdby(message.CreatedByName);
    }
  }
  SortByCreatedDescending(volumes);
  return volumes;
}

std::string normalizedBuyerName(std::string_view name) {
  return text::ToLower(text::Join(text::Fields(name), " "));
}

std::string BuyerDisplayName(std::string_view name, int64_t number) {
  const std::string_view trimmed = text::TrimSpace(name);
  if (!trimmed.empty() && number > 0) return Sprintf("%s (%d)", trimmed, number);
  if (!trimmed.empty()) return std::string(trimmed);
  if (number > 0) return Sprintf("%d", number);
  return "";
}

std::string BuyerNumberDisplayName(const SDTotalShippedToRoadMessage* total) {
  if (!total) return "";
  std::string_view name = text::TrimSpace(total->NextBuyerVsysName);
  if (name.empty()) name = total->NextBuyerName;
  return BuyerDisplayName(name, total->NextBuyerVsysNum);
}

std::string BuyerColumnDisplayName(const SDTotalShippedToRoadMessage* total) {
  if (!total) return "";
  const std::string_view buyer = text::TrimSpace(total->NextBuyerName);
  const std::string_view vsys = text::TrimSpace(total->NextBuyerVsysName);
  if (vsys.empty() || normalizedBuyerName(vsys) == normalizedBuyerName(buyer)) {
    return BuyerDisplayName(buyer, total->NextBuyerVsysNum);
  }
  if (buyer.empty()) return BuyerDisplayName(vsys, total->NextBuyerVsysNum);
  return Sprintf("%s / %s", buyer, BuyerDisplayName(vsys, total->NextBuyerVsysNum));
}

void MatchHarvestedByAssortment(const SDVolumeStructs& v,
                                const std::vector<pb::PBAssortmentVolume>& machine,
                                pb::PBAssortmentMatch& match) {
  if (!companies::HasVsys(match.orgnum()) || match.orgnum() == companies::Fjellvang().orgnum()) {
    log::Debugf("Everything is a match for %v", match.orgnum());
    match.clear_beforeatserver();
    match.clear_volumestoreport();
    for (const pb::PBAssortmentVolume& volume : machine) {
      *match.add_beforeatserver() = FjellvangVolume(volume, 0);
    }
    for (const pb::PBAssortmentVolume& volume : machine) {
      *match.add_volumestoreport() = FjellvangVolume(volume, volume.volume());
    }
    return;
  }
  std::vector<pb::PBAssortmentVolume> to_report;
  std::vector<pb::PBAssortmentVolume> mismatch;
  for (const pb::PBAssortmentVolume& volume : machine) {
    if (!HasAssortment(v, volume.assnum())) {
      mismatch.push_back(volume);
      continue;
    }
    const std::vector<pb::PBLine> lines = HarvesterLinesForAssNum(v, volume.assnum());
    for (size_t j = 0; j < lines.size(); ++j) {
      pb::PBAssortmentVolume& copy = to_report.emplace_back(volume);
      *copy.mutable_line() = lines[j];
      const SDTotalProducedMessage* total = HarvestedVolume(v, lines[j].id());
      double reported = total ? total->TotalVolume : 0;
      // The first line takes the change of the whole assortment.
      if (j == 0) reported += volume.volume() - TotalHarvestedVolumeForAssNum(v, volume.assnum());
      copy.set_volume(reported);
    }
  }
  Assign(*match.mutable_beforeatserver(), HarvestTotals(v, true));
  Assign(*match.mutable_volumestoreport(), to_report);
  Assign(*match.mutable_mismatch(), mismatch);
  match.clear_deltasreported();
}

void MatchShippedByAssortment(const SDVolumeStructs& v,
                              const std::vector<pb::PBAssortmentVolume>& machine,
                              pb::PBAssortmentMatch& match, std::string_view location_id) {
  const std::optional<pb::PBLocation> location = GeoLocation(v, location_id);
  if (!location) {
    log::Errorf("No location found for %v", location_id);
    return;
  }
  const bool several_locations = GeoLocations(v).size() > 1;
  std::vector<pb::PBAssortmentVolume> to_report;
  std::vector<pb::PBAssortmentVolume> mismatch;
  for (const pb::PBAssortmentVolume& volume : machine) {
    const std::optional<pb::PBLine> line =
        ForwarderLineForAssNum(v, volume.assnum(), location->id());
    if (!HasAssortment(v, volume.assnum())) {
      log::Infof("No valid order lines for ass num '%v'", volume.assnum());
      mismatch.push_back(volume);
      continue;
    }
    pb::PBAssortmentVolume& copy = to_report.emplace_back(volume);
    if (line) {
      *copy.mutable_line() = *line;
    } else {
      copy.clear_line();
    }
    *copy.mutable_location() = *location;
    const double change = volume.volume() - TotalShippedVolumeForAssNum(v, volume.assnum());
    if (line) {
      // The line's own total plus the change of the assortment over all locations: other lines
      // of the assortment at the location, and its empty line, keep what they have.
      const SDTotalShippedToRoadMessage* own =
          ShippedVolume(v, line->id(), location->id(), line->connectedtradeorderid());
      copy.set_volume((own ? own->TotalVolume : 0) + change);
    } else if (several_locations) {
      copy.set_volume(TotalShippedVolumeForAssNum(v, volume.assnum(), location->id()) + change);
    }
  }
  Assign(*match.mutable_beforeatserver(), ShippedTotals(v, true));
  Assign(*match.mutable_volumestoreport(), to_report);
  Assign(*match.mutable_mismatch(), mismatch);
  match.clear_deltasreported();
}

}  // namespace ovra::rireroro
