/*
 * Answers party and property searches by chaining lookups: a cadastral unit becomes its main
 * number, that leads to accounting customers, and their organisation numbers lead to rows of the
 * synced register. The searches of synced collections go through cachedSearch, which needs the
 * state's sync databases and shares one process-wide cache under a mutex. Cadastre requests pass
 * through doSearchMatrikkel, and party lookups in the trade system use the state's trade client.
 * Functions that return a ByteResult turn a value into JSON and an error into a failure text for
 * the user. The loops over customers go on after a failed lookup and report an error when none
 * succeeded.
 */
#include "planner/registers/registers.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "model/collection/read_values.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/customers/customers.h"
#include "rireroro/tradeclient/planner_client.h"
#include "sync/features/search.h"

namespace ovra::registers {
namespace {

using namespace std::chrono_literals;

constexpr char kPropertyUnits[] = "Grunneiendom";
// The register's attributes have the names of RegisterResult's JSON keys, by which they are read.
constexpr char kOrgNumAttribute[] = "orgNum";
// An answer is stale at exactly this age: stored at 12:00, it is still given at 12:04:59 and
// dropped at 12:05.
constexpr Duration kKept = 5min;
constexpr size_t kMaxSearches = 512;

// Ages are measured by the databases' own clock, which a test can move. cachedSearch refuses a
// state without databases before it asks for the time, so it never gets the system clock from
// here.
const Clock& ClockOf(const PlannerState& state) {
  return state.syncDbs ? state.syncDbs->clock() : SystemClock();
}

// The decoded answers of recent searches, by organisation and search, for the whole process: a
// login or a change of organisation keeps them, and the organisation in the key keeps them apart.
class SearchCache {
 public:
  // Returns a copy, so the caller keeps its answer when another thread replaces or drops the
  // entry. The feature list is behind a shared pointer and is not duplicated by this.
  std::optional<Found> Get(const std::string& key, Time now) {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    if (now >= found->second.expires) {
      entries_.erase(found);
      return std::nullopt;
    }
    return found->second.found;
  }
  void Set(const std::string& key, Found found, Time now) {
    const std::lock_guard lock(mutex_);
    // Replacing the answer of a key that is present renews its time but not its place in the
    // queue. Eviction goes by order of insertion, not by last use, as a hit in Get leaves the
    // queue alone.
    if (!entries_.contains(key)) {
      order_.push_back(key);
      while (order_.size() > kMaxSearches) {
        entries_.erase(order_.front());
        order_.pop_front();
      }
    }
    entries_[key] = {.found = std::move(found), .expires = now + kKept};
  }

 private:
  struct Entry {
    Found found;
    Time expires;
  };
  // Guards both containers. Get takes it as well, because reading may erase a stale entry.
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  // Keys in the order of insertion, the next to be evicted in front. A key in the map is always in
  // here too, so the limit on this queue also bounds the map.
  std::deque<std::string> order_;
};

SearchCache& Searches() {
  static auto* const cache = new SearchCache();  // Never destroyed: threads run at exit.
  return *cache;
}

// The searched text as log lines and failure texts show it: an organisation number as it is, a
// name, which may be a person's, left blank.
std::string ShownSearch(std::string_view text) {
  // Digits and blanks alone make a number: "912 345 678" is shown, while one letter, as in "Lia
  // 2", blanks the whole text.
  const bool number =
      std::ranges::all_of(text, [](char c) { return c == ' ' || text::IsAsciiDigit(c); });
  return number ? std::string(text) : std::string();
}

std::string WithoutBlanks(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c != ' ') kept.push_back(c);
  }
  return kept;
}

// The attribute as an integer: none when it has no value or the collection has no such field.
Result<std::optional<int64_t>> IntAttribute(const model::Collection& coll,
                                            const pb::PBSlimFeature& feature,
                                            std::string_view name) {
  return model::IntValueForAttrName(coll, feature.values(), name);
}

