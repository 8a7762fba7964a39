/*
 * The tests run the sync against a database and a target that lives in memory, both driven by one
 * fake clock. Most cases put one file, map.jpg of feature a, on either side with chosen times, run
 * the sync, and compare its counts and what both sides then hold. Hooks in the target run inside a
 * chosen call, which lets a test save, delete, fail, cancel or start a second sync at that exact
 * moment. The log of target calls shows how many runs took place and how far each one got.
 */
#include "store/features/attachment_sync.h"

#include <functional>
#include <map>

#include "base/task/task.h"
#include "store/features/db_attachment.h"
#include "store/features/store_test.h"

namespace ovra::store {
namespace {

// The operations that sync does not use fail.
class MemoryTarget final : public DBAttachmentSyncTarget {
 public:
  explicit MemoryTarget(FakeClock& clock) : clock_(clock) {}

  std::string String() const override { return "memory"; }

  // The loop copies each file, so clearing the data leaves the stored file whole. The list of
  // wanted names is ignored and every file of the feature is answered, deleted ones included.
  Result<model::Attachments> SlimAttachmentsForGlobalID(const Context&, std::string_view global_id,
                                                        std::span<const std::string>) override {
    RETURN_IF_ERROR(Call("list"));
    model::Attachments listing;
    for (auto [name, file] : files) {
      file.Data.clear();
      if (file.GlobalID == global_id) listing.push_back(std::make_shared<DBAttachment>(file));
    }
    return listing;
  }

  // The stamp is read after Call has moved the clock, so a hook's own change is a second older
  // than the upload it interrupts. Assigning the whole record also drops an earlier deletion time,
  // so a file can come back after it was flagged.
  Result<AttachmentPtr> Upload(const Context&, std::string_view global_id,
                               std::string_view filename, std::string_view data) override {
    RETURN_IF_ERROR(Call("upload"));
    const DBAttachment file(std::string(global_id), std::string(filename), std::string(data),
                            clock_.Now());
    return std::make_shared<DBAttachment>(files[file.Filename] = file);
  }

  // An object without data answers null, as the interface allows, and SyncingAllAddsUpEveryFeature
  // relies on it. Asking for an unknown name throws from at().
  Result<AttachmentPtr> Download(const Context&, std::string_view,
                                 std::string_view filename) override {
    RETURN_IF_ERROR(Call("download"));
    const DBAttachment& file = files.at(std::string(filename));
    return file.Data.empty() ? nullptr : std::make_shared<DBAttachment>(file);
  }

  // The data stays in the record; State reads the file as deleted from its time alone.
  Status FlagDeleted(const Context&, std::string_view, std::string_view filename) override {
    RETURN_IF_ERROR(Call("flag"));
    files.at(std::string(filename)).Deleted = clock_.Now();
    return {};
  }

  Status DeletePermanently(const Context&, std::string_view, std::string_view) override {
    return Errorf("unexpected");
  }
  Result<AttachmentPtr> DownloadLatest(const Context&, std::string_view,
                                       std::string_view) override {
    return Errorf("unexpected");
  }
  Result<std::optional<Time>> LatestCreated(const Context&, std::string_view,
                                            std::string_view) override {
    return Errorf("unexpected");
  }

  // The key is the file name alone, so two features in one test need different file names.
  std::map<std::string, DBAttachment> files;
  std::map<std::string, std::function<Status()>> during;  // Runs once, in the call of that name.
  Texts calls;

 private:
  // Each call takes a second.
  Status Call(const std::string& name) {
    // The name is logged before the hook runs, so a call that fails is counted too.
    calls.push_back(name);
    // The hook is taken out of the map before it runs, so a second sync that it starts does not
    // set it off again. When it fails, the operation stops here and neither the clock nor the
    // files change.
    if (const auto action = during.extract(name)) RETURN_IF_ERROR(action.mapped()());
    clock_.Advance(1s);
    return {};
  }

  FakeClock& clock_;
};

// A file's times in seconds since 1970; 0 for none.
struct Version {
  // A side whose modified time is 0 has no file at all, whatever its deletion time.
  int modified = 0;
  int deleted = 0;
};

class AttachmentTest : public StoreTest {
 protected:
  // This must be the very key under which the sync files its run for feature a, or AwaitCallers
  // would watch another flight. Its last word is what MemoryTarget::String answers.
  static constexpr char kFlight[] =
      "SyncFeatureAttachmentssyncing attachments for globalID a to target memory";

