/*
 * Drives the road application from a stored order to an uploaded PDF: order, signature and map
 * images go into the planner's stores, CreateRoadApplicationForHeadID fills a form served over
 * HTTP, and the result is judged by its fields, pages and drawing operators. A built form stays
 * pending until UploadRoadApplication has stored it, after which RoadApplicationForHeadID reads
 * the stored copy; the tests look into pendingDocuments() to tell the two apart.
 * FieldsFollowTheOrder skips the PDF and calls RoadApplicationFields on an order made in memory.
 * The remaining tests cover templates that cannot be loaded or filled, and an upload that overlaps
 * a second build.
 */
#include "planner/statutoryforms/road_application.h"

#include <thread>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/pdf/pdf.h"
#include "base/text/strings.h"
#include "planner/orderdb/orderdb.h"
#include "planner/statutoryforms/forms_test.h"
#include "testing/cloudstorage/cloud_storage.h"
#include "testing/http/server.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The values come back in the filled form: GridNum 12 and HoldingNum 3 as "12/3", the areas as
// "12.5" and "9". Both e-mail fields are set, so a test can tell which one is chosen, and the
// Norwegian letters put the text encoding to the test.
constexpr char kOrder[] = R"({"head": {
  "PurchaseHeadId": "head-1", "OrderNum": 4711, "MuniName": "Nord-Aurdal", "GridNum": 12,
  "HoldingNum": 3, "SellerOrgNum": "998877665", "SellerContactPhone": "91234567",
  "SellerName": "Åse Ærø Øvstebø", "SellerContactEMail": "ase@skog.invalid",
  "SellerEMail": "post@skog.invalid", "SellerAddress": "Bøgata 5", "SellerZipCode": "2900",
  "SellerCity": "Fagernes"},
  "additionalFields": {"totalForestArea": 12.5, "productiveForestArea": 9}})";

// Serves a usable three-page form by default. A test that needs another template puts it under the
// same path, which replaces this one.
class RoadApplicationTest : public FormsTest {
 protected:
  RoadApplicationTest() {
    files_.Put("/forms/LDIR-902.pdf", fixture::BuildForm(fixture::RoadApplicationForm()));
  }
};

TEST_F(RoadApplicationTest, FillsSignsAndAppendsTheMapsOfTheOrder) {
  StoreOrder(kOrder);
  StoreSignature();
  // One image is wider than high and the other higher than wide, yet each must end up on a page of
  // the same A4 size.
  AttachMapImage("kart1", 800, 400);
  AttachMapImage("kart2", 300, 900);
  ::testing::internal::CaptureStderr();
  const ByteResult built = CreateRoadApplicationForHeadID(env(), state(), kHead);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // A failed build leaves no PDF to look into, so the test stops here rather than at the checks
  // below.
  ASSERT_EQ(built.Failure, "");
  ASSERT_OK(standin::QpdfCheck(built.Bytes));
  EXPECT_EQ(pdf::PageCount(built.Bytes).value(), 5);  // The form's three and two maps.

  ASSERT_OK_AND_ASSIGN(const std::string json, standin::QpdfJsonForm(built.Bytes));
  const std::string year = oqtime::Format(DocumentTime(*state()), "2006", oqtime::DeviceLocation());
  for (const std::string& value :
       {year, std::string("Nord-Aurdal"), std::string("12/3"), std::string("998877665"),
        std::string("91234567"), std::string("Åse Ærø Øvstebø"), std::string("ase@skog.invalid"),
        std::string("Bøgata 5"), std::string("2900"), std::string("Fagernes"), std::string("12.5"),
        std::string("9"), std::string("100")}) {
    // The closing quote makes the match cover the whole value: without it "9" would also be found
    // in "91234567" and "998877665".
    EXPECT_THAT(json, HasSubstr(R"("value": "u:)" + value + "\"")) << value;
  }
  // The pattern has no closing quote, so it counts the values that begin with 100.
  EXPECT_EQ(text::Count(json, R"("value": "u:100")"), 3u);
  // The child field of the same name as a field filled stays empty.
  EXPECT_THAT(json, HasSubstr(R"("fullname": "Vedlegg.Kommune")"));

  // The signature on the third page only, 350 and 287 points from its corner, 60 by 18 points.
  ASSERT_OK_AND_ASSIGN(const std::string qdf, standin::QpdfUncompressed(built.Bytes));
  // The uncompressed PDF has a comment ahead of each page's contents, so the offset of the stamp
  // in the text tells which page draws it.
  const size_t page3 = qdf.find("%% Contents for page 3");
  const size_t stamp = qdf.find("q 60 0 0 18 350 287 cm /Stamp0 Do Q");
  // npos is the largest size_t, so a stamp that was not found would pass the comparison with page3
  // below.
  ASSERT_NE(stamp, std::string::npos);
  EXPECT_GT(stamp, page3);
  EXPECT_LT(stamp, qdf.find("%% Contents for page 4"));
  EXPECT_EQ(text::Count(qdf, "350 287 cm"), 1u);
  EXPECT_EQ(text::Count(qdf, "595.28\n    841.89\n"), 5u);  // The map pages are A4 as the form.

  // Pending until uploaded; then the bucket's copy.
  EXPECT_EQ(RoadApplicationForHeadID(env(), state(), kHead).Bytes, built.Bytes);
  // The time belongs to an upload; a form that is merely pending has none.
  EXPECT_EQ(WhenRoadApplicationUploaded(env(), state(), kHead).Success, "");
  ASSERT_TRUE(UploadRoadApplication(env(), state(), built.Bytes, kHead).Success);
  EXPECT_FALSE(env().pendingDocuments().Find(PendingDocuments::Kind::kRoadApplication, kHead));
  // Nothing is pending any more, so the bytes must have made the round trip through the storage.
  EXPECT_EQ(RoadApplicationForHeadID(env(), state(), kHead).Bytes, built.Bytes);
  EXPECT_EQ(WhenRoadApplicationUploaded(env(), state(), kHead).Success,
            oqtime::Format(app_.app().clock().Now(), "02.01.2006 15:04", oqtime::DeviceLocation()));
}

