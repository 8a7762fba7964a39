#include "documents/skogfond/request.h"

#include <filesystem>
#include <limits>
#include <random>

#include <gmock/gmock.h>

#include "base/http/client.h"
#include "base/oqtime/device_location.h"
#include "base/text/encoding.h"
#include "base/text/parse.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/sync/sync_server.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::skogfond {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kSkogfondOrg[] = "100000003";  // Has the forest-fund feature.

// A field of `decares`, 100 metres wide, at 15° east, where easting 500 000 lies.
geometry::Geometry Square(double decares) {
  // A decare is 1000 square metres, so at a width of 100 metres each one takes 10 metres of
  // length. 12.5 decares become 100 by 125 metres.
  const double length = decares * 10;
  const double x = 500000;
  const double y = 6650000;
  return geometry::MultiPolygon{
      {{{{{x, y}, {x + 100, y}, {x + 100, y + length}, {x, y + length}, {x, y}}}}}};
}

// Works for any record type with these members and returns the record, so a call fits straight
// into push_back. Fields that belong to one kind alone are left for the caller to set.
template <class Record>
Record WithHead(Record record, std::string_view id, double cost, double decares) {
  record.Head.P_GLOBALID = std::string(id);
  record.Head.P_HOVEDKODE = "122";
  record.Head.BESKRIVELSE = "Beskrivelse " + std::string(id);
  // Noon UTC on 17 May 2024, far enough from midnight that Norway has the same date.
  record.Head.TILTAKSDATO_DATE = 1715947200;
  record.HOH = "3";
  record.ARBEIDSKRAFT = "2";
  record.KOSTNAD = cost;
  record.SetGeometry(Square(decares));
  return record;
}

// Two sowings, one new planting and a forest damage that the request leaves out.
OQSkogfondStructs Form() {
  OQSkogfondStructs form;
  // The areas sit around the rounding limits: 0.3 is raised to "1", 12.5 rounds up to "13", and
  // 12.49 below rounds down to "12".
  form.Saaing.push_back(WithHead(OQSkogfondSaaing{}, "s1", 1234.5, 0.3));
  form.Saaing.push_back(WithHead(OQSkogfondSaaing{}, "s2", 12000, 12.5));
  form.Saaing[0].ANTALL = 250;
  form.Saaing[0].TRESLAG = "2";
  form.Saaing[1].ANTALL = 100;
  form.Nyplanting.push_back(WithHead(OQSkogfondNyplanting{}, "p", 2500000, 12.49));
  form.Nyplanting[0].Head.P_HOVEDKODE = "120";
  // 0 means no date, which the request writes as "0001-01-01".
  form.Nyplanting[0].Head.TILTAKSDATO_DATE = 0;
  form.Nyplanting[0].ANTALL = 1000;
  form.Nyplanting[0].TRESLAG = "1";
  form.Nyplanting[0].MARKSLAG = "1";
  form.Nyplanting[0].FROPARTI_ID = "R1";
  form.Nyplanting[0].PLANTING_ETTER_MARKBEREDNING = "2";
  form.Skogskade.push_back(WithHead(OQSkogfondSkogskade{}, "k", 500, 1));
  return form;
}

// Takes the measures by value, so a caller can build several requests from one list. Festenr is
// left at 0 on purpose, as a number that may be 0 in a valid request.
SkogfondRequest Request(std::vector<Tiltak> actions) {
  double sum = 0;
  // Reads each cost back from its text, so forms such as "2.5e+06" must parse as well.
  for (const Tiltak& action : actions) sum += text::ParseDouble(action.GetCost()).value();
  // For the costs in Form this is 0.25 * 2 513 234.5 = 628 308.625. The VAT comes last and so has
  // index 3 after the three measures.
  actions.emplace_back(MVA{.Kostnad = 0.25 * sum, .Tiltaksdato = "2024-05-17"});
  return {.Orgnr = kSkogfondOrg,
          .LeveranseID = "F-1001_(17.05.2024_12:00)",
          .Skogeier = {{.Komnr = "3024",
                        .Gardsnr = 12,
                        .Bruksnr = 3,
                        .Skogeiernavn = "Ola Nordmann",
                        .Vedlegg = text::Base64Encode("%PDF-1.4 faktura"),
                        .Tiltak = std::move(actions)}}};
}

