/*
 * Drives the bucket operations, the zip uploads and the initial-dump downloader over HTTP against
 * a simulated storage service. The fixture's settings point the client at that service, and both
 * sides share one fake clock, so times, waits and token expiry can be compared exactly. A test
 * typically fills the store, injects a fault or moves the clock, calls the bucket, and then looks
 * at the result, the stored names, the request counts or the log. A fault without Once stays in
 * force until it is cleared, so later calls in the same test meet it too.
 */
#include "services/cloudstorage/bucket.h"

#include <cstdlib>

#include "base/archive/zip.h"
#include "base/crypto/random.h"
#include "base/file/file.h"
#include "base/http/client.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/task.h"
#include "base/text/strings.h"
#include "services/cloudstorage/providers.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/cloudstorage/cloud_storage.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::cloudstorage {
namespace {

using archive::ZipEntry;
using standin::CloudStorage;
using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Flattens a listing to "GlobalID:Filename" strings. A failed listing becomes a single element,
// its error text, so a mismatch prints the reason.
std::vector<std::string> Names(const Result<std::vector<BucketObject>>& objects) {
  if (!objects) return {objects.error().text()};
  std::vector<std::string> names;
  for (const BucketObject& object : *objects)
    names.push_back(object.GlobalID + ":" + object.Filename);
  return names;
}

class BucketTest : public ::testing::Test {
 protected:
  void Put(std::initializer_list<std::string> names) {
    // The data repeats the full name, so a test can tell from the data alone which object it was
    // given.
    for (const std::string& name : names) storage_.Put("b", name, "data of " + name);
  }
  standin::HttpServer& server() { return storage_.server(); }

  const fixture::LogCapture log_;
  const Context ctx_;
  // Declaration order matters from here on: the storage and the service take the clock, the
  // settings lambda uses the storage, and the bucket takes the service.
  FakeClock clock_;
  CloudStorage storage_{clock_};
  const ScopedSettings settings_{[this](Settings& s) { storage_.Configure(s); }};
  const std::shared_ptr<Service> service_ = std::make_shared<Service>(clock_);
  Bucket bucket_{"b", service_};
};

TEST_F(BucketTest, CarriesAnAttachmentFromUploadToPermanentDeletion) {
  // The name holds characters that would end or alter a URL if sent bare. The literal "%2F" must
  // also come back as those three characters, not as a slash.
  const std::string name = "kart/æ ø+&?#%2F.pdf";
  const std::string data = crypto::RandomBytes(5000);
  const Time uploaded = clock_.Now();
  ASSERT_OK_AND_ASSIGN(const auto stored, bucket_.Upload(ctx_, "g", name, data));
  EXPECT_EQ(stored->GetModified(), uploaded);
  EXPECT_THAT(storage_.Names("b"), ElementsAre("g/" + name));

  ASSERT_OK_AND_ASSIGN(const auto fetched, bucket_.Download(ctx_, "g", name));
  EXPECT_EQ(fetched->GetFilename(), name);
  EXPECT_EQ(fetched->GetData(), data);
  EXPECT_EQ(fetched->GetModified(), uploaded);

  // The minute sets the deletion stamp apart from the upload time. A flagged object stays in the
  // listing; the stamp is what marks it.
  clock_.Advance(1min);
  ASSERT_OK(bucket_.FlagDeleted(ctx_, "g", name));
  ASSERT_OK_AND_ASSIGN(const auto listed, bucket_.List(ctx_, "g"));
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].Created, uploaded);
  EXPECT_EQ(listed[0].Deleted, uploaded + 1min);

  ASSERT_OK(bucket_.DeletePermanently(ctx_, "g", name));
  EXPECT_THAT(storage_.Names("b"), IsEmpty());
  // A download of an absent object yields null, not an error, while flagging and deleting it do
  // fail.
  EXPECT_EQ(bucket_.Download(ctx_, "g", name), nullptr);
  EXPECT_THAT(bucket_.FlagDeleted(ctx_, "g", name),
              FailsWith("object.Attrs: storage: object doesn't exist"));
  EXPECT_THAT(bucket_.DeletePermanently(ctx_, "g", name), FailsWith("object doesn't exist"));
}

