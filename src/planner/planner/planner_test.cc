/*
 * Tests the planner object and the helpers around it: results, record forms, change logs, client
 * id, language and host events. Most tests make a planner or a small store, drive the real
 * functions and compare the returned value, the stored value and the captured log lines. Several
 * feed in data that cannot be encoded, to check that the failure is reported without repeating
 * personal details. The event tests share a fixture whose sink is connected to the planner only
 * when a test calls SetCallbacks. Language and environment are process-wide, so the tests that
 * touch them set the value they start from or restore it.
 */
#include "planner/planner/planner.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/oqenv/oqenv.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/planner/changes.h"
#include "planner/planner/client_id.h"
#include "planner/planner/http_client.h"
#include "planner/planner/language.h"
#include "planner/planner/org_config.h"
#include "planner/planner/purchase_orders.h"
#include "planner/planner/records.h"
#include "schema/json/message_json.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/http/memory_cache.h"
#include "testing/http/server.h"
#include "testing/proxy/proxy.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

// The default host lies in a domain reserved for names that do not resolve, so a test that needs
// no configuration server cannot reach a real one by accident.
std::shared_ptr<Planner> NewPlanner(std::string_view config_url = "https://config.invalid") {
  auto client =
      configserver::Client::New(http::ParseUrl(config_url).value(), fixture::LoopbackClient());
  return Planner::NewPlannerForZedaVudav(client.value()).value();
}

TEST(Planner, NeedsAConfigurationClientAndStartsEmpty) {
  EXPECT_THAT(Planner::NewPlannerForZedaVudav(nullptr), FailsWith("configClient is required"));
  const auto planner = NewPlanner();
  const PlannerStatePtr state = planner->state();
  EXPECT_EQ(state->orgConfig, nullptr);
  EXPECT_EQ(state->cacheServer, nullptr);
  EXPECT_EQ(planner->GetWorkingDir(), "");
  EXPECT_EQ(planner->GetOrgConfigJSON().value(), "{}");
  // Compared with the encoding of a default Config instead of a literal, so that a new field in
  // the record does not break the test.
  EXPECT_EQ(planner->GetAppConfigJSON().value(), ToJson(appconfig::Config()).value());
  EXPECT_THAT(planner->GetAppConfigJSON().value(), ::testing::StartsWith("{"));
}

TEST(Planner, ASnapshotKeepsItsStateWhenASetterReplacesIt) {
  const auto planner = NewPlanner();
  auto first = std::make_shared<pb::Config>();
  first->set_name("first");
  planner->SetOrgConfig(first);
  // This pointer keeps the first state alive; the second SetOrgConfig puts a changed copy in its
  // place and leaves this one untouched.
  const PlannerStatePtr before = planner->state();
  auto second = std::make_shared<pb::Config>();
  second->set_name("second");
  planner->SetOrgConfig(second);
  EXPECT_EQ(before->orgConfig->name(), "first");
  EXPECT_EQ(planner->GetOrgConfig()->name(), "second");
  EXPECT_THAT(planner->GetOrgConfigJSON().value(), HasSubstr(R"("name":"second")"));
}

TEST(AppConfig, ABrowserTestServerServesTheSensitiveSpecies) {
  const fixture::TempDir dir;
  const std::string ports = dir.Write(
      "ports.env", "PORT_API=1\nPORT_AUTH=2\nPORT_CONFIG=3\nPORT_SYNC=4\nPORT_SELENIUM=5\n");
  // The variable belongs to the whole process. The test therefore clears it and resets oqenv again
  // before its last checks, or later tests in the same process would still see this ports file.
  setenv("OVRAGIS_LOCAL_PORTS_FILE", ports.c_str(), 1);
  oqenv::ResetForTesting();
  const auto given = std::make_shared<const appconfig::Config>(
      appconfig::Config{.Name = "Planner", .SensitiveArter = "https://species.invalid"});

  const auto planner = NewPlanner();
  planner->SetAppConfig(given);
  const auto kept = planner->state()->appConfig;
  EXPECT_EQ(kept->Name, "Planner");
  // The port is PORT_SELENIUM from the file above, 5, and the address replaces the one given.
  EXPECT_EQ(kept->SensitiveArter,
            "http://localhost:5/sensitivearter?format=sqlite&cacheexpirationdays=1");
  EXPECT_EQ(kept->SensitiveArterRefresh,
            "http://localhost:5/sensitivearter?format=sqlite&recreateifolderthandays=1");
  // The caller's document is shared and const, so the redirect has to happen in a copy.
  EXPECT_EQ(given->SensitiveArter, "https://species.invalid");

  unsetenv("OVRAGIS_LOCAL_PORTS_FILE");
  oqenv::ResetForTesting();
  planner->SetAppConfig(given);
  // Pointer equality: without a test server the planner keeps the very object it was given.
  EXPECT_EQ(planner->state()->appConfig, given);
  EXPECT_THAT(planner->GetAppConfigJSON().value(), HasSubstr(R"("name":"Planner")"));
}

