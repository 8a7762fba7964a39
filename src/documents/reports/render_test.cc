/*
 * Drives the report builder from a filled report to finished HTML or PDF, over HTTP to two test
 * servers: one hands out templates and static pages, the other answers posted HTML with a PDF. The
 * tests render through an address on the first server and then compare the result, the requests
 * that the servers recorded, or the captured log. Templates are kept small enough that the
 * expected text can be worked out by hand from the sections in FullReport. The LOCAL_CONFIG_SERVER
 * variable belongs to the whole process, so a test that sets it must clear it again.
 */
#include <cstdlib>
#include <random>

#include <gmock/gmock.h>

#include "base/error/kinds.h"
#include "base/http/client.h"
#include "base/oqenv/oqenv.h"
#include "base/oqtime/device_location.h"
#include "base/settings/settings.h"
#include "base/text/utf8.h"
#include "documents/reports/builder.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/config_server/config_server.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::reports {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Reads every key of the report model.
constexpr char kTemplate[] = R"(<html><body><h1>{{header.title}}</h1>
{{#header.rows}}<p class="head">{{title}}: {{value}}</p>
{{/header.rows}}{{#sections}}{{#fields}}<h2>{{title}}</h2><dl>
{{#rows}}{{#rowHeader}}<dt class="heading">{{rowHeader}}</dt>
{{/rowHeader}}{{^rowHeader}}<dt data-field="{{FieldName}}" data-section="{{Section}}">{{title}}</dt><dd>{{value}}</dd>
{{/rowHeader}}{{/rows}}{{^rows}}<p>{{emptyMessage}}</p>{{/rows}}</dl>{{#footers}}<small>{{.}}</small>{{/footers}}
{{/fields}}{{#table}}<h2>{{title}}</h2><table data-columns="{{columns}}">
<tr>{{#headers}}<th data-field="{{FieldName}}">{{title}}</th>{{/headers}}</tr>
{{#rows}}<tr>{{#cells}}<td>{{.}}</td>{{/cells}}</tr>
{{/rows}}{{^rows}}<tr><td>{{emptyMessage}}</td></tr>{{/rows}}</table>
{{/table}}{{#image}}<img src="data:image/{{format}};base64,{{b64}}"><p>{{comment}}</p>
{{#links}}<a href="{{href}}">{{title}}</a>
{{/links}}{{/image}}{{#staticHtml}}<div>{{{placeholderKey}}}</div>
{{/staticHtml}}{{/sections}}</body></html>
)";

// GoogleTest creates one object of this class per test, so pages put on `config` and failures
// injected into `pdf` do not carry over to the next test.
class RenderTest : public ::testing::Test {
 protected:
  RenderTest() {
    // A value inherited from the shell would otherwise be asked for templates ahead of `config`,
    // the order that ALocalConfigServerComesFirst checks.
    unsetenv("LOCAL_CONFIG_SERVER");
    config.Put("rapporter/kunde/generic.html", kTemplate);
    config.Put("rapporter/shared_static_html/arbeidsinstruks.html",
               "<p>Arbeidsinstruks: plant tett.</p>");
  }

  std::string TemplateURL() const { return config.url() + "/rapporter/kunde/generic.html"; }
  std::string StaticURL(std::string_view name) const {
    return config.url() + "/rapporter/shared_static_html/" + std::string(name);
  }

  // Fields with headings, coded values and the two kinds of suffix; a table that is sorted and
  // summed; an image; two static sections, one of which cannot be loaded.
  ReportBuilder FullReport() {
    // The suffix of the name, not the type, picks the special formats: done_Date is an ordinary
    // Double and fenced_Boolean an ordinary Integer, while area has no suffix and gets two
    // decimals.
    const model::CollectionPtr col = fixture::CollectionWith({
        {"kind", "String", R"("section": 1, "alias": "Treslag")"},
        {"done_Date", "Double", R"("section": 1, "alias": "Utført")"},
        {"fenced_Boolean", "Integer", R"("section": 1, "alias": "Inngjerdet")"},
        {"area", "Double", R"("section": 1, "alias": "Areal")"},
    });
    // A copy, so the coded value added below is in the fields handed to the builder but not in the
    // collection itself.
    pb::PBFields fields = col->Fields;
    // Index 0 is `kind`, the first field listed above; a field inserted before it would receive
    // the choice instead.
    pb::PBCodedValue* coded = fields.mutable_fields(0)->add_codedvalues();
    coded->set_name("G");
    coded->set_value("Gran <&>");
    // The row stores G, which is the name of the choice and not its value. ShownChoice finds no
    // choice with the value G, reads G as a name and ends with the text "Gran <&>", whose special
    // characters then test the escaping.
    const pb::PBValues values = fixture::ValuesOf(
        *col, {{"kind", "G"}, {"done_Date", 1714557600.0}, {"fenced_Boolean", 1}, {"area", 12.5}});

    ReportBuilder builder = NewReportBuilder("Sluttrapport", "no", pdf.url());
    builder.WithHeaderRow("Oppdrag", "4711");
    builder.WithHeaderRow("Skogeier", "Lia Gard");
    builder.WithFieldsSectionFromFeaturePBValuesAndPBFields("Bestand", fields, *col, values, true,
                                                            {}, {});
    // Titles and column names run in parallel, and sorting and summing go by the names. The rows
    // are added as B, A, C so that the sort has something to do, and C has an empty count so that
    // the sum meets a cell without a number.
    builder.WithEmptyTableSection("Planter", {"Felt", "Antall", "Areal"}, {"plot", "count", "area"})
        .WithAdditionalTableRow({"B", "300", "1.5"})
        .WithAdditionalTableRow({"A", "200", "2.25"})
        .WithAdditionalTableRow({"C", "", "1"})
        .WithSortByColumns("plot")
        .WithSumRow({"count", "area"}, true);
    builder.WithImageSection("iVBORw0KGgo=", "png", "Kart over feltet")
        .WithLink("Se kart", "https://k.invalid/1");
    // Counted from zero, the two static sections are numbers 3 and 4 of the report, and those
    // numbers end up in their placeholder keys. Inserting a section before them changes the key
    // that FullReportToHtml expects.
    builder.WithStaticHtmlSection(StaticURL("arbeidsinstruks.html"));
    // This page is never put on the server, so its load fails while the rest of the report must
    // still render.
    builder.WithStaticHtmlSection(StaticURL("mangler.html"));
    return builder;
  }

  // Members are built in this order and before the constructor body, which already needs `config`.
  // Names under .invalid never resolve, so a template asked for at this address can only be found
  // by way of another server.
  const ScopedSettings settings{[](Settings& s) { s.Servers.Config = "https://config.invalid"; }};
  standin::ConfigServer config;
  standin::PdfGenerator pdf;
  http::Client client;
};

TEST_F(RenderTest, FullReportToHtml) {
  // The date is printed in the device's zone, so the zone is pinned: 1714557600 is 10:00:00 UTC on
  // 1 May 2024, and 7200 seconds more make it the 12:00:00 expected below.
  const oqtime::ScopedDeviceLocation zone(oqtime::Zone::Fixed("CEST", 7200));
  // Must exist before the render, since the checks below read what was logged during it.
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const std::string html,
                       FullReport().RenderToHtmlWithInternetClient(TemplateURL(), client));
  EXPECT_TRUE(text::IsValidUtf8(html));
  EXPECT_THAT(html, HasSubstr("<p class=\"head\">Oppdrag: 4711</p>"));
  EXPECT_THAT(html, HasSubstr("<p class=\"head\">Skogeier: Lia Gard</p>"));
  // The report's people reach the page, not the log.
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG rendering ("));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Lia Gard")));
  // The double braces of the template escape the value once; the unescaped form would break the
  // page, and a second escaping would show up as &amp;lt;.
  EXPECT_THAT(
      html,
      HasSubstr(
          R"(<dt data-field="kind" data-section="1">Treslag</dt><dd>Gran &lt;&amp;&gt;</dd>)"));
  EXPECT_THAT(html, HasSubstr("<dt data-field=\"done_Date\" "
                              "data-section=\"1\">Utført</dt><dd>2024-05-01 12:00:00</dd>"));
  EXPECT_THAT(html, HasSubstr("Inngjerdet</dt><dd>Ja</dd>"));
  EXPECT_THAT(html, HasSubstr("Areal</dt><dd>12.50</dd>"));
  EXPECT_THAT(html, HasSubstr("<table data-columns=\"3\">"));
  // Sorted by plot, the rows come out as A, B, C with the sum row after them. The empty count of C
  // adds nothing, giving 200 + 300 = 500, and the areas give 2.25 + 1.5 + 1 = 4.75.
  EXPECT_THAT(html, HasSubstr("<tr><td>A</td><td>200</td><td>2.25</td></tr>\n"
                              "<tr><td>B</td><td>300</td><td>1.5</td></tr>\n"
                              "<tr><td>C</td><td></td><td>1</td></tr>\n"
                              "<tr><td>Total</td><td>500</td><td>4.75</td></tr>"));
  EXPECT_THAT(
      html, HasSubstr(R"(<img src="data:image/png;base64,iVBORw0KGgo="><p>Kart over feltet</p>)"));
  EXPECT_THAT(html, HasSubstr(R"(<a href="https://k.invalid/1">Se kart</a>)"));
  // The template writes the key with triple braces and the fetched HTML takes its place unescaped,
  // so the paragraph tags survive.
  EXPECT_THAT(html, HasSubstr("<div><p>Arbeidsinstruks: plant tett.</p></div>"));
  // The page that is missing leaves its key, and is logged.
  EXPECT_THAT(html, HasSubstr("<div>[[STATIC_HTML_SECTION_4]]</div>"));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to load static html section"));

  // Filtered by path, so the loads of the static pages are not counted; the template itself must
  // be fetched exactly once. The size is asserted before indexing because loads[0] of an empty
  // vector is undefined.
  const std::vector<http::Request> loads = config.http().Requests("/rapporter/kunde/generic.html");
  ASSERT_EQ(loads.size(), 1);
  EXPECT_EQ(loads[0].headers.Get("cacheKey"), TemplateURL());
  EXPECT_EQ(loads[0].headers.Get("collectionMode"), "WebThenCache");
  EXPECT_EQ(loads[0].headers.Get("collection"), "reportgenerator");
}

// Follows the same report through the generator and reads the PDF back as text. The words show
// that "Gran <&>", escaped in the HTML, is plain again on the page, and that static pages were
// filled in before the HTML was sent.
TEST_F(RenderTest, FullReportToPdf) {
  ASSERT_OK_AND_ASSIGN(const std::string document,
                       FullReport().RenderToPdfWithInternetClient(TemplateURL(), client));
  EXPECT_OK(standin::QpdfCheck(document));
  ASSERT_OK_AND_ASSIGN(const std::string words, standin::PdfToText(document));
  EXPECT_THAT(words, HasSubstr("Sluttrapport"));
  EXPECT_THAT(words, HasSubstr("Gran <&>"));
  EXPECT_THAT(words, HasSubstr("Arbeidsinstruks: plant tett."));

  // One render means one POST, with no retry or probe beside it. Its body is the rendered HTML,
  // which is why the sum row can be searched for directly.
  const std::vector<http::Request> sent = pdf.server().Requests();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].url, "/generate-pdf");
  EXPECT_EQ(sent[0].headers.Get("collectionMode"), "WebNoCache");
  EXPECT_FALSE(sent[0].headers.Has("Content-Type"));
  EXPECT_THAT(sent[0].body, HasSubstr("<td>Total</td><td>500</td>"));
}

// One builder goes through all the failures, which also shows that a failed render leaves it
// usable. Each InjectOnce is meant for the render right after it, so the pairs must stay together
// and in order.
TEST_F(RenderTest, FailuresOfTemplateAndGenerator) {
  ReportBuilder builder = FullReport();
  EXPECT_THAT(
      builder.RenderToHtmlWithInternetClient(config.url() + "/rapporter/x/none.html", client),
      FailsWith("unable to load template, server returned status code 404 GET http://"));

  // The section is opened and never closed. The error arises while making the HTML, and the PDF
  // call passes it on with the name of the failed step in front.
  config.Put("rapporter/kunde/broken.html", "{{#sections}}<p>");
  EXPECT_THAT(
      builder.RenderToPdfWithInternetClient(config.url() + "/rapporter/kunde/broken.html", client),
      FailsWith("RenderToHtmlWithInternetClient failed: line 1"));

  // A redirect is reported as a failure with its own status and is not followed.
  pdf.InjectOnce(standin::PdfFailure::kRedirect);
  EXPECT_THAT(builder.RenderToPdfWithInternetClient(TemplateURL(), client),
              FailsWith("unable to create PDF, server returned status code 302 POST " + pdf.url()));
  // A kCreated answer is accepted as a success, and its body must still be a sound PDF.
  pdf.InjectOnce(standin::PdfFailure::kCreated);
  ASSERT_OK_AND_ASSIGN(const std::string created,
                       builder.RenderToPdfWithInternetClient(TemplateURL(), client));
  EXPECT_OK(standin::QpdfCheck(created));

  // What answers 200 is the PDF, unexamined; an answer cut short is a failure.
  pdf.InjectOnce(standin::PdfFailure::kNotPdf);
  ASSERT_OK_AND_ASSIGN(const std::string page,
                       builder.RenderToPdfWithInternetClient(TemplateURL(), client));
  EXPECT_THAT(page, HasSubstr("<html"));
  pdf.InjectOnce(standin::PdfFailure::kCut);
  EXPECT_THAT(builder.RenderToPdfWithInternetClient(TemplateURL(), client),
              FailsWith("RenderToPdfWithInternetClient ReadClose failed"));
  // An answer without a body is no document, whatever its status says.
  pdf.InjectOnce(standin::PdfFailure::kEmpty);
  // Kept in a variable because the same error is examined for its English text and its Norwegian
  // one.
  const Result<std::string> empty = builder.RenderToPdfWithInternetClient(TemplateURL(), client);
  EXPECT_THAT(empty, FailsWith("The PDF generator answered 200 with no document"));
  // ASSERT leaves the test here on an unexpected success, before error() is read from a result
  // that holds none; the null check below guards the dereference in the same way.
  ASSERT_FALSE(empty.has_value());
  ASSERT_NE(OwnLocalizedError(empty.error()), nullptr);
  EXPECT_EQ(OwnLocalizedError(empty.error())->Norwegian,
            "PDF-generatoren svarte 200 uten noe dokument");

  // Taken before the call so that the comparison after it proves the order of checks: the absent
  // generator URL is reported before a template is fetched.
  const size_t requests = config.http().RequestCount();
  EXPECT_THAT(NewReportBuilder("T", "no", "").RenderToPdf(TemplateURL()),
              FailsWith("ReportBuilder has no PDF generator URL; pass one to NewReportBuilder"));
  EXPECT_EQ(config.http().RequestCount(), requests);  // Nothing was loaded.
}

// An empty template is a valid one and gives an empty text, not an error. The generator URL can be
// empty here because only HTML is rendered.
TEST_F(RenderTest, EmptyTemplateAndRepeatedPlaceholder) {
  config.Put("rapporter/kunde/empty.html", "");
  ReportBuilder builder = NewReportBuilder("T", "no", "");
  EXPECT_THAT(
      builder.RenderToHtmlWithInternetClient(config.url() + "/rapporter/kunde/empty.html", client),
      ::testing::Optional(std::string()));

  // Writes the same key twice in one section. The section is the first of the report, hence number
  // 0, and only the first occurrence is replaced; the second stays as the bare key.
  config.Put("rapporter/kunde/twice.html",
             "{{#sections}}{{#staticHtml}}{{placeholderKey}}|{{placeholderKey}}{{/staticHtml}}{{/"
             "sections}}");
  builder.WithStaticHtmlSection(StaticURL("arbeidsinstruks.html"));
  EXPECT_THAT(
      builder.RenderToHtmlWithInternetClient(config.url() + "/rapporter/kunde/twice.html", client),
      ::testing::Optional(
          std::string("<p>Arbeidsinstruks: plant tett.</p>|[[STATIC_HTML_SECTION_0]]")));
}

// Covers three ways to a template: a path that the local server has, the configured address
// swapped for the local one, and an address that neither applies to, which is loaded as it stands.
TEST_F(RenderTest, ALocalConfigServerComesFirst) {
  standin::ConfigServer local;
  local.Put("rapporter/ulvmark/generic.html", "lokal {{header.title}}");
  setenv("LOCAL_CONFIG_SERVER", local.url().c_str(), 1);
  const std::string url = "https://config.invalid/rapporter/ulvmark/generic.html";
  EXPECT_THAT(NewReportBuilder("T", "no", "").RenderToHtmlWithInternetClient(url, client),
              ::testing::Optional(std::string("lokal T")));

  // By replacement of the configuration server's address, then the web.
  local.Put("annet/mal.html", "erstattet");
  EXPECT_THAT(NewReportBuilder("T", "no", "")
                  .RenderToHtmlWithInternetClient("https://config.invalid/annet/mal.html", client),
              ::testing::Optional(std::string("erstattet")));
  config.Put("rapporter/kunde/web.html", "web");
  EXPECT_THAT(
      NewReportBuilder("T", "no", "")
          .RenderToHtmlWithInternetClient(config.url() + "/rapporter/kunde/web.html", client),
      ::testing::Optional(std::string("web")));
  // `local` stops with this test, so the variable would otherwise keep naming a server that is
  // gone. The checks above are EXPECTs, which do not return early, so a failed one still reaches
  // this line.
  unsetenv("LOCAL_CONFIG_SERVER");
}

}  // namespace
}  // namespace ovra::reports

namespace ovra::reports {
namespace {

// Templates of random pieces of Mustache and bytes give an error or valid UTF-8, never a crash.
TEST_F(RenderTest, RandomTemplatesFailOrRenderValidText) {
  // Besides tags that open and close out of turn, the pieces change the delimiters, start comments
  // that may not end, and add bytes that are not UTF-8: \xff never is, and \xc3 is only the first
  // half of a character.
  constexpr std::string_view kPieces[] = {"{{",
                                          "}}",
                                          "{{#sections}}",
                                          "{{/sections}}",
                                          "{{^rows}}",
                                          "{{/rows}}",
                                          "{{{",
                                          "}}}",
                                          "{{&header.title}}",
                                          "{{=<% %>=}}",
                                          "<%",
                                          "%>",
                                          "{{!",
                                          "{{.}}",
                                          "\xff",
                                          "\xc3",
                                          "ø",
                                          "x",
                                          "{{#fields}}",
                                          "{{/fields}}",
                                          "{{header.rows.0.title}}",
                                          "\n",
                                          "{{#cells}}",
                                          "{{/cells}}"};
  // The seed is fixed and the standard defines the generator's output, so each run tries the same
  // 300 templates and a failure can be repeated.
  std::mt19937 random(11);
  ReportBuilder builder = FullReport();
  const fixture::LogCapture log;
  for (int i = 0; i < 300; ++i) {
    std::string source;
    // The count is drawn once, in the loop's initialiser, and lies between 0 and 19; with 0 the
    // template is empty.
    for (int n = random() % 20; n > 0; --n) source += kPieces[random() % std::size(kPieces)];
    // The same path is overwritten in each round, so every render must load the page anew to test
    // the current source.
    config.Put("rapporter/kunde/random.html", source);
    const Result<std::string> html = builder.RenderToHtmlWithInternetClient(
        config.url() + "/rapporter/kunde/random.html", client);
    // An error is an accepted outcome and is passed over; the source is printed when a successful
    // render holds invalid text.
    if (html) EXPECT_TRUE(text::IsValidUtf8(*html)) << source;
  }
}

}  // namespace
}  // namespace ovra::reports