// Whether the feature names the main number of the unit farm/holding, and which.
std::optional<model::GBNR> MainNumber(const model::Collection& coll,
                                      const pb::PBSlimFeature& feature, const std::string& knr,
                                      int64_t gnr, int64_t bnr) {
  struct Test {
    const char* name;
    int64_t wanted;  // 0: any number but 0.
  };
  // Positions matter, since values[1] and values[3] become the main number. For the unit 40/7, a
  // feature with gardsnr 40, bruksnr 7, l_gardsnr 12 and l_bruksnr 3 gives 12/3; the same feature
  // with l_gardsnr 0 names no main number and is passed over.
  const Test tests[] = {{"gardsnr", gnr}, {"l_gardsnr", 0}, {"bruksnr", bnr}, {"l_bruksnr", 0}};
  int64_t values[4] = {};
  for (size_t i = 0; i < std::size(tests); ++i) {
    const Result<std::optional<int64_t>> value = IntAttribute(coll, feature, tests[i].name);
    if (!value) {
      log::Errorf("Unable to fetch %s from %v: %v", tests[i].name, feature.geometry().globalid(),
                  value.error());
      // A feature that cannot be read counts as no match, so the scan in doSearchHovednummer goes
      // on with the next one.
      return std::nullopt;
    }
    if (!*value || **value == 0 || (tests[i].wanted != 0 && **value != tests[i].wanted)) {
      return std::nullopt;
    }
    values[i] = **value;
  }
  return model::GBNR{.Knr = knr, .Gnr = values[1], .Bnr = values[3]};
}

// Accepts a Result, so that a plain Error converts to it too: SearchMatrikkelByOrgNum passes just
// its last error.
planner::ByteResult MatrikkelJSON(Result<std::vector<planner::MatrikkelQueryResult>> found) {
  if (!found) return planner::NewByteResultErr(found.error(), "Matrikkelsøket feilet");
  return planner::NewByteResultJSON(*found);
}

// Takes the first query of that name. No such query gives none rather than an empty list, and the
// posted JSON then has no returnFields key at all.
std::optional<std::vector<std::string>> ReturnFields(const PlannerState& state) {
  if (!state.orgConfig) return std::nullopt;
  for (const pb::ConfigServerQuery& query : state.orgConfig->serverqueries()) {
    if (query.name() == "matrikkel") {
      return std::vector<std::string>(query.returnfields().begin(), query.returnfields().end());
    }
  }
  return std::nullopt;
}

// Common path of the searches that ask one question. SearchMatrikkelByOrgNum goes to
// doSearchMatrikkel itself, so its requests carry no configured fields.
planner::ByteResult searchMatrikkel(PlannerEnv& env, const PlannerStatePtr& state,
                                    matrikkel::MatrikkelRequest request) {
  request.ReturnFields = ReturnFields(*state);
  return MatrikkelJSON(doSearchMatrikkel(env, state, std::move(request)));
}

std::vector<VsysPartyNum> PartiesOfList(const std::vector<rireroro::SDMergedVsysParty>& list,
                                        bool buyer, std::string_view role) {
  std::vector<VsysPartyNum> parties;
  for (const rireroro::SDMergedVsysParty& entry : list) {
    VsysPartyNum& party = parties.emplace_back();
    party.VsysNum = buyer ? entry.BuyNum : entry.SellNum;
    // 0 means that the entry has no number for this side: with SellNum 0 and PartyVSYSNum 4711 a
    // seller gets 4711.
    if (party.VsysNum == 0) party.VsysNum = entry.PartyVSYSNum;
    party.MuniNum = entry.LiableMuniNum;
    party.Name = entry.Name;
    party.Inactive = entry.Inactive;
    party.Role = std::string(role);
    for (const rireroro::SDMergedVsysInternal& internal : entry.VsysInternalList) {
      party.IntNums.push_back({.VSYSIntNum = internal.VSYSIntNum,
                               .Description = internal.Description,
                               .Inactive = internal.Inactive});
    }
  }
  return parties;
}

}  // namespace