TEST(PlannerHttpClient, NamesTheLibraryInEveryRequest) {
  standin::HttpServer server;
  server.Route("GET /ping", http::Response{.status = 200});
  ASSERT_OK(PlannerHttpClient()->Do({.url = server.url() + "/ping"}));
  // This request brings a User-Agent of its own, and the loop below expects the library's value in
  // its place.
  ASSERT_OK(
      PlannerHttpClient()->Do({.url = server.url() + "/ping", .headers = {{"User-Agent", "x"}}}));
  for (const http::Request& sent : server.Requests()) {
    EXPECT_EQ(sent.headers.Get("User-Agent"), "OvraPlan/2026.10.7 (26100107)");
  }
  // Repeated calls hand out the same client.
  EXPECT_EQ(PlannerHttpClient(), PlannerHttpClient());
}

TEST(Results, JoinMessageAndErrorAndLogAtTheirLevel) {
  const fixture::LogCapture log;
  const Error timeout("timeout");

  // The shown text is the message, a full stop with a space, and then the error's text.
  EXPECT_EQ(NewStringResultErr(timeout, "Kunne ikke sjekke usynkroniserte endringer").Failure,
            "Kunne ikke sjekke usynkroniserte endringer. timeout");
  EXPECT_EQ(NewByteResultErr(timeout, "Fant ikke %v", "ordre 7").Failure,
            "Fant ikke ordre 7. timeout");
  // The message is a format even for a failed Status: %d takes the 5 and %% becomes a single
  // percent sign, which gives "5%".
  const BoolResult failed = NewBoolResultErr(Status(timeout), "Kunne ikke lagre %d%%", 5);
  EXPECT_EQ(failed.Failure, "Kunne ikke lagre 5%. timeout");
  EXPECT_FALSE(failed.Success);
  EXPECT_EQ(NewByteResultJustErr(Status(timeout)).Failure, "timeout");
  // The lines come in the order of the calls. The string and byte forms with a message log a
  // warning; the bool form and the form with just an error log at error level.
  EXPECT_THAT(log.Lines(), ElementsAre("WARN Kunne ikke sjekke usynkroniserte endringer. timeout",
                                       "WARN Fant ikke ordre 7. timeout",
                                       "ERROR Kunne ikke lagre 5%. timeout", "ERROR timeout"));

  // Success, and the forms without an error, log nothing.
  const fixture::LogCapture quiet;
  // A Status without an error makes the result a success, and the message passed with it is not
  // used.
  const BoolResult ok = NewBoolResultErr(Status(), "Kunne ikke lagre");
  EXPECT_TRUE(ok.Success);
  EXPECT_EQ(ok.Failure, "");
  EXPECT_EQ(NewBoolResultJustErr(Status()).Failure, "");
  EXPECT_EQ(NewByteResultJustErr(Status()).Failure, "");
  // These forms carry a failure text without an underlying error, so Failure is filled although
  // nothing is logged.
  EXPECT_EQ(NewStringResultMsg("Ingen %v", "ordre").Failure, "Ingen ordre");
  EXPECT_EQ(NewBoolResultMsg("Nei").Failure, "Nei");
  EXPECT_THAT(quiet.Lines(), IsEmpty());
}

// A failure that names what the user typed is shown with it and logged without it.
TEST(Results, LogAFailureThatNamesWhatTheUserTypedByItsLogText) {
  const fixture::LogCapture log;
  const Error named = NewErrorWithLogText("Myr ved hytta (g-1) er ugyldig", "g-1 er ugyldig");
  EXPECT_EQ(NewBoolResultJustErr(Status(named)).Failure, "Myr ved hytta (g-1) er ugyldig");
  // Wrapping puts "flett: " in front of both texts, the shown one and the logged one, so the log
  // text is not lost when an error passes through several layers.
  EXPECT_EQ(NewByteResultJustErr(Status(named.Wrap("flett"))).Failure,
            "flett: Myr ved hytta (g-1) er ugyldig");
  EXPECT_EQ(NewBoolResultErr(Status(named), "Feil").Failure,
            "Feil. Myr ved hytta (g-1) er ugyldig");
  // The returned results are ignored here, since only the two warnings they log are checked below.
  NewByteResultErr(named, "Feil");
  NewStringResultErr(named, "Feil");
  EXPECT_THAT(log.Lines(), ElementsAre("ERROR g-1 er ugyldig", "ERROR flett: g-1 er ugyldig",
                                       "ERROR Feil. g-1 er ugyldig", "WARN Feil. g-1 er ugyldig",
                                       "WARN Feil. g-1 er ugyldig"));
}

