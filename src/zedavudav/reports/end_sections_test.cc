/*
 * Runs the section methods against a test app that holds one job, and checks what they leave in
 * the report builder. A test opens the collections it needs, puts records in them, calls a method
 * and compares the sections, mostly as the flat list of texts that Texts makes. The order of that
 * list matters: several checks measure the distance between two texts or look at the first or last
 * one.
 */
#include "zedavudav/reports/end_sections.h"

#include <gmock/gmock.h>

#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::reports {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EndSectionsTest : public ::testing::Test {
 protected:
  EndSectionsTest() {
    app_.servers().storage();
    app_.AddJob();
  }

  // Made anew for each call, with the prefix UM that the collection names in the tests start with.
  // The job type is the one part that tests vary.
  EndReportSections Sections(std::string job_type = "Planting") {
    return {.app = app_,
            .jobId = {.Collection = fixture::kJobs,
                      .SubCollection = fixture::kStands,
                      .GlobalID = fixture::kJobId},
            .jobType = std::move(job_type),
            .prefix = "UM"};
  }

  // Ties the record to the job through the attribute that the methods look it up by, and
  // overwrites any parent given in the attributes.
  void PutOfJob(std::string_view collection, std::string_view id, ValueMap attributes) {
    attributes["_parentGlobalId"] = fixture::kJobId;
    app_.Put(collection, id, std::move(attributes));
  }

  // "T:" and the title of each section, then its rows' texts.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& section : builder_.report().Sections) {
      if (section->Table) {
        texts.push_back("T:" + section->Table->Title.value_or(""));
        for (const auto& row : section->Table->MutableRows()) {
          std::string cells;
          for (const std::string& cell : row.Cells) cells += cell + "|";
          texts.push_back(cells);
        }
      }
      if (section->Fields) {
        texts.push_back("F:" + section->Fields->Title);
        for (const auto& row : section->Fields->Rows) {
          texts.push_back(row.Header ? "H:" + *row.Header
                                     : row.Title.value_or("") + "=" + row.Value.value_or(""));
        }
      }
      // A photo without a comment reads I:-, while an absent title or value in the rows above
      // reads as empty text.
      if (section->Image) texts.push_back("I:" + section->Image->Comment.value_or("-"));
    }
    return texts;
  }

  fixture::App app_;
  // Sections pile up here across calls; a test that wants to see just a later run puts in a new
  // builder first.
  ReportBuilder builder_ = NewReportBuilder("Sluttrapport", "no", "");
};

TEST_F(EndSectionsTest, ReceivingControlsAreOneTableOfTheJobsRecords) {
  app_.Open("UMPlantingMottakskontroll", {{"refNr"},
                                          {"green_Boolean", "Integer"},
                                          {"moist_Boolean", "Integer"},
                                          {"notdamaged_Boolean", "Integer"}});
  ASSERT_OK(Sections().addReceivingControls(builder_));
  EXPECT_THAT(builder_.report().Sections, IsEmpty());

  PutOfJob("UMPlantingMottakskontroll", "m1", {{"refNr", "R7"}, {"comment", "Fine"}});
  // The job type does not enter this collection's name, so an Ungskogpleie job finds the same
  // record.
  ASSERT_OK(Sections("Ungskogpleie").addReceivingControls(builder_));
  ASSERT_EQ(builder_.report().Sections.size(), 1u);
  const ReportTableSection& table = *builder_.report().Sections[0]->Table;
  EXPECT_EQ(table.Title, "Mottakskontroll");
  std::vector<std::string> titles;
  for (const auto& header : table.Headers) titles.push_back(header.Title);
  // The last column has a null title in the code, so it shows the field's own alias.
  EXPECT_THAT(titles, ElementsAre("Registrert", "Refnr", "Grønne", "Fuktige", "Hele", "comment"));
}

