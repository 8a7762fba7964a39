/*
 * Checks the translation of markers, the cutting of substrings, the stored choice of language and
 * the translated configuration. The language is shared by the whole process, so a test that
 * depends on it sets or loads it first. The store is kept in memory and can be made to fail.
 */
#include <cmath>

#include "base/language/language.h"
#include "base/value/json.h"
#include "devadav/texts/config_json.h"
#include "devadav/texts/language_choice.h"
#include "devadav/texts/translate.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/http/memory_cache.h"

namespace ovra::apptexts {
namespace {

using ::testing::HasSubstr;

TEST(Translate, ReplacesMarkers) {
  // "UMPSaaingGeom" has 13 bytes, so [3:-4] keeps positions 3 to 8, "Saaing", and the cut text is
  // what gets translated. In "TR(TR(Kart))" the first ")" closes the marker; "TR(Kart" has no twin
  // and stays, and the last ")" follows it.
  const struct {
    const char* text;
    const char* norwegian;
    const char* english;
  } cases[] = {
      {"TR(Sluttrapport) og TR(Ukjent)", "Sluttrapport og Ukjent", "Finishing report og Ukjent"},
      {"TR(Mangler)/TR(mangler)", "Mangler/mangler", "Missing/is missing"},
      {"TR(Ta ut)", "Ta ut", "Collect"},
      {"TR(UMPSaaingGeom[3:-4])", "Saaing", "Sowing"},
      {"TR(Kart) TR(Kart", "Kart TR(Kart", "Map TR(Kart"},
      {"TR(TR(Kart))", "TR(Kart)", "TR(Kart)"},
      {"(TR())", "()", "()"},
  };
  for (const auto& c : cases) {
    language::SetCurrent(language::kNorwegian);
    EXPECT_EQ(translateSubstrings(c.text), c.norwegian);
    language::SetCurrent(language::kEnglish);
    EXPECT_EQ(translateSubstrings(c.text), c.english);
  }
}

TEST(SubstringOperator, CutsWithinTheTextWhateverItIsGiven) {
  // A missing or unreadable start counts as 0, such an end as the length, and both are held within
  // the text. "abc[2:1]" first gets the end 1, then its start is lowered to 1, which leaves
  // nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"abcdefgh[2:5]", "cde"},  {"abcdefgh[:-2]", "abcdef"},
      {"abcdefgh[3:]", "defgh"}, {"{{name}}[1:2]", "{{name}}[1:2]"},
      {"abc[1]", "abc[1]"},      {"a:c[1]", "a:c"},
      {"abc]:[", "abc]:"},       {"abc[]:", "abc"},
      {"abc[1:x]", "bc"},        {"abc[-1:99]", "abc"},
      {"abc[2:1]", ""},          {"abc[9223372036854775807:-9223372036854775808]", ""},
  };
  for (const auto& [text, cut] : cases) EXPECT_EQ(handleSubStringOperator(text), cut) << text;

  // The capture starts after the table, whose malformed positions log errors too.
  const fixture::LogCapture log;
  EXPECT_EQ(handleSubStringOperator("abc[x:2]"), "ab");
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to create substring operator"));
}

TEST(Language, IsStoredAndLoadedAgain) {
  standin::MemoryCache store;
  EXPECT_EQ(GetLanguage(store), "nb_NO");
  EXPECT_TRUE(store.Entries().empty());

  for (const auto& [code, chosen] : {std::pair{"sv", "en"}, {"NB", "nb_NO"}, {"", "en"}}) {
    ASSERT_OK(SetLanguage(store, code));
    EXPECT_EQ(language::Current(), chosen);
    // Clears the process's language, so that the next answer must come from the store.
    language::SetCurrent("");
    EXPECT_EQ(GetLanguage(store), chosen);
  }
}

TEST(Language, ChangesEvenWhenTheStoreFails) {
  standin::MemoryCache store;
  store.SetFailure(Error("disk full"));
  EXPECT_THAT(SetLanguage(store, "en"), FailsWith("disk full"));
  // The read fails as well, so this is the language that SetLanguage left in the process.
  EXPECT_EQ(GetLanguage(store), "en");
}

TEST(ConfigJson, IsTranslatedAndStillJson) {
  language::SetCurrent(language::kEnglish);
  const appdoc::Config config = {
      .Tabs = std::vector<appdoc::MenuTabs>{{.Title = "TR(Tilbake til brukers jobbliste)"}}};
  ASSERT_OK_AND_ASSIGN(const auto read,
                       ParseJson<appdoc::Config>(DevadavCoreDevConfigJSON(config)));
  EXPECT_EQ(read.Tabs->at(0).Title, "Back to the user's job list");

  // A marker that a text leaves open ends with that text, and changes none of the others.
  const appdoc::Config unclosed = {.Tabs = std::vector<appdoc::MenuTabs>{
                                       {.Route = "TR(Kart", .Title = "Areal [daa:ha] (TR(Kart))"},
                                       {.Route = "kart", .Title = "Kart (\"TR(Kart)\")"}}};
  ASSERT_OK_AND_ASSIGN(const auto kept,
                       ParseJson<appdoc::Config>(DevadavCoreDevConfigJSON(unclosed)));
  EXPECT_EQ(kept.Tabs->at(0).Route, "TR(Kart");
  EXPECT_EQ(kept.Tabs->at(0).Title, "Areal [daa:ha] (Map)");
  // The quotes inside this title are escaped in the JSON and must not end the text early.
  EXPECT_EQ(kept.Tabs->at(1).Title, "Kart (\"Map\")");

  const gps::OvraloggConfigTrackLog unwritable = {.MaxDistance = std::nan("")};
  EXPECT_EQ(DevadavCoreDevConfigJSON({.JobTrackLogConfig = unwritable}), "");
}

}  // namespace
}  // namespace ovra::apptexts
