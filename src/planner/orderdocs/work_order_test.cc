/*
 * Drives a work order from data map through rendering, the pending store and upload to reading it
 * back, with the trade system, file server and PDF service as doubles whose faults the tests
 * switch on and off. A successful PDF build fills the pending entry for `kHead`; an upload empties
 * it and puts files on `kServiceOrder`, and later reads come from there. The tests therefore check
 * both places, since an entry that wrongly stayed pending would hide what was uploaded. Within a
 * test the steps build on each other: file indices and version numbers count what earlier steps
 * left behind.
 */
#include "planner/orderdocs/work_order.h"

#include "base/archive/zip.h"
#include "base/pdf/pdf.h"
#include "planner/orderdb/orderdb.h"
#include "planner/orderdocs/orderdocs_test.h"

namespace ovra::planner {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;
using Kind = PendingDocuments::Kind;

constexpr char kTemplate[] = "<h1>Hogstinstruks</h1><p>Selger: {{seller}}</p>";
// The dotted name reaches into the nested map that `Map(true)` puts under "foreVar".
constexpr char kForeVarTemplate[] = "<h1>Føre var</h1><p>{{foreVar.note}}</p>";

// Without the flag there is no "foreVar" entry, so a build uploads nothing and leaves the service
// order's file list as it was. Tests that count or index files depend on that default.
ValueMap Map(bool with_fore_var = false) {
  ValueMap map = {{"seller", "Åse Øvstebø"}};
  if (with_fore_var) map["foreVar"] = ValueMap{{"note", "Hekkende rovfugl i nord"}};
  return map;
}

class WorkOrderTest : public OrderDocsTest {
 protected:
  WorkOrderTest() {
    ServeTemplate("UMMiljo", kTemplate);
    ServeTemplate("UMForeVar", kForeVarTemplate);
  }

  // Takes a `Result` so that a test can also pass the failure to build the map. With `html_only`
  // false, a success replaces the pending entry, and a map holding a pre-notice also uploads a
  // file.
  ByteResult Build(const Result<ValueMap>& map = Map()) {
    return CreateWorkOrderFromReportMap(env(), state(), kHead, map, false);
  }
  // Looks in the pending store directly. `WorkOrderForHeadID` falls back to the newest upload, so
  // it can't tell a pending work order from an uploaded one.
  std::optional<std::string> Pending() {
    return env().pendingDocuments().Find(Kind::kWorkOrder, kHead);
  }
};

TEST_F(WorkOrderTest, PendingUntilUploadedAsTheNextVersionWithTheMapArchives) {
  // The HTML alone changes nothing and makes no PDF.
  const ByteResult html = CreateWorkOrderFromReportMap(env(), state(), kHead, Map(true), true);
  ASSERT_EQ(html.Failure, "");
  EXPECT_EQ(html.Bytes, "<h1>Hogstinstruks</h1><p>Selger: Åse Øvstebø</p>");
  EXPECT_EQ(Pending(), std::nullopt);
  // The map held a pre-notice, so an empty service order shows that `html_only` skips that upload
  // as well.
  EXPECT_THAT(ServiceOrderFileNames(), IsEmpty());

  // An older version, named the earlier way, is on the service order.
  PutServiceOrderFile("old-3", "Åse Øvstebø - 4711 - Arbeidsinstruks 4711 Versjon 3 12-4-2024.pdf",
                      "2024-04-12T09:00:00");
  // Two images, so the upload below adds three files: the PDF and two archives.
  AttachMapImage("kart1");
  AttachMapImage("kart2");

  const ByteResult built = Build();
  ASSERT_EQ(built.Failure, "");
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(built.Bytes));
  EXPECT_THAT(text, HasSubstr("Selger: Åse Øvstebø"));
  EXPECT_EQ(Pending(), built.Bytes);
  EXPECT_EQ(WorkOrderForHeadID(env(), state(), kHead).Bytes, built.Bytes);
  // The two reads differ while a build is pending: the bytes are the new PDF's, but the time is
  // still that of uploaded version 3, because a pending work order has no upload time.
  EXPECT_EQ(WhenWorkOrderUploaded(env(), state(), kHead).Success, "2024-04-12T09:00:00");