TEST(Results, CarryBytesOrTheErrorText) {
  // Empty bytes are a valid success. A reader must look at Failure, not at whether Bytes is empty,
  // to tell the two apart.
  const ByteResult empty = NewByteResult(std::string());
  EXPECT_EQ(empty.Bytes, "");
  EXPECT_EQ(empty.Failure, "");
  EXPECT_EQ(NewByteResult(Error("no such order")).Failure, "no such order");
  // An error without a text would pass for success.
  EXPECT_EQ(NewByteResult(Error("")).Failure, "unknown error");
  EXPECT_EQ(NewEmptyByteErrJSON().Bytes, "[]");
  // Bytes carries the whole record as JSON, with the record's own Failure field inside it.
  EXPECT_EQ(planner::NewByteResultJSON(Strings{.Values = {"a"}}).Bytes,
            R"({"Values":["a"],"Failure":""})");

  pb::PBUserMessageCallback message;
  message.set_topic("Ordre");
  const ByteResult proto = NewByteResultProto(message);
  EXPECT_EQ(wire::Decode<pb::PBUserMessageCallback>(proto.Bytes).value().topic(), "Ordre");

  message.set_topic("\xff");  // Not UTF-8, which no reader would take back.
  EXPECT_THAT(NewByteResultProto(message).Failure, HasSubstr("Unable to serialize proto"));

  // NaN has no form in JSON, so the encoding fails and Bytes stays empty.
  const ByteResult no_json = NewByteResultJSON(Value(std::nan("")));
  EXPECT_EQ(no_json.Bytes, "");
  EXPECT_THAT(no_json.Failure, HasSubstr("Noe gikk feil ved konvertering til JSON av '"));

  const PriceListResults none;
  EXPECT_EQ(none.Count(), 0u);
  // Index 3 lies beyond the empty list, and Get answers with an element whose Num is 0 instead of
  // failing.
  EXPECT_EQ(none.Get(3).Num, 0);
}

// A message or a value that cannot be encoded may name the user: the failure and its log line
// say what could not be written, never what it held.
TEST(Results, KeepWhatCouldNotBeEncodedOutOfTheFailureAndTheLog) {
  const fixture::LogCapture log;
  pb::PBPlannerUser user;
  // The byte \xff is not valid UTF-8 and is what stops the encoding. The other two fields are
  // valid, so a failure text that quoted the message would show them too.
  user.set_name("Kari \xff");
  user.set_phonenumber("+4791234567");
  user.set_emailaddress("kari@elvheim.no");
  const ByteResult proto = NewByteResultProto(user);
  EXPECT_THAT(proto.Failure, HasSubstr("Unable to serialize proto"));
  EXPECT_THAT(proto.Failure, HasSubstr("invalid UTF-8"));

  const ByteResult json = NewByteResultJSON(
      Value(ValueMap{{"sellerName", Value("Kari Nordmann")}, {"price", Value(std::nan(""))}}));
  EXPECT_THAT(json.Failure, HasSubstr("Noe gikk feil ved konvertering til JSON av '"));
  EXPECT_THAT(json.Failure, HasSubstr("NaN"));

  for (const std::string& text : {proto.Failure, json.Failure, log.Text()}) {
    // The phone number is searched for without its country code, which finds it with or without
    // the prefix.
    for (const char* personal : {"91234567", "kari@elvheim.no", "Kari"}) {
      EXPECT_THAT(text, Not(HasSubstr(personal))) << text;
    }
  }
}

TEST(PurchaseOrderSlim, OlderChangesGoInFrontOnlyWhereTheLogHasNone) {
  PurchaseOrderSlim order = {.Changelog = diff::Changelog{{.Type = "update", .Path = {"a", "b"}}}};
  // The log already has a change for a/b, so "old" is dropped. The changes for c and d go in front
  // in the order given, and "again" is dropped because c has been taken by then. That leaves c, d,
  // a.
  order.addingOld(diff::Changelog{{.Type = "old", .Path = {"a", "b"}},
                                  {.Type = "create", .Path = {"c"}},
                                  {.Type = "create", .Path = {"d"}},
                                  {.Type = "again", .Path = {"c"}}});
  std::vector<std::string> log;
  for (const diff::Change& change : *order.Changelog)
    log.push_back(change.Type + ":" + change.Path[0]);
  EXPECT_THAT(log, ElementsAre("create:c", "create:d", "update:a"));

  PurchaseOrderSlim fresh;
  fresh.addingOld(std::nullopt);
  // A missing log and an empty one are kept apart: adding nullopt leaves the field unset, while
  // adding an empty log sets it to an empty list.
  EXPECT_FALSE(fresh.Changelog.has_value());
  fresh.addingOld(diff::Changelog{});
  EXPECT_THAT(fresh.Changelog, ::testing::Optional(IsEmpty()));
}

