/*
 * Runs the file operations against real temporary folders. The tests follow a write through its
 * commit or abandonment, check the mode of secret files, tell a missing file from other failures,
 * and check that walks and removals stay inside their tree. Listing a folder's names also shows
 * whether a hidden file was left behind.
 */
#include "base/file/file.h"

#include <filesystem>

#include "base/file/stream.h"
#include "testing/check/check.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::file {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> Names(const Result<std::vector<FileInfo>>& entries) {
  std::vector<std::string> names;
  for (const FileInfo& entry : entries.value()) names.push_back(entry.name);
  return names;
}

TEST(File, WritesCopiesAndReadsBack) {
  const fixture::TempDir dir;
  // At 200,001 bytes this exceeds one 65,536-byte read buffer, so reading takes at least four
  // pieces. The final NUL shows that content is not treated as a C string.
  const std::string content = std::string(200'000, 'x') + '\0';
  dir.Write("a", "old");
  ASSERT_OK(WriteFile(dir.Path("a"), content));
  ASSERT_OK(CopyFile(dir.Path("a"), dir.Path("b")));
  ASSERT_OK(AppendFile(dir.Path("b"), "end"));
  EXPECT_EQ(ReadFile(dir.Path("b")).value(), content + "end");
  EXPECT_EQ(Stat(dir.Path("a"))->size, content.size());
  EXPECT_THAT(Names(ListDir(dir.path())), ElementsAre("a", "b"));
}

TEST(File, AnUnfinishedWriteLeavesNoTrace) {
  const fixture::TempDir dir;
  const std::string path = dir.Write("a", "old");
  {
    // Leaving this block destroys the writer without a commit, which must remove the hidden file
    // and keep "old".
    ASSERT_OK_AND_ASSIGN(AtomicWriter writer, AtomicWriter::Create(path));
    ASSERT_OK(writer.Write("new"));
  }
  // The refused commit has a hidden file of its own to clean up, which the listing below covers
  // too.
  EXPECT_FALSE(WriteFileIfAbsent(path, "new").value());
  EXPECT_EQ(ReadFile(path).value(), "old");
  EXPECT_THAT(Names(ListDir(dir.path())), ElementsAre("a"));
}

TEST(File, SecretsAreOwnerOnly) {
  using std::filesystem::perms;
  const fixture::TempDir dir;
  EXPECT_TRUE(WriteFileIfAbsent(dir.Path("key"), "k", Access::kOwnerOnly).value());
  EXPECT_EQ(std::filesystem::status(dir.Path("key")).permissions(),
            perms::owner_read | perms::owner_write);
}

TEST(File, ErrorsNameThePathAndTellAbsenceApart) {
  const fixture::TempDir dir;
  const Result<std::string> missing = ReadFile(dir.Path("none"));
  EXPECT_THAT(missing, FailsWith("open " + dir.Path("none") + ": no such file or directory"));
  // The sentinel must still be found beneath the added words.
  EXPECT_TRUE(IsNotExist(missing.error().Wrap("loading")));
  // A folder can be opened for reading, but reading from it fails, with an error other than
  // absence.
  EXPECT_FALSE(IsNotExist(ReadFile(dir.path()).error()));

  const std::string file = dir.Write("file", "");
  // mkdir says that the name exists; MakeDirs turns this into the more telling reason.
  EXPECT_THAT(MakeDirs(file), FailsWith("not a directory"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.path()));
  // Passed on as it is, this path would end at the NUL for the system and name `file`, which
  // exists.
  EXPECT_FALSE(FileExists(file + '\0' + ".log"));
}

TEST(File, WalksInOrderWithoutFollowingLinks) {
  const fixture::TempDir dir;
  for (const char* name : {"tree/z", "tree/sub/deep/b", "tree/a", "outside/kept"})
    dir.Write(name, "");
  ASSERT_OK(MakeDirs(dir.Path("tree/empty")));
  // If the walk followed this link, "kept" would appear in the list below.
  std::filesystem::create_directory_symlink(dir.Path("outside"), dir.Path("tree/link"));
  // "b" comes between the others because its folder "sub" sorts between "a" and "z". The empty
  // folder adds nothing.
  EXPECT_THAT(Names(ListFilesRecursively(dir.Path("tree"))), ElementsAre("a", "b", "z"));

  ASSERT_OK(RemoveAll(dir.Path("tree")));
  // The second call meets a folder that is already gone.
  ASSERT_OK(RemoveAll(dir.Path("tree")));
  // Removing the tree took away the link but not the folder it points to.
  EXPECT_THAT(Names(ListFilesRecursively(dir.path())), ElementsAre("kept"));
}

TEST(File, RemovesADatabaseWithItsJournals) {
  const fixture::TempDir dir;
  // There is no "a.db-wal", so even the first removal has to skip a missing file.
  for (const char* name : {"a.db", "a.db-shm", "a.db-journal"}) dir.Write(name, "");
  ASSERT_OK(RemoveSQLiteDatabase(dir.Path("a.db")));
  ASSERT_OK(RemoveSQLiteDatabase(dir.Path("a.db")));
  EXPECT_THAT(Names(ListDir(dir.path())), IsEmpty());

  // A folder that is not empty stands in the database's place, so its removal fails and "b.db-wal"
  // must not be reached.
  dir.Write("b.db/blocks removal", "");
  dir.Write("b.db-wal", "");
  EXPECT_THAT(RemoveSQLiteDatabase(dir.Path("b.db")), FailsWith("remove "));
  EXPECT_TRUE(FileExists(dir.Path("b.db-wal")));
}

}  // namespace
}  // namespace ovra::file
