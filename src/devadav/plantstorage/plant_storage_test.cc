/*
 * Tests the sign given to plant counts before saving, the model built for a job's store, and the
 * slots filled in the end report. The delta tests work on forms made in memory, while the rest put
 * features into a fixture app and call getPlantStorageModel. As that call also updates the end
 * report, the slots are tested through it, by reading back stored values and the log.
 */
#include <gmock/gmock.h>

#include "base/language/language.h"
#include "base/value/json.h"
#include "devadav/plantstorage/delta_sign.h"
#include "devadav/plantstorage/storage_model.h"
#include "model/messages/features.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::plantstorage {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;

TEST(DeltaSignTest, TheFormsChoiceGivesTheSign) {
  // The labels expected below are English, so the language is set before a mark gives the field
  // its alias.
  language::SetCurrent(language::kEnglish);
  const auto col = fixture::CollectionWith({{"delta", "Integer"}});
  // The mark decides the sign, not what was typed: after "Add" both 25 and -25 are saved as -25.
  // With no mark, as in the last case, -25 stays as entered. INT64_MIN has no positive counterpart
  // in int64_t, so "Collect" expects the nearest value, INT64_MAX.
  const struct {
    void (*mark)(pb::PBFeature&);
    std::string label;
    Value entered;
    int64_t stored;
  } cases[] = {
      {setDeltaFieldToAdding, "Add", 25, -25},
      {setDeltaFieldToAdding, "Add", -25, -25},
      {setDeltaFieldToAdding, "Add", nullptr, 0},
      // A number may come from the form as its text, or as a double.
      {setDeltaFieldToAdding, "Add", "25", -25},
      {setDeltaFieldToAdding, "Add", 25.0, -25},
      {setDeltaFieldToSubtracting, "Collect", "-25", 25},
      {setDeltaFieldToSubtracting, "Collect", -25, 25},
      {setDeltaFieldToSubtracting, "Collect", INT64_MIN, INT64_MAX},
      {[](pb::PBFeature&) {}, "delta", -25, -25},
  };
  for (const auto& [mark, label, entered, stored] : cases) {
    pb::PBFeature form;
    *form.mutable_fields() = col->Fields;
    *form.mutable_values() = fixture::ValuesOf(*col, {{"delta", entered}});
    // The mark is put on the full form, before Slim makes the message to be saved. The choice has
    // to survive that step, because setDeltaSignsBeforeSaving is handed only the collection and
    // the slim feature.
    mark(form);
    EXPECT_EQ(model::FieldNamed(form, "delta")->alias(), label);

    pb::PBSlimFeature saved = model::Slim(form);
    ASSERT_OK(setDeltaSignsBeforeSaving(*col, saved));
    EXPECT_EQ(fixture::StoredValue(*col, saved.values(), "delta"), stored) << Sprint(entered);
  }
}

// An empty entry is saved as 0 in the test above, but text that cannot be read as a number has to
// give an error instead.
TEST(DeltaSignTest, ACountThatIsNoNumberIsNotSavedAsNone) {
  const auto col = fixture::CollectionWith({{"delta", "Integer"}});
  pb::PBFeature form;
  *form.mutable_fields() = col->Fields;
  *form.mutable_values() = fixture::ValuesOf(*col, {{"delta", "25 stk"}});
  setDeltaFieldToAdding(form);
  pb::PBSlimFeature saved = model::Slim(form);
  const Status signed_ = setDeltaSignsBeforeSaving(*col, saved);
  ASSERT_FALSE(signed_);
  // The error must not quote what the user typed, and the entry itself must stay in the values
  // unchanged.
  EXPECT_THAT(signed_.error().text(), testing::Not(HasSubstr("25 stk")));
  EXPECT_EQ(fixture::StoredValue(*col, saved.values(), "delta"), "25 stk");
}