// A head with a list, for the change logs of local edits.
struct Contact {
  std::string Name;
  std::string Phone;
};
RECORD(Contact) = {FIELD(Name, "name"), FIELD(Phone, "phone")};
struct EditedHead {
  std::string Message;
  std::vector<Contact> Contacts;
};
RECORD(EditedHead) = {FIELD(Message, "message"), FIELD(Contacts, "contacts")};

TEST(PurchaseOrderSlim, ALogMergedOverSeveralEditsPatchesTheEditsAsTheyWereMade) {
  // Each local edit is compared with the order as stored before it, and joins the row's log: a
  // contact is added, renamed, and then the message is written.
  const EditedHead edits[] = {
      {},
      {.Contacts = {{.Name = "Nils", .Phone = "1"}}},
      {.Contacts = {{.Name = "Nils Ås", .Phone = "1"}}},
      {.Message = "Ring før", .Contacts = {{.Name = "Nils Ås", .Phone = "1"}}},
  };
  PurchaseOrderSlim row;
  // Starts at 1 because edits[0] is the untouched order. Each round compares edit i - 1 with edit
  // i, so three logs are merged into the row.
  for (size_t i = 1; i < std::size(edits); ++i) {
    const diff::DiffResult found = diff::Diff(edits[i - 1], edits[i]);
    ASSERT_OK(found.AsStatus());
    // A copy, because applyingChangeLog changes the row's log and must still be able to read the
    // log as it was before.
    const std::optional<diff::Changelog> previous = row.Changelog;
    row.applyingChangeLog(found.Changes, ChangeLogMode::kLocalEdit, previous);
  }
  ASSERT_TRUE(row.Changelog.has_value());

  // The save puts the log over the trade system's copy, which has none of the edits.
  EditedHead server;
  ASSERT_OK_AND_ASSIGN(const diff::Differ differ,
                       diff::NewDiffer({diff::ConvertCompatibleTypes()}));
  // The target has no contacts, so the merged log must create the contact with its later name. A
  // log that kept just the rename would find no element to change.
  const diff::PatchLog applied = differ.Patch(*row.Changelog, server);
  EXPECT_FALSE(diff::HasErrors(applied)) << ToJson(applied).value();
  // The types have no equality operator, so their JSON is compared. The result must equal the last
  // edit, with the message and the one renamed contact.
  EXPECT_EQ(ToJson(server).value(), ToJson(edits[3]).value()) << ChangesForLog(row.Changelog);
}

TEST(PurchaseOrderSlim, LeavesOutOnlyTheFieldsSoMarked) {
  const PurchaseOrderSlims orders = {{.HeadID = "h1", .SellerName = "Ås"}};
  EXPECT_EQ(ToJson(orders[0]).value(),
            R"({"headId":"h1","sellerName":"Ås","changelog":null,"saveState":"","muniName":null,)"
            R"("muniNum":null,"contractDate":null,"nickName":null,"contractSignedInVerified":null,)"
            R"("contractIsSignedManually":null,"verifiedContractEnvelopeKey":null,)"
            R"("exportedForManualSigningAt":null,"expectedCoSignerCount":null})");
  // HeadStatusNum is read from JSON here, although the text written above leaves it out.
  const auto read = ParseJson<PurchaseOrderSlim>(
      R"({"headStatusNum": 3, "headId": "h2", "changelog": [{"type": "update", "path": ["x"],
          "from": 1, "to": {"a": null}}]})");
  ASSERT_OK(read);
  EXPECT_EQ(read->HeadStatusNum, 3);
  // The number in "from" and the null nested inside "to" both survive reading and writing; a null
  // inside a value is not dropped.
  EXPECT_EQ(ToJson((*read->Changelog)[0]).value(),
            R"({"type":"update","path":["x"],"from":1,"to":{"a":null}})");
  EXPECT_TRUE(HasOrderWithHeadID(orders, "h1"));
  // Ids are compared exactly, so a different letter case is a different order.
  EXPECT_FALSE(HasOrderWithHeadID(orders, "H1"));
}

TEST(Records, PartiesAreKeptByTheEndingOfTheirId) {
  const auto col = fixture::CollectionWith({{"partyId"},
                                            {"orgNum"},
                                            {"orgTypeNum", "Integer"},
                                            {"name"},
                                            {"address"},
                                            {"zipCode"},
                                            {"city"},
                                            {"email"},
                                            {"countryCode"}},
                                           "Parties");
  std::vector<pb::PBSlimFeature> features;
  for (const char* id : {"1_C", "2_S", "3"}) {
    pb::PBSlimFeature feature;
    *feature.mutable_values() =
        fixture::ValuesOf(*col, {{"partyId", id}, {"name", "Ås"}, {"orgTypeNum", int64_t{4}}});
    features.push_back(feature);
  }
  const auto partyIds = [&](bool customers) {
    std::vector<std::string> ids;
    for (const RegisterResult& party : NewRegisterResultsFs(*col, features, customers).value()) {
      EXPECT_EQ(party.OrgTypeNum, 4);
      ids.push_back(party.PartyID);
    }
    return ids;
  };
  // The flag selects ids ending in _C when true and in _S when false. The id "3" has neither
  // ending and turns up in neither list.
  EXPECT_THAT(partyIds(true), ElementsAre("1_C"));
  EXPECT_THAT(partyIds(false), ElementsAre("2_S"));

  // This collection lacks the party fields. The call must then fail, not return parties with empty
  // values.
  const auto other = fixture::CollectionWith({{"name"}}, "Other");
  EXPECT_FALSE(NewRegisterResultsFs(*other, features, true).has_value());
}

