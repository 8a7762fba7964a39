/*
 * Checks the matching of assignments and both reasons for a refresh, a missing part and age.
 */
#include "model/ordermetadata/summary.h"

#include "testing/check/check.h"

namespace ovra::ordermetadata {
namespace {

TEST(Assignment, MatchesBothNumbersApartFromWhiteSpace) {
  EXPECT_TRUE(Matches(Assignment{" 42", "123"}, "42 ", "123"));
  EXPECT_FALSE(Matches(Assignment{"42", "123"}, "42", "124"));
  EXPECT_FALSE(Matches(std::nullopt, "", ""));
}

TEST(Summary, IsDueWhenIncompleteOrADayOld) {
  // Empty assignments are enough here, since RefreshDue() asks whether they are present and not
  // what they hold.
  const Summary fresh{.SourceVersion = 1,
                      .HarvestingAssignment = Assignment{},
                      .ForwardingAssignment = Assignment{},
                      .FetchedAt = 1'700'000'000'000};
  const Time fetched = oqtime::FromUnixMilli(fresh.FetchedAt);
  // The limit itself is due: one millisecond less than 24 hours is still fresh.
  EXPECT_FALSE(RefreshDue(fresh, fetched + 24h - 1ms));
  EXPECT_TRUE(RefreshDue(fresh, fetched + 24h));
  EXPECT_TRUE(RefreshDue(std::nullopt, fetched));

  // Each copy lacks one part and has age zero, so age cannot be the cause.
  std::vector<Summary> incomplete(4, fresh);
  incomplete[0].SourceVersion = 0;
  incomplete[1].HarvestingAssignment.reset();
  incomplete[2].ForwardingAssignment.reset();
  incomplete[3].FetchedAt = 0;
  for (const Summary& summary : incomplete) EXPECT_TRUE(RefreshDue(summary, fetched));
}

}  // namespace
}  // namespace ovra::ordermetadata
