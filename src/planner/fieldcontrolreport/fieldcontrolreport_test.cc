#include "planner/fieldcontrolreport/fieldcontrolreport.h"

#include <gmock/gmock.h>

#include <limits>

#include "testing/check/check.h"
#include "testing/collection/collection.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

TEST(PreserveUploadDates, KeepTheFirstAndNeverMoveTheLatestBack) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const auto col = fixture::CollectionWith(
      {{"_firstPdfUploaded_Date", "Double"}, {"_latestPdfUploaded_Date", "Double"}});
  struct Case {
    ValueMap stored, incoming;
    Value first, latest;
  };
  for (const Case& c : std::vector<Case>{
           {{{kFirstPdfUploaded, 100.0}, {kLatestPdfUploaded, 200.0}}, {}, 100.0, 200.0},
           {{{kFirstPdfUploaded, 100.0}, {kLatestPdfUploaded, 200.0}},
            {{kFirstPdfUploaded, 150.0}, {kLatestPdfUploaded, 300.0}},
            100.0,
            300.0},
           {{{kFirstPdfUploaded, 100.0}, {kLatestPdfUploaded, 200.0}},
            {{kFirstPdfUploaded, 50.0}, {kLatestPdfUploaded, 150.0}},
            100.0,
            200.0},
           {{{kFirstPdfUploaded, 0.0}}, {{kFirstPdfUploaded, 70.0}}, 70.0, nullptr},
           // A value that is no time takes the place of none.
           {{{kFirstPdfUploaded, 100.0}, {kLatestPdfUploaded, 200.0}},
            {{kFirstPdfUploaded, kNaN}, {kLatestPdfUploaded, kNaN}},
            100.0,
            200.0},
           {{{kFirstPdfUploaded, 100.0}, {kLatestPdfUploaded, 200.0}},
            {{kLatestPdfUploaded, kInf}},
            100.0,
            200.0},
       }) {
    pb::PBValues incoming = fixture::ValuesOf(*col, c.incoming);
    ASSERT_OK(
        preserveFieldControlPDFUploadDateValues(*col, fixture::ValuesOf(*col, c.stored), incoming));
    EXPECT_EQ(fixture::StoredValue(*col, incoming, kFirstPdfUploaded), c.first);
    EXPECT_EQ(fixture::StoredValue(*col, incoming, kLatestPdfUploaded), c.latest);
  }
}

// A collection may name a field without the leading "_" of the attribute.
TEST(PreserveUploadDates, FindTheFieldsWithoutTheirLeadingUnderscore) {
  const auto col = fixture::CollectionWith(
      {{"firstPdfUploaded_Date", "Double"}, {"latestPdfUploaded_Date", "Double"}});
  pb::PBValues incoming = fixture::ValuesOf(*col, {{"latestPdfUploaded_Date", 150.0}});
  ASSERT_OK(preserveFieldControlPDFUploadDateValues(
      *col,
      fixture::ValuesOf(*col,
                        {{"firstPdfUploaded_Date", 100.0}, {"latestPdfUploaded_Date", 200.0}}),
      incoming));
  EXPECT_EQ(fixture::StoredValue(*col, incoming, "firstPdfUploaded_Date"), Value(100.0));
  EXPECT_EQ(fixture::StoredValue(*col, incoming, "latestPdfUploaded_Date"), Value(200.0));
}

TEST(PreserveUploadDates, GuardOnlyTheFieldControlCollections) {
  fixture::PlannerApp app;
  app.Update([](PlannerState& state) {
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    auto* control = config->mutable_sync()->add_collections();
    control->set_name("UMOvrakontrollDrift");
    control->set_appfeature("OvrakontrollDrift");
    state.orgConfig = config;
  });
  for (const char* collection : {"UMOvrakontrollDrift", "UMXOvrakontrollDrift"}) {
    app.Put(collection, "h-1", {{kFirstPdfUploaded, 100.0}});
    const auto col = app.Open(collection)->db().GetTheCollection().value();
    pb::PBValues incoming = fixture::ValuesOf(*col, {{"_globalId", "h-1"}});
    preserveExistingFieldControlPDFUploadDates(app.env(), app.state(), collection, "h-1", col.get(),
                                               &incoming);
    EXPECT_EQ(fixture::StoredValue(*col, incoming, kFirstPdfUploaded),
              std::string_view(collection) == "UMOvrakontrollDrift" ? Value(100.0) : Value())
        << collection;
  }
}

}  // namespace
}  // namespace ovra::planner
