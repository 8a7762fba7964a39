/*
 * Exercises the attachment functions in two ways: the rules on listed files run on literal
 * records, and the requests run through a client whose server the tests fill, inspect and make
 * fail. The fixture seeds one contractor order with three files and its service order with one,
 * and the request tests build on these ids and counts. The order of steps within a test matters:
 * uploads and deletions change what the server holds for later lines, and an injected answer stays
 * until the faults are cleared. Logs and error texts are checked as well, since personal names
 * must not reach them.
 */
#include "rireroro/attachments/attachments.h"

#include "base/oqtime/fake_clock.h"
#include "base/oqtime/zone.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::rireroro {
namespace {

using standin::Fault;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

// Joins name and id, so that one comparison shows both which file of a shared name was kept and in
// what order.
std::vector<std::string> Names(const SDAttachmentInfos& infos) {
  std::vector<std::string> names;
  for (const SDAttachmentInfo& info : infos) names.push_back(info.Filename + "@" + info.FileID);
  return names;
}

TEST(AttachmentRules, TheNewestOfEachNameComesOldestFirst) {
  const fixture::LogCapture log;
  // Ids 1 and 3 share a name but not a time, 2 and 4 share both, and 5 and 6 set a missing time
  // against a real one.
  const SDAttachmentInfos infos = {
      {.FileID = "1", .Filename = "a.pdf", .LastModified = "2024-05-01T10:00:00"},
      {.FileID = "2", .Filename = "b.pdf", .LastModified = "2024-05-01T09:00:00.5"},
      {.FileID = "3", .Filename = "a.pdf", .LastModified = "2024-05-01T11:00:00"},
      {.FileID = "4", .Filename = "b.pdf", .LastModified = "2024-05-01T09:00:00.5"},
      {.FileID = "5", .Filename = "c.pdf", .LastModified = ""},
      {.FileID = "6", .Filename = "c.pdf", .LastModified = "2024-05-01T08:00:00"},
  };
  // a.pdf@3 wins with 11:00 over 10:00, b.pdf@2 stays because 4 is equal and comes later, and
  // c.pdf@6 beats the zero time of 5. The winners then stand by time: 08:00, 09:00:00.5, 11:00.
  EXPECT_THAT(Names(NewestByFilename(infos)), ElementsAre("c.pdf@6", "b.pdf@2", "a.pdf@3"));
  EXPECT_THAT(Names(ByFilename(infos, "b.pdf")), ElementsAre("b.pdf@2", "b.pdf@4"));
  EXPECT_THAT(log.Text(), HasSubstr("Last modified date is empty for "));
  EXPECT_EQ(GetModified({.Filename = "d", .LastModified = "yesterday"}), oqtime::kZeroTime);
  // A file's name may hold a forest owner's name, and a message is what a user typed: neither
  // reaches the log.
  const std::string owner = "SKOGBRANNBEREDSKAP__1__Lia_Gard__20250101.PDF";
  // A missing and an unreadable time give different warnings, so the name is tried on both.
  EXPECT_EQ(GetModified({.Filename = owner}), oqtime::kZeroTime);
  EXPECT_EQ(GetModified({.Filename = owner, .LastModified = "yesterday"}), oqtime::kZeroTime);
  EXPECT_THAT(log.Text(), HasSubstr("Last modified date failed for "));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Lia_Gard")));
  EXPECT_THAT(
      String({.Filename = owner, .Message = "Ring Kari 99887766", .OrderID = "so-1"}),
      AllOf(HasSubstr("OrderID: so-1"), Not(HasSubstr("Lia_Gard")), Not(HasSubstr("9988"))));
  // A missing created time is an error, where a missing modified time falls back to the zero time;
  // the error's text hides the name too.
  EXPECT_THAT(GetCreated({.Filename = owner}),
              FailsWith("Attachment <redacted> missing created date"));

  // When an alternative has both fields, the prefix decides alone: kontrakt-12.pdf holds no x yet
  // matches, while x.pdf holds one and does not. The second, empty alternative matches nothing, or
  // x.pdf would pass through it.
  const AttachmentQuery query{.Ors = {{.Contains = "x", .Prefix = "Kontrakt"}, {}}};
  EXPECT_TRUE(Matches(query, "kontrakt-12.pdf"));
  EXPECT_FALSE(Matches(query, "x.pdf"));
  // Ignoring case must reach beyond ASCII, to the Norwegian letters.
  EXPECT_TRUE(Matches({.Ors = {{.Contains = "ÆØÅ"}}}, "brev-æøå.pdf"));
  // A query without alternatives matches no file, rather than every file.
  EXPECT_FALSE(Matches({}, "a.pdf"));

  const SDAttachmentUpload upload{.Filename = "a\"b\r\n.pdf",
                                  .Data = "%PDF",
                                  .Message = "m",
                                  .OrderID = "co-1",
                                  .CreatedByName = "Kari",
                                  .MimeType = "x/y"};
  const std::string body = MultipartBody(upload, "B");
  // The escaped name keeps the header on one line; the part's type follows, and then the blank
  // line that must stand before the data.
  EXPECT_THAT(body, HasSubstr("filename=\"a%22b%0D%0A.pdf\"\r\nContent-Type: x/y\r\n\r\n%PDF"));
  // The file is the last part of the form, and nothing follows the closing dashes.
  EXPECT_THAT(body, EndsWith("%PDF\r\n--B--"));
  EXPECT_THAT(String(upload), HasSubstr("Data: 4 bytes"));
  EXPECT_THAT(String(upload), Not(HasSubstr("Kari")));
}

TEST(AttachmentRules, AFileTimeIsNorwaysTimeOnItsOwnDate) {
  // The trade system writes its files' times on Norway's clocks without an offset: a winter time
  // is an hour from UTC and a summer time two, whatever the date of the listing.
  using oqtime::Date;
  // Noon in January is 11:00 UTC and noon in July 10:00 UTC; the half second survives the
  // conversion.
  EXPECT_EQ(GetModified({.LastModified = "2024-01-15T12:00:00"}), Date(2024, 1, 15, 11));
  EXPECT_EQ(GetModified({.LastModified = "2024-07-15T12:00:00.5"}),
            oqtime::Add(Date(2024, 7, 15, 10), std::chrono::milliseconds(500)));
  // Created times follow the same rule: 18:30 becomes 17:30 UTC in December and 16:30 UTC in June.
  EXPECT_EQ(GetCreated({.Created = "2024-12-24T18:30:00"}).value(), Date(2024, 12, 24, 17, 30));
  EXPECT_EQ(GetCreated({.Created = "2024-06-24T18:30:00"}).value(), Date(2024, 6, 24, 16, 30));
}

// Gives each test a fresh server with the same four files, so that deletions in one test do not
// show in another.
class AttachmentsTest : public ::testing::Test {
 protected:
  AttachmentsTest() {
    trade_.server().AddContractorOrder({.id = "co-1", .service_order_id = "so-1"});
    trade_.server().AddFile({.id = "f1",
                             .order_id = "co-1",
                             .filename = "Skogbrann-1.pdf",
                             .data = "one",
                             .created = "2024-05-01T10:00:00"});
    // Holds the word inside its name and not at the start, which tells a prefix match from a
    // search anywhere.
    trade_.server().AddFile({.id = "f2",
                             .order_id = "co-1",
                             .filename = "x-skogbrann.pdf",
                             .created = "2024-05-02T10:00:00"});
    // Belongs to the service order, so a search from co-1 finds it only when the two orders' files
    // are merged.
    trade_.server().AddFile({.id = "f3",
                             .order_id = "so-1",
                             .filename = "kart.png",
                             .content_type = "image/png",
                             .data = "png"});
    // Matches the prefix kontrakt but was created in 1970, for the query that must pass it over.
    trade_.server().AddFile({.id = "f4",
                             .order_id = "co-1",
                             .filename = "kontrakt-2.pdf",
                             .created = "1970-01-01T00:00:00"});
  }