TEST(ToActions, OrderCodesAreasCostsAndDates) {
  ASSERT_OK_AND_ASSIGN(const std::vector<Tiltak> actions, ToActions(Form()));
  // Four records went in; the forest damage gives no measure.
  ASSERT_EQ(actions.size(), 3);
  std::vector<std::string> costs;
  for (const Tiltak& action : actions) costs.push_back(action.GetCost());
  // Sowings come before new planting. 2 500 000 is written with an exponent while 12 000 is not,
  // and the request carries the text just so.
  EXPECT_THAT(costs, ElementsAre("1234.5", "12000", "2.5e+06"));
  EXPECT_TRUE(std::holds_alternative<SaaingTiltak>(actions[1].measure()));
  ASSERT_TRUE(std::holds_alternative<NyplantingTiltak>(actions[2].measure()));

  const SaaingTiltak& first = std::get<SaaingTiltak>(actions[0].measure());
  EXPECT_EQ(first.Head.Areal, "1");
  EXPECT_EQ(std::get<SaaingTiltak>(actions[1].measure()).Head.Areal, "13");
  const NyplantingTiltak& planting = std::get<NyplantingTiltak>(actions[2].measure());
  EXPECT_EQ(planting.Head.Areal, "12");
  EXPECT_EQ(planting.Head.Tiltaksdato, "0001-01-01");
  EXPECT_EQ(first.Head.Tiltaksdato, "2024-05-17");
  ASSERT_TRUE(first.Head.Geometry);
  EXPECT_EQ(first.Head.Geometry->Type, "MultiPolygon");
  // The indexes pick the first polygon, its first ring and that ring's first point, which is the
  // south-west corner of the square.
  const std::array<double, 2> corner = first.Head.Geometry->Coordinates.at(0).at(0).at(0);
  EXPECT_NEAR(corner[0], 15.0, 1e-6);  // The zone's central meridian.
  EXPECT_NEAR(corner[1], 59.98, 0.01);

  // Text is compared here, so the order of the keys counts too: the fields of the head come first,
  // at the same level as the measure's own.
  const std::string json = ToJson(actions[0]).value();
  EXPECT_THAT(json, ::testing::StartsWith(
                        R"({"hovedkode":"122","areal":"1","hoh":"3","kostnad":"1234.5",)"
                        R"("arbeidskraft":"2","tiltaksdato":"2024-05-17",)"
                        R"("beskrivelse":"Beskrivelse s1","geometry":{"type":"MultiPolygon",)"));
  // The empty "bonitet" is left out between "koordinatsystem" and "antall", while the empty
  // "markslag" is written, as their field declarations say.
  EXPECT_THAT(json, HasSubstr(R"("koordinatsystem":"4258","antall":250,"markslag":"",)"
                              R"("treslag":"2","froparti_id":"","antall_gran":0,)"));
  // The cost of the VAT has no quotes, unlike that of the sowing above.
  EXPECT_THAT(ToJson(Tiltak(MVA{.Kostnad = 0.25, .Tiltaksdato = "2024-05-17"})),
              ::testing::Optional(std::string(R"({"hovedkode":"730","antall":"0","areal":"0",)"
                                              R"("kostnad":0.25,"tiltaksdato":"2024-05-17"})")));
}