TEST_F(EndSectionsTest, PlantingCountsAreGroupedByStandWithASumEach) {
  constexpr char kCounts[] = "UMPlantingTelling";
  app_.Open(kCounts);
  PutOfJob(kCounts, "c1", {{"bestand_str", "B2"}, {"count", 5}});
  PutOfJob(kCounts, "c2", {{"bestand_str", "A1"}, {"count", 7}});
  PutOfJob(kCounts, "c3", {{"bestand_str", "B2"}, {"count", 6}});
  // Has no stand and belongs in no table; the loop at the end looks for its 100 in all the texts.
  PutOfJob(kCounts, "c4", {{"count", 100}});
  ASSERT_OK(Sections().addControlCounts(builder_));
  ASSERT_OK(Sections("Ungskogpleie").addControlCounts(builder_));  // No counts there.
  const std::vector<std::string> texts = Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "T:Telling Bestand A1"), 1);
  const auto a1 = std::ranges::find(texts, "T:Telling Bestand A1");
  const auto b2 = std::ranges::find(texts, "T:Telling Bestand B2");
  ASSERT_NE(b2, texts.end());
  EXPECT_LT(a1, b2);
  EXPECT_EQ(std::distance(a1, b2), 3);  // A row and its sum row.
  // The title, two rows and the sum row, up to the end of the report.
  EXPECT_EQ(std::distance(b2, texts.end()), 4);
  EXPECT_THAT(texts.back(), ::testing::StartsWith("Total|"));
  // The sum is 5 + 6 for stand B2; the 7 of A1 is not in it.
  EXPECT_THAT(texts.back(), ::testing::HasSubstr("11"));
  for (const std::string& text : texts) EXPECT_EQ(text.find("100"), std::string::npos) << text;
}

TEST_F(EndSectionsTest, SoilPreparationPlotsShowTheirFieldsAndPhotos) {
  constexpr char kPlots[] = "UMMarkberedningTelling";
  app_.Open(kPlots);
  PutOfJob(kPlots, "plot-1", {{"count", 3}});
  PutOfJob(kPlots, "plot-2", {{"count", 4}});
  pb::PBGeoJpg photo;
  photo.set_bytes("\xff\xd8jpeg");
  photo.set_comment("Flate 1");
  // The tag has to be the SubCollection that Sections sets, since addControlCounts asks for photos
  // by it. The photo belongs to plot-1, so the two plots together give one image.
  photo.add_tags(fixture::kStands);
  ASSERT_OK(syncattachments::CreateAttachment(app_.dbs(), kPlots, "plot-1", "p.jpg",
                                              wire::Encode(photo).value()));
  ASSERT_OK(Sections("Markberedning").addControlCounts(builder_));
  const std::vector<std::string> texts = Texts();
  EXPECT_EQ(std::ranges::count(texts, "F:Kontrollflate markberedning"), 2);
  EXPECT_EQ(std::ranges::count(texts, "I:Flate 1"), 1);
  EXPECT_NE(std::ranges::find(texts, "count=3"), texts.end());

  // When the photos cannot be synced, the plots keep their fields and go without them.
  app_.servers().storage().server().Inject(
      standin::Fault::WithStatus(403).On(standin::CloudStorage::kList));
  // The new builder keeps the first run's sections out of the counts below. The photo is still
  // attached to plot-1, but the failed sync makes the method go on to the next plot before it
  // reads photos.
  builder_ = NewReportBuilder("Sluttrapport", "no", "");
  ASSERT_OK(Sections("Markberedning").addControlCounts(builder_));
  EXPECT_EQ(std::ranges::count(Texts(), "F:Kontrollflate markberedning"), 2);
  EXPECT_EQ(std::ranges::count(Texts(), "I:Flate 1"), 0);
}

TEST_F(EndSectionsTest, DoneWorkHeadsEachShownPlantType) {
  // The field tree_kind_3 is defined but the record gives it no value, which makes the gap that
  // the numbering has to keep.
  app_.Open("UMDoneWork", {{"tree_kind_2"}, {"tree_kind_3"}, {"tree_kind_4"}});
  PutOfJob("UMDoneWork", fixture::kStandId,
           {{"tree_kind", "Gran"}, {"tree_kind_2", "Furu"}, {"tree_kind_4", "Bjørk"}});
  ASSERT_OK(Sections().addDoneWork(builder_));
  const std::vector<std::string> texts = Texts();
  ASSERT_FALSE(texts.empty());
  // The record has no _title, so the title is the bare prefix with its closing space.
  EXPECT_EQ(texts[0], "F:Utført arbeid ");
  for (const auto& [header, row] : {std::pair{"H:Plantetype 1", "tree_kind=Gran"},
                                    std::pair{"H:Plantetype 2", "tree_kind_2=Furu"},
                                    std::pair{"H:Plantetype 4", "tree_kind_4=Bjørk"}}) {
    const auto found = std::ranges::find(texts, header);
    ASSERT_NE(found, texts.end()) << header;
    // The heading must stand directly before the row of its own kind.
    EXPECT_EQ(*(found + 1), row);
  }
  EXPECT_EQ(std::ranges::find(texts, "H:Plantetype 3"), texts.end());
}