  const Client& client() { return trade_.client(); }

  const fixture::LogCapture log_;
  // Declared before trade_, which is built from it: members are initialised in order of
  // declaration and destroyed in reverse, so the clock outlasts the client.
  FakeClock clock_;
  fixture::TradeClient trade_{clock_};
};

TEST_F(AttachmentsTest, AFileIsUploadedListedAndDownloaded) {
  // The explicit length of 19 keeps the zero byte and the x after it, where a plain literal would
  // end at the zero. The line break and dashes in the data resemble the start of a boundary and
  // must not end the part early.
  const SDAttachmentUpload upload{.Filename = "Kontrakt \"æøå\".pdf",
                                  .Data = std::string("%PDF\r\n--Boundary-\0x", 19),
                                  .Message = "Signert",
                                  .OrderID = "co-1",
                                  .CreatedByName = "Kari Nordmann",
                                  .MimeType = "application/pdf"};
  ASSERT_OK(UploadAttachment(client(), upload));
  const std::vector<standin::TradeFile> stored = trade_.server().Files("co-1");
  // Three seeded files of co-1 and the upload; f3 is filed under so-1.
  ASSERT_THAT(stored, SizeIs(4));
  // The server keeps the name as it was sent, so the quotes stay escaped while the Norwegian
  // letters pass unchanged.
  EXPECT_EQ(stored.back().filename, "Kontrakt %22æøå%22.pdf");
  EXPECT_EQ(stored.back().data, upload.Data);
  EXPECT_EQ(stored.back().message, "Signert");
  EXPECT_EQ(stored.back().created_by_name, "Kari Nordmann");

  ASSERT_OK_AND_ASSIGN(const AttachmentList list,
                       AttachmentsForContractorOrderID(client(), "co-1"));
  EXPECT_THAT(list.infos, SizeIs(4));
  EXPECT_THAT(list.body, HasSubstr("Kontrakt %22æøå%22.pdf"));

  // The newest by query: the upload is the latest created kontrakt file; the one of 1970 never
  // counts.
  ASSERT_OK_AND_ASSIGN(const auto newest, NewestAttachmentMatching(
                                              client(), "co-1", {.Ors = {{.Prefix = "kontrakt"}}}));
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->FileID, stored.back().id);
  ASSERT_OK_AND_ASSIGN(const auto none,
                       NewestAttachmentMatching(client(), "co-1", {.Ors = {{.Contains = "-2."}}}));
  // Only kontrakt-2.pdf holds "-2.", and its year 1970 rules it out. No match is a success without
  // a value, not an error.
  EXPECT_EQ(none, std::nullopt);