// A photo kept on the order beside its map image is no map: the map is still appended.
TEST_F(RoadApplicationTest, OtherFilesOfTheOrderLeaveItsMapsAppended) {
  StoreOrder(kOrder);
  AttachMapImage("kart1", 800, 400);
  AttachRaw("foto.jpg",
            image::EncodeJpeg(image::Image(8, 8, {.r = 1, .g = 2, .b = 3, .a = 255})).value());
  const ByteResult built = CreateRoadApplicationForHeadID(env(), state(), kHead);
  ASSERT_EQ(built.Failure, "");
  EXPECT_EQ(pdf::PageCount(built.Bytes).value(), 4);  // The form's three and the map.
}

TEST_F(RoadApplicationTest, FieldsFollowTheOrder) {
  purchaseorder::SDPurchaseOrder order;
  // HoldingNum stays unset. The property number needs both halves, so the 12 alone must not be
  // entered.
  order.Head.GridNum = 12;
  // An e-mail that is set but empty differs from one that is absent: the first still wins over
  // SellerEMail, the second, after the reset() below, gives way to it.
  order.Head.SellerContactEMail = "";
  order.Head.SellerEMail = "post@skog.invalid";
  // A number that arrives as text is entered as it is written.
  order.AdditionalFields["totalForestArea"] = Value("40");
  const Time now = FakeClock::kDefaultStart;
  FormFields fields = RoadApplicationFields(order, now);
  EXPECT_FALSE(fields.contains("Gnrbnrfnr"));     // No holding number.
  EXPECT_FALSE(fields.contains("Epostadresse"));  // The contact's, though empty, is chosen.
  EXPECT_FALSE(fields.contains("Postnr"));
  EXPECT_EQ(fields["År"], "2024");
  EXPECT_EQ(fields["Totalareal dekar"], "40");
  // The order says nothing of this sum; the field is filled with 100 all the same. The double
  // spaces belong to the field's name.
  EXPECT_EQ(fields["Totalsum L  P  100"], "100");

  order.Head.SellerContactEMail.reset();
  EXPECT_EQ(RoadApplicationFields(order, now)["Epostadresse"], "post@skog.invalid");
  // Zero, a negative number, a fraction and a word: a productive area is entered when it is a
  // positive whole number, as 250.0 is below.
  for (const Value& productive : {Value(0.0), Value(-4.0), Value(12.5), Value("tolv")}) {
    order.AdditionalFields["productiveForestArea"] = productive;
    EXPECT_FALSE(RoadApplicationFields(order, now).contains("Prodskog dekar"))
        << productive.String();
  }
  order.AdditionalFields["productiveForestArea"] = Value(250.0);
  order.AdditionalFields["totalForestArea"] = Value(1e6);
  fields = RoadApplicationFields(order, now);
  EXPECT_EQ(fields["Prodskog dekar"], "250");
  // The total area is written in the number's short text form, so a million appears with an
  // exponent.
  EXPECT_EQ(fields["Totalareal dekar"], "1e+06");
  // A null value counts as absent and is not entered as text.
  order.AdditionalFields["totalForestArea"] = Value();
  EXPECT_FALSE(RoadApplicationFields(order, now).contains("Totalareal dekar"));
}