  ASSERT_TRUE(UploadWorkOrder(env(), state(), built.Bytes, kHead).Success);
  EXPECT_EQ(Pending(), std::nullopt);
  const std::vector<rireroro::SDAttachmentInfo> files = trade_->Files(kServiceOrder);
  // The old version 3, the new PDF and two archives, in upload order: the PDF is at index 1 and
  // the archives at 2 and 3.
  ASSERT_THAT(files, SizeIs(4));
  // Version 3 is read from the older naming style and the new name carries 3 + 1 = 4. The seller's
  // name is upper-cased, Norwegian letters included, with its space turned into an underscore.
  EXPECT_THAT(files[1].Filename,
              AllOf(StartsWith("ARBEIDSINSTRUKS_HOGST__4711__4__"), HasSubstr("__ÅSE_ØVSTEBØ__")));
  const std::optional<rireroro::SDAttachmentUpload> sent = trade_->FileUpload(files[1].FileID);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->Message, "Fra planlegger planlegger@ulvmark.no");
  EXPECT_EQ(sent->CreatedByName, "planlegger@ulvmark.no");
  EXPECT_EQ(sent->OrderID, kServiceOrder);
  EXPECT_EQ(sent->MimeType, "application/pdf");
  // Archives are numbered from 1, so index 2 is KART_1 and index 3 is KART_2.
  for (int i : {2, 3}) {
    const std::string& name = files[i].Filename;
    EXPECT_THAT(name,
                AllOf(StartsWith(Sprintf("KART_%d_HOGST__4711__", i - 1)), HasSubstr(".zip")));
    EXPECT_EQ(trade_->FileUpload(files[i].FileID)->MimeType, "application/zip");
    // Drops the four characters of ".zip". The three entries must share this stem, since map
    // programs find the world and projection files by the image's base name.
    const std::string stem = name.substr(0, name.size() - 4);
    ASSERT_OK_AND_ASSIGN(const std::vector<std::string> entries,
                         archive::ListZip(*trade_->FileData(files[i].FileID)));
    EXPECT_THAT(entries, ElementsAre(stem + ".jpg", stem + ".jgw", stem + ".prj"));
  }

  // Read back from the trade system from now on; the next upload is version 5.
  EXPECT_EQ(WorkOrderForHeadID(env(), state(), kHead).Bytes, built.Bytes);
  EXPECT_EQ(WhenWorkOrderUploaded(env(), state(), kHead).Success, files[1].Created);
  // Four files were there, so the new PDF lands at index 4, and its version is 4 + 1 = 5, now read
  // from the newer naming style.
  ASSERT_TRUE(UploadWorkOrder(env(), state(), built.Bytes, kHead).Success);
  EXPECT_THAT(trade_->Files(kServiceOrder)[4].Filename,
              StartsWith("ARBEIDSINSTRUKS_HOGST__4711__5__"));
}

TEST_F(WorkOrderTest, BuiltFromTheDataMapOfTheStoredOrder) {
  ServeTemplate("UMMiljo", "<p>Ordre {{purchaseOrderNum}} {{watermark}}</p>");
  const ByteResult html = CreateWorkOrderForHeadID(env(), state(), kHead, "UTKAST", true);
  ASSERT_EQ(html.Failure, "");
  EXPECT_THAT(html.Bytes, AllOf(HasSubstr("4711"), HasSubstr("UTKAST")));
  EXPECT_EQ(Pending(), std::nullopt);
  const ByteResult pdf = CreateWorkOrderForHeadID(env(), state(), kHead, "UTKAST", false);
  ASSERT_EQ(pdf.Failure, "");
  EXPECT_EQ(Pending(), pdf.Bytes);

  // A garbled stored order: a clear failure, nothing kept.
  ASSERT_OK(orderdb::persistOrderBytesToSyncDb(state(), kHead, "{\"head\": [1, ÆØÅ \x01"));
  // The stored bytes are no valid JSON, so the data map can't be built. The failure passes through
  // as the map's error, before any rendering.
  const ByteResult garbled = CreateWorkOrderForHeadID(env(), state(), kHead, "", false);
  EXPECT_THAT(garbled.Failure, StartsWith("Klarte ikke generere grunnlag for hogstinstruks. "));
  // A failed build neither clears nor replaces what was pending: the earlier PDF stays.
  EXPECT_EQ(Pending(), pdf.Bytes);
}