TEST(Records, MapFeaturesHaveTheirJsonForm) {
  const MatrikkelQueryResult unit = {.Knr = "3001", .Gnr = 12, .Bnr = 5, .Fnr = 2};
  // The text is built from knr, gnr and bnr; the fnr of 2 is not part of it.
  EXPECT_EQ(unit.GBNR().String(), "3001-12-5");
  EXPECT_EQ(ToJson(unit).value(),
            R"({"knr":"3001","gnr":12,"bnr":5,"fnr":2,"title":"","attributes":[]})");

  TommerdriftFeature harvest;
  harvest.Attributes.GlobalID = "g1";
  harvest.Attributes.OwnersGran = 3;
  // The ring is closed: its last point repeats the first, so the four points describe a triangle.
  harvest.Geometry.Rings = {{{0, 0}, {0, 1}, {1, 1}, {0, 0}}};
  const featurelayer::FeatureAttributes attributes = harvest.GetAttributes();
  // The keys are the names of the record form, not of the C++ members: GlobalID is found under
  // "_globalId" and OwnersGran under "ownersgran".
  EXPECT_EQ(attributes.at("_globalId"), Value("g1"));
  // Compared as text, so that the check does not depend on which numeric type the value holds.
  EXPECT_EQ(Sprintf("%v", attributes.at("ownersgran")), "3");
  // This attribute was not set, yet its key is present.
  EXPECT_TRUE(attributes.contains("_modified_By"));
  EXPECT_EQ(harvest.WKID(), 25833);
  const model::Feature feature = harvest.ToFeature();
  ASSERT_NE(feature.GetGeometry<geometry::PolygonGeometry>(), nullptr);
  EXPECT_EQ(feature.GetAttributes().at("_globalId"), Value("g1"));
}

TEST(Records, AHarvestPolygonThatCannotBeMappedIsLoggedWithoutItsCreators) {
  const fixture::LogCapture log;
  TommerdriftFeature harvest;
  harvest.Attributes.GlobalID = "g1";
  harvest.Attributes.Name = "Kari Nordmann";
  harvest.Attributes.CreatedBy = "+4791234567_Ab3De_stg";
  harvest.Attributes.ModifiedBy = "kari@elvheim.no_Ab3De_stg";
  // This is what makes the mapping fail. The personal values above are valid strings, there to be
  // looked for in the log line, which identifies the polygon by its GlobalID alone.
  harvest.Attributes.CreatedDate = NAN;
  EXPECT_THAT(harvest.GetAttributes(), IsEmpty());
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to map attributes g1: "));
  for (const char* personal : {"91234567", "kari@elvheim.no", "Kari"}) {
    EXPECT_THAT(log.Text(), Not(HasSubstr(personal)));
  }
}

// The test framework builds a new fixture object for each test, so each one begins with a proxy of
// its own.
class ClientIdTest : public ::testing::Test {
 protected:
  std::string Stored() { return cache::StringFromCacheDefaultEmpty(*proxy_, kClientIdKey).value(); }
  fixture::Proxy proxy_;
};

TEST_F(ClientIdTest, IsMadeOnceFromTheLoginAndKept) {
  ASSERT_OK_AND_ASSIGN(const std::string made, EnsureClientId(*proxy_, "  Kari.N@Ulv.no ", "stg."));
  // The login is trimmed and put in lower case, five random characters follow, and the environment
  // loses its dot: "stg." ends up as "stg".
  EXPECT_THAT(made, MatchesRegex("kari\\.n@ulv\\.no_[A-Za-z0-9]{5}_stg"));
  EXPECT_EQ(Stored(), made);
  // Another user, and production, keep the stored id.
  EXPECT_EQ(EnsureClientId(*proxy_, "+4790000002", "").value(), made);

  // An empty stored value counts as no id, so a new one is made. With an empty environment the id
  // ends in an underscore.
  ASSERT_OK(cache::BytesToCache(*proxy_, kClientIdKey, ""));
  EXPECT_THAT(EnsureClientId(*proxy_, "+4790000002", "").value(),
              MatchesRegex("\\+4790000002_[A-Za-z0-9]{5}_"));
}