// Encryption and UTF-16 field names are combined here: the fields must still be matched by name,
// and the result must open without decryption.
TEST_F(RoadApplicationTest, TheEncryptedFormIsFilledAndWrittenOpen) {
  StoreOrder(kOrder);
  fixture::FormSpec spec = fixture::RoadApplicationForm();
  spec.encrypted = true;
  spec.utf16_names = true;
  files_.Put("/forms/LDIR-902.pdf", fixture::BuildForm(spec));
  const ByteResult built = CreateRoadApplicationForHeadID(env(), state(), kHead);
  ASSERT_EQ(built.Failure, "");
  EXPECT_THAT(built.Bytes, Not(HasSubstr("/Encrypt")));
  EXPECT_EQ(pdf::PageCount(built.Bytes).value(), 3);  // Neither signature nor maps.
  ASSERT_OK_AND_ASSIGN(const std::string json, standin::QpdfJsonForm(built.Bytes));
  EXPECT_THAT(json, HasSubstr(R"("value": "u:Åse Ærø Øvstebø")"));
  ASSERT_OK_AND_ASSIGN(const std::string qdf, standin::QpdfUncompressed(built.Bytes));
  EXPECT_THAT(qdf, Not(HasSubstr("/Stamp0 Do")));
}

TEST_F(RoadApplicationTest, WhatCannotBeBuiltIsAClearFailureAndNothingIsKept) {
  // Each call builds anew, so the changes made to the store, the file server and the settings
  // between the calls take effect.
  const auto failure = [&] { return CreateRoadApplicationForHeadID(env(), state(), kHead); };
  EXPECT_THAT(failure().Failure, StartsWith("Klarte ikke laste innkjøpsordre. "));
  // A stored order of random text (the store refuses what is not UTF-8).
  ASSERT_OK(orderdb::persistOrderBytesToSyncDb(state(), kHead, "}{ tilfeldig æøå \x01\x7f [[["));
  EXPECT_THAT(failure().Failure, StartsWith("Klarte ikke laste innkjøpsordre. "));
  StoreOrder(kOrder);

  // The order can be read from here on, so the failures that follow stem from the template.
  files_.Remove("/forms/LDIR-902.pdf");
  EXPECT_EQ(failure().Failure, "Klarte ikke laste PDF-mal for veisøknad: status 404 Not Found");
  files_.Put("/forms/LDIR-902.pdf", std::string(kRandom));
  EXPECT_THAT(failure().Failure, StartsWith("Klarte ikke fylle ut veisøknad-PDF. reading PDF: "));
  // A valid form of another kind: it has fields, but none of the names match.
  files_.Put("/forms/LDIR-902.pdf", fixture::BuildForm(fixture::VernskogForm()));
  EXPECT_EQ(failure().Failure, "Klarte ikke fylle ut veisøknad-PDF. no form fields were filled");
  // A valid PDF without any form, which is reported differently from a form whose names do not
  // match.
  files_.Put("/forms/LDIR-902.pdf", standin::LinesToPdf("Ikke et skjema"));
  EXPECT_EQ(failure().Failure, "Klarte ikke fylle ut veisøknad-PDF. PDF has no AcroForm");

  // A good form is put back first, so that the injected faults are the sole cause of the next
  // failures.
  files_.Put("/forms/LDIR-902.pdf", fixture::BuildForm(fixture::RoadApplicationForm()));
  files_.Fail("/forms/LDIR-902.pdf", standin::StaticFileFailure::kServerError);
  EXPECT_EQ(failure().Failure,
            "Klarte ikke laste PDF-mal for veisøknad: status 500 Internal Server Error");
  files_.ClearFaults();
  files_.Fail("/forms/LDIR-902.pdf", standin::StaticFileFailure::kNoPdf);
  EXPECT_THAT(failure().Failure, StartsWith("Klarte ikke fylle ut veisøknad-PDF. reading PDF: "));
  files_.ClearFaults();
  // The response starts well but its body ends early, which gives the message for reading ("lese")
  // and not the one for loading ("laste").
  files_.Fail("/forms/LDIR-902.pdf", standin::StaticFileFailure::kCutShort);
  EXPECT_THAT(failure().Failure, StartsWith("Klarte ikke lese PDF-mal for veisøknad. "));
  files_.ClearFaults();
  {
    // No file server is expected at this port, so the connection itself fails and the message
    // carries a cause in place of a status. The setting is confined to this block.
    ScopedSettings down([&](Settings& s) { s.Documents.StaticFiles = "http://127.0.0.1:1"; });
    EXPECT_THAT(failure().Failure, StartsWith("Klarte ikke laste PDF-mal for veisøknad. "));
  }
  // Seven requests: missing, random bytes, the other form, no form, server error, no PDF and cut
  // short. The two failures of the order come before the download, and the unreachable server is
  // another one. Each build thus fetches the template once, with neither a cached copy nor a
  // retry.
  EXPECT_EQ(files_.Count("/forms/LDIR-902.pdf"), 7u);
  EXPECT_FALSE(env().pendingDocuments().Find(PendingDocuments::Kind::kRoadApplication, kHead));

  // A signature and a map image of random bytes leave the form unsigned and without maps.
  ASSERT_TRUE(SetSignature(env(), state(), std::string(kRandom)).Success);
  // The wrapping message is valid and the image inside it is not, so decoding gets as far as the
  // image before it fails.
  pb::PBGeoJpg broken;
  broken.set_bytes(std::string(kRandom));
  AttachRaw("kart1", wire::Encode(broken).value());
  ::testing::internal::CaptureStderr();
  const ByteResult built = failure();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(built.Failure, "");
  EXPECT_EQ(pdf::PageCount(built.Bytes).value(), 3);
  ASSERT_OK(standin::QpdfCheck(built.Bytes));
}

