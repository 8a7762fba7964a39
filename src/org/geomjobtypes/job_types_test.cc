/*
 * Checks the table from both directions: names built from a type must lead back to it, and
 * malformed names must lead nowhere. The expected lists and sizes are written out, so a new job
 * type or a changed trait has to be entered here too.
 */
#include "org/geomjobtypes/job_types.h"

#include <gmock/gmock.h>

#include "org/companies/registry.h"

namespace ovra::geomjobtypes {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

TEST(JobTypes, EachIsFoundAgainByItsCollections) {
  std::string order;
  for (const GeomJobType& type : AllJobTypes()) {
    order += type.TwoLetterShortForm + " ";
    // Compares addresses: the answer must be the table's own entry, not an equal copy.
    EXPECT_EQ(JobTypeForCollection(type.ColName("ZZRAravadaded")), &type);
    EXPECT_EQ(ShortFormForCollection("ZZSluttrapport" + type.GeomColTorso),
              type.TwoLetterShortForm);
  }
  EXPECT_EQ(order, "FR GA GJ GR IS MB PL PS SA SK SP SR SS UP ");
  // Each name fails for its own reason. "ZZPPlanting" lacks the ending, "ZZXPlantingGeom" has the
  // wrong third character, and in "ZZPlantingTelling" the "P" of the torso is taken for the
  // marker, which leaves "lantingTelling".
  for (const char* name :
       {"", "ZZ", "ZZP", "ZZPGeom", "ZZPPlanting", "ZZXPlantingGeom", "ZZPlantingTelling"}) {
    EXPECT_EQ(JobTypeForCollection(name), nullptr) << name;
  }
  EXPECT_EQ(ShortFormForCollection("ZZRAravadaded"), "");
  EXPECT_TRUE(collectionSupportsTrackLogging("SluttrapportSaaing"));
  EXPECT_FALSE(collectionSupportsTrackLogging("PPlantingGeom"));
}

TEST(JobTypes, Names) {
  const GeomJobType& seeding = *JobTypeForCollection("ZZPSaaingGeom");
  EXPECT_EQ(seeding.Alias("EN-gb"), "Seeding");
  // One letter is too short to begin with "en".
  EXPECT_EQ(seeding.Alias("e"), "Såing");
  EXPECT_EQ(seeding.ColName("Z"), "");
  EXPECT_EQ(seeding.CountingCollection("ZZX"), "ZZSaaingTelling");
  EXPECT_EQ(JobTypeForCollection("ZZPGrofterenskGeom")->CountingCollection("ZZ"), "");

  EXPECT_THAT(AllSluttrapportTellingPatterns("{P}"),
              ElementsAre("{P}SluttrapportForhandsryddingTelling",
                          "{P}SluttrapportMarkberedningTelling", "{P}SluttrapportPlantingTelling",
                          "{P}SluttrapportSaaingTelling", "{P}SluttrapportUngskogpleieTelling"));
  // Fourteen types less plant sale.
  EXPECT_THAT(AllSluttrapportCollectionPatterns("ZZ"), SizeIs(13));
  EXPECT_THAT(AllCountingCollectionPatterns("ZZ"), SizeIs(6));
  // Index 3 is plant sale, after "FR", "MB" and "PL".
  EXPECT_EQ(AllOvrakontrollTellingPatterns("ZZ").at(3), "ZZPOvrakontrollPlantesalgTelling");
}

TEST(JobTypes, OnlyPlantSaleCanBeOff) {
  const GeomJobType& sale = *JobTypeForCollection("ZZPPlantesalgGeom");
  EXPECT_FALSE(sale.IsDisabledForCompany(companies::Ulvmark().orgnum()));
  EXPECT_TRUE(sale.IsDisabledForCompany(companies::Elvheim().orgnum()));
  // A number of no known company counts as one without the feature.
  EXPECT_TRUE(sale.IsDisabledForCompany("999999999"));
  EXPECT_FALSE(JobTypeForCollection("ZZPPlantingGeom")->IsDisabledForCompany("999999999"));
}

}  // namespace
}  // namespace ovra::geomjobtypes