  ASSERT_OK_AND_ASSIGN(const SDAttachmentDownload raw, DownloadAttachment(client(), "co-1", "f1"));
  EXPECT_EQ(raw.Data, "one");
  EXPECT_EQ(raw.Filename, "Skogbrann-1.pdf");
  // This field carries the disposition's type, not the file's media type.
  EXPECT_EQ(raw.ContentType, "attachment");
  // A name that is not ASCII comes as an extended parameter, whole or continued, which wins
  // over its ASCII fall-back.
  for (const std::string_view disposition :
       {"attachment; filename=\"Kontrakt ___.pdf\"; "
        "filename*=UTF-8''Kontrakt%20%C3%A6%C3%B8%C3%A5.pdf",
        "attachment; filename*0*=utf-8''Kontrakt%20%C3%A6; filename*1*=%C3%B8%C3%A5; "
        "filename*2=\".pdf\""}) {
    // The route supplies the whole answer, so f8 needs no file on the server.
    http::Response named{.status = 200, .body = "two"};
    named.headers.Set("Content-Disposition", disposition);
    trade_.server().http().Route("GET /api/v1.1/rest/File/Download/f8", named);
    ASSERT_OK_AND_ASSIGN(const SDAttachmentDownload extended,
                         DownloadAttachment(client(), "co-1", "f8"));
    // The escapes are the UTF-8 bytes of a space and of æøå. In the second header the pieces are
    // joined by their numbers, and the last, which has no star of its own, is taken literally.
    EXPECT_EQ(extended.Filename, "Kontrakt æøå.pdf") << disposition;
  }
  ASSERT_OK_AND_ASSIGN(const SDAttachmentFileDownload json, DownloadAttachmentFile(client(), "f3"));
  EXPECT_EQ(json.FileData.data, "png");
  EXPECT_THAT(DownloadAttachmentFile(client(), "f9"), FailsWith("not found"));

  // The latest of a name from the service order, and of a name that nobody has.
  ASSERT_OK_AND_ASSIGN(const auto latest, DownloadLatestAttachment(client(), "co-1", "kart.png"));
  // co-1 has no kart.png of its own, so this one came through so-1.
  EXPECT_EQ(latest.Data, "png");
  // The name asked for may hold a forest owner's name: the text keeps its place, not the name.
  EXPECT_THAT(DownloadLatestAttachment(client(), "co-1", "Lia_Gard.pdf"),
              FailsWith("no attachments found for order co-1 with file name <redacted>"));
}