TEST_F(BucketTest, RefusesEmptyNamesWithoutAsking) {
  EXPECT_THAT(bucket_.Upload(ctx_, "", "a", "x"), FailsWith("globalID or filename missing"));
  EXPECT_THAT(bucket_.Download(ctx_, "g", ""), FailsWith("globalID or filename missing"));
  EXPECT_THAT(bucket_.FlagDeleted(ctx_, "g", ""), FailsWith("globalID or filename missing"));
  // This is the wording of the client's CheckName, not the "missing" message that the other three
  // operations give.
  EXPECT_THAT(bucket_.DeletePermanently(ctx_, "", ""), FailsWith("invalid object name"));
  EXPECT_THAT(bucket_.DeletePermanently(ctx_, "..", ""), FailsWith("invalid object name"));
  EXPECT_EQ(server().RequestCount(), 0);
}

TEST_F(BucketTest, ListsOnlyTheFeaturesOwnObjectsAcrossPages) {
  storage_.SetPageSize(2);
  // "g1/" has no file name and "loose" has no slash, so neither is an attachment. "g12/c.jpg"
  // checks that "g1" is matched together with its slash. With a page size of 2, the six objects
  // need at least three pages.
  Put({"g1/", "g1/a.jpg", "g1/a.jpg.txt", "g1/sub/b.jpg", "g12/c.jpg", "loose"});
  EXPECT_THAT(Names(bucket_.List(ctx_, "g1")),
              ElementsAre("g1:a.jpg", "g1:a.jpg.txt", "g1:sub/b.jpg"));
  EXPECT_THAT(Names(bucket_.List(ctx_, "g1", "su")), ElementsAre("g1:sub/b.jpg"));
  // An empty global ID matches nothing; it must not widen into a listing of the whole bucket.
  EXPECT_THAT(Names(bucket_.List(ctx_, "")), IsEmpty());
  EXPECT_THAT(Names(bucket_.ListAll(ctx_)),
              ElementsAre("g1:a.jpg", "g1:a.jpg.txt", "g1:sub/b.jpg", "g12:c.jpg"));

  // The names are asked for in reverse: the answer follows the listing's order, not the request's.
  // The data stays empty because nothing is downloaded.
  const std::string wanted[] = {"sub/b.jpg", "a.jpg"};
  ASSERT_OK_AND_ASSIGN(const auto slim, bucket_.SlimAttachmentsForGlobalID(ctx_, "g1", wanted));
  ASSERT_EQ(slim.size(), 2);
  EXPECT_EQ(slim[0]->GetFilename(), "a.jpg");
  EXPECT_EQ(slim[0]->GetData(), "");
}

TEST_F(BucketTest, ReadsDeletionStamps) {
  // The stamp is in milliseconds since 1970. "0" and the unreadable "soon" both count as not
  // deleted, and the latter is logged. For "g/d" the service's own timeDeleted, 1700000000
  // seconds, wins over the metadata's 5.
  server().Route(CloudStorage::kList, http::JsonResponse(200, R"({"items": [
      {"name": "g/a", "metadata": {"deleted": "1700000000123"}},
      {"name": "g/b", "metadata": {"deleted": "0"}},
      {"name": "g/c", "metadata": {"deleted": "soon"}},
      {"name": "g/d", "metadata": {"deleted": "5"}, "timeDeleted": "2023-11-14T22:13:20Z"}]})"));
  ASSERT_OK_AND_ASSIGN(const auto listed, bucket_.List(ctx_, "g"));
  std::vector<int64_t> stamps;
  for (const BucketObject& object : listed) stamps.push_back(oqtime::ToUnixMilli(object.Deleted));
  EXPECT_THAT(stamps, ElementsAre(1700000000123, 0, 0, 1700000000000));
  EXPECT_TRUE(oqtime::IsZero(listed[1].Deleted));
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Unable to parse attachment delete stamp value soon"));
}

