// The registry's rows. queries.cc answers the questions about them.
#include "org/companies/registry.h"

#include <algorithm>
#include <map>

#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/task/guarded.h"
#include "base/text/strings.h"

namespace ovra::companies {
namespace {

using enum companypb::CompanyFeature;
using Features = std::vector<CompanyFeature>;

// The built-in part of a row. A text that is empty here is taken from the settings.
struct Row {
  // Has to be unique among the rows: MakeRegistry() removes a key's settings once used, so a
  // second row with it would get none, and the index would point to that later row.
  std::string_view key;  // In the setting organisations.companies.
  // Wins over the prefix in the settings. Look-ups compare two characters, so one of another
  // length would never be found.
  std::string_view prefix;
  std::string_view config_name;
  // When this and the setting are both empty, the configuration name serves.
  std::string_view report_folder;
  Features features;
  // MakeCompany() puts the prefix in front, so "PCustomer" becomes "EHPCustomer" for elvheim.
  std::vector<std::string_view> excluded;  // Collections, without the prefix.
};

constexpr std::string_view kContractorReports = "shared_reports_contractor";
constexpr std::string_view kOwnerReports = "shared_reports_forestowner";

// The features that most companies have, and `more`.
Features Usual(const Features& more) {
  // These come first in the company's feature list, followed by `more`. A row that lacks even one
  // of them has to list its features in full, as elvheim does without BIOLOGICAL_SERVICE.
  Features all = {PLANNER,  FOREST_FIRE, BIOLOGICAL_SERVICE,
                  OVRALOGG, VOZUVARORA,  COPY_ORDER_TO_DRAFT};
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// The order here becomes the registry's order, which decides the first match in look-ups and the
// order of filtered lists. RowFor() finds rows by key, so a renamed key has to change in its
// accessor below and in the settings too.
std::vector<Row> Rows() {
  // clang-format off
  return {
      {"contractorA", "", "", "", Usual({CONTRACTOR}), {}},
      {"contractorB", "", "", "", Usual({CONTRACTOR, CSV_EXPORT}), {}},
      {"estateC", "", "", "",
       Usual({FOREST_OWNER, ZEDAVUDAV, HAS_VSYS, RESALE, HAS_STAND_DATA}), {}},
      {"kvistra", "", "kvistra", "kvistra",
       Usual({ZEDAVUDAV, SKOGFOND, HAS_VSYS, RESALE, SILVICULTURE_PLANT_SALE,
              SILVICULTURE_WORK_START_SMS}),
       {"MarkberedningTelling", "PlantingTelling", "UngskogpleieTelling"}},
      {"grevholt", "HW", "grevholt", "grevholt",
       Usual({FOREST_OWNER, ZEDAVUDAV, SKOGFOND, HAS_VSYS, RESALE, HAS_STAND_DATA}), {}},
      {"grevholtSkoger", "HV", "zoruzoredudiza", "zoruzoredudiza",
       Usual({FOREST_OWNER, ZEDAVUDAV, SKOGFOND, HAS_VSYS, RESALE, HAS_STAND_DATA,
              HAS_ZEVIRERIREDARE}), {}},
      {"elvheim", "EH", "elvheim", "elvheim",
       {PLANNER, FOREST_FIRE, OVRALOGG, VOZUVARORA, COPY_ORDER_TO_DRAFT, GROUP_TJODLA,
        GROUP_ELVKRETS, ZEDAVUDAV, HAS_VSYS, RESALE, HAS_INVENTORY},
       {"PCustomer"}},
      {"elvskar", "EV", "elvskar", "elvskar",
       {PLANNER_TEST_ONLY, FOREST_FIRE, OVRALOGG, VOZUVARORA, COPY_ORDER_TO_DRAFT, GROUP_TJODLA,
        GROUP_ELVKRETS, HAS_VSYS, RESALE},
       {"DoneWork", "MarkberedningTelling", "PCustomer", "POvrakontrollPlanting",
        "PlantingTelling", "PSaaingGeom", "UngskogpleieTelling"}},
      {"estateD", "", "", "",
       Usual({FOREST_OWNER, ZEDAVUDAV, HAS_VSYS, RESALE, HAS_STAND_DATA}), {}},
      {"estateE", "", "", "", Usual({FOREST_OWNER, ZEDAVUDAV, HAS_STAND_DATA}), {}},
      {"ulvmark", "UM", "ulvmark", "ulvmark",
       {PLANNER, FOREST_FIRE, BIOLOGICAL_SERVICE, OVRALOGG, VOZUVARORA, ZEDAVUDAV, SKOGFOND,
        HAS_VSYS, RESALE, SILVICULTURE_PLANT_SALE, CSV_EXPORT, HAS_VERIFIED,
        ACTIVATED_ENVIRONMENT_CHECK, SILVICULTURE_WORK_START_SMS}, {}},
      {"tarnvald", "", "tarnvald", "tarnvald",
       Usual({ZEDAVUDAV, HAS_VSYS, RESALE, SILVICULTURE_PLANT_SALE, HAS_VERIFIED}),
       {"MarkberedningTelling", "PlantingTelling", "UngskogpleieTelling", "Egenkontroll"}},
      {"fjellvang", "", "fjellvang", "fjellvang",
       {OVRALOGG, PLANNER_TEST_ONLY, VOZUVARORA, HAS_VSYS, RESALE, FOREST_OWNER,
        COPY_ORDER_TO_DRAFT, ACCESS_GRANTS}, {}},
      {"operator", "OQ", "", "", {}, {}},
      {"demoContractor", "", "", kContractorReports, Usual({CONTRACTOR}), {}},
      {"demoForestOwner", "", "", kOwnerReports, Usual({FOREST_OWNER}), {}},
      {"contractorF", "", "", kContractorReports, Usual({CONTRACTOR}), {}},
      {"contractorG", "", "", kContractorReports, Usual({CONTRACTOR, CSV_EXPORT}), {}},
      {"ownerH", "", "", kOwnerReports, Usual({FOREST_OWNER}), {}},
      {"ownerI", "", "", kOwnerReports, Usual({FOREST_OWNER}), {}},
      {"ownerJ", "", "", kOwnerReports, Usual({FOREST_OWNER}), {}},
      {"tjodlund", "TL", "tjodlund", "tjodlund",
       {GROUP_TJODLA, OVRALOGG, HAS_VSYS, PRE_HARVESTER_CHECK, POST_HARVESTER_CHECK,
        REMAINING_TASKS, OPERATING_COST_ESTIMATE, LOCK_APP_AFTER_SIGNED_EGENKONTROLL}, {}},
      {"ownerK", "", "", kOwnerReports, Usual({FOREST_OWNER}), {}},
      {"ownerL", "", "", kOwnerReports, Usual({FOREST_OWNER}), {}},
      {"ownerM", "", "", kOwnerReports, Usual({FOREST_OWNER}), {}},
      {"traderN", "", "", "", Usual({HAS_VSYS, RESALE, SILVICULTURE_PLANT_SALE}), {}},
  };
  // clang-format on
}

Company MakeCompany(const Row& row, const settings::Company& given) {
  Company company;
  company.set_name(given.Name);
  company.set_orgnum(given.OrgNum);
  // The built-in text comes first, so a setting counts only where the row leaves it empty: ulvmark
  // stays UM even if the settings say XX.
  company.set_prefix(text::FirstNonEmpty({row.prefix, given.Prefix}));
  company.set_configname(text::FirstNonEmpty({row.config_name, given.ConfigName}));
  // Needs the configuration name set above as its last resort. Operator has neither folder nor
  // name, so its folder can stay empty.
  company.set_reportfolder(
      text::FirstNonEmpty({row.report_folder, given.ReportFolder, company.configname()}));
  for (const CompanyFeature feature : row.features) company.add_features(feature);
  // Reads the prefix from the finished field and not from the row, because kvistra's, for one,
  // comes from the settings. The prefix therefore has to be set earlier.
  for (const auto name : row.excluded)
    company.add_excludefiles(text::Concat({company.prefix(), name}));
  // From here on the settings are the only source. What they leave out stays empty, and
  // MissingIdentityFields() can report part of it.
  company.set_logourl(given.LogoUrl);
  company.set_address(given.Address);
  company.set_postalcode(given.PostalCode);
  company.set_postalplace(given.PostalPlace);
  company.set_phone(given.Phone);
  company.set_email(given.Email);
  company.set_bankaccount(given.BankAccount);
  company.set_homepage(given.Homepage);
  company.set_legalname(given.LegalName);
  company.set_printedname(given.PrintedName);
  company.set_logomarkurl(given.LogoMarkUrl);
  company.set_logowordmarkurl(given.LogoWordmarkUrl);
  company.set_certificationmarkurl(given.CertificationMarkUrl);
  return company;
}

// The index holds positions and not pointers, so it stays right when the registry is moved into
// the map of versions. Its keys view string literals and therefore outlive the temporary rows.
struct Registry {
  Companies all;
  std::map<std::string_view, int> index_by_key;
};

// Takes its own copy of the settings, since it uses the map up: each row removes its entry, and
// what is left at the end belongs to no row.
Registry MakeRegistry(std::map<std::string, settings::Company> given) {
  Registry registry;
  for (const Row& row : Rows()) {
    const std::string key(row.key);
    // Has to be read before the company is added, when the size equals the position it will get: 0
    // for contractorA, 10 for ulvmark.
    registry.index_by_key[row.key] = registry.all.companies_size();
    *registry.all.add_companies() = MakeCompany(row, given[key]);
    // A key missing from the settings was just inserted as an empty entry by `given[key]`. The row
    // then exists without a number, and erasing the entry avoids a false warning.
    given.erase(key);
  }
  // Only misspelt or outdated keys remain, such as "ulvmrak". They are reported and do not stop
  // the registry from being built.
  for (const auto& [key, unused] : given) {
    log::Warnf("Ignoring unknown setting organisations.companies.%s", key);
  }
  return registry;
}

// One registry is made for each version of the settings and, like it, is never destroyed.
const Registry& CurrentRegistry() {
  // Keyed by the address of the settings, which works because no version is destroyed and its
  // address used again. Entries are not erased or changed, and a std::map does not move them, so
  // references outlast the lock.
  static auto* const versions = new task::Guarded<std::map<const Settings*, Registry>>;
  const Settings& settings = GetSettings();
  {
    // The block ends the lock before the registry is made; the second Lock() below would otherwise
    // come while this one is held.
    const auto known = versions->Lock();
    if (const auto found = known->find(&settings); found != known->end()) return found->second;
  }
  Registry made = MakeRegistry(settings.Organisations.Companies);  // Logs, so not under the lock.
  // Two threads may both find nothing and both build. The first to insert wins, the other's
  // registry is discarded, and both return the same one. Warnings can then appear twice.
  return versions->Lock()->try_emplace(&settings, std::move(made)).first->second;
}

const Company& RowFor(std::string_view key) {
  const Registry& registry = CurrentRegistry();
  // `at` throws for a key that is not built in, so callers may pass only keys from Rows().
  return registry.all.companies(registry.index_by_key.at(key));
}

}  // namespace

const Companies& CompanyRegistry() { return CurrentRegistry().all; }

// Each accessor looks its row up anew under the current settings. A reference kept across a change
// of settings goes on showing the old values, so call again to see new ones.
const Company& ContractorB() { return RowFor("contractorB"); }
const Company& EstateC() { return RowFor("estateC"); }
const Company& Kvistra() { return RowFor("kvistra"); }
const Company& Grevholt() { return RowFor("grevholt"); }
const Company& GrevholtSkoger() { return RowFor("grevholtSkoger"); }
const Company& Elvheim() { return RowFor("elvheim"); }
const Company& Elvskar() { return RowFor("elvskar"); }
const Company& EstateD() { return RowFor("estateD"); }
const Company& EstateE() { return RowFor("estateE"); }
const Company& Ulvmark() { return RowFor("ulvmark"); }
const Company& Tarnvald() { return RowFor("tarnvald"); }
const Company& Fjellvang() { return RowFor("fjellvang"); }
const Company& Tjodlund() { return RowFor("tjodlund"); }

}  // namespace ovra::companies