std::string registerCol(const PlannerState& state) {
  if (state.orgConfig) {
    for (const pb::ConfigSyncCollection& collection : state.orgConfig->sync().collections()) {
      if (collection.appfeature() == "Register") return collection.name();
    }
  }
  log::Warn("Missing register collection in config, fallback to OQRegister");
  return "OQRegister";
}

Result<Found> cachedSearch(const PlannerState& state, std::string_view attribute,
                           std::string_view value, std::string_view collection) {
  const std::string key = Sprintf("%v %v %v", attribute, value, collection);
  const std::string org_key = state.orgNum + " " + key;
  // Without a login the searches kept from it are not answered either.
  if (!state.syncDbs) return Errorf("no sync databases");
  // One reading serves Get and Set, so the five minutes count from before the database was asked,
  // not from when it answered.
  const Time now = ClockOf(state).Now();
  if (std::optional<Found> hit = Searches().Get(org_key, now)) {
    log::Debugf("Cache hit for %v", key);
    return *std::move(hit);
  }
  // No lock is held during the search: two threads that miss the same key may both ask the
  // database, and the later one replaces the entry. An error returns here and is not kept, whereas
  // a successful search without features is.
  ASSIGN_OR_RETURN(
      syncfeatures::CollectionResult result,
      syncfeatures::SearchForFeaturesByAttribute(*state.syncDbs, attribute, value, collection));
  // The caller and the cache share this one list, and const keeps either from changing it for the
  // other.
  Found found{.features = std::make_shared<const pb::PBFeatures>(std::move(result.Features)),
              .coll = std::move(result.Coll)};
  Searches().Set(org_key, found, now);
  return found;
}

Result<std::vector<RegisterResult>> searchRegisterForOrganisation(const PlannerState& state,
                                                                  std::string_view org_num,
                                                                  bool contractors) {
  const std::string collection = registerCol(state);
  const std::string number = WithoutBlanks(org_num);
  // The register's parties without a number share the empty one: they are not this organisation.
  if (number.empty()) return std::vector<RegisterResult>{};
  ASSIGN_OR_RETURN(const Found found, cachedSearch(state, kOrgNumAttribute, number, collection));
  const std::vector<pb::PBSlimFeature> features(found.features->features().begin(),
                                                found.features->features().end());
  // Sellers and contractors are told apart only after the cached search, so one entry serves both
  // kinds of question.
  return planner::NewRegisterResultsFs(*found.coll, features, contractors);
}

Result<model::GBNR> doSearchHovednummer(const PlannerState& state, int64_t knr, int64_t gnr,
                                        int64_t bnr) {
  log::Debugf("Searching for %v-%v/%v in %v", knr, gnr, bnr, kPropertyUnits);
  const std::string municipality = Sprintf("%d", knr);
  // Asks for the whole municipality and leaves the choice of unit to the loop, so one kept answer
  // serves the other units there as well.
  ASSIGN_OR_RETURN(const Found found, cachedSearch(state, "komnr", municipality, kPropertyUnits));
  for (const pb::PBSlimFeature& feature : found.features->features()) {
    if (std::optional<model::GBNR> main =
            MainNumber(*found.coll, feature, municipality, gnr, bnr)) {
      return *main;
    }
  }
  log::Debugf("Unable to find hovednummer for %v-%v/%v in %v", knr, gnr, bnr, kPropertyUnits);
  // No fitting feature is no error: the unit then counts as its own main number, so 41/8 comes
  // back as 41/8.
  return model::GBNR{.Knr = municipality, .Gnr = gnr, .Bnr = bnr};
}