TEST(ToActions, AMeasureIsDatedOnTheDayTheUserSees) {
  // The process's zone is UTC; the host has reported Norway's. 23:30 UTC on 30 June is 1 July
  // there.
  setenv("TZ", "UTC", 1);
  // Makes the C library read TZ again; without it the zone set above might not take effect.
  tzset();
  const oqtime::ScopedDeviceLocation host(oqtime::NorwayZone());
  // At two hours ahead of UTC the instant is 01:30 on 1 July. Had the process's zone been used,
  // the result would be "2024-06-30".
  EXPECT_EQ(skogfondDate(1'719'790'200), "2024-07-01");
}

TEST(ToActions, MeasuresWithoutAPolygonFail) {
  OQSkogfondStructs form = Form();
  // Only the planting lacks its geometry. The two sowings before it are converted without trouble,
  // yet the whole form fails.
  form.Nyplanting[0].SetGeometry(std::nullopt);
  EXPECT_THAT(ToActions(form), FailsWith("ett av tiltakene mangler geometri"));
  form.Nyplanting[0].SetGeometry(geometry::Point{500000, 6650000});
  EXPECT_THAT(ToActions(form), FailsWith("of type Point"));
}

// A cost that is no number has no decimal text: the fund got "+Inf", which the VAT left out.
TEST(ToActions, MeasuresWhoseCostIsNoNumberFail) {
  for (const double cost :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    OQSkogfondStructs form = Form();
    // The second sowing is the bad one, so the failure comes after a measure has already been
    // made.
    form.Saaing[1].KOSTNAD = cost;
    const Result<std::vector<Tiltak>> actions = ToActions(form);
    ASSERT_THAT(actions, FailsWith("one of the measures has a cost that is not a number"));
    // The plain message is the English one. The Norwegian text is reached only through the error's
    // own type.
    ASSERT_NE(actions.error().As<LocalizedError>(), nullptr);
    EXPECT_EQ(actions.error().As<LocalizedError>()->Norwegian,
              "ett av tiltakene har en kostnad som ikke er et tall");
  }
}

TEST(IsValid, NamesTheFirstGap) {
  ASSERT_OK_AND_ASSIGN(std::vector<Tiltak> actions, ToActions(Form()));
  SkogfondRequest request = Request(actions);
  EXPECT_OK(IsValid(request));  // "festenr" 0, empty "markslag" and the counts may be so.

  request.Skogeier[0].Bruksnr = 0;
  EXPECT_THAT(IsValid(request), FailsWith("mangler verdi for bruksnr: skogeier[0].bruksnr"));
  // Each gap is filled before the next is made, because the check names only one.
  request.Skogeier[0].Bruksnr = 3;
  request.Skogeier[0].Vedlegg = "";
  EXPECT_THAT(IsValid(request), FailsWith("mangler verdi for vedlegg: skogeier[0].vedlegg"));

  // Measures that cost 0 pass as the text "0"; the VAT of 0 is a number, which does not.
  OQSkogfondStructs free = Form();
  for (auto& sowing : free.Saaing) sowing.KOSTNAD = 0;
  free.Nyplanting[0].KOSTNAD = 0;
  ASSERT_OK_AND_ASSIGN(actions, ToActions(free));
  // All three measures cost 0, so the VAT is 0.25 * 0. It stands at index 3, after two sowings and
  // one planting.
  EXPECT_THAT(IsValid(Request(actions)),
              FailsWith("mangler verdi for kostnad: skogeier[0].tiltak[3].kostnad"));

  // The attachment is still empty from above, so this also shows that the delivery id is checked
  // before anything else.
  request.LeveranseID = "";
  EXPECT_THAT(IsValid(request), FailsWith("mangler fakturanummer"));
}

TEST(Generic, AttachmentReferencesAndRehydration) {
  ASSERT_OK_AND_ASSIGN(const std::vector<Tiltak> actions, ToActions(Form()));
  SkogfondRequest request = Request(actions);
  // This owner lacks most of its values, which does no harm here: ToGeneric does not check the
  // request.
  request.Skogeier.push_back({.Komnr = "1", .Vedlegg = "x"});
  ASSERT_OK_AND_ASSIGN(SkogfondGeneric generic, ToGeneric(request, "vedlegg/F-1001.pdf"));
  // The reference replaced "x" in the request itself, not only in the copy.
  EXPECT_EQ(request.Skogeier[1].Vedlegg, "vedlegg/F-1001.pdf");
  EXPECT_EQ(generic.Skogeier.size(), 2);
  // Three measures and the VAT.
  EXPECT_EQ(generic.Skogeier[0].at("tiltak").AsList().size(), 4);
  EXPECT_EQ(generic.ResponseStatusCode, 0);

  generic.Skogeier[1]["vedlegg"] = 7;  // Not a text: passed over.
  const auto resolve = [](std::string_view reference) -> Result<std::string> {
    if (reference == "vedlegg/F-1001.pdf") return std::string("%PDF");
    return Errorf("not stored");
  };
  EXPECT_OK(RehydrateAttachments(generic, resolve));
  EXPECT_EQ(generic.Skogeier[0].at("vedlegg"), Value(text::Base64Encode("%PDF")));

  // The first run left base64 here. Without the reset that text would be looked up as a reference
  // and fail at owner 0, before owner 1 is reached.
  generic.Skogeier[0]["vedlegg"] = "";  // Passed over as well.
  generic.Skogeier[1]["vedlegg"] = "vedlegg/mangler.pdf";
  EXPECT_THAT(RehydrateAttachments(generic, resolve),
              FailsWith("skogeier[1] vedlegg \"vedlegg/mangler.pdf\": not stored"));
}

class RelayTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the directory exists. The copies that a submission leaves
  // then land where a test can count them, apart from other files.
  RelayTest() { setenv("TMPDIR", temp.path().c_str(), 1); }

  SkogfondRequest Application() { return Request(ToActions(Form()).value()); }

  fixture::TempDir temp;
  standin::SyncServer server;
  const std::string token{standin::SyncServer::kToken};
};

TEST_F(RelayTest, SendsOnceAndIsToldOfARepeat) {
  // Must be in place before the request is sent, or the lines checked below would be missed.
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const SkogfondGeneric answer,
                       DoPerformRequest(Application(), server.url(), token));
  EXPECT_TRUE(ServerAcceptedResponse(answer));
  EXPECT_EQ(answer.ResponseStatusCode, 200);

  const std::vector<http::Request> sent = server.server().Requests("POST /skogfond/{orgnr}");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].Path(), "/skogfond/100000003");
  EXPECT_EQ(sent[0].headers.Get("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].headers.Get("Authorization"), "Bearer sync-token");
  EXPECT_EQ(sent[0].headers.Get("BearerSource"), "oq");
  const std::vector<standin::SkogfondRelay::Application> kept = server.skogfond().Applications();
  ASSERT_EQ(kept.size(), 1);
  // The relay shows the invoice decoded, so this proves that the base64 came through whole.
  EXPECT_THAT(kept[0].invoices, ElementsAre("%PDF-1.4 faktura"));
  EXPECT_EQ(kept[0].request.Get("skogeier").AsList()[0].Get("tiltak").AsList().size(), 4);

  // The copies of request and answer, readable by the user alone; no token in the log.
  int files = 0;
  // Counted before the second submission, which would leave files of its own.
  for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::StartsWith("sf-request-"));
    EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ++files;
  }
  EXPECT_EQ(files, 2);
  EXPECT_THAT(log.Text(), HasSubstr("INFO Temporary file created: " + temp.path()));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr(token)));

  // The stored form goes again as it was, and the relay knows the delivery.
  SkogfondRequest again = Application();
  // No attachment is given, so the base64 document stays in the copy and can be sent without a
  // resolver.
  ASSERT_OK_AND_ASSIGN(SkogfondGeneric generic, ToGeneric(again));
  // Stands for an answer kept from an earlier sending. It must not travel with the new request,
  // which the empty "responseBody" below confirms.
  generic.ResponseStatusCode = 200;
  generic.ResponseBody = "old";
  ASSERT_OK_AND_ASSIGN(const SkogfondGeneric repeat,
                       DoPerformRequest(generic, server.url(), token));
  // The delivery id is the same as before, so the relay answers that it has it already. 208 lies
  // between 200 and 299 and therefore counts as accepted.
  EXPECT_EQ(repeat.ResponseStatusCode, 208);
  EXPECT_TRUE(ServerAcceptedResponse(repeat));
  const Value resent = ParseJson(server.server().Requests().back().body).value();
  EXPECT_EQ(resent.Get("responseBody"), Value());
  EXPECT_EQ(resent.Get("leveranse_ID"), "F-1001_(17.05.2024_12:00)");
}

