/*
 * Copies a register party field by field into the older record, and scans an order's key figure
 * lines for volume of one assortment; both work from their arguments alone.
 */
#include "rireroro/model/party_and_figures.h"

#include <algorithm>

namespace ovra::rireroro {

RetroPartyResult ToParty(const SDMergedParty& party) {
  return {
      .PartyId = party.PartyID,
      .OrgNum = party.OrgNum,
      .OrgTypeNum = party.OrgTypeNum,
      .Name = party.Name,
      .Name2 = party.Name2,
      .Inactive = party.Inactive,
      .InactiveDate = party.InactiveDate,
      .Address = party.Address,
      .ZipCode = party.ZipCode,
      .City = party.City,
      .CountryCode = party.CountryCode,
      .CountryName = party.CountryName,
      .CountyNum = party.CountyNum,
      .EMail = party.EMail,
  };
}

bool AssortmentHasProducedOrForwardedVolume(const SDKeyFiguresResponse& figures,
                                            int64_t assortment) {
  return std::ranges::any_of(figures.Lines, [&](const SDKeyFiguresLine& line) {
    // One line must match both the assortment and a volume above zero, so an empty list or lines
    // of zeros give false.
    return line.AssortmentNum == assortment &&
           (line.ProducedVolume > 0 || line.ShippedToRoadVolume > 0);
  });
}

}  // namespace ovra::rireroro
