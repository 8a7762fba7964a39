/*
 * Runs the reports client against an HTTP server of the test's own and checks both ends: the
 * request that the server recorded, and the table, document or error that came back. The fixture
 * serves one fixed body for each report; a test calls the client and then reads the last recorded
 * request. The server and the token source stay within the test's reach, so a test can inject a
 * fault or spoil the token between two calls, and the next call meets it.
 */
#include "sync/reports/client.h"

#include "base/error/kinds.h"
#include "base/http/client.h"
#include "testing/check/check.h"
#include "testing/http/server.h"

namespace ovra::syncreports {
namespace {

using ::testing::ElementsAre;

// Gives the same token for whatever URL is asked, so the tests know what the Authorization header
// must hold.
struct FixedToken : http::TokenSource {
  std::string GetBearerSource() const override { return "oq"; }
  std::string GetTemplateKey() const override { return "oqtoken"; }
  Result<std::string> GetTokenForURL(std::string_view) override { return token; }

  // A Result and not a plain string, so that a test can put an error here and make the fetch fail.
  Result<std::string> token = "t0ken";
};

// Drops the value and keeps the error, so that results of different table types fit in one vector.
template <class T>
Status StatusOf(const Result<T>& result) {
  if (!result) return result.error();
  return {};
}

class ReportsTest : public ::testing::Test {
 protected:
  // The status is 200 whatever the body is, so a malformed or empty body gets past the status
  // check and tests how the client reads it.
  void Serve(std::string_view report, std::string body) {
    server_.Route(Sprintf("GET /api/reports/%s", report), http::JsonResponse(200, std::move(body)));
  }
  // Needs at least one recorded request, as back() of an empty list is undefined.
  http::Request LastRequest() const { return server_.Requests().back(); }