TEST_F(AttachmentsTest, DeletionsTakeOnly204) {
  // Takes Skogbrann-1.pdf despite its capital letter and leaves x-skogbrann.pdf, where the word
  // comes later.
  ASSERT_OK(DeleteAttachmentsWithPrefix(client(), "co-1", "skogbrann"));
  std::vector<std::string> left;
  for (const auto& file : trade_.server().Files("co-1")) left.push_back(file.filename);
  EXPECT_THAT(left, ElementsAre("x-skogbrann.pdf", "kontrakt-2.pdf"));
  // The name of a deleted file may hold a forest owner's name: the line keeps its place.
  EXPECT_THAT(log_.Text(), HasSubstr("Deleted attachment OK: <redacted>"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Skogbrann-1")));

  // A 200 would pass as success in most requests, which makes it the telling case for a deletion.
  trade_.server().http().Inject(Fault::WithStatus(200, "{}").On("DELETE /api/v1.1/rest/File/{id}"));
  EXPECT_THAT(DeleteAttachment(client(), "f2"), FailsWith("unexpected status code 200"));
  EXPECT_THAT(DeleteAttachmentsWithPrefix(client(), "co-1", ""),
              FailsWith("unexpected status code 200"));
  trade_.server().http().ClearFaults();
  ASSERT_OK(DeleteAttachmentsWithPrefix(client(), "co-1", ""));
  EXPECT_THAT(trade_.server().Files("co-1"), SizeIs(0));
  // f2 went with the empty prefix above, so the server itself now answers 404.
  EXPECT_THAT(DeleteAttachment(client(), "f2"), FailsWith("returned 404"));
}

TEST_F(AttachmentsTest, NoOrderIdAsksForNoFilesAndDeletesNone) {
  // A file that the trade system holds without an order, as another owner's may be.
  trade_.server().AddFile({.id = "f5", .order_id = "", .filename = "annen-eier.pdf"});
  // Has no service order, so the merge is left with an empty id for its second listing.
  trade_.server().AddContractorOrder({.id = "co-2"});
  trade_.server().AddFile({.id = "f6", .order_id = "co-2", .filename = "egen.pdf"});

  ASSERT_OK_AND_ASSIGN(const SDAttachmentInfos infos, LatestFileInfosForCoAndSo(client(), "co-2"));
  // A listing asked for with the empty service order id could bring in f5 as a second file.
  ASSERT_THAT(infos, SizeIs(1));
  EXPECT_EQ(infos.front().FileID, "f6");
  EXPECT_THAT(DownloadLatestAttachment(client(), "co-2", "annen-eier.pdf"),
              FailsWith("no attachments found"));
  EXPECT_FALSE(AttachmentsForContractorOrderID(client(), ""));
  EXPECT_FALSE(DeleteAttachmentsWithPrefix(client(), "", ""));
  EXPECT_FALSE(DeleteAttachment(client(), ""));
  EXPECT_FALSE(DownloadAttachment(client(), "co-2", ""));
  EXPECT_FALSE(DownloadAttachmentFile(client(), ""));
  // The file without an order survived the deletion with an empty order id and an empty prefix.
  EXPECT_THAT(trade_.server().Files(""), SizeIs(1));
  // An address ending in a slash would be one built from an empty id, so the refusals must come
  // before a request is sent.
  for (const http::Request& request : trade_.server().http().Requests()) {
    EXPECT_FALSE(request.url.ends_with("/")) << request.url;
  }
}

TEST_F(AttachmentsTest, ASuccessWithoutItsRecordIsNoFile) {
  // Taken as an order without files, such a listing showed none of the filed forms, and a
  // replacement of a file deleted none of the earlier ones; taken as a file, an empty one.
  for (const std::string_view body : {"", "null"}) {
    // Drops the fault of the round before, so that this round's body is the one answered.
    trade_.server().http().ClearFaults();
    trade_.server().http().Inject(Fault::WithResponse(http::JsonResponse(200, std::string(body)))
                                      .On("GET /api/v1.1/rest/File/Order/{id}"));
    EXPECT_FALSE(AttachmentsForContractorOrderID(client(), "co-1")) << body;
    // The merge must pass the listing's failure on instead of going on with the files it has.
    EXPECT_FALSE(LatestFileInfosForCoAndSo(client(), "co-1")) << body;
    trade_.server().http().ClearFaults();
    trade_.server().http().Inject(Fault::WithResponse(http::JsonResponse(200, std::string(body)))
                                      .On("GET /api/v1.1/rest/File/{id}"));
    EXPECT_FALSE(DownloadAttachmentFile(client(), "f3")) << body;
  }
}

TEST_F(AttachmentsTest, AnUploadIsTakenOnlyByAYes) {
  const SDAttachmentUpload upload{.Filename = "a.pdf", .OrderID = "co-1"};
  // Each answer comes with status 200, so the body alone decides: false is a refusal, a number or
  // an empty body is of the wrong type, and a JSON string counts as stored. An empty error marks
  // the case that must succeed.
  const struct {
    std::string_view answer;
    std::string_view error;
  } cases[] = {{"false", "upload failed"},
               {"1", "unexpected response type"},
               {"", "unexpected response type"},
               {R"("stored")", ""}};
  for (const auto& c : cases) {
    trade_.server().http().ClearFaults();
    trade_.server().http().Inject(
        Fault::WithResponse(http::JsonResponse(200, std::string(c.answer)))
            .On("POST /api/v1.1/rest/File"));
    if (c.error.empty()) {
      EXPECT_OK(UploadAttachment(client(), upload));
    } else {
      EXPECT_THAT(UploadAttachment(client(), upload), FailsWith(c.error)) << c.answer;
    }
  }
  trade_.server().http().ClearFaults();
  // With a failing status the error reports the status, not the type of the body.
  trade_.server().http().Inject(Fault::WithStatus(400, "{}").On("POST /api/v1.1/rest/File"));
  EXPECT_THAT(UploadAttachment(client(), upload), FailsWith("http: 400."));
}

}  // namespace
}  // namespace ovra::rireroro