TEST_F(BucketTest, RetriesAListingOnlyAfterNetworkFailures) {
  clock_.SkipSleeps();
  Put({"g/a"});
  // The client reports the cut connection with a retryable phrase, so the listing tries again
  // after 500ms and succeeds.
  server().Inject(Fault::CutShort().On(CloudStorage::kList).Once());
  EXPECT_THAT(Names(bucket_.List(ctx_, "g")), ElementsAre("g:a"));
  EXPECT_THAT(clock_.Sleeps(), ElementsAre(500ms));

  // Answers that did arrive are final, even a 503. In the last case each request gets the same
  // page token: the first page records "again", the second brings it back, and the listing stops
  // instead of looping.
  const std::pair<Fault, std::string> final_failures[] = {
      {Fault::WithStatus(503, "busy"), R"(bucket("b").Objects: storage: 503 Service Unavailable)"},
      {Fault::WithStatus(404), "bucket doesn't exist"},
      {Fault::WithStatus(200, "<html>"), "unreadable answer"},
      {Fault::WithStatus(200, R"({"nextPageToken": "again"})"), "repeats a page"},
  };
  for (const auto& [fault, error] : final_failures) {
    server().Inject(fault);
    EXPECT_THAT(bucket_.List(ctx_, "g"), FailsWith(error));
    server().ClearFaults();
  }

  server().SetDown(true);
  EXPECT_THAT(bucket_.List(ctx_, "g"), FailsWith("failed after 3 attempts, last error: bucket("));
  // The first 500ms belongs to the cut listing at the top, and the three attempts against the dead
  // server add 500ms, 1000ms and 1500ms. Nothing lies between them, which shows that the four
  // final failures did not wait.
  EXPECT_THAT(clock_.Sleeps(), ElementsAre(500ms, 500ms, 1000ms, 1500ms));
}

TEST_F(BucketTest, AListingEndsAtItsTimeLimitAndWithItsContext) {
  task::Group listing;
  server().Inject(Fault::Stall().On(CloudStorage::kList));
  listing.Spawn([&] { EXPECT_THAT(bucket_.List(ctx_, "g"), FailsWith("deadline exceeded")); });
  // The request must be under way before the clock moves. Otherwise the 60 seconds could pass
  // before the limit starts to count, and the stalled listing would not end.
  server().AwaitStalled();
  clock_.Advance(60s);
  listing.Wait();

  const CancelContext caller;
  server().SetDown(true);
  listing.Spawn([&] { EXPECT_THAT(bucket_.List(caller, "g"), FailsWith("context canceled")); });
  // Waits until the listing sleeps between two attempts. Nobody advances the clock here, so it is
  // the cancellation that has to wake it.
  clock_.AwaitSleepers(1);
  caller.Cancel();
  listing.Wait();
}

TEST_F(BucketTest, ASoftDeleteYieldsToAConcurrentChange) {
  Put({"g/a"});
  task::Group deleting;
  // The first delete has already read the metageneration when its PATCH stalls. The second reads
  // the same one and finishes first, which changes it, so the released PATCH no longer matches and
  // gets a 412. Releasing before the second delete is done would undo that order.
  server().Inject(Fault::Stall().On(CloudStorage::kPatch).Once());
  deleting.Spawn([&] {
    EXPECT_THAT(bucket_.FlagDeleted(ctx_, "g", "a"),
                FailsWith(R"(delete("a").Update: storage: 412 Precondition Failed)"));
  });
  server().AwaitStalled();
  EXPECT_OK(bucket_.FlagDeleted(ctx_, "g", "a"));
  server().ReleaseStalled();
}

TEST_F(BucketTest, FindsTheNewestObjectOfAKind) {
  // Finding no match is an ordinary result, null or nullopt, not an error.
  EXPECT_EQ(bucket_.DownloadLatest(ctx_, "g", "contract-"), nullptr);
  EXPECT_EQ(bucket_.LatestCreated(ctx_, "g", "contract-"), std::nullopt);

  Put({"g/contract-1"});
  clock_.Advance(1s);
  const Time newest = clock_.Now();
  // Both objects are created at the same instant, and the tie goes to the one listed first,
  // "contract-2". The later "photo" is newer still but lacks the prefix.
  Put({"g/contract-2", "g/contract-3"});
  clock_.Advance(1s);
  Put({"g/photo"});
  ASSERT_OK_AND_ASSIGN(const auto latest, bucket_.DownloadLatest(ctx_, "g", "contract-"));
  EXPECT_EQ(latest->GetData(), "data of g/contract-2");
  EXPECT_EQ(bucket_.LatestCreated(ctx_, "g", "contract-"), newest);
}