TEST_F(ClientIdTest, AnIdWithoutALoginIsMadeAgainWithItsRandomPart) {
  ASSERT_OK(cache::BytesToCache(*proxy_, kClientIdKey, "_Ab3De_stg"));
  // The stored id has nothing before its first underscore. Its random part Ab3De is kept, the
  // login is put in front, and the ending follows the environment given now: stg becomes tst.
  EXPECT_EQ(EnsureClientId(*proxy_, "+4790000001", "tst.").value(), "+4790000001_Ab3De_tst");
  EXPECT_EQ(Stored(), "+4790000001_Ab3De_tst");

  // A lone underscore has no random part to keep, so five new characters are drawn.
  ASSERT_OK(cache::BytesToCache(*proxy_, kClientIdKey, "_"));
  EXPECT_THAT(EnsureClientId(*proxy_, "ola", "stg.").value(),
              MatchesRegex("ola_[A-Za-z0-9]{5}_stg"));
}

TEST_F(ClientIdTest, AnEmptyLoginStoresNothing) {
  ASSERT_OK(cache::BytesToCache(*proxy_, kClientIdKey, "_Ab3De_stg"));
  // The login is trimmed before it is tested, so blanks and tabs count as empty. The call fails
  // before it writes, and the incomplete id stays in the store.
  EXPECT_THAT(EnsureClientId(*proxy_, " \t", "stg."),
              FailsWith("cannot create client ID: login email or phone number is empty"));
  EXPECT_EQ(Stored(), "_Ab3De_stg");

  const auto planner = NewPlanner();
  // Fails because this planner has no caching proxy yet; the same call succeeds once
  // SetCacheServer has supplied one.
  EXPECT_FALSE(planner->EnsureClientIdExists("ola", "").has_value());
  planner->SetCacheServer(proxy_.server());
  ASSERT_OK_AND_ASSIGN(const std::string id, planner->EnsureClientIdExists("ola", ""));
  // The id is not just returned but also put into the state, where later snapshots find it.
  EXPECT_EQ(planner->state()->clientId, id);
}

// Reads, and refuses every write.
class ReadOnlyStore final : public cache::CacheRequestHandler {
 public:
  Result<cache::CacheServerResponse> HandleRequest(http::Request request) override {
    // A read has to succeed for EnsureClientId to get as far as its write, so only requests other
    // than GET are refused.
    if (request.method != "GET") return Error("disk full");
    return entries.HandleRequest(std::move(request));
  }
  int Port(std::optional<std::string_view> = std::nullopt) override { return -1; }

  // Public so that a test can fill the store directly, past the refusal above.
  standin::MemoryCache entries;
};

TEST(ClientId, FailuresToReadOrStoreAreLoggedAndReturned) {
  standin::MemoryCache broken;
  // Reading is the first step, so this failure shows up as one to check for an existing id, not as
  // one to store it.
  broken.SetFailure(Error("no disk"));
  const fixture::LogCapture log;
  EXPECT_THAT(
      EnsureClientId(broken, "ola", ""),
      FailsWith("Unable to check if client id exist: unable to read clientId from cache: "));

  ReadOnlyStore read_only;
  ASSERT_OK(cache::BytesToCache(read_only.entries, kClientIdKey, "_Ab3De_stg"));
  // The id to be stored is "ola_Ab3De_stg". The error shows a star in place of the login and keeps
  // the rest, so the message can be logged without naming the user.
  EXPECT_THAT(EnsureClientId(read_only, "ola", "stg."),
              FailsWith("Unable to persist new clientId *_Ab3De_stg: disk full"));
  const std::vector<std::string> lines = log.Lines();
  // One error line for each of the two failed calls.
  EXPECT_EQ(std::ranges::count_if(
                lines, [](const std::string& line) { return line.starts_with("ERROR "); }),
            2);
  // A creation that could not be stored must not be logged as a success.
  EXPECT_THAT(log.Text(), Not(HasSubstr("Created client id")));
}

TEST(Language, IsChosenByItsFirstLetterAndStored) {
  const fixture::Proxy proxy;
  const struct {
    std::string_view given, chosen;
  } cases[] = {{"Norsk", "nb_NO"}, {"", "en"}, {"nn", "nb_NO"}, {"NB", "nb_NO"}, {"sv", "en"}};
  for (const auto& c : cases) {
    ASSERT_OK(SetLanguage(proxy.server().get(), c.given));
    // The choice must reach both places: the language of the running process and the key/value
    // store.
    EXPECT_EQ(language::Current(), c.chosen) << c.given;
    EXPECT_EQ(cache::StringFromCacheDefaultEmpty(*proxy, kLanguageKey).value(), c.chosen);
  }
  // Clears the process's language so that the answer has to come from the store, which holds "en"
  // from the last case, "sv".
  language::SetCurrent("");
  EXPECT_EQ(GetLanguage(proxy.server().get()).Success, "en");
}

