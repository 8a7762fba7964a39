// A folder of a test's own, removed with all that it holds when the object goes.
#pragma once

#include <string>
#include <string_view>

namespace ovra::fixture {

// Ends the process when the folder cannot be made or written: no test can go on without it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string Path(std::string_view name) const;
  // Writes a file, making the folders in `name`, and answers its path.
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

}  // namespace ovra::fixture