TEST_F(BucketTest, TakesNoPartialOrEmptyAnswerForAnObject) {
  Put({"g/a"});
  server().Inject(Fault::WithStatus(200, "{}").On(CloudStorage::kGet).Once());
  EXPECT_THAT(bucket_.Download(ctx_, "g", "a"), FailsWith("object missing attributes"));
  server().Inject(Fault::CutShort());
  EXPECT_THAT(bucket_.Download(ctx_, "g", "a"), FailsWith("unexpected EOF"));
  server().ClearFaults();
  // This fault covers all routes. The upload gets past the token step because the service still
  // keeps the token from the first download. The "{}" then parses as attributes without a name,
  // which the client refuses.
  server().Inject(Fault::WithStatus(200, "{}"));
  EXPECT_THAT(bucket_.Upload(ctx_, "g", "b", "x"), FailsWith("does not describe the object"));
}

TEST_F(BucketTest, AnUploadReportsItsProgress) {
  std::vector<double> fractions;
  const auto note = [&](double fraction) { fractions.push_back(fraction); };
  const std::string data = crypto::RandomBytes(150'000);
  // All three uploads precede the check, so it also shows that an empty upload reports no
  // fraction. A null callback is allowed.
  ASSERT_OK(bucket_.UploadWithProgress(ctx_, "g", "empty", "", note));
  ASSERT_OK(bucket_.UploadWithProgress(ctx_, "g", "unwatched", data, nullptr));
  storage_.RevokeTokens();  // The body goes out twice.
  ASSERT_OK(bucket_.UploadWithProgress(ctx_, "g", "big", data, note));
  // Progress comes in steps of 65,536 bytes: 65,536, then 131,072, then all 150,000, which is 1.
  // The second sending of the body after the 401 adds no further reports.
  EXPECT_THAT(fractions, ElementsAre(65'536 / 150'000.0, 131'072 / 150'000.0, 1));
  EXPECT_EQ(storage_.Data("b", "g/big"), data);
}

TEST_F(BucketTest, KeepsItsTokenUntilItIsNearlyOverAndLogsNoSecret) {
  // The listings run at 0, 58 and 59 minutes. With a token that lasts an hour and a margin of one
  // minute, 58 + 1 is still below 60, but 59 + 1 is not, so the third listing fetches the second
  // token.
  for (const Duration wait : {0min, 58min, 1min}) {
    clock_.Advance(wait);
    // A new bucket each time: the token belongs to the shared service, not to the bucket.
    ASSERT_OK(Bucket("other", service_).List(ctx_, "g"));
  }
  EXPECT_EQ(server().RequestCount(CloudStorage::kToken), 2);

  // The refusal persists, so the client renews its token once, is refused again and reports the
  // 401 instead of trying on.
  server().Inject(Fault::WithStatus(401, "no").On(CloudStorage::kList));
  const auto refused = bucket_.List(ctx_, "g");
  ASSERT_THAT(refused, FailsWith("401 Unauthorized: no"));
  EXPECT_THAT(log_.Text() + refused.error().text(), Not(HasSubstr(CloudStorage::kTokenPrefix)));
}

TEST_F(BucketTest, SaysWhatIsWrongWithItsCredentials) {
  const fixture::TempDir dir;
  const std::string genuine = file::ReadFile(GetSettings().Storage.CredentialsFile.value()).value();
  const std::pair<std::string, std::string> cases[] = {
      {"", "the setting storage.credentialsFile is not set"},
      {dir.Path("missing"), "no such file"},
      {dir.Write("user", R"({"type": "authorized_user"})"), "not the key file of a service"},
      {dir.Write("damaged", text::ReplaceAll(genuine, "PRIVATE", "X")), "cannot fetch token: "},
      {dir.Write("stranger", text::ReplaceAll(genuine, "@", "2@")),
       "cannot fetch token: 400 Bad Request: invalid_grant: account not found"},
  };
  ASSERT_OK(bucket_.List(ctx_, "g"));  // This token must not serve the other accounts.
  for (const auto& [path, error] : cases) {
    // The same bucket picks up the new path because each operation reads the settings when it
    // opens its client.
    const ScopedSettings settings([&](Settings& s) { s.Storage.CredentialsFile = path; });
    EXPECT_THAT(bucket_.List(ctx_, "g"), FailsWith(error));
  }
}

TEST_F(BucketTest, InACloudRuntimeUsesThePlatformsCredentials) {
  setenv("K_SERVICE", "planner", 1);
  // The path leads nowhere, yet the listing must work: the platform's credentials step in, and no
  // token is asked of the token route.
  setenv("GOOGLE_APPLICATION_CREDENTIALS", "/missing/key.json", 1);
  EXPECT_OK(bucket_.List(ctx_, "g"));
  EXPECT_EQ(server().RequestCount(CloudStorage::kToken), 0);

  // Now the variable names a real key file, which takes precedence over the platform's credentials
  // and costs one token request.
  setenv("GOOGLE_APPLICATION_CREDENTIALS", GetSettings().Storage.CredentialsFile.value().c_str(),
         1);
  EXPECT_OK(bucket_.List(ctx_, "g"));
  EXPECT_EQ(server().RequestCount(CloudStorage::kToken), 1);
  // The environment belongs to the whole process, so later tests would see these variables. The
  // checks above are EXPECTs, which carry on after a failure, so these lines are still reached.
  unsetenv("K_SERVICE");
  unsetenv("GOOGLE_APPLICATION_CREDENTIALS");
}

class ArchiveTest : public BucketTest {
 protected:
  std::vector<ZipEntry> Uploaded(const std::string& name) {
    return archive::ReadZip(storage_.Data("b", name).value()).value();
  }
  bool TempIsEmpty() const { return file::ListDir(temp_.path()).value().empty(); }

  // Inputs and the unfinished zip live in separate folders, so TempIsEmpty sees leftovers of the
  // upload alone.
  const fixture::TempDir source_;
  const fixture::TempDir temp_;
};

TEST_F(ArchiveTest, AFolderStreamsFromDiskAndUnzipAcceptsIt) {
  const std::string database = crypto::RandomBytes(300'000);
  source_.Write("a.txt", "alpha");
  source_.Write("sub/b.db", database);
  // Neither this key file nor the empty folder may show up in the archive.
  source_.Write("sub/secrets.key", "the key");
  ASSERT_OK(file::MakeDirs(source_.Path("empty")));

  http::Client network;
  std::string streamed;
  // Notes which file the HTTP client is told to send. A request that carries a body of its own is
  // passed on unnoted, so it cannot overwrite the path.
  const auto watcher = std::make_shared<http::FunctionClient>([&](http::Request request) {
    if (request.body.empty()) streamed = request.transfer.upload_file;
    return network.Do(std::move(request));
  });
  CloudStorageSessionUploadTargetProvider provider(std::make_shared<Service>(clock_, watcher));
  EXPECT_EQ(
      provider.SessionUploadTarget("b")->ZipAndUploadDirectory(
          ctx_, source_.path() + "/", temp_.path(), {"2024-05/x.zip", "2024-05/x.zip"}, nullptr),
      "gs://b/2024-05/x.zip");
  // The zip went out from disk, not from memory. Its local name is the last part of
  // "2024-05/x.zip", so no "2024-05" folder is needed in the temporary directory.
  EXPECT_EQ(streamed, temp_.Path("x.zip"));
  EXPECT_TRUE(TempIsEmpty());
  EXPECT_THAT(Uploaded("2024-05/x.zip"),
              ElementsAre(ZipEntry{"a.txt", "alpha"}, ZipEntry{"sub/b.db", database}));

  // A second, independent reader: a mistake shared by the project's own zip writer and reader
  // would go unseen above. This needs the unzip program on the machine.
  const std::string copy = temp_.Write("copy.zip", storage_.Data("b", "2024-05/x.zip").value());
  EXPECT_EQ(std::system(Sprintf("unzip -tq '%s'", copy).c_str()), 0);
}

TEST_F(ArchiveTest, ChosenFilesGoInUnderTheirBaseNames) {
  // Two of the files share a base name. Both are kept, in the order given, and the key file is
  // left out.
  const std::string paths[] = {source_.Write("new/app.log", "2"), source_.Write("secrets.key", "k"),
                               source_.Write("old/app.log", "1")};
  ASSERT_OK(bucket_.ZipAndUploadFiles(ctx_, paths, temp_.path(), {"logs.zip", "logs.zip"}));
  EXPECT_THAT(Uploaded("logs.zip"),
              ElementsAre(ZipEntry{"app.log", "2"}, ZipEntry{"app.log", "1"}));
}

TEST_F(ArchiveTest, AFailureNamesItsStepAndLeavesNothingBehind) {
  const auto upload = [&](const Context& ctx, const std::string& path) {
    return bucket_.ZipAndUploadFiles(ctx, {&path, 1}, temp_.path(), {"x.zip", "x.zip"});
  };
  const std::string log = source_.Write("app.log", "text");
  const CancelContext cancelled;
  cancelled.Cancel();
  EXPECT_THAT(upload(cancelled, log), FailsWith("failed to zip files: context canceled"));
  EXPECT_THAT(upload(ctx_, source_.Path("none")), FailsWith("failed to open source file /"));
  EXPECT_THAT(bucket_.ZipAndUploadDirectory(ctx_, source_.path(), temp_.Path("none"),
                                            {"x.zip", "x.zip"}, nullptr),
              FailsWith("failed to zip directory: failed to create zip file: "));
  EXPECT_THAT(bucket_.UploadLocalFile(ctx_, {"x", "x"}, source_.Path("none")),
              FailsWith("no such file"));

  // The wording depends on how the upload fails: a status from the service is reported as a failed
  // close, a lost connection as a failed copy.
  server().Inject(Fault::WithStatus(403).On(CloudStorage::kUpload).Once());
  EXPECT_THAT(upload(ctx_, log), FailsWith("failed to upload: Unable to close client bucket: "));
  server().Inject(Fault::Drop().On(CloudStorage::kUpload));
  EXPECT_THAT(upload(ctx_, log), FailsWith("Unable to copy local file into bucket: "));
  // Covers all the failures above at once: no zip remains in the temporary folder and no object
  // was stored.
  EXPECT_TRUE(TempIsEmpty());
  EXPECT_THAT(storage_.Names("b"), IsEmpty());
}

TEST_F(ArchiveTest, AnInitialDumpArrivesWholeOrNotAtAll) {
  const std::string dump = crypto::RandomBytes(200'000);
  storage_.Put("dumps", "jobs.db", dump);
  storage_.Put("dumps", "empty.db", "");
  CloudStorageInitialDumpDownloader downloader(service_);
  const auto download = [&](std::string_view object, std::string_view path) {
    return downloader.DownloadObject(ctx_, "dumps", object, temp_.Path(path));
  };

  EXPECT_THAT(download("none.db", "a"), FailsWith("Unable to open reader for initial dump"));
  EXPECT_THAT(download("jobs.db", "none/a"), FailsWith("Unable to create local file"));
  // The token is kept from the first download, so the cut falls on the dump itself and not on a
  // token request.
  server().Inject(Fault::CutShort().Once());
  EXPECT_THAT(download("jobs.db", "a"), FailsWith("Unable to write initial dump to"));
  EXPECT_TRUE(TempIsEmpty());

  EXPECT_EQ(download("jobs.db", "a"), true);
  EXPECT_EQ(file::ReadFile(temp_.Path("a")), dump);
  // Downloading over the earlier 200,000 bytes must leave an empty file, with nothing of the old
  // content.
  EXPECT_EQ(download("empty.db", "a"), true);
  EXPECT_EQ(file::ReadFile(temp_.Path("a")), "");
}

}  // namespace
}  // namespace ovra::cloudstorage