// Each test starts with a job that points to the store "store", and with the collections for
// plants and counts open. The end report collection is not opened here, so a test about slots
// opens it with the fields it needs.
class StorageModelTest : public testing::Test {
 protected:
  static constexpr char kPlants[] = "UMPlantelagerPlanter";
  static constexpr char kChanges[] = "UMPlantelagerTelling";
  static constexpr char kReports[] = "UMSluttrapportPlanting";

  StorageModelTest() {
    app_.AddJob();
    app_.Put(kJobs, kJobId, {{"_plantelagerGlobalId", "store"}});
    app_.Put("UMPlantelager", "store", {}, fixture::kStandCorner);
    app_.Open(kPlants, {{"tree_kind"}, {"proveniens"}, {"plant_type"}});
    app_.Open(kChanges, {{"delta", "Integer"}, {"_modifiedByName"}});
  }

  void AddPlants(const std::string& id, ValueMap attributes = {}) {
    // This is the attribute by which storagePlants finds a store's plants.
    attributes.emplace("_locationGlobalId", "store");
    app_.Put(kPlants, id, std::move(attributes));
  }

  fixture::App app_;
};

TEST_F(StorageModelTest, HoldsTheStoresPlantsTheirChangesAndWhatTheJobNeeds) {
  const ValueMap spruce = {
      {"tree_kind", "Gran"}, {"proveniens", "Kaupanger"}, {"plant_type", "M95"}};
  AddPlants("spruce", spruce);
  AddPlants("unnamed");
  // Put in neither rising nor falling order, so that newest first has to come from the sorting.
  // Each count is the negated time, which lets the counts below show the order.
  for (const int when : {10, 30, 20}) {
    app_.Put(kChanges, Sprint(when),
             {{"_plantsGlobalId", "spruce"},
              {"_created_Date", 1.0 * when},
              {"delta", -when},
              {"_modifiedByName", "Ola"},
              {"comment", "A & B"}});
  }
  // Both stands have the same three plant fields as the store's spruce, so they share one title.
  for (const int plants : {100, 200}) {
    ValueMap stand = spruce;
    stand.insert({{"_parentGlobalId", kJobId}, {"_plants_total", plants}});
    app_.Put(fixture::kStands, Sprint(plants), stand);
  }

  // That there is no end report does not matter.
  ASSERT_OK_AND_ASSIGN(auto storage, getPlantStorageModel(app_, kJobId, kJobs));
  ASSERT_TRUE(storage && storage->PlantFeat);
  // The second title has two spaces in a row: a store's plants get no placeholder for provenance,
  // so the template's spaces around it are left with nothing between them.
  ASSERT_THAT(storage->Types,
              ElementsAre(StoragePlantType{"Gran Kaupanger M95", "spruce"},
                          StoragePlantType{"(Tretype mangler)  (Plantetype mangler)", "unnamed"}));
  const auto& changes = storage->Deltas.at(storage->Types[0]);
  const auto count = &PlantStorageDelta::Count;
  ASSERT_THAT(changes, ElementsAre(Field(count, -30), Field(count, -20), Field(count, -10)));
  EXPECT_EQ(changes[0].Title, "Ola");
  // The newest change is 30 seconds past the epoch. Only the end of the text is compared, which
  // leaves the date and hour open.
  EXPECT_THAT(changes[0].SubTitle, testing::EndsWith(":00:30 (A & B)"));
  EXPECT_EQ(storage->Required.size(), 2);
  // 100 + 200, summed under the one title.
  EXPECT_EQ(storage->Required["Gran Kaupanger M95"].Count, 300);
  EXPECT_TRUE(
      storage->Required.contains("(Tretype mangler) (Proveniens mangler) (Plantetype mangler)"));
  EXPECT_THAT(ToJson(*storage).value(), HasSubstr(R"("deltas":{"spruce":[{"title":"Ola")"));
}