TEST_F(WorkOrderTest, TheVersionFollowsTheNewestUploadOnly) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;  // name, created
    std::string next;
  };
  // The creation time decides which file is newest. In the third case the draft of 13 April beats
  // version 3 of 12 April, and as its name gives no version the next is 1, not 4.
  const Case cases[] = {
      {{}, "ARBEIDSINSTRUKS_HOGST__4711__1__"},
      {{{"Åse Øvstebø - 4711 - Arbeidsinstruks 4711 Versjon 3 12-4-2024.pdf",
         "2024-04-12T09:00:00"}},
       "ARBEIDSINSTRUKS_HOGST__4711__4__"},
      // The newest yields no version: counting starts again.
      {{{"Åse Øvstebø - 4711 - Arbeidsinstruks 4711 Versjon 3 12-4-2024.pdf",
         "2024-04-12T09:00:00"},
        {"ARBEIDSINSTRUKS_HOGST__4711__utkast.pdf", "2024-04-13T09:00:00"}},
       "ARBEIDSINSTRUKS_HOGST__4711__1__"},
      // Another order's work order does not count.
      {{{"Åse Øvstebø - 9999 - Arbeidsinstruks 9999 Versjon 7 12-4-2024.pdf",
         "2024-04-12T09:00:00"}},
       "ARBEIDSINSTRUKS_HOGST__4711__1__"},
  };
  // Runs on across the cases, so a file ID is not used twice even though the files are deleted in
  // between.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    // The previous case's files, its own upload among them, would otherwise be candidates for the
    // newest work order and set this case's version.
    for (const rireroro::SDAttachmentInfo& info : trade_->Files(kServiceOrder)) {
      ASSERT_OK(trade_->DeleteAttachment(info.FileID));
    }
    for (const auto& [name, created] : c.files) {
      PutServiceOrderFile(Sprintf("f%d", ++n), name, created);
    }
    ASSERT_TRUE(UploadWorkOrder(env(), state(), "%PDF-1.4 instruks", kHead).Success);
    // No map images are attached in this test, so the PDF is the last file uploaded.
    EXPECT_THAT(ServiceOrderFileNames().back(), StartsWith(c.next));
  }
}

// The version is read from its own place in the name, not from whatever number the seller's
// name holds.
TEST_F(WorkOrderTest, ASellerNameWithNumbersLeavesTheVersionCountAlone) {
  StoreOrder(R"({"head": {"PurchaseHeadId": "head-1", "OrderNum": 4711,
    "SellerName": "Skog 2000 AS"}, "additionalFields": {}})");
  // The first round finds nothing uploaded and proves little; rounds two and three read the
  // version back from a name that also holds 4711 and 2000, where picking the wrong number would
  // give 4712 or 2001.
  for (int version = 1; version <= 3; ++version) {
    ASSERT_TRUE(UploadWorkOrder(env(), state(), "%PDF-1.4 instruks", kHead).Success);
    EXPECT_THAT(ServiceOrderFileNames().back(),
                StartsWith(Sprintf("ARBEIDSINSTRUKS_HOGST__4711__%d__SKOG_2000_AS__", version)));
  }
}

// A photo or other file kept on the order beside its map images is no map image: the archives
// of the map images still reach the service order.
TEST_F(WorkOrderTest, OtherFilesOfTheOrderLeaveTheMapArchivesAlone) {
  AttachMapImage("kart1");
  // A valid 8 by 8 JPEG, so it isn't a decoding error that keeps it out of the archives.
  ASSERT_OK(syncattachments::CreateAttachment(
      *state()->syncDbs, fixture::kOrders, kHead, "foto.jpg",
      image::EncodeJpeg(image::Image(8, 8, {.r = 1, .g = 2, .b = 3, .a = 255})).value()));
  ASSERT_TRUE(UploadWorkOrder(env(), state(), "%PDF-1.4 instruks", kHead).Success);
  EXPECT_THAT(ServiceOrderFileNames(),
              ElementsAre(StartsWith("ARBEIDSINSTRUKS_HOGST__4711__1__"),
                          AllOf(StartsWith("KART_1_HOGST__4711__"), HasSubstr(".zip"))));
}

