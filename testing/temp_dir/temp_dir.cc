#include "testing/temp_dir/temp_dir.h"

#include "base/file/file.h"
#include "base/file/path.h"
#include "testing/check/must.h"

namespace ovra::fixture {

constexpr char kWhat[] = "temporary folder";

TempDir::TempDir() { path_ = OrAbort(file::MakeTempDir("ovra-test-"), kWhat); }

// A leftover in the system's temporary folder is no reason to fail a test.
TempDir::~TempDir() { static_cast<void>(file::RemoveAll(path_)); }

std::string TempDir::Path(std::string_view name) const { return file::JoinPath(path_, name); }

std::string TempDir::Write(std::string_view name, std::string_view content) const {
  std::string path = Path(name);
  OrAbort(file::MakeDirs(file::DirName(path)), kWhat);
  OrAbort(file::WriteFile(path, content), kWhat);
  return path;
}

}  // namespace ovra::fixture