Result<std::vector<RegisterResult>> doSearchRegister(PlannerEnv& env, const PlannerStatePtr& state,
                                                     int64_t knr, int64_t gnr, int64_t bnr) {
  // A 0 is a missing part. Stopping here spares the accounting lookup and keeps 0 away from
  // MainNumber, where it would match any number.
  if (knr == 0 || gnr == 0 || bnr == 0) return std::vector<RegisterResult>{};
  log::Debugf("Planner SearchRegister %v %v %v", knr, gnr, bnr);
  ASSIGN_OR_RETURN(const model::GBNR main, doSearchHovednummer(*state, knr, gnr, bnr));
  // The accounting register is asked by main number, not by the unit the caller named: 40/7 with
  // main number 12/3 is looked up as 12/3.
  ASSIGN_OR_RETURN(const visma::VismaCustomer query, visma::NewVismaCustomerFromGBNR(main));
  std::vector<RegisterResult> sellers;
  // A search that failed for every customer found nothing to answer: it is no empty answer.
  std::optional<Error> failed;
  bool searched = false;
  for (const visma::VismaCustomer& customer :
       customers::queryVismaDbThenOnline(env, state, query)) {
    Result<std::vector<RegisterResult>> found =
        searchRegisterForOrganisation(*state, customer.CompanyNo, false);
    if (!found) {
      log::Errorf("Unable to search register for orgNum %v: %v", customer.CompanyNo, found.error());
      // Kept in case no search succeeds; one customer's failure does not hide the sellers of the
      // others.
      failed = found.error();
      continue;
    }
    // An empty list counts as well, such as the one for a customer without a number.
    searched = true;
    std::ranges::move(*found, std::back_inserter(sellers));
  }
  // With three customers of whom two fail, the third's sellers are returned; when all three fail,
  // the last error is. No customers at all leaves `failed` unset and gives an empty list.
  if (failed && !searched) return *failed;
  return sellers;
}

planner::ByteResult SearchRegister(PlannerEnv& env, const PlannerStatePtr& state, int64_t knr,
                                   int64_t gnr, int64_t bnr) {
  const Result<std::vector<RegisterResult>> found = doSearchRegister(env, state, knr, gnr, bnr);
  if (!found) {
    return planner::NewByteResultErr(found.error(), "Registersøk etter %v/%v/%v feilet", knr, gnr,
                                     bnr);
  }
  return planner::NewByteResultJSON(*found);
}

Result<std::vector<RegisterResult>> doSearchRegisterByNameOrOrgNum(const PlannerState& state,
                                                                   std::string_view text,
                                                                   std::string_view role) {
  log::Debugf("Planner doSearchRegisterByNameOrOrgNum('%v', role: '%v')", ShownSearch(text), role);
  // Comes before the client check, so an empty text gives an empty list even without a trade
  // client.
  if (text.empty()) return std::vector<RegisterResult>{};
  if (!state.sdClient) return Errorf("no trade client");
  Result<rireroro::SDRegisterSearchPartyResultList> found =
      state.sdClient->SearchParties(text, role);
  if (!found) {
    log::Warnf("Unable to search online for %v: %v", ShownSearch(text), found.error());
    return found.error();
  }
  std::vector<RegisterResult> parties;
  for (const rireroro::SDRegisterSearchPartyResult& party : *found) {
    parties.push_back({.PartyID = party.PartyID,
                       .OrgNum = party.OrgNum,
                       .Name = party.Name,
                       .Address = party.Address,
                       .ZipCode = party.ZipCode,
                       .City = party.City,
                       .CountryCode = party.CountryCode});
  }
  return parties;
}

planner::ByteResult SearchRegisterByNameOrOrgNum(const PlannerStatePtr& state,
                                                 std::string_view text, bool seller) {
  const std::string_view role = seller ? "SELLER" : "CONTRACTOR";
  Result<rireroro::SDRegisterSearchPartyResultList> found =
      state->sdClient
          ? state->sdClient->SearchParties(text, role)
          : Result<rireroro::SDRegisterSearchPartyResultList>(Errorf("no trade client"));
  if (!found) {
    return planner::NewByteResultErr(found.error(), "Registersøk etter %v feilet",
                                     ShownSearch(text));
  }
  return planner::NewByteResultJSON(*found);
}