TEST_F(RelayTest, RefusalsAndFailures) {
  SkogfondRequest other = Application();
  other.Orgnr = "100000011";
  EXPECT_THAT(DoPerformRequest(other, server.url(), token),
              FailsWith("organization 100000011 is not configured for skogfond"));
  // The refusal came before any traffic. This has to be checked before the submission below, which
  // does reach the server.
  EXPECT_EQ(server.server().RequestCount(), 0);

  ASSERT_OK_AND_ASSIGN(const SkogfondGeneric refused,
                       DoPerformRequest(Application(), server.url(), "stale"));
  // A refused token is still an answer with a status, not an error. Only a server that cannot be
  // reached, as below, makes the call itself fail.
  EXPECT_EQ(refused.ResponseStatusCode, 401);
  EXPECT_FALSE(ServerAcceptedResponse(refused));

  server.server().SetDown(true);
  EXPECT_THAT(DoPerformRequest(Application(), server.url(), token),
              FailsWith("unable to perform sf request: "));
}

TEST_F(RelayTest, TheLogGivesTheAnswerBySizeAlone) {
  // The fund's answer may echo the application, with the owner's name and account.
  constexpr char kEcho[] = R"({"melding": "FEIL: Kari Nordmann har ingen konto 1234.56.78903"})";
  server.skogfond().QueueAnswer(http::JsonResponse(400, kEcho));
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const SkogfondGeneric answer,
                       DoPerformRequest(Application(), server.url(), token));
  // The caller gets the whole body, since the message to the user is made from it; only the log is
  // kept to the size.
  EXPECT_EQ(answer.ResponseBody, kEcho);
  EXPECT_THAT(log.Text(), HasSubstr(Sprintf("returned status code 400 and response body '%d bytes'",
                                            std::string_view(kEcho).size())));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Nordmann")));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("78903")));
}

