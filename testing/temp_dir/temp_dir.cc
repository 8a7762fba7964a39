#include "testing/temp_dir/temp_dir.h"

#include <cstdio>
#include <cstdlib>

#include "base/file/file.h"
#include "base/file/path.h"

namespace ovra::fixture {
namespace {

template <typename T>
void AbortOnError(const Result<T>& result) {
  if (result) return;
  std::fprintf(stderr, "temporary folder: %s\n", result.error().text().c_str());
  std::abort();
}

}  // namespace

TempDir::TempDir() {
  const Result<std::string> made = file::MakeTempDir("ovra-test-");
  AbortOnError(made);
  path_ = *made;
}

// A leftover in the system's temporary folder is no reason to fail a test.
TempDir::~TempDir() { static_cast<void>(file::RemoveAll(path_)); }

std::string TempDir::Path(std::string_view name) const { return file::JoinPath(path_, name); }

std::string TempDir::Write(std::string_view name, std::string_view content) const {
  std::string path = Path(name);
  AbortOnError(file::MakeDirs(file::DirName(path)));
  AbortOnError(file::WriteFile(path, content));
  return path;
}

}  // namespace ovra::fixture