// The work order as the user corrected it is the one read back once it is uploaded.
TEST_F(WorkOrderTest, TheUploadOfTheCorrectedWorkOrderReplacesTheBuiltOne) {
  ASSERT_EQ(Build().Failure, "");
  // The uploaded bytes differ from the pending ones, yet the entry is dropped. What keeps an entry
  // is a build made during the upload, not a difference in content.
  ASSERT_TRUE(UploadWorkOrder(env(), state(), "%PDF-1.4 rettet", kHead).Success);
  EXPECT_EQ(Pending(), std::nullopt);
  EXPECT_EQ(WorkOrderForHeadID(env(), state(), kHead).Bytes, "%PDF-1.4 rettet");
}

TEST_F(WorkOrderTest, AnUploadKeepsANewerBuildPendingAndFailuresKeepTheEntry) {
  const ByteResult first = Build();
  ASSERT_EQ(first.Failure, "");
  // The first uploads while the second is built.
  ByteResult second;
  // Runs the second build in the middle of the first upload, which gives the overlap without
  // threads or timing. The hook removes itself first, so it acts on a single upload.
  trade_->OnUploadAttachment([&] {
    trade_->OnUploadAttachment(nullptr);
    second = Build({{{"seller", "Kari Nordmann"}}});
  });
  ASSERT_TRUE(UploadWorkOrder(env(), state(), first.Bytes, kHead).Success);
  ASSERT_EQ(second.Failure, "");
  // Guards the next check: with equal bytes it couldn't tell which build is pending.
  ASSERT_NE(first.Bytes, second.Bytes);
  EXPECT_EQ(Pending(), second.Bytes);

  trade_->Fail("UploadAttachment", Errorf("tjenesten svarer ikke"));
  EXPECT_EQ(UploadWorkOrder(env(), state(), second.Bytes, kHead).Failure,
            "Klarte ikke laste opp hogstinstruks. tjenesten svarer ikke");
  EXPECT_EQ(Pending(), second.Bytes);
  trade_->Fail("UploadAttachment", std::nullopt);

  // The next version number and the upload time both depend on this lookup, so one fault fails
  // both calls.
  trade_->Fail("NewestAttachmentMatching", Errorf("proxy nede"));
  EXPECT_EQ(UploadWorkOrder(env(), state(), second.Bytes, kHead).Failure, ". proxy nede");
  EXPECT_EQ(WhenWorkOrderUploaded(env(), state(), kHead).Failure,
            "Mangler arbeidsordre-PDF. proxy nede");
  trade_->Fail("NewestAttachmentMatching", std::nullopt);

  // A bundle without a service order fails with the bare message, as there is no underlying error
  // to append; when fetching the bundle itself fails, the cause follows the same text.
  trade_->PutBundle(kHead, {.ContractorOrderID = kContractorOrder, .PurchaseOrderHeadId = kHead});
  EXPECT_EQ(UploadWorkOrder(env(), state(), second.Bytes, kHead).Failure,
            "Feil ved lasting av tjenesteordre");
  trade_->Fail("OrderNumBundleByHeadID", Errorf("ingen kontakt"));
  EXPECT_EQ(UploadWorkOrder(env(), state(), second.Bytes, kHead).Failure,
            "Feil ved lasting av tjenesteordre. ingen kontakt");
  // Still there after four failed uploads, so the user can try again without rebuilding.
  EXPECT_EQ(Pending(), second.Bytes);
}