// The order's done work is kept in one collection for all of its measures; a measure's end
// report shows that measure's.
TEST_F(EndSectionsTest, DoneWorkOfTheOrdersOtherMeasuresIsLeftOut) {
  app_.Open("UMDoneWork");
  PutOfJob("UMDoneWork", fixture::kStandId,
           {{"_subCollection", fixture::kStands}, {"_title", "Teig 12"}});
  // Has the same parent job as the first record, so its _subCollection alone keeps it out.
  PutOfJob("UMDoneWork", "mb-1",
           {{"_subCollection", "UMPMarkberedningGeom"}, {"_title", "Markberedt teig"}});
  ASSERT_OK(Sections().addDoneWork(builder_));
  std::vector<std::string> sections;
  for (const std::string& text : Texts()) {
    if (text.starts_with("F:")) sections.push_back(text);
  }
  EXPECT_THAT(sections, ElementsAre("F:Utført arbeid Teig 12"));
}

TEST_F(EndSectionsTest, OwnAndFieldControlsShowTheirRecordsCountsAndPhotos) {
  constexpr char kReports[] = "UMSluttrapportPlanting";
  app_.Open(kReports);
  const auto counts = app_.Open("UMSluttrapportPlantingTelling", {{"_ovrakontrollGlobalId"},
                                                                  {"count_g", "Integer"},
                                                                  {"count_f", "Integer"},
                                                                  {"count_l", "Integer"}});
  // The counts are read by an indexed attribute, so the index has to be there before
  // addFieldControls runs.
  ASSERT_OK(counts->db().CreateAttributeIndexForFieldName("_ovrakontrollGlobalId"));
  // The own control and the field control share this collection and differ by id: the first has
  // the job's id, the record after it the id that the setup for the finished control gives.
  app_.Put(kReports, fixture::kJobId, {{"workStatus", "Completed"}, {"_modified_Date", 1.7e9}});
  app_.Put(kReports, "job-1_Planting_Completed", {{"workStatus", "Godkjent"}});
  // The bytes are no picture, and an image section is still expected: the last text below is its
  // I:-.
  ASSERT_OK(syncattachments::CreateAttachment(app_.dbs(), kReports, "job-1_Planting_Completed",
                                              "kontroll.jpg", "not a jpeg"));

  ASSERT_OK(Sections().addOwnControl(builder_));
  Sections().addFieldControls(builder_);
  std::vector<std::string> texts = Texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "F:Egenkontroll");
  // The job's own record is the one put with a _modified_Date, so Dato shows once for two
  // controls.
  EXPECT_EQ(
      std::ranges::count_if(texts, [](const std::string& t) { return t.starts_with("Dato="); }), 1);
  // No ongoing control; the finished one without counts keeps its fields and photo.
  EXPECT_EQ(std::ranges::find(texts, "F:Ovrakontroll Pågående"), texts.end());
  const auto finished = std::ranges::find(texts, "F:Ovrakontroll Avsluttet");
  ASSERT_NE(finished, texts.end());
  EXPECT_EQ(texts.back(), "I:-");
  EXPECT_EQ(std::ranges::count_if(texts, [](const std::string& t) { return t.starts_with("T:"); }),
            0);

  // The count points to the field control's record and not to the job, so PutOfJob would not do
  // here.
  app_.Put("UMSluttrapportPlantingTelling", "k1",
           {{"_ovrakontrollGlobalId", "job-1_Planting_Completed"}, {"count_g", 4}});
  builder_ = NewReportBuilder("Sluttrapport", "no", "");
  Sections().addFieldControls(builder_);
  texts = Texts();
  EXPECT_NE(std::ranges::find(texts, "T:"), texts.end());
}

}  // namespace
}  // namespace ovra::reports
