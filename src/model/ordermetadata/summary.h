// Who owns and who works a timber order, as last fetched from the trade system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/oqtime/time.h"
#include "base/value/record.h"

namespace ovra::ordermetadata {

// The SourceVersion of a complete summary.
inline constexpr int64_t kCurrentSourceVersion = 1;

// A contractor order and the organisation that it is assigned to.
struct Assignment {
  std::string OrderID;
  std::string OrganizationNumber;

  bool operator==(const Assignment&) const = default;
};
RECORD(Assignment) = {FIELD(OrderID, "orderId"), FIELD(OrganizationNumber, "orgNum")};

struct Summary {
  int64_t SourceVersion = 0;
  std::optional<Assignment> HarvestingAssignment;
  std::optional<Assignment> ForwardingAssignment;
  std::string ForestOwnerName;
  std::string MunicipalityName;
  std::string HarvestingOrganizationName;
  std::string HarvestingTeamName;
  std::string ForwardingOrganizationName;
  std::string ForwardingTeamName;
  int64_t FetchedAt = 0;  // Milliseconds since 1970.

  bool operator==(const Summary&) const = default;
};
RECORD(Summary) = {
    FIELD(SourceVersion, "_orderMetadataSourceVersion"),
    FIELD(HarvestingAssignment, "_orderMetadataHOGST"),
    FIELD(ForwardingAssignment, "_orderMetadataLASS"),
    FIELD(ForestOwnerName, "forestOwnerName"),
    FIELD(MunicipalityName, "muniName"),
    FIELD(HarvestingOrganizationName, "_workTeamOrgNameHOGST"),
    FIELD(HarvestingTeamName, "_workTeamNameHOGST"),
    FIELD(ForwardingOrganizationName, "_workTeamOrgNameLASS"),
    FIELD(ForwardingTeamName, "_workTeamNameLASS"),
    FIELD(FetchedAt, "_orderMetadataFetchedAt"),
};

// Whether there is an assignment with these two, apart from surrounding white space.
bool Matches(const std::optional<Assignment>& assignment, std::string_view order_id,
             std::string_view org_num);

// Whether the summary is absent, incomplete, or at least 24 hours old.
bool RefreshDue(const std::optional<Summary>& summary, Time now);

}  // namespace ovra::ordermetadata
