#include <gmock/gmock.h>

#include <limits>

#include "planner/fieldcontrolreport/fieldcontrolreport.h"
#include "planner/orderdocs/orderdocs_test.h"
#include "sync/features/persist.h"
#include "testing/app/layers.h"

namespace ovra::planner {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

constexpr char kDrift[] = "UMOvrakontrollDrift";

class FieldControlReportTest : public OrderDocsTest {
 protected:
  FieldControlReportTest() {
    ServeTemplate(kDrift, "<h1>Kontroll {{purchaseOrderNum}}</h1><p>{{preparedBy}}</p>");
    ServeTemplate("UMOvrakontrollAvsluttet", "<h1>Sluttkontroll {{purchaseOrderNum}}</h1>");
    app_.Put(kDrift, kHead);
    app_.Open("UMOvrakontrollAvsluttet");
  }

  ByteResult Create(std::string_view type = "Drift") {
    return CreateFieldControlForHeadID(env(), state(), kHead, type, false);
  }
  double Stamp(const char* name) { return app_.Stored(kDrift, kHead, name).Number().value_or(-1); }
  double Now() { return static_cast<double>(oqtime::ToUnix(app_.app().clock().Now())); }
};

TEST_F(FieldControlReportTest, UploadsReplaceTheEarlierReportAndStampTheFeature) {
  // The HTML alone calls no trade system.
  const ByteResult html = CreateFieldControlForHeadID(env(), state(), kHead, "Drift", true);
  ASSERT_EQ(html.Failure, "");
  EXPECT_THAT(html.Bytes, AllOf(HasSubstr("Kontroll 4711"), HasSubstr("planlegger@ulvmark.no")));
  EXPECT_EQ(trade_->Calls("OrderNumBundleByHeadID"), 0);
  EXPECT_EQ(trade_->Calls("UploadAttachment"), 0);

  const ByteResult first = Create();
  ASSERT_EQ(first.Failure, "");
  const double first_time = Now();
  EXPECT_THAT(ServiceOrderFileNames(),
              ElementsAre(StartsWith("OVRAKONTROLL__4711__DRIFT__ÅSE_ØVSTEBØ__")));
  EXPECT_EQ(Stamp(kFirstPdfUploaded), first_time);
  EXPECT_EQ(Stamp(kLatestPdfUploaded), first_time);
  EXPECT_EQ(FieldControlForHeadID(env(), state(), kHead, "Drift").Bytes, first.Bytes);

  app_.app().clock().Advance(std::chrono::hours(30));
  // A failed upload keeps the earlier report.
  trade_->Fail("UploadAttachment", Errorf("tjenesten svarer ikke"));
  EXPECT_EQ(Create().Failure, "Klarte ikke laste opp PDF. tjenesten svarer ikke");
  EXPECT_THAT(ServiceOrderFileNames(), SizeIs(1));
  EXPECT_EQ(FieldControlForHeadID(env(), state(), kHead, "Drift").Bytes, first.Bytes);
  trade_->Fail("UploadAttachment", std::nullopt);

  // The second report of the kind replaces the first; one of the other kind stays.
  ASSERT_EQ(Create("Avsluttet").Failure, "");
  const ByteResult second = Create();
  ASSERT_EQ(second.Failure, "");
  EXPECT_THAT(ServiceOrderFileNames(), ElementsAre(StartsWith("OVRAKONTROLL__4711__AVSLUTTET__"),
                                                   StartsWith("OVRAKONTROLL__4711__DRIFT__")));
  EXPECT_EQ(Stamp(kFirstPdfUploaded), first_time);
  EXPECT_EQ(Stamp(kLatestPdfUploaded), Now());
  EXPECT_GT(Now(), first_time);
  const std::string created = trade_->Files(kServiceOrder)[1].Created;
  EXPECT_EQ(WhenWasFieldControlUploaded(env(), state(), kHead, "Drift").Success, created);
}

TEST_F(FieldControlReportTest, TheNewestReportIsFoundByEitherName) {
  EXPECT_EQ(FieldControlForHeadID(env(), state(), kHead, "Drift").Failure, "");
  EXPECT_EQ(WhenWasFieldControlUploaded(env(), state(), kHead, "Drift").Failure,
            "Field control PDF. not uploaded");
  PutServiceOrderFile("a", "OVRAKONTROLL__4711__DRIFT__ÅSE.pdf", "2024-04-01T10:00:00", "%PDF a");
  PutServiceOrderFile("b", "Skanning ovrakontrollDRIFT juni.pdf", "2024-06-01T10:00:00", "%PDF b");
  PutServiceOrderFile("c", "OVRAKONTROLL__4711__AVSLUTTET.pdf", "2024-07-01T10:00:00", "%PDF c");
  EXPECT_EQ(FieldControlForHeadID(env(), state(), kHead, "Drift").Bytes, "%PDF b");
  EXPECT_EQ(WhenWasFieldControlUploaded(env(), state(), kHead, "Drift").Success,
            "2024-06-01T10:00:00");

  trade_->Fail("DownloadAttachment", Errorf("ingen kontakt"));
  EXPECT_EQ(FieldControlForHeadID(env(), state(), kHead, "Drift").Failure,
            "No field control found for head-1 Drift. ingen kontakt");
  trade_->Fail("DownloadAttachment", std::nullopt);

  trade_->PutBundle(kHead, {.ServiceOrderID = kServiceOrder, .PurchaseOrderHeadId = kHead});
  EXPECT_EQ(FieldControlForHeadID(env(), state(), kHead, "Drift").Bytes, "");
  EXPECT_EQ(WhenWasFieldControlUploaded(env(), state(), kHead, "Drift").Failure,
            "Field control PDF. missing contractor order");
}

// Any type but "Drift" reads the collection after the operation: its report is named for that
// kind, and neither replaces nor answers for the reports during the operation.
TEST_F(FieldControlReportTest, AnotherTypeIsTheControlAfterTheOperation) {
  const ByteResult drift = Create();
  ASSERT_EQ(drift.Failure, "");
  const ByteResult other = Create("drift");
  ASSERT_EQ(other.Failure, "");
  EXPECT_NE(other.Bytes, drift.Bytes);
  EXPECT_THAT(ServiceOrderFileNames(), ElementsAre(StartsWith("OVRAKONTROLL__4711__DRIFT__"),
                                                   StartsWith("OVRAKONTROLL__4711__AVSLUTTET__")));
  EXPECT_EQ(FieldControlForHeadID(env(), state(), kHead, "Drift").Bytes, drift.Bytes);
  for (const char* type : {"drift", ""}) {
    EXPECT_EQ(FieldControlForHeadID(env(), state(), kHead, type).Bytes, other.Bytes) << type;
  }
}

TEST_F(FieldControlReportTest, UploadsWithoutAStampWhereThereIsNoneToSet) {
  // The collection after the operation has no stamp fields.
  ASSERT_EQ(Create("Avsluttet").Failure, "");
  // The order has no field-control feature.
  ASSERT_OK(syncfeatures::DeleteFeature(*state()->syncDbs, kHead, kDrift, state()->clientId));
  ASSERT_EQ(Create().Failure, "");
  EXPECT_THAT(ServiceOrderFileNames(), SizeIs(2));
  EXPECT_EQ(app_.Feature(kDrift, kHead), std::nullopt);

  // Without a service order nothing is listed, deleted or uploaded.
  trade_->PutBundle(kHead, {.ContractorOrderID = kContractorOrder, .PurchaseOrderHeadId = kHead});
  const int listed = trade_->Calls("AttachmentsForContractorOrderID");
  EXPECT_EQ(Create().Failure, "Klarte ikke laste opp PDF. mangler tjenesteordre");
  EXPECT_EQ(trade_->Calls("AttachmentsForContractorOrderID"), listed);
  EXPECT_THAT(ServiceOrderFileNames(), SizeIs(2));
}

// A collection may name the stamp fields without the leading "_" of the attributes.
TEST_F(FieldControlReportTest, AStampFindsFieldsWithoutTheirLeadingUnderscore) {
  app_.Update([](PlannerState& state) {
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    for (pb::ConfigSyncCollection& collection : *config->mutable_sync()->mutable_collections()) {
      if (collection.appfeature() == "OvrakontrollAvsluttet") collection.set_name("UMSlutt");
    }
    state.orgConfig = std::move(config);
  });
  app_.app().Open("UMSlutt",
                  {{"firstPdfUploaded_Date", "Double"}, {"latestPdfUploaded_Date", "Double"}});
  app_.app().Put("UMSlutt", kHead);
  ServeTemplate("UMSlutt", "<h1>Sluttkontroll {{purchaseOrderNum}}</h1>");
  ASSERT_EQ(Create("Avsluttet").Failure, "");
  for (const char* name : {"firstPdfUploaded_Date", "latestPdfUploaded_Date"}) {
    EXPECT_EQ(app_.Stored("UMSlutt", kHead, name).Number(), Now()) << name;
  }
}

TEST_F(FieldControlReportTest, AStampKeepsTheFeaturesGeometry) {
  app_.Put(kDrift, kHead, {}, fixture::Rectangle(fixture::kStandCorner, 10, 10));
  ASSERT_EQ(Create().Failure, "");
  const std::optional<model::DBFeature> stamped = app_.Feature(kDrift, kHead);
  ASSERT_TRUE(stamped);
  EXPECT_EQ(Stamp(kLatestPdfUploaded), Now());
  EXPECT_NE(stamped->Geometry.Geometry(), nullptr);
}

TEST_F(FieldControlReportTest, AFirstStampThatIsNoTimeIsSet) {
  app_.Put(kDrift, kHead, {{kFirstPdfUploaded, std::numeric_limits<double>::quiet_NaN()}});
  ASSERT_EQ(Create().Failure, "");
  EXPECT_EQ(Stamp(kFirstPdfUploaded), Now());
}

TEST_F(FieldControlReportTest, AStampThatCannotBeKeptFailsTheUploadThatIsDone) {
  app_.Put(kDrift, kHead, {{kFirstPdfUploaded, "i går"}});
  EXPECT_THAT(Create().Failure,
              StartsWith("Klarte ikke laste opp PDF. field control PDF was uploaded, but upload "
                         "timestamp was not persisted: "));
  EXPECT_THAT(ServiceOrderFileNames(), SizeIs(1));
}

}  // namespace
}  // namespace ovra::planner
