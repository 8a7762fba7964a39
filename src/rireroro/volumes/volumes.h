// An order's volumes in the trade system, and how a machine's totals are matched against them.
//
// FetchAllVolumeStructs reads the order's pickup locations, produced totals and shipped totals
// through a Client into a fresh SDVolumeStructs; the questions below read it; the matching says
// which volume must be reported on which line (and pickup location) so that the trade system's
// totals become the machine's; messages.h turns the result into the messages that are posted.
//
// Free functions. The structures are the caller's: nothing here locks or keeps state, so threads
// may call at once on structures that they do not change meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "rireroro/client/client.h"
#include "rireroro/records/production.h"
#include "rireroro/records/volume_structs.h"
#include "schema/messages/messages.h"

namespace ovra::rireroro {

// Fetching. The parameters go to every read unchanged. A failed read fails the whole: there is
// never a partly filled answer. The Fjellvang organisation's orders are never read: every volume
// of theirs counts as matched.
Result<SDVolumeStructs> FetchAllVolumeStructs(const Client& client, std::string_view order_id,
                                              const OptParms& parms = {});

Result<WreckAnswer<SDWreckageAndDowngradePerAssortment>> WreckAndDowngradePerAssortment(
    const Client& client, std::string_view order_id, const OptParms& parms = {});
Result<WreckAnswer<SDWreckageAndDowngradeTotal>> WreckAndDowngradeTotal(const Client& client,
                                                                        std::string_view order_id,
                                                                        const OptParms& parms = {});

// Questions. An assortment is compared loosely: the record's number in decimal against the text,
// ignoring case ("1010" matches 1010, "01010" does not).

std::optional<pb::PBLine> PriceListForLine(const SDVolumeStructs& v, std::string_view line_id);
// Over all pickup locations, or only `location_id` when that is not empty.
double TotalShippedVolumeForAssNum(const SDVolumeStructs& v, std::string_view ass_num,
                                   std::string_view location_id = {});
// The empty line's total included.
double TotalHarvestedVolumeForAssNum(const SDVolumeStructs& v, std::string_view ass_num);
std::optional<pb::PBLine> ForwarderLineForAssNum(const SDVolumeStructs& v, std::string_view ass_num,
                                                 std::string_view location_id);
// One per real line, by ascending line id.
std::vector<pb::PBLine> HarvesterLinesForAssNum(const SDVolumeStructs& v, std::string_view ass_num);
SDTotalShippedToRoadMessages ShippedTotalForPickupLocation(const SDVolumeStructs& v,
                                                           std::string_view geoposition_id);
// An empty id gives the first pickup location.
std::optional<pb::PBLocation> GeoLocation(const SDVolumeStructs& v, std::string_view location_id);
std::string GeoLocationName(const SDVolumeStructs& v, std::string_view location_id);
// The locations that have shipped totals, by name.
std::vector<pb::PBLocation> GeoLocations(const SDVolumeStructs& v);
std::vector<std::string> GeoLocationNames(const SDVolumeStructs& v);
std::string BuyerForLine(const SDVolumeStructs& v, std::string_view line_id);
// Whether a real produced line has the assortment.
bool HasAssortment(const SDVolumeStructs& v, std::string_view ass_num);

// Views for display, ordered by assortment number and then line id.
std::vector<pb::PBAssortmentVolume> ShippedTotals(const SDVolumeStructs& v, bool include_empty);
std::vector<pb::PBAssortmentVolume> HarvestTotals(const SDVolumeStructs& v, bool include_empty);
// The reported messages, newest first.
std::vector<pb::PBAssortmentVolume> ShippedMessages(const SDVolumeStructs& v);
std::vector<pb::PBAssortmentVolume> HarvestMessages(const SDVolumeStructs& v);

// Buyer names.
std::string normalizedBuyerName(std::string_view name);
std::string BuyerDisplayName(std::string_view name, int64_t number);
std::string BuyerNumberDisplayName(const SDTotalShippedToRoadMessage* total);
std::string BuyerColumnDisplayName(const SDTotalShippedToRoadMessage* total);

// Matching fills the match in place.

// The first line of an assortment, by line id, takes the assortment's whole change; the others
// keep their totals. Assortments without a real line are mismatches. For organisations without
// the trade system, and for Fjellvang, everything matches.
void MatchHarvestedByAssortment(const SDVolumeStructs& v,
                                const std::vector<pb::PBAssortmentVolume>& machine,
                                pb::PBAssortmentMatch& match);
// At the forwarder's pickup location; a location that the order lacks leaves the match as it was.
void MatchShippedByAssortment(const SDVolumeStructs& v,
                              const std::vector<pb::PBAssortmentVolume>& machine,
                              pb::PBAssortmentMatch& match, std::string_view location_id);

}  // namespace ovra::rireroro