Result<VsysParty> GetVsysParties(const PlannerState& state, std::string_view org_num,
                                 std::string_view role) {
  log::Debugf("Planner GetVsysParties WebThenCache %v %v", org_num, role);
  if (!state.sdClient) return Errorf("feil ved oppslag på orgnr: %v", "no trade client");
  const Result<rireroro::SDMergedParty> record = state.sdClient->RegisterParty(
      org_num, role, tradeclient::ReqParms{.Mode = tradeclient::kWebThenCache});
  if (!record) return Errorf("feil ved oppslag på orgnr: %v", record.error().text());
  const rireroro::SDMergedParty& p = *record;
  // The lookup can succeed with a blank record, which stands for an unknown organisation; one of
  // the three fields is enough to go on.
  if (p.PartyID.empty() && p.OrgNum.empty() && p.Name.empty()) {
    return Errorf("ukjent org %v %v", org_num, role);
  }
  VsysParty party{.Id = p.PartyID,
                  .OrgNum = p.OrgNum,
                  .Name = p.Name,
                  .Email = p.EMail,
                  .PhoneNumber = p.PhoneNum1,
                  .Address = p.Address,
                  .PostCode = p.ZipCode,
                  .PostOffice = p.City,
                  .CountryCode = p.CountryCode,
                  .CountryName = p.CountryName,
                  .CountyNum = p.CountyNum,
                  .CountyName = p.CountyName,
                  .MuniNum = p.MuniNum,
                  .MuniName = p.MuniName,
                  .Inactive = p.Inactive};
  // Role names are compared exactly. Any other role, such as "CONTRACTOR", leaves the list empty
  // here and depends on the roles below.
  if (role == "SELLER") party.Parties = PartiesOfList(p.VsysSellerList, false, role);
  if (role == "BUYER") party.Parties = PartiesOfList(p.VsysBuyerList, true, role);
  // Second source, used when the merged lists gave nothing: a buyer known just by a "BUYER" role
  // with number 9 gets that 9. Such parties have no municipality and no internal numbers.
  if (party.Parties.empty()) {
    for (const rireroro::SDRegisterRole& r : p.Roles) {
      if (r.RoleName != role) continue;
      for (const rireroro::SDRegisterRoleParty& entry : r.PartyVsys) {
        party.Parties.push_back({.VsysNum = entry.PartyVsysNum,
                                 .Name = entry.Name,
                                 .Inactive = entry.Inactive,
                                 .Role = r.RoleName});
      }
    }
  }
  // A known organisation without a number in this role is an error too, so a returned party has at
  // least one entry in Parties.
  if (party.Parties.empty()) {
    return Errorf("no vsys parties matching role %v for orgNum %v", role, org_num);
  }
  for (const rireroro::SDMergedDepartment& d : p.PartyDepartment) {
    party.Departments.push_back({.Id = d.PartyDepartmentID,
                                 .DepartmentNum = d.DepartmentNum,
                                 .Name = d.DepartmentName,
                                 .Inactive = d.Inactive});
  }
  for (const rireroro::SDRegisterDepartmentRetro& d : p.Departments) {
    party.Departments.push_back({.Id = d.PartyDepartmentId,
                                 .DepartmentNum = d.DepartmentNum,
                                 .Name = d.DepartmentName,
                                 .Inactive = d.Inactive});
  }
  return party;
}