TEST_F(StorageModelTest, PlantTypesTakeTheFreeSlotsOfTheEndReport) {
  std::vector<fixture::FieldSpec> slots;
  for (int slot = 1; slot <= 4; ++slot) {
    slots.push_back({Sprintf("planttype%d", slot)});
    slots.push_back({Sprintf("_planttype%dglobalId", slot)});
  }
  app_.Open(kReports, slots);
  // Slot 3 is taken beforehand by "a", with a title that differs from the "a p t" its fields would
  // give.
  app_.Put(kReports, kJobId, {{"_planttype3globalId", "a"}, {"planttype3", "As it was"}});
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    AddPlants(id, {{"tree_kind", id}, {"proveniens", "p"}, {"plant_type", "t"}});
  }

  const fixture::LogCapture logged;
  ASSERT_OK(getPlantStorageModel(app_, kJobId, kJobs));
  ValueList stored;
  for (const auto& field : slots) stored.push_back(app_.Stored(kReports, kJobId, field.name));
  // Title and id for slots 1 to 4. "a" keeps slot 3 and its old title, "b" and "c" take 1 and 2,
  // "d" skips to 4, and "e" finds nothing free, which shows only in the log.
  EXPECT_EQ(stored, (ValueList{"b p t", "b", "c p t", "c", "As it was", "a", "d p t", "d"}));
  EXPECT_THAT(logged.Text(), HasSubstr("No empty slots for plant type e p t"));
}

// The titles are texts to show and to store in the end report, not to put in a page: what the
// fields say is written as it is, and a store's plants and a stand's are still named alike.
TEST_F(StorageModelTest, TitlesAreWrittenAsTheFieldsSayThem) {
  app_.Open(kReports, {{"planttype1"}, {"_planttype1globalId"}});
  app_.Put(kReports, kJobId);
  const ValueMap odd = {
      {"tree_kind", "Gran & furu"}, {"proveniens", "<Halden>"}, {"plant_type", "\"Jiffy\" 0'5"}};
  AddPlants("odd", odd);
  app_.Put(kChanges, "1", {{"_plantsGlobalId", "odd"}, {"_modifiedByName", "Kari O'Brien"}});
  ValueMap stand = odd;
  stand.insert({{"_parentGlobalId", kJobId}, {"_plants_total", 100}});
  app_.Put(fixture::kStands, "100", stand);

  constexpr char kTitle[] = R"(Gran & furu <Halden> "Jiffy" 0'5)";
  ASSERT_OK_AND_ASSIGN(auto storage, getPlantStorageModel(app_, kJobId, kJobs));
  ASSERT_TRUE(storage);
  ASSERT_EQ(storage->Types.size(), 1);
  EXPECT_EQ(storage->Types[0].Title, kTitle);
  EXPECT_EQ(storage->Deltas.at(storage->Types[0]).at(0).Title, "Kari O'Brien");
  EXPECT_EQ(storage->Required[kTitle].Count, 100);
  EXPECT_EQ(app_.Stored(kReports, kJobId, "planttype1"), Value(kTitle));
}

TEST_F(StorageModelTest, AJobWithoutAStoreHasNoModel) {
  app_.Put(kJobs, "unset");
  app_.Put(kJobs, "cleared", {{"_plantelagerGlobalId", ""}});
  // An attribute never set, an empty one and an unknown job all give an empty optional, not an
  // error.
  for (const char* job : {"unset", "cleared", "unknown"}) {
    EXPECT_FALSE(getPlantStorageModel(app_, job, kJobs).value().has_value()) << job;
  }
  // One character is too short for the two-letter prefix.
  EXPECT_THAT(getPlantStorageModel(app_, kJobId, "U"), FailsWith("no company prefix"));

  // A company that the sync configuration lacks.
  app_.Put("ZZRAravadaded", kJobId, {{"_plantelagerGlobalId", "store"}});
  // Opened but left without the store: the call gets past looking it up and fails only at the
  // configuration.
  app_.Open("ZZPlantelager");
  EXPECT_THAT(getPlantStorageModel(app_, kJobId, "ZZRAravadaded"),
              FailsWith("bad config for plantelager planter"));
}

}  // namespace
}  // namespace ovra::plantstorage
