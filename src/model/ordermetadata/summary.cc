/*
 * Compares order assignments and decides when a fetched summary has to be fetched again.
 */
#include "model/ordermetadata/summary.h"

#include "base/text/oqstring.h"

namespace ovra::ordermetadata {

bool Matches(const std::optional<Assignment>& assignment, std::string_view order_id,
             std::string_view org_num) {
  // An absent assignment matches nothing, not even two empty texts.
  return assignment && text::TrimmedStringsEqual(assignment->OrderID, order_id) &&
         text::TrimmedStringsEqual(assignment->OrganizationNumber, org_num);
}

bool RefreshDue(const std::optional<Summary>& summary, Time now) {
  if (!summary || summary->SourceVersion != kCurrentSourceVersion ||
      !summary->HarvestingAssignment || !summary->ForwardingAssignment || summary->FetchedAt <= 0) {
    return true;
  }
  // A fetch time later than now gives a negative age, which is not due.
  return oqtime::Sub(now, oqtime::FromUnixMilli(summary->FetchedAt)) >= 24h;
}

}  // namespace ovra::ordermetadata
