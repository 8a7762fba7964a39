/*
 * Reads and writes a volume entry without losing keys that the record does not name. Reading fills
 * the typed members and puts the other keys in Rest; writing puts out the members and then Rest.
 * Both directions use IsNamed to decide which side a key belongs to.
 */
#include "rireroro/records/volume_delivered.h"

#include <algorithm>

#include "base/value/json.h"

namespace ovra::rireroro {
namespace {

// Must list the same keys as the record's field table: a field missing here would be read into
// Rest too and written twice. The match is case-sensitive.
bool IsNamed(std::string_view key) {
  static constexpr std::string_view kNamed[] = {"VolumeDeliveredToRoadGroupId",
                                                "OrderLineId",
                                                "OrderLineNum",
                                                "AssortmentName",
                                                "AssortmentNum",
                                                "NextBuyerName",
                                                "NextBuyerOrgNum",
                                                "TransportMode",
                                                "VolumeConnected",
                                                "VolumeDeliveredToRoad",
                                                "VolumeOnHold",
                                                "VolumePostponed",
                                                "VolumeReadyToShip",
                                                "VolumeShipped",
                                                "EverythingDeliveredToRoad"};
  return std::ranges::find(kNamed, key) != std::end(kNamed);
}

}  // namespace

void MarshalJSON(JsonWriter& writer, const SDVolumeDeliveredToRoadGroup& group) {
  writer.BeginObject();
  writer.Fields(group);
  for (const auto& [key, value] : group.Rest) {
    // Keeps a named key that was put in Rest from appearing twice.
    if (IsNamed(key)) continue;
    writer.Key(key);
    writer.Write(value);
  }
  writer.EndObject();
}

Status UnmarshalJSON(const JsonNode& node, SDVolumeDeliveredToRoadGroup& group) {
  const Status named = ReadFields(node, group);
  Value all;
  RETURN_IF_ERROR(ReadJson(node, all));
  if (const ValueMap* map = all.IfMap()) {
    for (const auto& [key, value] : *map) {
      if (!IsNamed(key)) group.Rest[key] = value;
    }
  }
  // Returned last, so Rest is filled even when a named field failed.
  return named;
}

}  // namespace ovra::rireroro