TEST_F(WorkOrderTest, NothingUploadedReadsAsEmpty) {
  // Nothing uploaded is an ordinary answer here: the `EmptyResult` error from the lookup becomes
  // an empty value with no failure text.
  const auto ExpectEmpty = [&] {
    const ByteResult read = WorkOrderForHeadID(env(), state(), kHead);
    EXPECT_EQ(read.Bytes, "");
    EXPECT_EQ(read.Failure, "");
    const StringResult when = WhenWorkOrderUploaded(env(), state(), kHead);
    EXPECT_EQ(when.Success, "");
    EXPECT_EQ(when.Failure, "");
  };
  // No service order yet.
  trade_->PutBundle(kHead, {.PurchaseOrderHeadId = kHead});
  ExpectEmpty();
  // A service order without a work order on it, but with other files.
  trade_->PutBundle(kHead, {.ContractorOrderID = kContractorOrder,
                            .ServiceOrderID = kServiceOrder,
                            .PurchaseOrderHeadId = kHead});
  // Carries the right order number but another document's prefix, so the number alone must not
  // make it a work order.
  PutServiceOrderFile("x", "OVRAKONTROLL__4711__DRIFT.pdf", "2024-04-12T09:00:00");
  ExpectEmpty();
  // A failed lookup must be told apart from an empty one, or the user would believe that no work
  // order exists.
  trade_->Fail("GetServiceOrderIdForHeadID", Errorf("ingen kontakt"));
  EXPECT_EQ(WorkOrderForHeadID(env(), state(), kHead).Failure,
            "Klarte ikke sjekke etter eksisterende hogstinstruks. ingen kontakt");
}

TEST_F(WorkOrderTest, TheAppendixOfTheOrderGoesAfterTheWorkOrder) {
  struct Case {
    const char* fields;
    std::string key;
  };
  // With both flags set, the self-active owner's appendix wins over the one for regulated areas.
  // The last case holds the text "true", not a boolean, and does not count as set.
  const Case cases[] = {
      {R"({"isForestOwnerSelfactive": true, "irreversiblyReregulated": true})",
       "UMskogeiermedegetdriftsansvar"},
      {R"({"irreversiblyReregulated": true})", "UMhogstregulerteomraader"},
      // No harvest features: no logging type, and no appendix.
      {R"({"isForestOwnerSelfactive": "true"})", ""},
  };
  for (const Case& c : cases) {
    StoreOrder(Sprintf(R"({"head": {"PurchaseHeadId": "head-1", "OrderNum": 4711},
                           "additionalFields": %s})",
                       c.fields));
    EXPECT_EQ(reportAppendixKey(env(), state(), kHead), c.key) << c.fields;
  }
  StoreOrder(R"({"head": {"PurchaseHeadId": "head-1", "OrderNum": 4711},
                 "additionalFields": {"isForestOwnerSelfactive": true}})");
  const std::string path = "/vedlegg/UMskogeiermedegetdriftsansvar.pdf";
  files_.Put(path, standin::LinesToPdf("Vedlegg for selvaktive skogeiere\n"));

  // No address configured: no request.
  ASSERT_EQ(Build().Failure, "");
  EXPECT_EQ(files_.Count(path), 0U);

  UseAppendices();
  const ByteResult with = Build();
  ASSERT_EQ(with.Failure, "");
  EXPECT_EQ(files_.Count(path), 1U);
  // One page of work order and one of appendix.
  EXPECT_EQ(pdf::PageCount(with.Bytes).value_or(0), 2);
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(with.Bytes));
  EXPECT_THAT(text, AllOf(HasSubstr("Hogstinstruks"), HasSubstr("selvaktive skogeiere")));

  files_.Remove(path);
  const ByteResult missing = Build();
  ASSERT_EQ(missing.Failure, "");
  // A file the server doesn't have counts as no appendix, so the build succeeds with its single
  // page. The server error further down fails the build instead, so that an appendix which may
  // exist isn't silently left out.
  EXPECT_EQ(pdf::PageCount(missing.Bytes).value_or(0), 1);
  EXPECT_EQ(Pending(), missing.Bytes);

  files_.Fail(path, standin::StaticFileFailure::kServerError);
  EXPECT_EQ(Build().Failure,
            "Klarte ikke legge til appendixKey. failed to fetch appendix PDF: status 500");
  EXPECT_EQ(Pending(), missing.Bytes);
  files_.ClearFaults();

  // Random bytes as appendix fail the build clearly, and nothing is kept.
  files_.Put(path, std::string(kRandom));
  const ByteResult garbled = Build();
  EXPECT_THAT(garbled.Failure, StartsWith("Klarte ikke legge til appendixKey. "));
  EXPECT_EQ(garbled.Bytes, "");
  EXPECT_EQ(Pending(), missing.Bytes);
}