TEST_F(RelayTest, EachAnswerHasItsMessage) {
  using Relay = standin::SkogfondRelay;
  const std::string long_text(600, 'a');
  struct Case {
    http::Response answer;
    std::string message;
  };
  // A piece with "FEIL:" is shown by itself, without the status. Other text is shown after the
  // status, with each run of spaces and line breaks made one space, 600 characters cut to 500 and
  // an ellipsis, and a stray byte replaced by U+FFFD. HTML gives the general message, even for a
  // 409 and with the tag in capitals.
  const Case cases[] = {
      {Relay::Refusal("FEIL: Skogfondskonto mangler"),
       "Innsending feilet: FEIL: Skogfondskonto mangler"},
      {http::JsonResponse(400, "{\"melding\":  \"Ugyldig\n  kommune\"}"),
       "Innsending feilet (HTTP 400): {\"melding\": \"Ugyldig kommune\"}"},
      {Relay::ServerError(),
       "Innsending feilet (HTTP 500): Skogfond svarte med en teknisk feil. Prøv igjen senere."},
      {Relay::BadGatewayPage(),
       "Innsending feilet (HTTP 502): Skogfond svarte med en teknisk feil. Prøv igjen senere."},
      {Relay::UpstreamError(),
       "Innsending feilet (HTTP 502): Skogfond svarte ikke. Prøv igjen senere."},
      {Relay::AuthFailed(),
       "Innsending feilet (HTTP 502): Innlogging mot Skogfond via Maskinporten feilet. "
       "Maskinporten "
       "kan være midlertidig utilgjengelig. Prøv igjen senere."},
      {http::TextResponse(409, "<HTML><body>Conflict</body></HTML>"),
       "Innsending feilet (HTTP 409): Skogfond svarte med en teknisk feil. Prøv igjen senere."},
      {http::TextResponse(422, long_text),
       "Innsending feilet (HTTP 422): " + std::string(500, 'a') + "…"},
      {http::TextResponse(422, "ugyldig \xff tegn"),
       "Innsending feilet (HTTP 422): ugyldig \xEF\xBF\xBD tegn"},
  };
  for (const Case& c : cases) {
    // Queued just before the submission that is to receive it, so cases and answers stay in step.
    server.skogfond().QueueAnswer(c.answer);
    ASSERT_OK_AND_ASSIGN(const SkogfondGeneric answer,
                         DoPerformRequest(Application(), server.url(), token));
    EXPECT_FALSE(ServerAcceptedResponse(answer));
    // The body is printed on failure to tell which case it was.
    EXPECT_EQ(UserFacingFailureMessage(&answer), c.message) << c.answer.body;
  }
  EXPECT_EQ(UserFacingFailureMessage(nullptr),
            "Innsending feilet: Skogfond svarte med en teknisk feil. Prøv igjen senere.");
  // A status of 0 means that no answer came, so the message has no "(HTTP 0)" and equals the one
  // for a null pointer.
  const SkogfondGeneric none{.ResponseStatusCode = 0};
  EXPECT_EQ(UserFacingFailureMessage(&none),
            "Innsending feilet: Skogfond svarte med en teknisk feil. Prøv igjen senere.");
  const SkogfondGeneric two{.ResponseStatusCode = 400,
                            .ResponseBody = R"(["FEIL: a", "ok", "FEIL: b"])"};
  // "ok" is quoted as well but lacks "FEIL:", so it is left out. The message then puts each error
  // on its own line.
  EXPECT_THAT(PersistErrors(two), ElementsAre("FEIL: a", "FEIL: b"));
  EXPECT_EQ(UserFacingFailureMessage(&two), "Innsending feilet: FEIL: a\nFEIL: b");
}

