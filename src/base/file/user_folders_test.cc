/*
 * Runs the ownership check on real folders and links in a temporary directory, and the data folder
 * lookup on environment variables that it sets for the whole process.
 */
#include "base/file/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/file/file.h"
#include "base/file/path.h"
#include "testing/check/check.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::file {
namespace {

TEST(UserFolders, AnOwnFolderIsMadeOwnerOnlyAndOneThatOthersMadeOrMayWriteIsNot) {
  const fixture::TempDir dir;
  const std::string open = dir.Path("open");
  ASSERT_OK(MakeDirs(open));
  // Everyone may write here, although the owner is still this user, so only the write bit can make
  // the answer false.
  ASSERT_EQ(chmod(open.c_str(), 01777), 0);
  const std::string own = dir.Path("own");
  ASSERT_OK(MakeDirs(own));
  ASSERT_EQ(symlink(own.c_str(), dir.Path("link-to-own").c_str()), 0);
  ASSERT_EQ(symlink(open.c_str(), dir.Path("link-to-open").c_str()), 0);
  const struct {
    std::string name;
    bool own;
  } cases[] = {{"new/inner", true},
               {"own", true},
               {"open", false},
               {"link-to-own", true},
               {"link-to-open", false}};
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(MakeOwnDir(dir.Path(name)).value(), expected) << name;
  }
  // "new" was missing too and was made on the way to "new/inner", so both must be owner-only.
  for (const char* made : {"new", "new/inner"}) {
    EXPECT_EQ(std::filesystem::status(dir.Path(made)).permissions(),
              std::filesystem::perms::owner_all)
        << made;
  }
  EXPECT_THAT(MakeOwnDir(dir.Write("file", "")), FailsWith("not a directory"));

  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(MakeOwnDir(own).value());
  // The folder goes back to root, so that in the next check only the link has a foreign owner.
  // lchown changes the link and not the folder behind it.
  ASSERT_EQ(chown(own.c_str(), 0, 0), 0);
  ASSERT_EQ(lchown(dir.Path("link-to-own").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(MakeOwnDir(dir.Path("link-to-own")).value());
}

TEST(UserFolders, TheUsersDataFolderIsInTheHomeFolderUnlessNamedAbsolutely) {
  setenv("XDG_DATA_HOME", "/data/kari", 1);
  setenv("HOME", "/home/kari", 1);
  EXPECT_EQ(UserDataDir(), "/data/kari");
  setenv("XDG_DATA_HOME", "data", 1);
  EXPECT_EQ(UserDataDir(), "/home/kari/.local/share");
  unsetenv("XDG_DATA_HOME");
  // An empty HOME is not absolute, so the answer has to come from the user database.
  setenv("HOME", "", 1);
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(UserDataDir(), JoinPath(user->pw_dir, ".local/share"));
}

}  // namespace
}  // namespace ovra::file
