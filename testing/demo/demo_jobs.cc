/*
 * Generates jobs by arithmetic on the job's number, without random numbers or stored state.
 * MakeDemoJob() works out the age first, because dates and statuses follow from it. It then adds
 * the measures one by one, each as a record of its own and as attributes of the job, with a report
 * where the status calls for one. The same table of measures feeds the generator and the lists
 * from which DemoCompany builds the layers, so that the two stay in step.
 */
#include "testing/demo/demo_jobs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "testing/app/app.h"
#include "testing/app/layers.h"

namespace ovra::fixture {
namespace {

constexpr double kDay = 86'400;
// The mean Gregorian year in seconds, 31,556,952.
constexpr double kYear = 365.2425 * kDay;

// clang-format off
constexpr std::array kFirstNames = {
    "Bjørn", "Åse", "Øystein", "Ingrid", "Håkon", "Sølvi", "Kjærsti", "Tor", "Astrid", "Jørgen",
    "Signe", "Ståle", "Mette", "Pål", "Gro", "Åsmund", "Randi", "Knut", "Liv", "Ørjan", "Hege",
    "Trygve", "Borghild", "Even"};
constexpr std::array kLastNames = {
    "Sæther", "Østby", "Bråten", "Haugen", "Lien", "Løkken", "Bjørnstad", "Ødegård", "Hågensen",
    "Næss", "Aas", "Sørlie", "Tjønnås", "Grønli", "Kjærnes", "Fjærli", "Moe", "Rønning", "Dæhli",
    "Skåret", "Øverby"};
constexpr std::array kPlaces = {
    "Åslia", "Bjørkmyra", "Grønnåsen", "Sætermoen", "Furulund", "Tjernåsen", "Kråkmo",
    "Lauvhaugen", "Øvre Holt", "Nedre Bråtan", "Svartåsen", "Storemyr", "Ørnberget", "Granlia",
    "Fjellstølen", "Hærås", "Måsåbekken", "Elgtråkket", "Røysa", "Bjønnåsen", "Løvlia",
    "Kvernhusmyra"};
constexpr std::array kPlanners = {"Kåre Østli", "Marte Bøe", "Jørn Ås", "Vigdis Frøland"};
constexpr std::array kCoordinators = {"Siri Løvås", "Håvard Næss", "Tone Mæhlum"};

// `centre` is in metres; MakeDemoJob() spreads the jobs up to 10 km from it along each axis.
struct Municipality {
  const char* name;
  const char* number;
  const char* region;
  geometry::Point centre;  // EPSG:25833
};
constexpr std::array<Municipality, 12> kMunicipalities = {{
    {"Ringerike", "3305", "Ringerike", {238'000, 6'680'000}},
    {"Hole", "3310", "Ringerike", {246'000, 6'672'000}},
    {"Sigdal", "3319", "Ringerike", {180'000, 6'670'000}},
    {"Ringsaker", "3411", "Hedmarken", {283'000, 6'760'000}},
    {"Løten", "3412", "Hedmarken", {305'000, 6'750'000}},
    {"Elverum", "3420", "Østerdalen", {323'000, 6'760'000}},
    {"Åmot", "3424", "Østerdalen", {322'000, 6'800'000}},
    {"Trysil", "3421", "Østerdalen", {380'000, 6'800'000}},
    {"Våler", "3419", "Solør", {345'000, 6'720'000}},
    {"Sør-Odal", "3415", "Solør", {320'000, 6'680'000}},
    {"Gausdal", "3441", "Gudbrandsdalen", {225'000, 6'800'000}},
    {"Nord-Fron", "3436", "Gudbrandsdalen", {200'000, 6'840'000}},
}};

// The measures, and what the contractor writes about a measure that costs more.
struct MeasureKind {
  const char* collection;
  const char* type;
  const char* short_form;
};
constexpr std::array<MeasureKind, 4> kMeasureKinds = {{
    {"UMPPlantingGeom", "Planting", "PL"},
    {"UMPUngskogpleieGeom", "Ungskogpleie", "UP"},
    {"UMPMarkberedningGeom", "Markberedning", "MB"},
    {"UMPGrofterenskGeom", "Grøfterensk", "GR"},
}};
constexpr std::array kInvoiceComments = {"", "", "", "Bratt terreng, tillegg", "Halv pris",
                                         "Bær plantene 300 m", ""};
// DemoCompany registers the two literal numbers as organisations with the auth server, so a number
// changed here must be changed there too.
constexpr std::array kContractors = {kContractorOrgNum, "100000001", "100000002"};
// clang-format on

template <class T, size_t N>
const T& Pick(const std::array<T, N>& table, int number, int stride = 1) {
  // The modulo keeps the index inside the table. The strides in use share no factor with the
  // length of their table, so each entry is used before one repeats. Job 1 takes first name 7 and
  // last name 11, "Tor Sørlie"; with 24 first and 21 last names, a full name comes back after 168
  // jobs.
  return table[static_cast<size_t>(number * stride) % N];
}

// "d" and seven hex digits fill the first group of a UUID: job 10 is
// "d000000a-5eed-4000-8000-000000000000".
std::string JobId(int number) { return Sprintf("d%07x-5eed-4000-8000-000000000000", number); }

int YearOf(double seconds) { return 1970 + static_cast<int>(seconds / kYear); }

// A stand of 5 to 60 decares beside the job's point.
geometry::Geometry StandNear(geometry::Point where, int number, int measure) {
  // The side is 70 to 249 metres; job 1's first stand has 107, about 11 decares. The stands of a
  // job begin 260 metres apart, more than the longest side, so they do not overlap.
  const double side = 70 + (number * 37 + measure * 53) % 180;
  return Rectangle({where.x + 30 + measure * 260.0, where.y - side / 2}, side, side);
}

// Most measures are ordered; older jobs are further along.
std::string StatusOf(int number, int measure, double age_in_years) {
  // The indices below rest on the sequence in DemoOrderStatuses(), so a status inserted there
  // shifts what is chosen here.
  const std::vector<std::string>& statuses = DemoOrderStatuses();
  // `step` takes each value from 0 to 9 once in ten successive jobs. Job 1's first measure has
  // step 7 and an age of 0.94 years, which gives index 1, "Planlagt".
  const int step = (number * 7 + measure * 3) % 10;
  if (age_in_years > 2) return step < 6 ? statuses[3] : statuses[4];
  if (age_in_years > 1) return statuses[step < 4 ? 1 : step < 7 ? 2 : 3];
  return statuses[step < 6 ? 0 : 1];
}

std::string SeasonOf(int number, int measure, int year) {
  // The season alternates with the measure, while the year depends on the job alone: for job 1 and
  // the year 2027, measure 0 starts "Høsten 2028" and measure 1 "Våren 2028".
  return Sprintf("%s %d", (number + measure) % 2 == 0 ? "Våren" : "Høsten", year + number % 2);
}

ValueMap JobAttributes(int number, double created, double modified) {
  // The stride must be the one that MakeDemoJob() uses, or the municipality named here would not
  // be the one where the job lies.
  const Municipality& municipality = Pick(kMunicipalities, number, 5);
  return {
      {"_globalId", JobId(number)},
      {"_type", "Standard"},
      {"forestOwnerName",
       Sprintf("%s %s", Pick(kFirstNames, number, 7), Pick(kLastNames, number, 11))},
      {"nickName", Sprintf("%s %d", Pick(kPlaces, number, 3), 1 + number % 9)},
      {"muniName", municipality.name},
      {"muniNum", municipality.number},
      {"region", municipality.region},
      {"plannerContactName", Pick(kPlanners, number)},
      {"plannerOrgNum", kOwnerOrgNum},
      {"_created_Date", created},
      {"_modified_Date", modified},
      {"_createdBy", Pick(kPlanners, number)},
      {"_modifiedBy", Pick(kPlanners, number + 1)},
  };
}

}  // namespace

const std::vector<std::string>& DemoOrderStatuses() {
  // Allocated once and never freed, so the reference stays valid even while the process shuts
  // down. StatusOf(), MakeDemoJob() and ChangeAJob() go by position in this list, so its order
  // matters.
  static const auto* const statuses = new std::vector<std::string>{
      "Bestilt", "Planlagt", "Sendt entreprenør", "Oppdrag ferdig", "Arkivert"};
  return *statuses;
}

const std::vector<std::string>& DemoMeasureCollections() {
  static const auto* const names = [] {
    auto* all = new std::vector<std::string>;
    for (const MeasureKind& kind : kMeasureKinds) all->push_back(kind.collection);
    return all;
  }();
  return *names;
}

// An attribute that MakeDemoJob() newly sets on the job must be added here unless the usual layer
// has it, or it is lost when the row is stored. The three suffixes are combined with each kind,
// which makes 12 fields besides the first two.
std::vector<std::string> DemoJobFields() {
  std::vector<std::string> fields = {"region", "plannerContactName"};
  for (const MeasureKind& kind : kMeasureKinds) {
    for (const char* suffix : {"_status", "_coord", "_invoice_comment"}) {
      fields.push_back(Sprintf("_%s%s", kind.collection, suffix));
    }
  }
  return fields;
}

std::vector<std::string> DemoMeasureFields() { return {"_job_nr", "start"}; }

std::string DemoMeasureType(std::string_view collection) {
  const auto kind = std::ranges::find(kMeasureKinds, collection, &MeasureKind::collection);
  // A collection outside the table gives an empty string.
  return kind == kMeasureKinds.end() ? "" : kind->type;
}

DemoJob MakeDemoJob(int number, double now_seconds) {
  // Ages run from 0.05 to 3.04 years. As 89 and 300 share no factor, 300 successive jobs all
  // differ in age; job 1 gets 0.05 + 0.89 = 0.94.
  const double age_in_years = 0.05 + (number * 89 % 300) / 100.0;
  const double created = std::floor(now_seconds - age_in_years * kYear);
  // The last change comes 0 to 199 days after the creation, but no later than a day before now.
  // The youngest job is about 18 days old, so the cap never falls before its creation.
  const double modified = std::min(created + (number * 41 % 200) * kDay, now_seconds - kDay);
  const Municipality& municipality = Pick(kMunicipalities, number, 5);

  DemoJob job{.global_id = JobId(number),
              .attributes = JobAttributes(number, created, modified),
              .where = {municipality.centre.x + (number * 977 % 20'000) - 10'000,
                        municipality.centre.y + (number * 613 % 20'000) - 10'000}};
  std::string job_numbers;
  // Each comparison adds 0 or 1: job 1 has one measure, job 3 two, and job 21, divisible by both,
  // three.
  const int measures = 1 + (number % 7 == 0) + (number % 3 == 0);
  for (int m = 0; m < measures; ++m) {
    const MeasureKind& kind = kMeasureKinds[static_cast<size_t>(number + m * 2) % 4];
    // Three numbers are set aside for each job, which is enough while `measures` stays at three or
    // less. Job 1's first order is 24003.
    const std::string order = Sprintf("%d", 24'000 + number * 3 + m);
    const std::string status = StatusOf(number, m, age_in_years);
    const std::string prefix = Sprintf("_%s", kind.collection);
    // ChangeAJob() builds this key again to find the status, so the two forms must agree.
    job.attributes[prefix + "_status"] = status;
    job.attributes[prefix + "_coord"] = Pick(kCoordinators, number + m);
    job.attributes[prefix + "_invoice_comment"] = Pick(kInvoiceComments, number + m, 3);
    job.attributes[Sprintf("_workTeamOrgNum%s", kind.short_form)] = Pick(kContractors, number + m);
    job_numbers += Sprintf("%s%s (%s)", job_numbers.empty() ? "" : ", ", order, kind.type);

    job.measures.push_back({.collection = kind.collection,
                            .global_id = Sprintf("%s-%s", job.global_id, kind.short_form),
                            .attributes = {{"_parentGlobalId", job.global_id},
                                           {"_type", kind.type},
                                           {"_job_nr", order},
                                           {"start", SeasonOf(number, m, YearOf(created) + 1)},
                                           {"_created_Date", created},
                                           {"_modified_Date", modified}},
                            .stand = StandNear(job.where, number, m)});
    // Finished and archived measures have a completed report. Of those sent to the contractor,
    // only the ones of even-numbered jobs have a report, a started one; earlier statuses have
    // none.
    if (status == DemoOrderStatuses()[3] || status == DemoOrderStatuses()[4]) {
      job.reports.push_back({.global_id = Sprintf("%s_%s", job.global_id, kind.collection),
                             .attributes = {{"workStatus", "Completed"}}});
    } else if (status == DemoOrderStatuses()[2] && number % 2 == 0) {
      job.reports.push_back({.global_id = Sprintf("%s_%s", job.global_id, kind.collection),
                             .attributes = {{"workStatus", "Started"}}});
    }
  }
  // Set after the loop, when the text lists all the orders, such as "24003 (Ungskogpleie)" for job
  // 1.
  job.attributes["_job_nrs"] = job_numbers;
  return job;
}

}  // namespace ovra::fixture
