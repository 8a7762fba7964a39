// Recognises Ulvmark's work-order documents by their file names, which carry the version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovra::model {

struct VersionedFile {
  std::string Filename;
  int64_t Version = 0;
  std::string StringVersion;

  bool operator==(const VersionedFile&) const = default;
};

// "Arbeidsinstruks 2231 Versjon 3 12-4-2024.pdf", or else the new form.
std::optional<VersionedFile> UmWorkOrderFileOld(std::string_view filename);

// "ARBEIDSINSTRUKS__2231__007__20240412.pdf", where the version is the last number but one.
std::optional<VersionedFile> UmWorkOrderFileNew(std::string_view filename);

}  // namespace ovra::model
