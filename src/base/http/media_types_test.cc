#include "base/http/media_types.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ovra::http {
namespace {

TEST(MediaTypes, ByTheLastExtensionOfTheBaseNameInAnyCase) {
  const struct {
    std::string_view filename;
    std::string_view type;
  } kCases[] = {
      {"kart.pdf", "application/pdf"},
      {"KART.PDF", "application/pdf"},
      {"rapport.v2.docx",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"bilde.JPG", "image/jpeg"},
      {"æøå.png", "image/png"},
      {"LESMEG", ""},
      {"mappe.d/LESMEG", ""},  // A point in a folder is no extension.
      {"arkiv.", ""},
      {"ukjent.xyz", ""},
      {".pdf", "application/pdf"},
      {"", ""},
      {"lang.abcdefghijklmnopqrstuvwxyz", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MediaTypeForFilename(c.filename), c.type) << c.filename;
  }
  EXPECT_EQ(FileExtension("a/b.c/d.tar.gz"), ".gz");
  EXPECT_EQ(FileExtension("a.b/c"), "");
}

}  // namespace
}  // namespace ovra::http
