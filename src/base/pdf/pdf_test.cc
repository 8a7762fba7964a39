#include "base/pdf/pdf.h"

#include <gmock/gmock.h>

#include <array>

#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::pdf {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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

std::string Pages(int count, std::string_view word) {
  std::vector<std::string> lines(static_cast<size_t>(count) * 64, std::string(word));
  return standin::LinesToPdf(text::Join(lines, "\n"));
}

TEST(Pdf, CountsPages) {
  EXPECT_EQ(PageCount(Pages(1, "Arbeidsordre")).value(), 1);
  EXPECT_EQ(PageCount(Pages(3, "Arbeidsordre")).value(), 3);
  EXPECT_EQ(PageCount(kFormPdf).value(), 1);
}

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
  EXPECT_THAT(merged, HasSubstr("/AcroForm"));
  EXPECT_THAT(merged, HasSubstr("(navn)"));

  // Onto a document without a form, none appears.
  const std::array<std::string_view, 1> form = {kFormPdf};
  ASSERT_OK_AND_ASSIGN(const std::string plain, Merge(appended, form));
  EXPECT_EQ(PageCount(plain).value(), 2);
  EXPECT_THAT(plain, Not(HasSubstr("/AcroForm")));
}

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

}  // namespace
}  // namespace ovra::pdf
