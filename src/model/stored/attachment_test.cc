/*
 * Checks both filters and the unfiltered list on one name with an extension and one without.
 */
#include "model/stored/attachment.h"

#include "testing/check/check.h"

namespace ovra::model {
namespace {

using testing::ElementsAre;

// Only the name matters to the filter. GetData() returns a reference, so it needs a member to
// refer to and borrows the name.
struct Named : Attachment {
  explicit Named(std::string filename) : name(std::move(filename)) {}
  Time GetCreated() const override { return {}; }
  const std::string& GetData() const override { return name; }
  Time GetDeleted() const override { return {}; }
  std::string GetFilename() const override { return name; }
  std::string GetGlobalID() const override { return ""; }
  Time GetModified() const override { return {}; }
  std::string name;
};

TEST(Attachments, AreFilteredByExtension) {
  using enum AttachmentsFilter;
  const Attachments both = {std::make_shared<Named>("kart"), std::make_shared<Named>("kart.jpg")};
  // Filter() works on its own copy of the list, so `both` can be used again.
  EXPECT_THAT(Filenames(Filter(both, kWithoutExtension)), ElementsAre("kart"));
  EXPECT_THAT(Filenames(Filter(both, kWithExtension)), ElementsAre("kart.jpg"));
  EXPECT_THAT(Filenames(Filter(both, kAll)), ElementsAre("kart", "kart.jpg"));
}

}  // namespace
}  // namespace ovra::model
