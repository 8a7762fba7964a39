/*
 * Uploads log files from a temporary directory through the host's entry points and checks what
 * reaches a fake cloud storage. Refusals are checked by their failure text, a success by unpacking
 * the stored archive. After each test body the fixture's destructor also checks that the working
 * directory holds no leftover of the upload.
 */
#include "devadav/supportlogs/upload.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "base/archive/zip.h"
#include "base/file/file.h"
#include "base/task/future.h"
#include "base/text/strings.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::supportlogs {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr char kBucket[] = "oqsession-test";
constexpr size_t kLimit = 2'097'152;

class SupportLogs : public testing::Test {
 protected:
  ~SupportLogs() override {
    const auto entries = file::ListDir(app_.env().WorkingDir);
    for (const file::FileInfo& entry : entries.value()) {
      EXPECT_THAT(entry.name, testing::Not(HasSubstr("support-logs")));
    }
  }

  std::string Write(std::string_view name, std::string_view contents = "x") {
    EXPECT_OK(file::WriteFile(dir_.Path(name), contents));
    return dir_.Path(name);
  }
  std::string Failure(TextList paths, std::string_view ticket = "T-1") {
    return UploadSupportLogs(app_, ticket, {std::move(paths)}).Failure;
  }
  // Reads the first archive in the bucket, so an upload must have succeeded before this is called.
  std::vector<archive::ZipEntry> Uploaded() {
    return archive::ReadZip(*storage_.Data(kBucket, storage_.Names(kBucket).at(0))).value();
  }

  fixture::App app_;
  standin::CloudStorage& storage_ = app_.servers().storage();
  const fixture::TempDir dir_;
};

TEST_F(SupportLogs, EachRuleRedactsWhatIsUploaded) {
  // Pairs of a line as logged and as uploaded. They also fix where a match ends: the dash after
  // the token and the full stop after the address stay. In the last line nothing may change:
  // 90000001 is a phone number after "Mobilnummer:", but not after "job".
  const std::pair<const char*, const char*> lines[] = {
      {"Authorization: bearer  abc.DEF-1/+=", "Authorization: Bearer [REDACTED]"},
      {"got eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwRJ_SM- ok", "got [REDACTED JWT]- ok"},
      {"to Kari.N+1@skog.example.no.", "to [REDACTED EMAIL]."},
      {"password=hemmelig; API-Key : 'a b', idToken=x",
       "password=[REDACTED]; API-Key : [REDACTED], idToken=[REDACTED]"},
      {R"({"refresh_token": "a\"b c", "n": 1})", R"({"refresh_token": [REDACTED], "n": 1})"},
      {"password=\"bl\xE5 b\xE6r\" password=p\xE5ss", "password=[REDACTED] password=[REDACTED]"},
      {"ring +47 900 00 001 nå", "ring [REDACTED PHONE] nå"},
      {R"(Mobilnummer: 90000001, "phone_number":"900-00-001")",
       R"(Mobilnummer: [REDACTED PHONE], "phone_number":"[REDACTED PHONE]")"},
      {"job 90000001 at 12:00+01, version 1.2.3", "job 90000001 at 12:00+01, version 1.2.3"},
  };
  std::string log;
  std::string redacted;
  for (const auto& [before, after] : lines) {
    log += Sprintf("%s\n", before);
    redacted += Sprintf("%s\n", after);
  }

  const std::string path = Write("ovragis.log", log);
  // Four paths give three entries. The second path names the first file again by way of "a/..",
  // and it is dropped before the entries are numbered, so ovragis.log.1 becomes 01.
  const results::StringResult result =
      UploadSupportLogs(app_, "T-1",
                        {{path, dir_.Path("a") + "/../ovragis.log",
                          Write("ovragis.log.1", "a@b.no"), Write("vozuvarora-history.log", "")}});
  ASSERT_EQ(result.Failure, "");
  EXPECT_THAT(result.Success, HasSubstr("/Vozuvarora-support-T-1-"));
  EXPECT_THAT(Uploaded(), ElementsAre(testing::FieldsAre("00-ovragis.log", redacted),
                                      testing::FieldsAre("01-ovragis.log.1", "[REDACTED EMAIL]"),
                                      testing::FieldsAre("02-vozuvarora-history.log", "")));
  EXPECT_EQ(file::ReadFile(path), log);
}

