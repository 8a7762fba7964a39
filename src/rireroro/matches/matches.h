// The rules on an assortment match: the outcome of comparing the assortments of a machine's
// production file with those of its order in the trade system. Its queue key, the machine's box
// number, the move of reported volumes, the summary shown to the user, which files are production
// files, and totals and ordering by assortment number. Whether an order's metadata matches an
// assignment or is due for a refresh is in model/ordermetadata.
//
// Functions of plain messages; any thread may call them on messages it owns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/messages/messages.h"

namespace ovra::rireroro {

// "ORGNUM_ORDERID_prod" for a harvester's match, "..._forw" for a forwarder's.
std::string Key(const pb::PBAssortmentMatch& match);

// The last run of digits in the match's network name; 0 without one (logged), and the largest
// number for a run too long to read.
int64_t BoxNumberFromSsid(const pb::PBAssortmentMatch& match);

// "310 (Sagbruk), Stikkvei": the line's price list and buyer, and the location.
std::string InfoStr(const pb::PBAssortmentVolume& volume);

// Moves each volume to report whose line is that of a reported volume over to the deltas
// reported. Volumes without a line stay.
void RemoveFromVolumesToReportAndMoveToDeltasReported(
    pb::PBAssortmentMatch& match, const std::vector<pb::PBAssortmentVolume>& reported);

// Sets the Norwegian summary of what matched, what is to be reported and what did not match.
void UpdateSummaryMessage(pb::PBAssortmentMatch& match);

// The distinct assortment numbers that are not empty, in CompAsInteger's order.
std::vector<std::string> assortmentNumbers(
    const google::protobuf::RepeatedPtrField<pb::PBAssortmentVolume>& volumes);

// Whether a file is a harvester's production file, by the end of its name in any case.
bool IsDmFile(std::string_view file_name);

double TotalServerVolumeForAssNum(const pb::PBVolumeReport& report, std::string_view ass_num,
                                  bool harvester);

// Numbers by their value when both are numbers, else texts by their bytes.
bool CompAsInteger(std::string_view a, std::string_view b);

std::optional<pb::PBAssortmentVolume> BeforeMatchForAssNum(const pb::PBAssortmentMatch& match,
                                                           std::string_view ass_num);

}  // namespace ovra::rireroro