TEST(Language, DefaultsToNorwegianAndWritesNothing) {
  const fixture::Proxy proxy;
  // The process language is set to the opposite of the default first, so an answer of "nb_NO"
  // cannot simply be the current value passed on.
  language::SetCurrent("en");
  EXPECT_EQ(GetLanguage(proxy.server().get()).Success, "nb_NO");
  EXPECT_EQ(cache::StringFromCache(*proxy, kLanguageKey).value(), std::nullopt);

  language::SetCurrent("en");
  // Without a store the reading gives the same default, and it does not fail.
  EXPECT_EQ(GetLanguage(nullptr).Success, "nb_NO");
  // With nowhere to store the choice, setting still succeeds and takes effect in the process.
  ASSERT_OK(SetLanguage(nullptr, "english"));
  EXPECT_EQ(language::Current(), "en");
}

class EventsTest : public ::testing::Test {
 protected:
  std::vector<pb::PBCallback> Take() { return sink_->Take(); }

  // The planner starts without a sink. A test that wants events delivered has to call SetCallbacks
  // first.
  std::shared_ptr<Planner> planner_ = NewPlanner();
  std::shared_ptr<fixture::EventLog> sink_ = std::make_shared<fixture::EventLog>();
};

TEST_F(EventsTest, AreDroppedWithoutASink) {
  const fixture::LogCapture log;
  PlannerEvents& events = *planner_->events();
  events.SyncCollectionUpdated("UMRAravadaded", {"a"}, {});
  events.messageToUser("Ordre", "Lagret");
  events.CacheServerInflightStatus({"/mapcache/a"});
  EXPECT_THAT(log.Text(), Not(HasSubstr("ERROR")));
}

TEST_F(EventsTest, ReachTheSinkOfTheCurrentState) {
  planner_->SetCallbacks(sink_);
  PlannerEvents& events = *planner_->events();
  events.SyncCollectionUpdated("UMRAravadaded", {"a", "b"}, {"c"});
  events.messageToUser("Ordre", "Lagret %d av %d", 2, 3);
  pb::PBIdentifyCallback identify;
  identify.set_layername("Bestand");
  // IdentifyCallbacks returns a function, which is called here with the message as the identify
  // handler would do.
  events.IdentifyCallbacks()(identify);

  const auto taken = Take();
  // ASSERT, not EXPECT: the lines below index the three events and must not run if one is missing.
  ASSERT_EQ(taken.size(), 3u);
  const pb::PBSyncCollectionUpdate& update = taken[0].synccollectionupdate();
  EXPECT_EQ(update.collectionname(), "UMRAravadaded");
  // The counts follow from the lengths of the two id lists: two updated, one deleted.
  EXPECT_EQ(update.numupdates(), 2);
  EXPECT_EQ(update.numdeletes(), 1);
  EXPECT_THAT(update.updatedids(), ElementsAre("a", "b"));
  EXPECT_THAT(update.deletedids(), ElementsAre("c"));
  EXPECT_FALSE(update.maprefreshadviceavailable());
  EXPECT_EQ(taken[1].usermessage().topic(), "Ordre");
  EXPECT_EQ(taken[1].usermessage().message(), "Lagret 2 av 3");
  EXPECT_EQ(taken[2].identifyresult().layername(), "Bestand");

  // Encoded events of other modules pass unchanged.
  pb::PBCallback other;
  other.mutable_loggedout();
  // Message takes an event that is already encoded, so the test encodes it first; the sink must
  // get the same kind of event back.
  events.Message(wire::Encode(other).value());
  EXPECT_TRUE(Take().at(0).has_loggedout());
}

// Keeps what the planner hands an embedder that takes its changes, each as "KIND COLLECTION
// updated/deleted".
class KeptChanges final : public CollectionChanges {
 public:
  void CollectionUpdated(const std::string& collection, const std::vector<std::string>& updated,
                         const std::vector<std::string>& deleted) override {
    Keep("updated", collection, updated, deleted);
  }
  void UpdateEvent(const pb::PBCallback& event) override {
    // An update event carries its ids in protobuf lists, which are copied into vectors so that
    // both ways of reporting a change end up in the same form.
    const pb::PBSyncCollectionUpdate& update = event.synccollectionupdate();
    Keep("event", update.collectionname(), {update.updatedids().begin(), update.updatedids().end()},
         {update.deletedids().begin(), update.deletedids().end()});
  }
  void WrittenSilently(const std::string& collection, const std::vector<std::string>& updated,
                       const std::vector<std::string>& deleted) override {
    Keep("silent", collection, updated, deleted);
  }
  // Hands over what was kept and leaves an empty list behind, so the next call returns only later
  // changes.
  std::vector<std::string> Take() { return kept_.Exchange({}); }

