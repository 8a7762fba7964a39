// The messages that report a match's volumes to the trade system: a produced message per
// harvester line and a shipped-to-road message per forwarder line and pickup location, each
// carrying the change from the trade system's present total. And, from the produced totals, when
// production was last registered, by which the upload queue sees that a raw file has been taken in.
//
// Free functions over structures and matches that the caller owns and does not change meanwhile.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "rireroro/records/production.h"
#include "rireroro/records/volume_structs.h"
#include "schema/messages/messages.h"

namespace ovra::rireroro {

// A message and the volume of the match that it reports; the volume is the match's own, so that
// exactly it can be moved aside once posted. Valid while the match is not changed.
struct VolumeToReportAndPostMessageProduced {
  const pb::PBAssortmentVolume* VolumeToReport = nullptr;
  SDPostProducedMessage PostMessage;
};
struct VolumeToReportAndPostMessage {
  const pb::PBAssortmentVolume* VolumeToReport = nullptr;
  SDPostShippedToRoadMessage PostMessage;
};

// A change below 0.1 m³ is not reported.
Result<std::vector<VolumeToReportAndPostMessageProduced>> CreateHarvestedMessages(
    const SDVolumeStructs& v, const pb::PBAssortmentMatch& match);
Result<std::optional<SDPostProducedMessage>> CreateProducedMessage(
    const SDVolumeStructs& v, const pb::PBAssortmentVolume* volume, std::string_view order_id);
// Empties the match's reported deltas first. A change rounds to whole m³, halves away from zero.
Result<std::vector<VolumeToReportAndPostMessage>> CreateShippedToRoadMessages(
    const SDVolumeStructs& v, pb::PBAssortmentMatch& match);
Result<std::optional<SDPostShippedToRoadMessage>> CreateShippedToRoadMessage(
    const SDVolumeStructs& v, const pb::PBAssortmentVolume& volume);

// A volume as log lines and error texts may show it: without the buyer of its line and whoever
// registered it, who may be persons.
pb::PBAssortmentVolume ShownVolume(pb::PBAssortmentVolume volume);

const SDTotalProducedMessage* HarvestedVolume(const SDVolumeStructs& v, std::string_view line_id);
const SDTotalShippedToRoadMessage* ShippedVolume(const SDVolumeStructs& v, std::string_view line_id,
                                                 std::string_view location_id,
                                                 std::string_view connected_trade_order_id);

// Produced-message stamps, as the trade system writes them.

struct LatestStamp {
  Time time;  // The zero time when there is none.
  std::string text;
};
LatestStamp latestProducedMessageStamp(const SDTotalProducedMessages& totals,
                                       std::string_view ass_num);
// Over the new totals with a volume.
std::string LatestProducedMessageStamp(const SDTotalProducedMessages& totals,
                                       const std::vector<pb::PBAssortmentVolume>& new_totals);
// Whether every new total with a volume has a produced message for its assortment after the stamp
// (any, when empty). A total of zero needs none.
Result<bool> AreAllNewTotalsAfter(const SDTotalProducedMessages& totals,
                                  const std::vector<pb::PBAssortmentVolume>& new_totals,
                                  std::string_view stamp);
bool HasMessageFromAny(const SDTotalProducedMessages& totals,
                       const std::vector<std::string>& user_names);

double Volume(const SDTotalShippedToRoadMessages& totals);

}  // namespace ovra::rireroro
