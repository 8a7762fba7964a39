#include "base/text/lists.h"

#include "testing/check/check.h"

namespace ovra::text {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Texts = std::vector<std::string>;

TEST(Lists, NaturalOrderStopsAfterTheFirstNumber) {
  Texts list = {"b", "Seksjon 10", "x1b", "a99999999999999999999", "Seksjon 9", "x01a", "a2"};
  NaturalSort(list);
  EXPECT_THAT(list, ElementsAre("Seksjon 9", "Seksjon 10", "a2", "a99999999999999999999", "b",
                                "x1b", "x01a"));
  EXPECT_FALSE(NaturalLess("", "0"));
  EXPECT_FALSE(NaturalLess("0", ""));
}

TEST(Lists, Membership) {
  const Texts list = {"Gran", "Bjørk", "Gran"};
  EXPECT_FALSE(ContainsString(list, "BJØRK"));
  EXPECT_TRUE(ContainsString(list, "BJØRK", true));
  EXPECT_TRUE(StringSlicesContainsSameElements(list, Texts{"Gran", "Gran", "Bjørk"}));
  EXPECT_FALSE(StringSlicesContainsSameElements(list, Texts{"Gran", "Bjørk", "Bjørk"}));
  EXPECT_THAT(Unique(list), ElementsAre("Gran", "Bjørk"));
}

TEST(Lists, Batches) {
  EXPECT_THAT(Batch(std::vector{1, 2, 3, 4, 5}, 2),
              ElementsAre(ElementsAre(1, 2), ElementsAre(3, 4), ElementsAre(5)));
  EXPECT_THAT(Batch(Texts{}, 3), IsEmpty());
  EXPECT_EQ(Batch(Texts{"a", "b"}, 0).size(), 2);
}

}  // namespace
}  // namespace ovra::text