// The form as the user corrected it before the upload is the one read back, not the one built.
TEST_F(RoadApplicationTest, TheUploadOfTheCorrectedFormReplacesTheBuiltOne) {
  StoreOrder(kOrder);
  const ByteResult built = CreateRoadApplicationForHeadID(env(), state(), kHead);
  ASSERT_EQ(built.Failure, "");
  ASSERT_OK_AND_ASSIGN(const pdf::FilledForm corrected,
                       pdf::FillTextFields(built.Bytes, {{"Telefonnr", "99887766"}}));
  // Makes sure the field name was found; otherwise the corrected form would carry no correction
  // and the comparison below would show nothing.
  ASSERT_EQ(corrected.filled.size(), 1u);
  ASSERT_TRUE(UploadRoadApplication(env(), state(), corrected.document, kHead).Success);
  // The pending form goes although the uploaded bytes differ from it: what counts is whether a new
  // one was built during the upload.
  EXPECT_FALSE(env().pendingDocuments().Find(PendingDocuments::Kind::kRoadApplication, kHead));
  // Compared inside EXPECT_TRUE, so that a failure prints the message and not two whole PDFs.
  EXPECT_TRUE(RoadApplicationForHeadID(env(), state(), kHead).Bytes == corrected.document)
      << "The form as built was read back.";
}

TEST_F(RoadApplicationTest, AnUploadKeepsAFormBuiltMeanwhile) {
  StoreOrder(kOrder);
  const ByteResult first = CreateRoadApplicationForHeadID(env(), state(), kHead);
  ASSERT_EQ(first.Failure, "");
  // A second build while the first uploads.
  standin::HttpServer& storage = app_.app().servers().storage().server();
  // Holds back one upload request until ReleaseStalled(), which opens a window for the second
  // build.
  storage.Inject(standin::Fault::Stall().On(standin::CloudStorage::kUpload).Once());
  BoolResult uploaded;
  // The thread writes to `uploaded` and reads `first` by reference, so both must outlive it, and
  // `uploaded` may be read after join() and not before.
  std::thread upload([&] { uploaded = UploadRoadApplication(env(), state(), first.Bytes, kHead); });
  // Waits until the upload has reached the storage. Without this the second build could finish
  // before the upload began, and the overlap would not be tested.
  storage.AwaitStalled();
  // Another city makes the second form differ from the first, so the two can be told apart by
  // their bytes.
  StoreOrder(text::ReplaceAll(kOrder, "Fagernes", "Leira"));
  const ByteResult second = CreateRoadApplicationForHeadID(env(), state(), kHead);
  storage.ReleaseStalled();
  upload.join();
  ASSERT_TRUE(uploaded.Success) << uploaded.Failure;
  ASSERT_NE(second.Bytes, first.Bytes);
  // The first form is in the storage by now, but the pending second one is newer and takes
  // precedence.
  EXPECT_EQ(RoadApplicationForHeadID(env(), state(), kHead).Bytes, second.Bytes);
  // Nothing is built during this upload, so this time the pending form is dropped.
  ASSERT_TRUE(UploadRoadApplication(env(), state(), second.Bytes, kHead).Success);
  EXPECT_FALSE(env().pendingDocuments().Find(PendingDocuments::Kind::kRoadApplication, kHead));

  // A failed upload keeps the pending form.
  const ByteResult third = CreateRoadApplicationForHeadID(env(), state(), kHead);
  // With the storage down the upload fails, and the user's form must remain available for another
  // attempt.
  app_.app().servers().storage().server().SetDown(true);
  const BoolResult failed = UploadRoadApplication(env(), state(), third.Bytes, kHead);
  EXPECT_FALSE(failed.Success);
  EXPECT_THAT(failed.Failure, StartsWith("Kunne ikke laste opp veisøknad. "));
  EXPECT_EQ(RoadApplicationForHeadID(env(), state(), kHead).Bytes, third.Bytes);
}

}  // namespace
}  // namespace ovra::planner