  static DBAttachment File(std::string data, Version version, std::string filename = "map.jpg") {
    DBAttachment file("a", std::move(filename), std::move(data),
                      oqtime::FromUnix(version.modified));
    if (version.deleted != 0) file.Deleted = oqtime::FromUnix(version.deleted);
    return file;
  }

  // Both sides and the call log are emptied first, so the rows of a case table do not affect each
  // other.
  void Arrange(Version local, Version remote) {
    target.files.clear();
    target.calls.clear();
    ASSERT_OK(db->DeleteAttachmentFromDB("a", "map.jpg"));
    if (local.modified != 0) {
      ASSERT_OK(db->InsertAttachment(File("local", local)));
    }
    if (remote.modified != 0) target.files["map.jpg"] = File("remote", remote);
  }

  Result<SyncResult> Sync() { return SyncAttachments({}, *db, "a", target); }

  static std::string Describe(const model::Attachment& file) {
    return oqtime::IsZero(file.GetDeleted()) ? file.GetData() : "deleted";
  }

  // What the database and the target hold, as "HERE/THERE".
  std::string State() const {
    // Deleted rows are asked for as well, so that a row that is only flagged shows as "deleted"
    // and one that is gone as "none".
    const auto local = db->AttachmentsForGlobalID("a", "map.jpg", IncludeDeleted::kYes).value();
    return (local.empty() ? "none" : Describe(*local[0])) + "/" +
           (target.files.empty() ? "none" : Describe(target.files.at("map.jpg")));
  }

