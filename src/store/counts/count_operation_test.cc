/*
 * Checks how count operations pick features, sum them up and write the result into a target's
 * values. The fixture fills a layer database with features that point to jobs by their "job"
 * field. Each test states an operation in protobuf text format, and Run applies it to freshly
 * built target values and answers the "total" that comes out. WasReset then looks at the same
 * values for the field that a stored result clears. Features that a test adds itself refer to
 * other jobs, so the totals for "j1" hold throughout.
 */
#include "store/counts/count_operation.h"

#include <google/protobuf/text_format.h>

#include <algorithm>
#include <cmath>

#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/layer_database/layer_database.h"

namespace ovra::store {
namespace {

using ::testing::HasSubstr;

// Three features refer to the job "j1": a polygon with a hole, a line and one without geometry.
class CountOperationTest : public ::testing::Test {
 protected:
  CountOperationTest() {
    geometry::MultiPolygon holed = fixture::SquareAt(0, 0, 100);
    holed.polygons.push_back(fixture::SquareAt(10, 10, 20).polygons.front());
    // Reversed, this ring runs the other way round from the outer one, so its area is taken off:
    // 100 * 100 - 20 * 20 = 9600, which the "area" case expects.
    std::ranges::reverse(holed.polygons.back().rings.front());
    search_.Add("a", {{"job", "j1"}, {"tree1", "Gran"}, {"n1", 4}, {"tree2", "Furu"}, {"n2", 10}},
                holed);
    search_.Add("b", {{"job", "j1"}, {"tree1", "Furu"}, {"n1", 0}, {"tree2", "Gran"}, {"n2", 20}},
                fixture::LineThrough({{0, 0}, {30, 40}}));
    search_.Add("c", {{"job", "j1"}, {"tree1", "Eik & ask"}});
    // Refers to another job, so a search for "j1" that let it in would show at once: its "n1"
    // alone adds 1000.
    search_.Add("d", {{"job", "j2"}, {"tree1", "Gran"}, {"n1", 1000}}, fixture::SquareAt(0, 0, 5));
  }

  // The target's "total" afterwards. It was 99, and its "approved" was "yes".
  Value Run(const std::string& settings, std::string_view reference = "j1",
            std::string_view attribute = "job") {
    pb::ConfigCustomConfigObjectsCountOperation operation;
    // The defaults go in before the settings are merged, so a setting that names the same field,
    // such as `writeToField`, replaces its default.
    operation.set_writetofield("total");
    operation.set_resetfield("approved");
    EXPECT_TRUE(google::protobuf::TextFormat::MergeFromString(settings, &operation));
    // Built anew for each run, so no earlier result carries over. A total of 99 afterwards means
    // that nothing was written, and null that the field was cleared.
    values_ = fixture::ValuesOf(*target_, {{"total", 99.0}, {"approved", "yes"}, {"tree", tree_}});
    HandleCountOperation(search_.db(), attribute, reference, operation, *target_, values_);
    return fixture::StoredValue(*target_, values_, "total");
  }
  // Reads what the last Run left in `values_`, so it has to come after one.
  bool WasReset() const { return fixture::StoredValue(*target_, values_, "approved").IsNull(); }