Result<std::string> GetVsysParties_JSON(const PlannerState& state, std::string_view org_num,
                                        std::string_view role) {
  log::Debugf("GetVsysParties_JSON orgNum %v, roleFilter %v", org_num, role);
  const Result<VsysParty> party = GetVsysParties(state, org_num, role);
  if (!party) {
    log::Errorf("GetVsysParties failed with err %v", party.error());
    return Errorf("oppslag etter internnummer feilet for '%v' med rollen '%v'", org_num, role);
  }
  // The party's phone, e-mail and address stay out of the log.
  log::Debugf("GetVsysParties_JSON orgNum %v, roleFilter %v: %d parties", org_num, role,
              party->Parties.size());
  return ToJson(*party);
}

Result<std::vector<planner::MatrikkelQueryResult>> doSearchMatrikkel(
    PlannerEnv& env, const PlannerStatePtr& state, matrikkel::MatrikkelRequest request) {
  request.ClientId = state->clientId;
  return planner::Matrikkel(env, state, std::move(request));
}

// This search and the three after it differ in the request fields they set; those left out keep
// their defaults.
planner::ByteResult SearchMatrikkelByGbnr(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view knr, int64_t gnr, int64_t bnr) {
  log::Debugf("Planner SearchMatrikkelByGbnr %v %v %v", knr, gnr, bnr);
  return searchMatrikkel(env, state, {.KomNr = std::string(knr), .Gnr = gnr, .Bnr = bnr});
}

planner::ByteResult SearchMatrikkelByFirstAndLastName(PlannerEnv& env, const PlannerStatePtr& state,
                                                      std::string_view first_name,
                                                      std::string_view last_name,
                                                      std::string_view municipality_name) {
  // The names are personal data: the line keeps its place without them.
  log::Debugf("Planner SearchMatrikkelByFirstAndLastName %v %v", "", "");
  return searchMatrikkel(env, state,
                         {.KomNavn = std::string(municipality_name),
                          .FirstName = std::string(first_name),
                          .LastName = std::string(last_name)});
}

planner::ByteResult SearchMatrikkelByCompanyName(PlannerEnv& env, const PlannerStatePtr& state,
                                                 std::string_view name) {
  log::Debugf("Planner SearchMatrikkelByCompanyName %v", name);
  return searchMatrikkel(env, state, {.Name = std::string(name)});
}

planner::ByteResult SearchMatrikkelByGeometry(PlannerEnv& env, const PlannerStatePtr& state,
                                              double x, double y) {
  log::Debugf("Planner SearchMatrikkelByGeometry %v %v", x, y);
  return searchMatrikkel(env, state, {.X = x, .Y = y});
}

planner::ByteResult SearchMatrikkelByOrgNum(PlannerEnv& env, const PlannerStatePtr& state,
                                            std::string_view org_num) {
  // A text of blanks becomes an empty number, for which the accounting lookup names no customer;
  // the answer is then "[]".
  const visma::VismaCustomer query{.CompanyNo = WithoutBlanks(org_num)};
  std::vector<planner::MatrikkelQueryResult> units;
  // When the cadastre answered none of the customers' units, the search failed: "[]" would tell
  // the user that the organisation owns no property.
  std::optional<Error> failed;
  bool answered = false;
  for (const visma::VismaCustomer& customer :
       customers::queryVismaDbThenOnline(env, state, query)) {
    // One request per customer, for the unit in its own record: 301, 12 and 3 ask for 301-12/3.
    matrikkel::MatrikkelRequest request{.KomNr = Sprintf("%d", customer.LocalGovernmentNo),
                                        .Gnr = customer.ZUsrGnr,
                                        .Bnr = customer.ZUsrBnr};
    // The request is copied, not moved, because the log line below still needs KomNr.
    Result<std::vector<planner::MatrikkelQueryResult>> found =
        doSearchMatrikkel(env, state, request);
    if (!found) {
      log::Errorf("Unable to search matrikkel for %v: %v", request.KomNr, found.error());
      failed = found.error();
      continue;
    }
    answered = true;
    std::ranges::move(*found, std::back_inserter(units));
  }
  if (failed && !answered) return MatrikkelJSON(*failed);
  return planner::NewByteResultJSON(units);
}

}  // namespace ovra::registers