  MemoryTarget target{clock};
};

TEST_F(AttachmentTest, TheTable) {
  // Half of a row's key is missing here, and both halves are missing in the next line.
  EXPECT_THAT(db->InsertAttachment(File("x", {1}, "")), FailsWith("invalid attachment"));
  EXPECT_THAT(db->UpdateAttachmentStamps(DBAttachment()), FailsWith("invalid attachment"));
  // The later file goes in first, so the order "c", "b" below comes from the sort by creation time
  // and not from the order of insertion.
  ASSERT_OK(db->InsertAttachment(File("second", {2}, "b")));
  ASSERT_OK(db->InsertAttachment(File("first", {1}, "c")));
  ASSERT_OK(db->InsertAttachment(DBAttachment("a", "undated", "x", oqtime::kZeroTime)));
  ASSERT_OK(db->SetAttachmentDeleteFlag("a", "undated"));
  // Flagging a file that has no row changes nothing and is no error.
  ASSERT_OK(db->SetAttachmentDeleteFlag("a", "no such file"));
  ASSERT_OK(db->RenameAttachmentsGlobalID("a", "z"));

  EXPECT_THAT(db->AttachmentsForGlobalID("a").value(), IsEmpty());
  EXPECT_THAT(model::Filenames(db->AttachmentsForGlobalID("z").value()), ElementsAre("c", "b"));
  EXPECT_EQ(db->AttachmentsForGlobalID("z", "b").value().at(0)->GetData(), "second");
  // The undated file is stored with creation time 0, so it sorts first, and being flagged it is
  // found only when deleted rows are asked for. Its creation time is still zero because the rename
  // leaves deleted rows' times alone.
  ASSERT_OK_AND_ASSIGN(const auto slim,
                       db->SlimAttachmentsForGlobalID("z", "", IncludeDeleted::kYes));
  EXPECT_EQ(slim.at(0)->GetData(), "");
  EXPECT_EQ(slim.at(0)->GetCreated(), oqtime::kZeroTime);
  EXPECT_EQ(slim.at(0)->GetDeleted(), clock.Now());

  // A row without a time stamp makes the whole read fail instead of being skipped.
  Exec("UPDATE attachments SET created = NULL");
  EXPECT_FALSE(db->AttachmentsForGlobalID("z"));
}

// The counts stand in the order uploads, downloads, server deletions, client deletions. Ties
// matter: equal times, {1} and {1}, move nothing even though the data differ, while a file saved
// in the same second as the target's deletion, {2} against {1, 2}, is uploaded again.
TEST_F(AttachmentTest, TheLaterChangeWins) {
  constexpr std::array kNothing{0, 0, 0, 0}, kUpload{1, 0, 0, 0}, kDownload{0, 1, 0, 0},
      kDeletedOnServer{0, 0, 1, 0}, kDeletedOnClient{0, 0, 0, 1};
  const struct {
    Version local, remote;
    std::array<int, 4> counts;
    std::string state;
  } cases[] = {
      {{}, {}, kNothing, "none/none"},
      {{1}, {}, kUpload, "local/local"},
      {{}, {1}, kDownload, "remote/remote"},
      {{}, {1, 2}, kNothing, "none/deleted"},
      {{1, 2}, {}, kNothing, "deleted/none"},
      {{2}, {1}, kUpload, "local/local"},
      {{1}, {2}, kDownload, "remote/remote"},
      {{1}, {1}, kNothing, "local/remote"},
      {{3}, {1, 2}, kUpload, "local/local"},
      {{2}, {1, 2}, kUpload, "local/local"},
      {{1}, {1, 2}, kDeletedOnServer, "none/deleted"},
      {{1, 3}, {2}, kDownload, "remote/remote"},
      {{2, 3}, {1}, kDeletedOnClient, "none/deleted"},
      {{2, 1}, {2}, kDownload, "remote/remote"},
      {{1, 2}, {1}, kDeletedOnClient, "none/deleted"},
      {{1, 2}, {1, 3}, kDeletedOnServer, "none/deleted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Arrange(c.local, c.remote);
    ASSERT_OK_AND_ASSIGN(const SyncResult r, Sync());
    EXPECT_EQ((std::array{r.NumUploads, r.NumDownloads, r.NumServerDels, r.NumClientDels}),
              c.counts);
    EXPECT_EQ(State(), c.state);
    // The listing dates from before the sync, so a file that this sync uploads is not in it. With
    // one file at most the size is 0 or 1, which the condition yields as a number.
    EXPECT_EQ(r.ActiveServerFileNames().size(), c.remote.modified != 0 && c.remote.deleted == 0);
    // A second sync must find nothing to do. If the first left times on the two sides that
    // disagree, the file would travel again at each sync.
    EXPECT_FALSE(Sync().value().IsInteresting());
  }
}

// The first sync meets the change halfway and must leave that file alone; the second carries it
// over. In the second case the file is uploaded while the user deletes it, so the target holds
// "local" until the second sync flags it.
TEST_F(AttachmentTest, AChangeMadeDuringTheSyncSurvivesIt) {
  const auto save = [&] {
    return db->InsertAttachment(DBAttachment("a", "map.jpg", "edit", clock.Now()));
  };
  const auto remove = [&] { return db->SetAttachmentDeleteFlag("a", "map.jpg"); };
  const struct {
    Version local, remote;
    std::string call;
    std::function<Status()> change;
    std::string state;
  } cases[] = {
      {{1}, {}, "upload", save, "edit/edit"},    {{1}, {}, "upload", remove, "none/deleted"},
      {{1}, {2}, "download", save, "edit/edit"}, {{}, {2}, "download", save, "edit/edit"},
      {{1, 2}, {1}, "flag", save, "edit/edit"},  {{1}, {1, 2}, "list", save, "edit/edit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Arrange(c.local, c.remote);
    target.during[c.call] = c.change;
    ASSERT_OK(Sync());
    ASSERT_OK(Sync());
    EXPECT_EQ(State(), c.state);
  }
}

// The hook fails before the target touches its files, so an unchanged state shows that the
// database was left alone too. In the last case the local row stays flagged, "deleted/remote", and
// the deletion can be sent again later.
TEST_F(AttachmentTest, AFailureOfTheTargetEndsTheSyncAndChangesNothing) {
  const struct {
    Version local, remote;
    std::string call, error;
  } cases[] = {
      {{1}, {}, "list", "offline"},
      {{1}, {}, "upload", "unable to Upload map.jpg: offline"},
      {{1}, {2}, "download", "unable to Download map.jpg: offline"},
      {{1, 2}, {1}, "flag", "unable to delete from server a map.jpg: offline"},
  };
  for (const auto& c : cases) {
    Arrange(c.local, c.remote);
    const std::string before = State();
    target.during[c.call] = [] { return Errorf("offline"); };
    EXPECT_THAT(Sync(), FailsWith(c.error));
    EXPECT_EQ(State(), before);
  }

  Arrange({1}, {});
  const CancelContext ctx;
  // The listing itself succeeds, so the sync has to notice the cancelled context on its own before
  // it starts the upload.
  target.during["list"] = [&] {
    ctx.Cancel();
    return Status();
  };
  EXPECT_THAT(SyncAttachments(ctx, *db, "a", target), FailsWith("context canceled"));
  EXPECT_THAT(target.calls, ElementsAre("list"));
}

// The user's deletion tells the target at once, beside the sync, and may flag the file first.
TEST_F(AttachmentTest, AFileFlaggedByAnotherDeletionMeanwhileCountsAsDeleted) {
  Arrange({1, 2}, {1});
  // The flag is refused although the file already has its deletion time. The sync must count it as
  // deleted and remove the local row, instead of passing the error on.
  target.during["flag"] = [&] {
    target.files.at("map.jpg").Deleted = clock.Now();
    return Errorf("storage: 412 Precondition Failed");
  };
  ASSERT_OK_AND_ASSIGN(const SyncResult synced, Sync());
  EXPECT_EQ(synced.NumClientDels, 1);
  EXPECT_EQ(State(), "none/deleted");
}

TEST_F(AttachmentTest, CallsThatOverlapShareOneRun) {
  Arrange({1}, {});
  task::Group callers;
  // The run waits for the database, so that the second call comes before it has read the files.
  ASSERT_OK(db->Transact("Hold", [&](Writer&) -> Status {
    for (size_t i = 1; i <= 2; ++i) {
      callers.Spawn([&] { EXPECT_EQ(Sync().value().NumUploads, 1); });
      // Waiting for each caller in turn makes sure that both have joined before the transaction
      // ends and the run can read the files.
      AttachmentSyncFlights().AwaitCallers(kFlight, i);
    }
    return {};
  }));
  callers.Wait();
  EXPECT_THAT(target.calls, ElementsAre("list", "upload"));
}

// A file saved while a run is under way, and then synced, is not in what that run has read: the
// call that follows the save must not take the run's result for its own.
TEST_F(AttachmentTest, ACallThatFollowsASaveDuringARunSendsTheSavedFile) {
  Arrange({1}, {});
  Result<SyncResult> later;
  task::Group callers;
  // The listing is held until the second call has joined, which puts that call after the first
  // run's read of the database. The first run then sends map.jpg, and the second lists again and
  // sends new.jpg.
  target.during["list"] = [&]() -> Status {
    DBAttachment saved("a", "new.jpg", "new", clock.Now());
    saved.Created = UnsentCreated(saved.Modified);
    RETURN_IF_ERROR(db->InsertAttachment(saved));
    callers.Spawn([&] { later = Sync(); });
    AttachmentSyncFlights().AwaitCallers(kFlight, 2);
    return {};
  };
  ASSERT_OK(Sync());
  // The other task writes the result, so it may be read only after this wait.
  callers.Wait();
  ASSERT_OK(later);
  EXPECT_EQ(later->NumUploads, 1);
  EXPECT_THAT(target.calls, ElementsAre("list", "upload", "list", "upload"));
  ASSERT_TRUE(target.files.contains("new.jpg"));
  EXPECT_EQ(target.files.at("new.jpg").Data, "new");
}

TEST_F(AttachmentTest, SyncingAllAddsUpEveryFeature) {
  Save(Item("a"));
  Save(Item("b"));
  // This file belongs to feature a and has no data. Its download counts as one although nothing is
  // stored, and the log names it.
  target.files["empty"] = File("", {1}, "empty");
  ASSERT_OK(db->InsertAttachment(File("x", {1})));
  ASSERT_OK(db->InsertAttachment(DBAttachment("b", "photo", "x", clock.Now())));

  ASSERT_OK_AND_ASSIGN(const SyncResult total, SyncAllAttachments(*db, target));
  EXPECT_EQ(total.String(), "numUploads: 2, numDownloads: 1, numServerDels: 0, numClientDels: 0");
  EXPECT_THAT(total.ActiveServerFileNames(), ElementsAre("empty"));
  EXPECT_THAT(logged.Text(), HasSubstr("Ignored an empty attachment from cloud: a, empty"));
}

}  // namespace
}  // namespace ovra::store
