/*
 * Pins how stands are named in the message about missing control counts, and how that message is
 * put together. One test uses a title as both global id and name, so the identifiers can be looked
 * up in the order of the titles; the other passes ready-made numbers.
 */
#include "devadav/completion/count_message.h"

#include <gtest/gtest.h>

#include "testing/collection/collection.h"

namespace ovra::completion {
namespace {

TEST(CountMessageTest, AStandIsNamedByTheWordThatSetsItApart) {
  auto layer = fixture::LayerWith({{"name"}});
  layer.DisplayField = "name";
  const auto col = fixture::CollectionOf(layer);
  using Texts = std::vector<std::string>;
  const std::pair<Texts, Texts> cases[] = {
      {{}, {}},
      {{"Bestand 12-3"}, {"Bestand 12-3"}},
      {{"Bestand 12-3 Planting", "Bestand 12-4 Planting"}, {"3", "4"}},
      {{"Bestand 123", "Bestand 124"}, {"123", "124"}},
      {{"Felt Å", "Felt Ø"}, {"Å", "Ø"}},
      {{"Felt ", "Felt (nord)", "Felt --"}, {"Felt ", "nord", "--"}},
      {{"Nord 1", "Sør 1"}, {"Nord", "Sør"}},
  };
  for (const auto& [titles, expected] : cases) {
    pb::PBFeatures stands;
    for (const std::string& title : titles) {
      pb::PBSlimFeature& stand = *stands.add_features();
      stand.mutable_geometry()->set_globalid(title);
      *stand.mutable_values() = fixture::ValuesOf(*col, {{"name", title}});
    }
    const auto by_id = generateUniqueStandIdentifiers(*col, stands);
    Texts identifiers;
    for (const std::string& title : titles) identifiers.push_back(by_id.at(title));
    EXPECT_EQ(identifiers, expected);
  }
}

TEST(CountMessageTest, ListsWhatEachStandLacks) {
  // The second number is the counts made and the third the counts needed: stand 3 lacks 2 - 1 = 1,
  // while stand 1 has 3 of 2 and is left out. The nameless stand shows its bare number, and 3
  // comes before 4 although 4 was given first.
  EXPECT_EQ(buildDetailedCountMessage(
                {{"4", 0, 2}, {"1", 3, 2}, {"3", 1, 2}, {"waived", 0, 0}, {"", 0, 5}}, 4),
            "TR(Mangler tellinger): 5, 3:1, 4:2");
  EXPECT_EQ(buildDetailedCountMessage({{"1", 2, 2}}, 7), "7 TR(registreringer) (OK!)");
}

}  // namespace
}  // namespace ovra::completion
