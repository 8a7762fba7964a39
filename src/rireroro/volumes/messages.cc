#include "rireroro/volumes/messages.h"

#include <cmath>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/oqtime/layout.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/number.h"
#include "schema/json/message_json.h"
#include "schema/wire/log_text.h"

namespace ovra::rireroro {
namespace {

constexpr double kSmallestProducedChange = 0.1;

bool HasRealLine(const pb::PBAssortmentVolume& volume) {
  return volume.has_line() && !volume.line().id().empty() && volume.line().id() != kEmptyLineID;
}

std::string VolumeJson(const pb::PBAssortmentVolume& volume) {
  const pb::PBAssortmentVolume shown = ShownVolume(volume);
  Result<std::string> json = ToJson(shown);
  return json ? *json : wire::LogText(shown);
}

// The change that a volume to report makes to the trade system's total. Both are written in
// decimals, which binary numbers hold only nearly, so the change is taken to a millionth of a
// cubic metre: 120.1 - 120 is then 0.1, not a hair below the smallest change reported. A change
// that is no number, or too large for a message to carry, is refused: posted, it would corrupt the
// order's totals.
Result<double> ChangeOf(const pb::PBAssortmentVolume& volume, double total) {
  const double change = volume.volumeisdelta() ? volume.volume() : volume.volume() - total;
  const double settled = std::round(change * 1e6) / 1e6;
  if (!std::isfinite(settled) || std::abs(settled) >= 0x1p63) {
    return NewLocalizedErrf("ugyldig volum %v for sortiment %v på linje %v",
                            "invalid volume %v for assortment %v on line %v", change,
                            volume.assnum(), volume.line().id());
  }
  return settled;
}

}  // namespace

pb::PBAssortmentVolume ShownVolume(pb::PBAssortmentVolume volume) {
  if (volume.has_line()) volume.mutable_line()->clear_buyer();
  volume.clear_createdby();
  return volume;
}

const SDTotalProducedMessage* HarvestedVolume(const SDVolumeStructs& v, std::string_view line_id) {
  for (const SDTotalProducedMessage& total : v.HarvestedTotal) {
    if (total.TradeOrderLineID == line_id) return &total;
  }
  return nullptr;
}

const SDTotalShippedToRoadMessage* ShippedVolume(const SDVolumeStructs& v, std::string_view line_id,
                                                 std::string_view location_id,
                                                 std::string_view connected_trade_order_id) {
  const auto at = v.ShippedTotal.find(std::string(location_id));
  if (at == v.ShippedTotal.end()) return nullptr;
  for (const SDTotalShippedToRoadMessage& total : at->second) {
    if (total.TradeOrderLineID == line_id &&
        total.ConnectedTradeOrderID == connected_trade_order_id) {
      return &total;
    }
  }
  return nullptr;
}

Result<std::optional<SDPostProducedMessage>> CreateProducedMessage(
    const SDVolumeStructs& v, const pb::PBAssortmentVolume* volume, std::string_view order_id) {
  if (!volume) return Errorf("unable to create produced message without totals");
  if (text::IsBlank(order_id)) return Errorf("unable to create produced message without order id");
  if (!HasRealLine(*volume)) {
    return Errorf("invalid line in report message %v", wire::LogText(ShownVolume(*volume)));
  }
  const SDTotalProducedMessage* total = HarvestedVolume(v, volume->line().id());
  if (!total) return Errorf("unknown line %v", volume->line().id());
  ASSIGN_OR_RETURN(const double change, ChangeOf(*volume, total->TotalVolume));
  if (std::abs(change) < kSmallestProducedChange) {
    log::Infof("Skipping small volume %v report for %v - %v", change, total->AssortmentName,
               total->TradeOrderLineID);
    return std::nullopt;
  }
  return SDPostProducedMessage{.ContractorOrderId = std::string(order_id),
                               .TradeOrderLineID = total->TradeOrderLineID,
                               .Volume = change};
}

Result<std::vector<VolumeToReportAndPostMessageProduced>> CreateHarvestedMessages(
    const SDVolumeStructs& v, const pb::PBAssortmentMatch& match) {
  std::vector<VolumeToReportAndPostMessageProduced> pairs;
  for (const pb::PBAssortmentVolume& volume : match.volumestoreport()) {
    ASSIGN_OR_RETURN(auto message, CreateProducedMessage(v, &volume, match.orderid()));
    if (message) pairs.push_back({&volume, *std::move(message)});
  }
  return pairs;
}

Result<std::optional<SDPostShippedToRoadMessage>> CreateShippedToRoadMessage(
    const SDVolumeStructs& v, const pb::PBAssortmentVolume& volume) {
  if (!volume.has_line() || volume.line().id().empty() || !volume.has_location() ||
      volume.location().id().empty()) {
    return Errorf("invalid report message %v", VolumeJson(volume));
  }
  const SDTotalShippedToRoadMessage* total = ShippedVolume(
      v, volume.line().id(), volume.location().id(), volume.line().connectedtradeorderid());
  if (!total) return Errorf("unable to find existing shipped volume for %v", VolumeJson(volume));
  ASSIGN_OR_RETURN(const double change, ChangeOf(volume, total->TotalVolume));
  const int64_t rounded = RoundToInt64(change);  // Halves away from zero.
  if (rounded == 0) {
    log::Infof("Skip empty volume report for %v - %v", total->AssortmentNum, total->AssortmentName);
    return std::nullopt;
  }
  log::Debugf("Created new shipped message volume %v for ass %v - %v", rounded,
              total->AssortmentNum, total->AssortmentName);
  return SDPostShippedToRoadMessage{
      .ContractorOrderID = total->ContractorOrderID,
      .TradeOrderLineID = total->TradeOrderLineID,
      .GeoPositionID = total->GeoPositionID,
      .ConnectedTradeOrderID = total->ConnectedTradeOrderID,
      .Volume = rounded,
      .AssortmentNum = total->AssortmentNum,
      .VolumeDeliveredToRoadGroupID = total->VolumeDeliveredToRoadGroupID};
}

Result<std::vector<VolumeToReportAndPostMessage>> CreateShippedToRoadMessages(
    const SDVolumeStructs& v, pb::PBAssortmentMatch& match) {
  match.clear_deltasreported();
  std::vector<VolumeToReportAndPostMessage> pairs;
  for (const pb::PBAssortmentVolume& volume : match.volumestoreport()) {
    ASSIGN_OR_RETURN(auto message, CreateShippedToRoadMessage(v, volume));
    if (message) pairs.push_back({&volume, *std::move(message)});
  }
  return pairs;
}

LatestStamp latestProducedMessageStamp(const SDTotalProducedMessages& totals,
                                       std::string_view ass_num) {
  LatestStamp latest;
  for (const SDTotalProducedMessage& total : totals) {
    if (Sprintf("%d", total.AssortmentNum) != ass_num) continue;
    for (const SDReportedProducedMessage& message : total.ProducedMessages) {
      log::Debugf("SD Checking latest production message stamp for %v", message.Created);
      const Result<Time> created = oqtime::ParseLenient(message.Created);
      if (!created) {
        log::Warnf("SD Unable to parse %v: %v", message.Created, created.error());
        continue;
      }
      if (latest.text.empty() || *created > latest.time) latest = {*created, message.Created};
    }
  }
  log::Debugf("SD The latest registered production message found for ass '%v' was at '%v'", ass_num,
              latest.text);
  return latest;
}

std::string LatestProducedMessageStamp(const SDTotalProducedMessages& totals,
                                       const std::vector<pb::PBAssortmentVolume>& new_totals) {
  LatestStamp latest;
  for (const pb::PBAssortmentVolume& volume : new_totals) {
    if (volume.volume() == 0) continue;
    LatestStamp stamp = latestProducedMessageStamp(totals, volume.assnum());
    if (!stamp.text.empty() && (latest.text.empty() || stamp.time > latest.time)) {
      latest = std::move(stamp);
    }
  }
  log::Debugf("SD latest produced message for %v new totals was '%v'", new_totals.size(),
              latest.text);
  return latest.text;
}

Result<bool> AreAllNewTotalsAfter(const SDTotalProducedMessages& totals,
                                  const std::vector<pb::PBAssortmentVolume>& new_totals,
                                  std::string_view stamp) {
  Time after = oqtime::kZeroTime;
  if (!stamp.empty()) {
    Result<Time> parsed = oqtime::ParseLenient(stamp);
    if (!parsed) {
      log::Errorf("SD Unable to parse afterTimeStr %v: %v", stamp, parsed.error());
      return parsed.error();
    }
    after = *parsed;
  }
  for (const pb::PBAssortmentVolume& volume : new_totals) {
    // Nothing was produced, so the trade system has nothing to register for it.
    if (volume.volume() == 0) continue;
    const LatestStamp latest = latestProducedMessageStamp(totals, volume.assnum());
    // An assortment without any readable message is never after.
    if (!latest.text.empty() && latest.time > after) {
      log::Debugf("SD Found latest created '%v' for ass '%v', which is after after '%v'",
                  latest.text, volume.assnum(), stamp);
      continue;
    }
    log::Debugf("SD Found latest created '%v' for ass '%v', which is NOT after '%v'", latest.text,
                volume.assnum(), stamp);
    return false;
  }
  log::Debugf("SD All relevant produced messages now created after '%v'", oqtime::ToString(after));
  return true;
}

bool HasMessageFromAny(const SDTotalProducedMessages& totals,
                       const std::vector<std::string>& user_names) {
  for (const SDTotalProducedMessage& total : totals) {
    for (const SDReportedProducedMessage& message : total.ProducedMessages) {
      for (const std::string& name : user_names) {
        if (text::EqualFold(message.CreatedBy, name) ||
            text::EqualFold(message.CreatedByName, name)) {
          return true;
        }
      }
    }
  }
  return false;
}

double Volume(const SDTotalShippedToRoadMessages& totals) {
  double sum = 0;
  for (const SDTotalShippedToRoadMessage& total : totals) sum += total.TotalVolume;
  return sum;
}

}  // namespace ovra::rireroro