TEST_F(WorkOrderTest, BuildFailuresNameTheirStep) {
  EXPECT_EQ(Build(Errorf("ingen ordre")).Failure,
            "Klarte ikke generere grunnlag for hogstinstruks. ingen ordre");
  pdf_.Inject(standin::PdfFailure::kBadGateway);
  EXPECT_THAT(Build().Failure, StartsWith("Klarte ikke opprette hogstinstruks PDF. "));
  pdf_.ClearFaults();
  ServeTemplate("UMMiljo", "{{#seller}}uten slutt");
  // The configuration is shared as const, so it is copied, changed and swapped in whole.
  app_.Update([](PlannerState& s) {
    pb::Config config = *s.orgConfig;
    config.mutable_reports()->erase(config.mutable_reports()->begin());
    s.orgConfig = std::make_shared<const pb::Config>(std::move(config));
  });
  EXPECT_THAT(Build().Failure, StartsWith("Klarte ikke opprette hogstinstruks. "));
  app_.app().servers().config().Remove("rapporter/UMMiljo.html");
  EXPECT_THAT(Build().Failure, StartsWith("Klarte ikke laste kontraktsmal for hogstinstruks. "));
  EXPECT_EQ(Pending(), std::nullopt);
}

TEST_F(WorkOrderTest, TheDaysPreNoticeReplacesItsEarlierUploadOnly) {
  const auto fore_var_files = [&] {
    std::vector<std::string> names;
    for (const std::string& name : ServiceOrderFileNames()) {
      if (name.starts_with("FOREVAR")) names.push_back(name);
    }
    return names;
  };
  ASSERT_EQ(Build(Map(true)).Failure, "");
  ASSERT_THAT(fore_var_files(), SizeIs(1));
  const std::string first_day = fore_var_files()[0];
  EXPECT_THAT(first_day, StartsWith("FOREVAR__ÅSE_ØVSTEBØ__"));
  // Index 0 is the pre-notice because a build uploads nothing else; the work order itself only
  // becomes pending.
  ASSERT_OK_AND_ASSIGN(
      const std::string text,
      standin::PdfToText(*trade_->FileData(trade_->Files(kServiceOrder)[0].FileID)));
  EXPECT_THAT(text, HasSubstr("Hekkende rovfugl i nord"));

  ASSERT_EQ(Build(Map(true)).Failure, "");
  // Two uploads under one name leave one file, since the earlier one is removed after the new one
  // is in place. That order is also what keeps the old file when an upload fails.
  EXPECT_THAT(fore_var_files(), ElementsAre(first_day));

  // A failed upload leaves the day's earlier one, and the work order is still made.
  trade_->Fail("UploadAttachment", Errorf("tjenesten svarer ikke"));
  ASSERT_EQ(Build(Map(true)).Failure, "");
  EXPECT_THAT(fore_var_files(), ElementsAre(first_day));
  trade_->Fail("UploadAttachment", std::nullopt);

  // The next day gives another name, and removal goes by name, so the first day's pre-notice stays
  // and the count becomes two.
  app_.app().clock().Advance(std::chrono::hours(24));
  ASSERT_EQ(Build(Map(true)).Failure, "");
  EXPECT_THAT(fore_var_files(), SizeIs(2));
  // Without a pre-notice in the map, none is made.
  ASSERT_EQ(Build(Map(false)).Failure, "");
  EXPECT_THAT(fore_var_files(), SizeIs(2));
}

}  // namespace
}  // namespace ovra::planner
