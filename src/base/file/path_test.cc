/*
 * Checks the path functions against a table in which each row gives a path with its clean form,
 * folder, last element and extension, then checks that names made by SafeFileName pass
 * IsPlainFileName.
 */
#include "base/file/path.h"

#include "testing/check/check.h"

namespace ovra::file {
namespace {

TEST(Path, Elements) {
  const struct {
    const char *path, *clean, *dir, *base, *extension;
  } cases[] = {
      {"", ".", ".", ".", ""},
      {"/", "/", "/", "/", ""},
      {"b.txt", "b.txt", ".", "b.txt", ".txt"},
      {"/a//./b.tar.gz", "/a/b.tar.gz", "/a", "b.tar.gz", ".gz"},
      {"/../a.d/b/", "/a.d/b", "/a.d/b", "b", ""},
      {"a/../../../b", "../../b", "../..", "b", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanPath(c.path), c.clean);
    EXPECT_EQ(DirName(c.path), c.dir);
    EXPECT_EQ(BaseName(c.path), c.base);
    EXPECT_EQ(Extension(c.path), c.extension);
  }
  // The joined text is "a///b" before cleaning; the empty first element must not make it rooted.
  EXPECT_EQ(JoinPath("", "a/", std::string("/b")), "a/b");
  EXPECT_EQ(JoinPath("", ""), "");
}

TEST(Path, NamesFromOutsideStayInsideTheirFolder) {
  for (const char* name : {"", ".", "..", "../x", "a\\b", "/etc/passwd"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
    EXPECT_TRUE(IsPlainFileName(SafeFileName(name))) << name;
  }
  // The slash and the newline each become "_", while the space and the two bytes of "ø" stay.
  EXPECT_EQ(SafeFileName("Bjørk 1/2\n.pdf"), "Bjørk 1_2_.pdf");
}

}  // namespace
}  // namespace ovra::file