TEST_F(SupportLogs, OnlyTheHostsLogsAreTaken) {
  const std::string log = Write("ovragis.log");
  const std::string link = dir_.Path("vozuvarora-history.log");
  // The link has an approved name and leads to an approved regular file, yet it is refused: the
  // link itself is inspected, not its target.
  std::filesystem::create_symlink(log, link);
  const std::string folder = dir_.Path("vozuvarora-support.log");
  ASSERT_OK(file::MakeDirs(folder));

  // Positions in the messages count from 0. Five times the same path is too many, so the count is
  // checked before duplicates are dropped.
  const std::pair<TextList, const char*> cases[] = {
      {{}, "no log files supplied"},
      {TextList(5, log), "at most 4 log files may be uploaded"},
      {{log, "ovragis.log"}, "log path 1 is not absolute"},
      {{Write("vozuvarora-support.log.2")}, "log path 0 is not an approved rotating app log"},
      {{Write("ovragis.log.1.1")}, "log path 0 is not an approved rotating app log"},
      {{link}, "log path 0 is not a regular file"},
      {{folder}, "log path 0 is not a regular file"},
      {{dir_.Path("ovragis.log.1")}, "inspect log path 0: "},
  };
  for (const auto& [paths, reason] : cases) {
    EXPECT_THAT(Failure(paths),
                testing::StartsWith(Sprintf("Invalid support log upload. %s", reason)));
  }
  for (const std::string& ticket : TextList{"", "-1", "a b", "a/b", "a\n", std::string(65, 'a')}) {
    EXPECT_THAT(Failure({log}, ticket), HasSubstr("ticket reference must contain only")) << ticket;
  }
  EXPECT_THAT(storage_.Names(kBucket), IsEmpty());

  app_.env().clearLoggedInRuntimeState();
  EXPECT_EQ(Failure({log}), "Support log upload is unavailable before sync initialization");
}

TEST_F(SupportLogs, SizesAreLimitedBeforeAndAfterRedaction) {
  const std::string full = Write("ovragis.log", std::string(kLimit, ' '));
  const std::string nearly_full = Write("ovragis.log.1", std::string(kLimit - 6, ' '));
  const auto history = [&](const std::string& log) { return Write("vozuvarora-history.log", log); };

  // 2097152 + 2097146 + 6 bytes is 4194304, exactly the 4 MiB allowed; a seventh byte is one too
  // many.
  EXPECT_EQ(Failure({full, nearly_full, history("123456")}), "");
  EXPECT_THAT(Failure({full, nearly_full, history("1234567")}),
              HasSubstr(". support logs exceed the total size limit"));
  EXPECT_THAT(Failure({history(std::string(kLimit + 1, ' '))}),
              HasSubstr("log path 0 exceeds the per-file size limit"));
  EXPECT_EQ(Failure({full, nearly_full, history("a@b.no")}),
            "Unable to prepare support logs. redacted support logs exceed the total size limit");
  EXPECT_THAT(Failure({history(std::string(kLimit - 6, ' ') + "a@b.no")}),
              HasSubstr("redacted support log 0 exceeds the per-file size limit"));
}

TEST_F(SupportLogs, AnUploadCanBeCancelledBeforeAndWhileItRuns) {
  const results::Strings paths = {{Write("ovragis.log")}};
  const auto upload = [&] { return UploadSupportLogsWithOperationID(app_, "op", "T", paths); };
  // No upload runs yet: the cancellation is kept under the operation's ID and stops the next
  // upload that uses it.
  CancelSupportLogUpload(app_, "op");
  EXPECT_EQ(upload().Failure, "context canceled");

  storage_.server().Inject(standin::Fault::Stall().On(standin::CloudStorage::kUpload).Once());
  const auto running = task::Async(upload);
  // Without this wait the cancellation could arrive before the request to storage, and the failure
  // would then lack the upload's prefix.
  storage_.server().AwaitStalled();
  CancelSupportLogUpload(app_, "op");
  EXPECT_THAT(running.Get().Failure,
              testing::ContainsRegex("^Unable to upload support logs. .*cancel"));
  // The same ID works again: the stall was for one request, and the second cancellation ended with
  // its upload.
  EXPECT_EQ(upload().Failure, "");
}

}  // namespace
}  // namespace ovra::supportlogs