 private:
  void Keep(std::string_view kind, const std::string& collection,
            const std::vector<std::string>& updated, const std::vector<std::string>& deleted) {
    // An empty list leaves its side of the slash blank: one deleted id "i" and no updates read
    // "/i".
    kept_.Lock()->push_back(Sprintf("%v %v %v/%v", kind, collection, text::Join(updated, ","),
                                    text::Join(deleted, ",")));
  }
  task::Guarded<std::vector<std::string>> kept_;
};

TEST_F(EventsTest, ChangesGoToTheEmbedderThatTakesThemAndOnlyTheRestToTheHost) {
  planner_->SetCallbacks(sink_);
  PlannerEvents& events = *planner_->events();
  // Before an embedder takes them, a silent write reaches nobody.
  events.WrittenSilently("UMPPlantingGeom", {"m"}, {});
  EXPECT_THAT(Take(), IsEmpty());

  const auto changes = std::make_shared<KeptChanges>();
  // No setter exists for this member, so it is changed through Update.
  planner_->Update([&](PlannerState& s) { s.changes = changes; });
  events.SyncCollectionUpdated("UMRAravadaded", {"a"}, {"b"});
  pb::PBCallback update;
  update.mutable_synccollectionupdate()->set_collectionname("UMFakturalinje");
  update.mutable_synccollectionupdate()->add_deletedids("i");
  // An update that arrives as a complete event goes to the embedder's UpdateEvent, and not to
  // CollectionUpdated, which explains the word "event" in the expected list.
  events.passCallback(update);
  events.WrittenSilently("UMPPlantingGeom", {"m", "n"}, {});
  events.messageToUser("Ordre", "Lagret");

  EXPECT_THAT(changes->Take(), ElementsAre("updated UMRAravadaded a/b", "event UMFakturalinje /i",
                                           "silent UMPPlantingGeom m,n/"));
  const auto taken = Take();
  // Three changes went to the embedder, so the message to the user is all that the host receives.
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].usermessage().message(), "Lagret");
}

TEST_F(EventsTest, OneThatCannotBeEncodedIsLoggedAndDropped) {
  planner_->SetCallbacks(sink_);
  const fixture::LogCapture log;
  // The invalid byte enters through the format argument, so the text is broken only after
  // formatting, and the encoding of the event fails.
  planner_->events()->messageToUser("Ordre", "Lagret %v", "\xff");
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to marshal callback "));
  EXPECT_THAT(Take(), IsEmpty());
  // One event that was dropped must not keep the next from being delivered.
  planner_->events()->messageToUser("Ordre", "Lagret");
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(EventsTest, LoadingStateIsSentEveryTimeAndItsTagsDumpedOnlySometimes) {
  planner_->SetCallbacks(sink_);
  const fixture::LogCapture log;
  constexpr int kReports = 2000;
  for (int i = 0; i < kReports; ++i) planner_->events()->CacheServerInflightStatus({"/Jobs/0"});
  // Only the dump of tags is left to chance; every report must reach the sink.
  EXPECT_EQ(Take().size(), size_t{kReports});
  const auto dumps = std::ranges::count_if(log.Lines(), [](const std::string& line) {
    return line.starts_with("DEBUG Inflight tags for 1 requests");
  });
  // About one in twenty; this band is missed by chance less than once in a million runs.
  EXPECT_GT(dumps, 40);
  EXPECT_LT(dumps, 170);
}

TEST_F(EventsTest, LoadingStateNamesTheLayersOfTheRequests) {
  planner_->SetCallbacks(sink_);
  planner_->events()->CacheServerInflightStatus({"/Jobs/0"});
  // Without an organisation configuration there are no layers to name, so the event is sent with
  // no tags.
  EXPECT_THAT(Take().at(0).maploadingstatecallback().tags(), IsEmpty());

  planner_->SetOrgConfig(std::make_shared<pb::Config>(ParseJson<pb::Config>(R"({"map": {
      "background": [{"name": "Topo", "type": "vector", "url": "https://t.invalid/topo"}],
      "layers": [{"name": "Jobs", "type": "point"}]}})")
                                                          .value()));
  // The first address holds the Topo layer's URL, without its scheme, behind the proxy's prefix.
  // The second begins with the name of the Jobs layer, which has no URL. The third belongs to no
  // layer.
  const std::vector<std::string> urls = {"/mapcache/t.invalid/topo/1", "/Jobs/0", "/x"};
  planner_->events()->CacheServerInflightStatus(urls);
  const pb::PBMapLoadingStateCallback loading = Take().at(0).maploadingstatecallback();
  // A request that matches no layer still counts and its address is still listed; it merely adds
  // no tag, which gives three requests and two tags.
  EXPECT_EQ(loading.outstandingrequestcount(), 3);
  EXPECT_THAT(loading.urls(), ElementsAre(urls[0], urls[1], urls[2]));
  EXPECT_THAT(loading.tags(), ElementsAre("Topo", "Jobs"));
}

}  // namespace
}  // namespace ovra::planner