  fixture::LayerDatabase search_{
      fixture::CollectionWith(
          {{"job"}, {"tree1"}, {"tree2"}, {"n1", "Integer"}, {"n2", "Integer"}}),
      {"job"}};
  // "none" never gets a value, so a template that names it comes out empty.
  const model::CollectionPtr target_ =
      fixture::CollectionWith({{"total", "Double"}, {"approved"}, {"tree"}, {"none"}}, "Job");
  pb::PBValues values_;
  std::string tree_ = "Eik & ask";  // The target's "tree".
};

TEST_F(CountOperationTest, SumsUpTheFeaturesThatReferToTheTarget) {
  // With `countField: 'n1'`, "a" gives 4, while the 0 of "b" and the missing value of "c" count as
  // 1 each: 6. Two count fields go in pairs with two search fields: "Gran" is in "tree1" of "a",
  // which gives its "n1", 4, and in "tree2" of "b", which gives its "n2", 20: 24. With a single
  // search field both count fields of "a" are added: 4 + 10 = 14.
  const struct {
    const char* type;
    // An empty search value matches nothing, not even "c", which has no "tree2"; an empty exclude
    // value likewise excludes nothing.
    const char* settings;
    // A sum of zero is null here unless `preserveZeroValue` is set, while "copy_first" stores 0
    // even when no feature matches.
    Value total;
  } cases[] = {
      {"count", "", 3.0},
      {"count", "countFactor: 0.5", 1.5},
      {"count", "countFactor: 0", 3.0},
      {"count", "countField: 'n1'", 6.0},
      {"count", "searchFieldName: 'tree1, tree2,' searchFieldValue: ' Gran '", 2.0},
      {"count", "searchFieldName: 'tree1' searchFieldValue: 'gran'", {}},
      {"count", "countField: 'n1,n2' searchFieldName: 'tree1,tree2' searchFieldValue: 'Gran'",
       24.0},
      {"count", "countField: 'n1,n2' searchFieldName: 'tree1' searchFieldValue: 'Gran'", 14.0},
      {"count", "searchFieldName: 'tree1' searchFieldValues: ['{{tree}}', '{{#x', 'Furu']", 2.0},
      {"count", "searchFieldName: 'tree2' searchFieldValue: ' {{none}} '", {}},
      {"count", "excludeFieldName: 'tree1' excludeFieldValue: 'Gran'", 2.0},
      {"count", "excludeFieldName: 'tree2' excludeFieldValue: ''", 3.0},
      {"area", "", 9600.0},
      {"area", "searchFieldName: 'tree1' searchFieldValue: 'Furu'", {}},
      {"area", "excludeFieldName: 'n1' excludeFieldValue: '4'", {}},
      {"length", "", 50.0},
      {"copy_first", "countField: 'n2'", 10.0},
      {"copy_first", "countField: 'n2' searchFieldName: 'tree1' searchFieldValue: 'Furu'", 20.0},
      {"copy_first", "countField: 'n2' searchFieldName: 'tree1' searchFieldValue: 'Lerk'", 0.0},
      {"copy_first", "", 0.0},
      {"Count", "", {}},
      {"Count", "preserveZeroValue: true", 0.0},
  };
  for (const auto& [type, settings, total] : cases) {
    SCOPED_TRACE(Sprintf("%s: %s", type, settings));
    EXPECT_EQ(Run(Sprintf("countType: '%s' %s", type, settings)), total);
    // The reset goes with a stored total, a stored 0 included; a cleared total leaves "approved"
    // alone.
    EXPECT_EQ(WasReset(), !total.IsNull());
  }
}

TEST_F(CountOperationTest, ASearchValueFromATemplateKeepsTheLineBreaksOfTheTargetsText) {
  search_.Add("e", {{"job", "j3"}, {"tree1", "Eik\nask"}});
  tree_ = "Eik\nask";
  EXPECT_EQ(Run("countType: 'count' searchFieldName: 'tree1' searchFieldValue: '{{tree}}'", "j3"),
            1.0);
}

TEST_F(CountOperationTest, AnAreaThatIsNoNumberIsLeftOutOfTheSum) {
  const fixture::LogCapture log;
  search_.Add("e", {{"job", "j9"}}, fixture::SquareAt(0, 0, 10));
  // One NaN coordinate makes this area NaN, which would spread to the whole sum. Skipping it
  // leaves the 10 * 10 of "e".
  search_.Add("f", {{"job", "j9"}}, fixture::SquareAt(std::nan(""), 0, 10));
  EXPECT_EQ(Run("countType: 'area'", "j9"), Value(100.0));
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to count the area of a count feature: NaN"));
}

TEST_F(CountOperationTest, ALengthThatIsNoNumberIsLeftOutOfTheSum) {
  const fixture::LogCapture log;
  search_.Add("e", {{"job", "j9"}}, fixture::LineThrough({{0, 0}, {30, 40}}));
  search_.Add("f", {{"job", "j9"}}, fixture::LineThrough({{0, 0}, {std::nan(""), 40}}));
  EXPECT_EQ(Run("countType: 'length'", "j9"), Value(50.0));
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to count the length of a count feature: NaN"));
}

// A total that is no number would be stored, and no JSON of the feature could be written again.
TEST_F(CountOperationTest, AResultThatIsNoNumberLeavesTheTargetAlone) {
  // The last factor overflows only in effect on the count: three features times 1e308 is past the
  // largest double, about 1.8e308.
  for (const char* factor : {"nan", "inf", "-inf", "1e308"}) {
    SCOPED_TRACE(factor);
    const fixture::LogCapture log;
    EXPECT_EQ(Run(Sprintf("countType: 'count' countFactor: %s", factor)), Value(99.0));
    EXPECT_FALSE(WasReset());
    EXPECT_THAT(log.Text(), HasSubstr("ERROR COPS Unable to set total: "));
  }
}

TEST_F(CountOperationTest, FindsCandidatesByIndexOrGlobalIdOnly) {
  EXPECT_EQ(Run("countType: 'count' countField: 'n1'", "d", "_globalId"), Value(1000.0));
  // A search without hits is no failure: the total is cleared, not left at 99.
  EXPECT_EQ(Run("countType: 'count'", "j3"), Value());
  // "a" and "d" do hold "Gran", but "tree1" is not among the indexed fields of `search_`, so
  // neither is found.
  EXPECT_EQ(Run("countType: 'count'", "Gran", "tree1"), Value());
}

TEST_F(CountOperationTest, AFailureIsLoggedAndLeavesTheTargetAlone) {
  const fixture::LogCapture log;
  EXPECT_EQ(Run("countType: 'count' writeToField: 'unknown'"), Value(99.0));
  EXPECT_FALSE(WasReset());
  EXPECT_THAT(log.Text(), HasSubstr("ERROR COPS Unable to set unknown: "));

  // With the database closed the search itself fails, and unlike a search without hits it must not
  // clear the total.
  ASSERT_OK(search_.db().Close());
  EXPECT_EQ(Run("countType: 'count'"), Value(99.0));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR COPS Unable to get feature job: "));
}

}  // namespace
}  // namespace ovra::store
