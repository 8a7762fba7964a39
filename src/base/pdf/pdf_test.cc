/*
 * Builds PDFs by hand or with the generators, runs them through the public functions, and judges
 * the results with separate helpers instead of the code under test alone. The helpers check the
 * written file's structure, extract its text, list its form as JSON and expand it into readable
 * qdf, which the tests then search for exact fragments. The first tests cover counting and
 * merging, the rest forms, stamps and picture pages. FormsTest repeats its cases for several
 * encodings of the same form.
 */
#include "base/pdf/pdf.h"

#include <gmock/gmock.h>

#include <array>

#include "base/image/codec.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "testing/pdfforms/pdfforms.h"

namespace ovra::pdf {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;

// One page with a text field "navn" in the catalogue's form, written by hand: no cross-reference
// table and no /Size, which qpdf rebuilds (with warnings that must not reach standard error).
constexpr std::string_view kFormPdf =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj\n"
    "4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (navn) /Rect [10 10 100 30] /P 3 0 R >>\n"
    "endobj\n"
    "trailer << /Root 1 0 R >>\n"
    "%%EOF\n";

// Gives 64 lines for each page wanted. The counts asserted below hold while LinesToPdf puts at
// least 64 and fewer than 96 lines on a page: 64 lines then make one page, 128 make two and 192
// make three.
std::string Pages(int count, std::string_view word) {
  std::vector<std::string> lines(static_cast<size_t>(count) * 64, std::string(word));
  return standin::LinesToPdf(text::Join(lines, "\n"));
}

// The handwritten form has no cross-reference table, so its count also shows that a damaged file
// is rebuilt before its page tree is walked.
TEST(Pdf, CountsPages) {
  EXPECT_EQ(PageCount(Pages(1, "Arbeidsordre")).value(), 1);
  EXPECT_EQ(PageCount(Pages(3, "Arbeidsordre")).value(), 3);
  EXPECT_EQ(PageCount(kFormPdf).value(), 1);
}

// Two pages plus one plus one should give four. Each document repeats a word of its own, so the
// order of the pages can be read from the extracted text.
TEST(Pdf, MergesPagesInOrderOntoTheFirstDocument) {
  const std::string first = Pages(2, "Sluttrapport");
  const std::string second = Pages(1, "Mottakskontroll");
  const std::string third = Pages(1, "Arbeidsordre");
  const std::array<std::string_view, 2> rest = {second, third};
  ASSERT_OK_AND_ASSIGN(const std::string merged, Merge(first, rest));

  ASSERT_OK(standin::QpdfCheck(merged));
  EXPECT_EQ(PageCount(merged).value(), 4);
  ASSERT_OK_AND_ASSIGN(const std::string text, standin::PdfToText(merged));
  const size_t report = text.find("Sluttrapport");
  const size_t control = text.find("Mottakskontroll");
  const size_t order = text.find("Arbeidsordre");
  // Checking the last word alone is enough: npos is the largest size_t, so if either of the other
  // words were missing, one of the two comparisons below would fail.
  ASSERT_NE(order, std::string::npos);
  EXPECT_LT(report, control);
  EXPECT_LT(control, order);
}

TEST(Pdf, KeepsTheFirstDocumentsForm) {
  const std::string appended = Pages(1, "Vedlegg");
  const std::array<std::string_view, 1> rest = {appended};
  ASSERT_OK_AND_ASSIGN(const std::string merged, Merge(kFormPdf, rest));
  ASSERT_OK(standin::QpdfCheck(merged));
  EXPECT_EQ(PageCount(merged).value(), 2);
  // The raw bytes can be searched because qpdf by default adds no object streams to a document
  // that had none, which leaves the form's dictionaries as plain text.
  EXPECT_THAT(merged, HasSubstr("/AcroForm"));
  EXPECT_THAT(merged, HasSubstr("(navn)"));

  // Onto a document without a form, none appears.
  const std::array<std::string_view, 1> form = {kFormPdf};
  // The merge copies pages into the first document's page tree and leaves the other catalogue
  // behind, so the form's page arrives without its /AcroForm entry.
  ASSERT_OK_AND_ASSIGN(const std::string plain, Merge(appended, form));
  EXPECT_EQ(PageCount(plain).value(), 2);
  EXPECT_THAT(plain, Not(HasSubstr("/AcroForm")));
}

// Tries nothing at all, another format, and a real document cut off after 40 bytes. Merging must
// fail with the same prefix whether the bad document comes first, even with nothing to append, or
// is appended to a good one.
TEST(Pdf, RefusesWhatIsNoPdf) {
  const std::string pdf = Pages(1, "Arbeidsordre");
  for (std::string_view bad : {std::string_view(""), std::string_view("<html>feil</html>"),
                               std::string_view(pdf).substr(0, 40)}) {
    EXPECT_THAT(PageCount(bad), FailsWith("failed to read pdf: ")) << bad;
    const std::array<std::string_view, 1> rest = {bad};
    EXPECT_THAT(Merge(pdf, rest), FailsWith("failed to merge pdf: ")) << bad;
    EXPECT_THAT(Merge(bad, {}), FailsWith("failed to merge pdf: ")) << bad;
  }
}

// Forms.

std::string Picture(int width, int height, image::Rgba colour) {
  return image::EncodePng(image::Image(width, height, colour)).value();
}

std::string Jpeg(int width, int height) {
  return image::EncodeJpeg(image::Image(width, height, {.r = 30, .g = 120, .b = 40, .a = 255}))
      .value();
}

// One way of writing the same form. The label becomes the end of the test's name, so it must be
// unique and hold nothing but letters, digits and underscores.
struct FormCase {
  const char* label;
  bool utf16_names;
  bool encrypted;
};

class FormsTest : public ::testing::TestWithParam<FormCase> {
 protected:
  // Takes the spec by value and overwrites both encoding flags from the parameter, so whatever the
  // caller set there is lost.
  std::string Form(fixture::FormSpec spec) const {
    spec.utf16_names = GetParam().utf16_names;
    spec.encrypted = GetParam().encrypted;
    return fixture::BuildForm(spec);
  }
};

TEST_P(FormsTest, FillsTextFieldsByTheirDecodedNames) {
  const std::string blank = Form(fixture::RoadApplicationForm());
  const std::map<std::string, std::string> values = {
      {"År", "2026"},
      {"Søkerens navn", "Åse Ærø Øvstebø"},
      {"Kommune", "Nord-Aurdal"},
      {"Skogbruk", "100"},
      {"Ukjent felt", "ingen"},
      {"Poststed", std::string("Fagern\xe6s")},  // Latin-1, not UTF-8.
  };
  // The result follows the form's order, not the map's, which would put "Skogbruk" before
  // "Søkerens navn". "Ukjent felt" matches no field and is reported in neither list.
  ASSERT_OK_AND_ASSIGN(const FilledForm filled, FillTextFields(blank, values));
  // Only the top-level "Kommune", not the child of the same name.
  EXPECT_THAT(filled.filled, ElementsAre("År", "Kommune", "Søkerens navn", "Skogbruk"));
  // The byte e6 opens a three-byte UTF-8 sequence, but an "s" follows it, so the value is refused
  // while the other fields are still filled.
  EXPECT_THAT(filled.unwritable, ElementsAre("Poststed"));

  ASSERT_OK(standin::QpdfCheck(filled.document));
  // Matters for the Encrypted case: the form is read with the empty password and written without
  // encryption.
  EXPECT_THAT(filled.document, Not(HasSubstr("/Encrypt")));
  ASSERT_OK_AND_ASSIGN(const std::string json, standin::QpdfJsonForm(filled.document));
  EXPECT_THAT(json, HasSubstr(R"("fullname": "År")"));
  // The "u:" is how qpdf's JSON marks a text string, given in UTF-8; it is not part of the stored
  // value.
  EXPECT_THAT(json, HasSubstr(R"("value": "u:Åse Ærø Øvstebø")"));
  EXPECT_THAT(json, HasSubstr(R"("value": "u:Nord-Aurdal")"));
  EXPECT_THAT(json, HasSubstr(R"("value": "u:2026")"));
  ASSERT_OK_AND_ASSIGN(const std::string qdf, standin::QpdfUncompressed(filled.document));
  // Filling removes each field's stored appearance, so without this flag a viewer may show the
  // filled fields as blank.
  EXPECT_THAT(qdf, HasSubstr("/NeedAppearances true"));
  // The value as UTF-16BE with a byte-order mark: "2026".
  EXPECT_THAT(qdf, HasSubstr("/V <feff0032003000320036>"));
  EXPECT_EQ(PageCount(filled.document).value(), 3);
}

TEST_P(FormsTest, TicksCheckboxesWithTheirOwnOnState) {
  const std::string blank = Form(fixture::VernskogForm());
  ASSERT_OK_AND_ASSIGN(const TickedForm ticked,
                       TickCheckboxes(blank, {"hogstformFlatehogst", "hogstformFjellskog",
                                              "foryngNaturlig", "sellerName", "finnesIkke"}));
  // The states are reported without the slash of the PDF name: "/Ja" in the document is "Ja" here.
  // The order is the form's, since the set would sort "foryngNaturlig" first. "sellerName" and
  // "finnesIkke" are asked for but tick nothing.
  EXPECT_THAT(ticked.ticked,
              ElementsAre(Pair("hogstformFlatehogst", "Ja"), Pair("hogstformFjellskog", "Yes"),
                          Pair("foryngNaturlig", "Yes")));
  ASSERT_OK(standin::QpdfCheck(ticked.document));
  ASSERT_OK_AND_ASSIGN(const std::string json, standin::QpdfJsonForm(ticked.document));
  EXPECT_THAT(json, HasSubstr(R"("value": "/Ja")"));
  // Both entries must agree: /V is the field's value, while /AS selects the appearance that is
  // drawn.
  EXPECT_THAT(json, HasSubstr(R"("appearancestate": "/Ja")"));

  // Nothing to tick: the document comes back as it was given.
  ASSERT_OK_AND_ASSIGN(const TickedForm none, TickCheckboxes(blank, {"sellerName"}));
  EXPECT_THAT(none.ticked, IsEmpty());
  // Equality to the byte means that in the Encrypted case this result is still encrypted, whereas
  // a ticked document is written open.
  EXPECT_EQ(none.document, blank);
}

// Runs both tests above once for each case, six runs in all; UTF-16 names and encryption are not
// combined.
INSTANTIATE_TEST_SUITE_P(Encodings, FormsTest,
                         ::testing::Values(FormCase{"PdfDocNames", false, false},
                                           FormCase{"Utf16Names", true, false},
                                           FormCase{"Encrypted", false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Forms, RefuseWhatHasNoFormToFill) {
  const std::string plain = Pages(1, "Vedlegg");
  EXPECT_THAT(FillTextFields(plain, {{"År", "2026"}}), FailsWith("PDF has no AcroForm"));
  // Editing the text shifts the objects after it, which does no harm here because the file has no
  // cross-reference table whose offsets could go stale.
  const std::string no_fields = text::ReplaceAll(std::string(kFormPdf), "/Fields [4 0 R]", "");
  EXPECT_THAT(FillTextFields(no_fields, {{"navn", "Ola"}}),
              FailsWith("PDF AcroForm has no Fields"));
  // The key is present but holds a number instead of an array, so the failure comes from a later
  // stage than a missing key does.
  const std::string broken_fields =
      text::ReplaceAll(std::string(kFormPdf), "/Fields [4 0 R]", "/Fields 7");
  EXPECT_THAT(FillTextFields(broken_fields, {{"navn", "Ola"}}),
              FailsWith("dereferencing Fields: "));

  // A checkbox tick leaves a document without a form as it is.
  ASSERT_OK_AND_ASSIGN(const TickedForm ticked, TickCheckboxes(plain, {"navn"}));
  EXPECT_EQ(ticked.document, plain);

  ::testing::internal::CaptureStderr();
  // The last input ends after 30 bytes, in the middle of "/Catalog". Ticking fails here although
  // it accepts a document without a form, because the pages are read before the form is looked
  // for.
  for (std::string_view bad : {std::string_view(""), std::string_view("%PDF-1.7 \x01\x02 rubbish"),
                               std::string_view(kFormPdf).substr(0, 30)}) {
    EXPECT_THAT(FillTextFields(bad, {{"navn", "Ola"}}), FailsWith("reading PDF: ")) << bad;
    EXPECT_THAT(TickCheckboxes(bad, {"navn"}), FailsWith("reading PDF for checkboxes: ")) << bad;
  }
  // Ends the capture begun before the loop, and shows that qpdf's complaints about these inputs
  // were discarded.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Forms, StampsAPictureOverOnePageFromTheCropBox) {
  // A page whose crop box starts at (10, 20).
  const std::string cropped = text::ReplaceAll(std::string(kFormPdf), "/MediaBox [0 0 200 200]",
                                               "/MediaBox [0 0 200 200] /CropBox [10 20 200 200]");
  ASSERT_OK_AND_ASSIGN(const StampImage stamp,
                       StampFromPng(Picture(200, 100, {.r = 0, .g = 0, .b = 255, .a = 128})));
  EXPECT_EQ(stamp.alpha.size(), 200u * 100u);
  // The crop box's corner is added to the placement: 10 + 35 = 45 and 20 + 28.7 = 48.7. The size
  // is 200 × 0.15 = 30 by 100 × 0.15 = 15.
  ASSERT_OK_AND_ASSIGN(const std::string stamped,
                       AddStamp(cropped, stamp, {.page = 1, .x = 35, .y = 28.7, .scale = 0.15}));
  ASSERT_OK(standin::QpdfCheck(stamped));
  ASSERT_OK_AND_ASSIGN(const std::string qdf, standin::QpdfUncompressed(stamped));
  // 30 by 15 points, after the page's own drawing.
  EXPECT_THAT(qdf, HasSubstr("q 30 0 0 15 45 48.7 cm /Stamp0 Do Q"));
  EXPECT_THAT(qdf, HasSubstr("/SMask"));
  EXPECT_THAT(qdf, HasSubstr("/AcroForm"));

  // On the third page only.
  ASSERT_OK_AND_ASSIGN(const StampImage opaque,
                       StampFromPng(Picture(20, 10, {.r = 0, .g = 0, .b = 0, .a = 255})));
  // With every pixel at 255 the alpha channel is dropped, and so no soft mask is written below.
  EXPECT_THAT(opaque.alpha, IsEmpty());
  const std::string three = Pages(3, "Side");
  ASSERT_OK_AND_ASSIGN(const std::string third,
                       AddStamp(three, opaque, {.page = 3, .x = 350, .y = 287, .scale = 0.5}));
  ASSERT_OK_AND_ASSIGN(const std::string pages, standin::QpdfUncompressed(third));
  EXPECT_EQ(text::Count(pages, "/Stamp0 Do"), 1u);
  EXPECT_THAT(pages, Not(HasSubstr("/SMask")));
  // qpdf writes this marker as a comment ahead of a page's objects in qdf output, so a stamp found
  // after it belongs to the third and last page.
  const size_t page3 = pages.find("%% Page 3");
  ASSERT_NE(page3, std::string::npos);
  // A missing stamp would give npos and pass here; the count of one above rules that out.
  EXPECT_GT(pages.find("/Stamp0 Do"), page3);

  EXPECT_THAT(AddStamp(three, opaque, {.page = 4}),
              FailsWith("page 4 is not in a document of 3 pages"));
  EXPECT_THAT(AddStamp("rubbish", opaque, {.page = 1}), FailsWith("failed to stamp pdf: "));
  EXPECT_FALSE(StampFromPng("\x89PNG\r\n\x1a\n not a picture"));
  // A valid JPEG is refused too: stamps must be PNG.
  EXPECT_FALSE(StampFromPng(Jpeg(4, 4)));
}

TEST(Forms, MakesA4PagesOfJpegsEmbeddedUnchanged) {
  const std::string wide = Jpeg(400, 200);
  const std::string tall = Jpeg(100, 300);
  const std::array<std::string_view, 2> jpegs = {wide, tall};
  // The tighter side sets the scale. For 400 by 200 it is 0.9 × 595.28 / 400 = 1.33938, giving
  // 535.752 by 267.876; half of what is left of the page, 29.764 and 287.007, centres it. For 100
  // by 300 it is 0.9 × 841.89 / 300 = 2.52567.
  ASSERT_OK_AND_ASSIGN(const std::string pdf, JpegPages(jpegs));
  ASSERT_OK(standin::QpdfCheck(pdf));
  EXPECT_EQ(PageCount(pdf).value(), 2);
  // Finding the whole JPEG in the output proves that it was neither encoded again nor wrapped in
  // another compression.
  EXPECT_THAT(pdf, HasSubstr(wide));
  EXPECT_THAT(pdf, HasSubstr(tall));
  // Both pages call their picture /Stamp0, since each has its own resources and names are chosen
  // per page.
  ASSERT_OK_AND_ASSIGN(const std::string qdf, standin::QpdfUncompressed(pdf));
  EXPECT_EQ(text::Count(pdf, "/MediaBox [ 0 0 595.28 841.89 ]"), 2u);
  // 0.9 of the page's width for the wide one, of its height for the tall one, centred.
  EXPECT_THAT(qdf, HasSubstr("q 535.752 0 0 267.876 29.764 287.007 cm /Stamp0 Do Q"));
  EXPECT_THAT(qdf, HasSubstr("q 252.567 0 0 757.701 171.3565 42.0945 cm /Stamp0 Do Q"));
  EXPECT_THAT(qdf, HasSubstr("/DCTDecode"));

  // The filled form stays first, with its fields, when the pages are merged after it.
  const std::string form = fixture::BuildForm(fixture::RoadApplicationForm());
  const std::array<std::string_view, 1> rest = {pdf};
  ASSERT_OK_AND_ASSIGN(const std::string merged, Merge(form, rest));
  // Three pages of the form and two of pictures.
  EXPECT_EQ(PageCount(merged).value(), 5);
  ASSERT_OK_AND_ASSIGN(const std::string json, standin::QpdfJsonForm(merged));
  EXPECT_THAT(json, HasSubstr(R"("fullname": "Totalsum L  P  100")"));

  // Starts with the bytes of a JPEG header, so a check of the signature alone would let it
  // through.
  const std::string random = "\xff\xd8\xff\xe0 random bytes, no picture";
  const std::array<std::string_view, 2> bad = {wide, random};
  // Pictures are numbered from 1 in the message, and one bad picture fails the whole document.
  EXPECT_THAT(JpegPages(bad), FailsWith("image 2: "));
  EXPECT_THAT(JpegPages(std::array<std::string_view, 1>{Picture(4, 4, {})}),
              FailsWith("image 1: "));
}

}  // namespace
}  // namespace ovra::pdf