// Bodies of random bytes give a message in valid UTF-8, never a crash.
TEST(UserFacingFailureMessage, RandomBodies) {
  // The fixed seed gives the same bodies in every run, so a failure can be repeated.
  std::mt19937 random(3);
  // The pieces aim at the branches of the message: quotes and "FEIL:", the start of a page, the
  // upstream error, and bytes that are not whole UTF-8 characters.
  constexpr std::string_view kPieces[] = {
      "\"", "FEIL:", " ", "\n", "<html", "\xff", "\xe2\x80", "ø", "Upstream error", "a", "\x00"};
  for (int i = 0; i < 2000; ++i) {
    // From -100 to 599, so negative and zero statuses are tried along with ordinary ones.
    SkogfondGeneric answer{.ResponseStatusCode = static_cast<int64_t>(random() % 700) - 100};
    // Up to 199 pieces, enough for bodies on both sides of the 500-character cut.
    for (int n = random() % 200; n > 0; --n) answer.ResponseBody += kPieces[random() % 11];
    const std::string message = UserFacingFailureMessage(&answer);
    ASSERT_TRUE(text::IsValidUtf8(message)) << answer.ResponseBody;
    ASSERT_TRUE(message.starts_with("Innsending feilet"));
  }
}

}  // namespace
}  // namespace ovra::skogfond