  // The order of these members matters: client_ is initialised from the three above it, so it must
  // come last.
  standin::HttpServer server_;
  const std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>();
  const std::shared_ptr<FixedToken> auth_ = std::make_shared<FixedToken>();
  // The base URL has a trailing slash and a query of its own, so the expected URLs also show that
  // the path is joined with a single slash and that key=k is kept.
  const Client client_{server_.url() + "/api/?key=k", http_, auth_, "100000010"};
};

TEST_F(ReportsTest, AsksForTheDatesInTheirOwnZone) {
  Serve("egenkontroll-allfields",
        R"({"lass": {"title": "Lass", "columns": ["m3"], "rows": [{"m3": 12.5}]}})");
  // 23:30 on 29 February is 00:30 on 1 March in a zone one hour ahead, so `from` must be
  // 2024-03-01. Without the zone it would be 2024-02-29.
  const auto oslo = oqtime::Zone::Fixed("CET", 3600);
  ASSERT_OK_AND_ASSIGN(
      const auto report,
      client_.GetEgenkontrollAllFields(
          {}, {.FromDate = oqtime::ToCivil(oqtime::Date(2024, 2, 29, 23, 30), oslo),
               .ToDate = {.year = 2024, .month = 3, .day = 31},
               .Format = kJson,
               .IncludeGlobalIds = {"b", "a&"}}));

  EXPECT_THAT(report.Lass.Rows, ElementsAre(ValueMap{{"m3", 12.5}}));
  // The parameters are sorted by name, with the base URL's key among them, and globalids is
  // repeated for each id in the order given. The ampersand in "a&" must be sent as %26, or it
  // would end the value.
  EXPECT_EQ(LastRequest().url,
            "/api/reports/egenkontroll-allfields"
            "?f=json&from=2024-03-01&globalids=b&globalids=a%26&key=k&to=2024-03-31");
  EXPECT_EQ(LastRequest().headers.Get("Authorization"), "Bearer t0ken");
  EXPECT_EQ(LastRequest().headers.Get("BearerSource"), "oq");
  EXPECT_EQ(LastRequest().headers.Get("X-OrgNum"), "100000010");
}

TEST_F(ReportsTest, ReadsTablesAndDownloadsDocuments) {
  Serve("incidents", R"({"incidents": {"title": "H"}, "codedValues": {"kind": {"1": "Søl"}}})");
  Serve("planting-season-periods", R"({"periods": ["Vår 2024"]})");
  Serve("planting-season", R"({"plantingSeason": {"title": "P"}})");
  Serve("egenkontroll-allfields", "<html>");

  EXPECT_EQ(client_.GetIncidents({}, {}).value().CodedValues.at("kind").at("1"), "Søl");
  EXPECT_THAT(client_.GetPlantingSeasonPeriods({}).value().Periods, ElementsAre("Vår 2024"));
  EXPECT_EQ(client_.GetPlantingSeason({}, {.Period = "Vår 2024"}).value().PlantingSeason.Title,
            "P");
  // No format was given, so no f is sent. The space becomes a plus, and å its two UTF-8 bytes, C3
  // A5.
  EXPECT_EQ(LastRequest().url, "/api/reports/planting-season?key=k&period=V%C3%A5r+2024");

  EXPECT_EQ(client_.DownloadEgenkontrollAllFields({}, {.Format = kHtml}).value(), "<html>");
  // A download does not look into the body: the JSON served above passes for a document.
  EXPECT_OK(client_.DownloadIncidents({}, {.Format = kExcel}));
  EXPECT_OK(client_.DownloadPlantingSeason({}, {.Period = "Vår 2024", .Format = kExcel}));
  EXPECT_EQ(LastRequest().QueryParameters().Get("f"), "excel");
}

TEST_F(ReportsTest, RefusesBeforeSending) {
  EXPECT_THAT(client_.GetIncidents({}, {.Format = kExcel}), FailsWith("downloaded directly"));
  // The empty format means JSON, which is a table and not a document.
  EXPECT_THAT(client_.DownloadIncidents({}, {}), FailsWith("only supports 'html' or 'excel'"));
  EXPECT_THAT(client_.DownloadPlantingSeason({}, {.Period = "p", .Format = kHtml}),
              FailsWith("only supports 'excel' format"));
  EXPECT_THAT(client_.GetPlantingSeason({}, {}), FailsWith("period is required"));
  // client_ shares this token source, so its next call meets the error.
  auth_->token = Errorf("missing token");
  EXPECT_THAT(client_.GetIncidents({}, {}), FailsWith("failed to get token: missing token"));
  // None of the refusals above cost a request, the failed token included.
  EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(ReportsTest, ReportsWhatWentWrong) {
  Serve("incidents", "<html>not JSON</html>");
  EXPECT_THAT(client_.GetIncidents({}, {}), FailsWith("failed to unmarshal response: "));
  // Each fault holds for one request and takes precedence over the body that is served.
  server_.Inject(standin::Fault::WithStatus(500, "boom").Once());
  EXPECT_THAT(client_.GetIncidents({}, {}), FailsWith("unexpected status code 500: boom"));
  server_.Inject(standin::Fault::CutShort().Once());
  EXPECT_THAT(client_.GetIncidents({}, {}), FailsWith("failed to read response body: "));

  const CancelContext cancelled;
  // Cancelled before the call, so the outcome does not depend on how fast the server answers.
  cancelled.Cancel();
  EXPECT_THAT(client_.GetIncidents(cancelled, {}), FailsWith("request failed: "));
}

TEST_F(ReportsTest, AnAnswerWithoutADocumentIsNoDocument) {
  Serve("egenkontroll-allfields", "");
  Serve("incidents", "");
  Serve("planting-season", "");
  const auto refused = client_.DownloadIncidents({}, {.Format = kExcel});
  EXPECT_THAT(refused, FailsWith("The report service answered with no document"));
  // Stops the test here if there is a value, since the lines below read the error.
  ASSERT_FALSE(refused.has_value());
  ASSERT_NE(OwnLocalizedError(refused.error()), nullptr);
  EXPECT_EQ(OwnLocalizedError(refused.error())->Norwegian,
            "Rapporttjenesten svarte uten noe dokument");
  EXPECT_THAT(client_.DownloadEgenkontrollAllFields({}, {.Format = kHtml}),
              FailsWith("no document"));
  EXPECT_THAT(client_.DownloadPlantingSeason({}, {.Period = "p", .Format = kExcel}),
              FailsWith("no document"));
}

// Read as a table, such an answer would show a report of nothing.
TEST_F(ReportsTest, AnAnswerWithoutItsTableIsNoReport) {
  // All four are valid JSON without the key of any report. The last has a table's inner key at the
  // top level, where it does not count.
  for (const char* body : {"null", "{}", R"({"codedValues": {"kind": {}}})", R"({"rows": []})"}) {
    for (const char* report :
         {"egenkontroll-allfields", "incidents", "planting-season", "planting-season-periods"}) {
      Serve(report, body);
    }
    const std::vector<Status> answers = {StatusOf(client_.GetEgenkontrollAllFields({}, {})),
                                         StatusOf(client_.GetIncidents({}, {})),
                                         StatusOf(client_.GetPlantingSeason({}, {.Period = "p"})),
                                         StatusOf(client_.GetPlantingSeasonPeriods({}))};
    for (const Status& answer : answers) {
      EXPECT_THAT(answer, FailsWith("The report service answered without the report")) << body;
      // The expectation above does not end the loop, and an answer that passed has no error to
      // read.
      if (!answer) {
        ASSERT_NE(OwnLocalizedError(answer.error()), nullptr);
        EXPECT_EQ(OwnLocalizedError(answer.error())->Norwegian,
                  "Rapporttjenesten svarte uten rapporten");
      }
    }
  }
  // A table without columns or rows is still a report, because its key is there.
  Serve("incidents", R"({"incidents": {"title": "H", "columns": [], "rows": []}})");
  EXPECT_OK(client_.GetIncidents({}, {}));
  // The key counts in spite of its capital letter and its null: what matters is that it is there,
  // so a server without periods gives a valid answer.
  Serve("planting-season-periods", R"({"Periods": null})");
  EXPECT_OK(client_.GetPlantingSeasonPeriods({}));
}

// The organisation number is held back as well, although the constructor was given one.
TEST_F(ReportsTest, WithoutATokenSourceItNamesNobody) {
  Serve("incidents", R"({"incidents": {"title": "H"}})");
  ASSERT_OK(Client(server_.url() + "/api", http_, nullptr, "100000010").GetIncidents({}, {}));
  for (const char* name : {"Authorization", "BearerSource", "X-OrgNum"}) {
    EXPECT_FALSE(LastRequest().headers.Has(name)) << name;
  }
}

}  // namespace
}  // namespace ovra::syncreports
