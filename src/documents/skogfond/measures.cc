/*
 * Builds the fund's records from a silviculture order and checks the finished form. Each builder
 * finds the done work whose global id equals that of the measure geometry, fills a common head,
 * picks a geometry, and then adds codes, counts and a cost of its own kind. Planting and the
 * area-priced measures go through two shared templates, while sowing is assembled by itself. A
 * measure without done work is read through a shared empty object, so its quantities become zero
 * instead of stopping the build. Validation later takes the mixed-species records out of the form
 * and compares their totals with their species counts.
 */
#include "documents/skogfond/measures.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "documents/cost/cost.h"
#include "geo/elevation/client.h"

namespace ovra::skogfond {
namespace {

constexpr std::string_view kAllowedStatuses[] = {"Fakturagrunnlag sendt", "Arkivert",
                                                 "Oppdrag ferdig"};
// Compared with the end of the sub-collection name, so any prefix is accepted but the case must
// match.
constexpr std::string_view kSupportedSuffixes[] = {
    "PlantingGeom", "MarkberedningGeom", "ForhandsryddingGeom", "UngskogpleieGeom",
    "SaaingGeom",   "GrofterenskGeom",   "SkogskadeGeom"};

// The same code that the table in codes.cc gives for "Entreprenør"; the builders write it
// directly, whatever the order says.
constexpr std::string_view kContractor = "2";

// Every done-work value reads as zero or empty for a measure without one.
const OQDoneWork& DoneOrEmpty(const OQDoneWork* done) {
  // Created once on first use and never deleted, so the returned reference stays valid for the
  // rest of the program. It is shared between threads and must stay const.
  static const OQDoneWork* const kNone = new OQDoneWork();
  return done != nullptr ? *done : *kNone;
}

// Empty parts and a zero TEIGNR are left out, but the stand is always added. A title "Planting",
// no TEIGNAVN, TEIGNR 4 and stand 12 give "Planting, 4, 12"; with nothing filled in, the text is
// "0".
std::string Description(std::string_view title, const StandFields& stand) {
  std::vector<std::string> parts;
  if (!title.empty()) parts.emplace_back(title);
  if (!stand.TEIGNAVN.empty()) parts.push_back(stand.TEIGNAVN);
  if (stand.TEIGNR != 0) parts.push_back(std::to_string(stand.TEIGNR));
  parts.push_back(stand.GetStand());
  return text::Join(parts, ", ");
}

// The elevation class of the measure's own geometry; 0 when there is none or the lookup fails.
std::string ElevationClass(const model::ModelWithGeom& geom) {
  // Returning here avoids a request to the elevation service for a measure that has no geometry to
  // ask about.
  if (geom.GetGeometry() == nullptr) return "0";
  const Result<int> zone = elevation::DefaultClient().HoydelagForGeom(*geom.GetGeometry());
  return std::to_string(zone ? *zone : 0);
}

// The head shared by every record, and the record's geometry: the done work's, else the
// measure's.
template <class Geom>
std::pair<SkogfondRecordHead, std::optional<geometry::Geometry>> HeadFor(
    std::string_view creator, std::string_view parent, const Geom& geom, const OQDoneWork* done,
    std::string_view hovedkode, const Clock& clock) {
  // The record takes over the global id of the measure, which is what lets HasGlobalID find a
  // measure in the form. Designated initializers must follow the declaration order of the fields,
  // so a new one cannot be put just anywhere.
  SkogfondRecordHead head{
      .P_GLOBALID = geom.P_GLOBALID,
      .P_CREATED_DATE = oqtime::EpochD(clock),
      .P_CREATEDBY = std::string(creator),
      .P_MODIFIED_DATE = oqtime::EpochD(clock),
      .P_MODIFIEDBY = std::string(creator),
      .P_PARENTGLOBALID = std::string(parent),
      .TILTAKSDATO_DATE = DoneOrEmpty(done).P_CREATED_DATE,
      .BESKRIVELSE = Description(geom.P_TITLE, geom),
      .P_HOVEDKODE = std::string(hovedkode),
  };
  // The result may still be empty when neither source has a geometry. The caller decides whether
  // that is an error.
  std::optional<geometry::Geometry> geometry =
      done != nullptr && done->GetGeometry() != nullptr ? done->Geometry : geom.Geometry;
  return {std::move(head), std::move(geometry)};
}

// The sum of plant counts, which are stored numbers of any size; none beyond 64 bits.
std::optional<int64_t> SumOfCounts(std::initializer_list<int64_t> counts) {
  int64_t sum = 0;
  for (const int64_t count : counts) {
    // The builtin reports overflow instead of running into undefined signed arithmetic. The check
    // is made after each step, so the largest 64-bit value, then 1, then -1 gives no sum although
    // the final result would fit.
    if (__builtin_add_overflow(sum, count, &sum)) return std::nullopt;
  }
  return sum;
}

// A count of the application. One beyond 64 bits is 0, which the application's check refuses
// where a count is needed.
int64_t CountOrZero(std::initializer_list<int64_t> counts) {
  if (const std::optional<int64_t> sum = SumOfCounts(counts)) return *sum;
  log::Warnf("A plant count sum overflows 64 bits, using 0");
  return 0;
}

// The spruce, pine and broadleaf counts of a mixed stand's two lines; zero for any other.
void SplitSpecies(std::string_view treslag, std::string_view kind_1, int64_t count_1,
                  std::string_view kind_2, int64_t count_2, int64_t& gran, int64_t& furu,
                  int64_t& lauv) {
  // Cleared first, so the outputs are defined on the early return too and earlier values in the
  // record cannot remain.
  gran = furu = lauv = 0;
  if (treslag != "7") return;
  // Both lines may fall in the same group and are then added: 100 of "Gran" and 50 of "Sitka" give
  // 150 spruce. A kind outside the three groups is counted in none of them.
  const auto of_group = [&](bool (*in_group)(std::string_view)) {
    return CountOrZero({in_group(kind_1) ? count_1 : 0, in_group(kind_2) ? count_2 : 0});
  };
  gran = of_group(&IsSpruce);
  furu = of_group(&IsPine);
  lauv = of_group(&IsBroadleaf);
}

// Halves away from zero; what does not fit is 0.
int64_t RoundedDecares(double area) {
  const double rounded = std::round(area);
  // Rejects infinities and NaN as well as large values, because converting a double outside the
  // integer's range is undefined. The limit 9e18 lies just below 2^63, about 9.22e18. An area of
  // 12.5 becomes 13.
  if (!std::isfinite(rounded) || std::abs(rounded) > 9e18) return 0;
  return static_cast<int64_t>(rounded);
}

// Shared by new and supplementary planting, which differ in the main code passed in and in one
// field set afterwards. The record type must offer all the fields assigned here.
template <class Record>
Result<Record> PlantingRecord(std::string_view creator, std::string_view parent,
                              const OQPPlantingGeom& geom, const OQSkogkulturStructs& order,
                              std::string_view hovedkode, const Clock& clock) {
  const OQDoneWork* done = order.DoneWorkFor(geom.P_GLOBALID);
  auto [head, geometry] = HeadFor(creator, parent, geom, done, hovedkode, clock);
  // Must come before the geometry is moved into the record. The message is Norwegian like the
  // other texts of the form, and the caller gets no partly filled record.
  if (!geometry) return Errorf("noen av tiltakene mangler geometri");
  Record record;
  record.Head = std::move(head);
  record.SetGeometry(std::move(geometry));
  const PlantedPlants plants = getNumPlantedPlants(geom, done);
  record.ANTALL = plants.total;
  // Planting takes the elevation class already stored on the geometry, so this path makes no
  // request to the elevation service.
  record.HOH = geom.HOYDELAG;
  record.BONITET = BonitetCodeFromString(geom.BONITET);
  record.ARBEIDSKRAFT = kContractor;
  record.MARKSLAG = MarkslagCodeFromString(geom.MARKSLAG);
  // A species text without a code becomes an empty field; it does not fail the build.
  record.TRESLAG = plants.treslag.value_or("");
  record.KOSTNAD = getPlantingCost(geom, done);
  // Two references "A1" and "B2" become "A1, B2"; a single one stands without a separator.
  record.FROPARTI_ID = text::Join(BothRefNrPlants(DoneOrEmpty(done)), ", ");
  record.ANTALL_GRAN = plants.gran;
  record.ANTALL_FURU = plants.furu;
  record.ANTALL_LAUV = plants.lauv;
  record.TITLE = geom.P_TITLE;
  return record;
}

// The fields that the area-priced records share.
template <class Record, class Geom>
Record AreaRecord(std::string_view creator, std::string_view parent, const Geom& geom,
                  const OQSkogkulturStructs& order, std::string_view hovedkode,
                  const Clock& clock) {
  // The builders look up the same done work again for their cost, since only the record is
  // returned from here.
  const OQDoneWork* done = order.DoneWorkFor(geom.P_GLOBALID);
  auto [head, geometry] = HeadFor(creator, parent, geom, done, hovedkode, clock);
  Record record;
  record.Head = std::move(head);
  // An empty geometry is passed on as it is; unlike the planting template, this one never returns
  // an error.
  record.SetGeometry(std::move(geometry));
  record.HOH = ElevationClass(geom);
  record.ARBEIDSKRAFT = kContractor;
  record.TITLE = geom.P_TITLE;
  return record;
}

}  // namespace

// The text form of the stand wins over the number, which is used only when the text is empty.
std::string StandFields::GetStand() const {
  return BESTAND_STR.empty() ? std::to_string(BESTAND) : BESTAND_STR;
}

// Returns the first match, or null for a measure without done work. The pointer refers into the
// order's own list, so it must not outlive the order or a change to that list.
const OQDoneWork* OQSkogkulturStructs::DoneWorkFor(std::string_view global_id) const {
  for (const OQDoneWork& done : DoneWork) {
    if (done.P_GLOBALID == global_id) return &done;
  }
  return nullptr;
}

int64_t OQDoneWork::GetNumPlantedFuru1() const { return IsPine(TREE_KIND) ? NUM_PLANTED : 0; }
int64_t OQDoneWork::GetNumPlantedGran1() const { return IsSpruce(TREE_KIND) ? NUM_PLANTED : 0; }
int64_t OQDoneWork::GetNumPlantedLauv1() const { return IsBroadleaf(TREE_KIND) ? NUM_PLANTED : 0; }
int64_t OQDoneWork::GetNumPlantedFuru2() const { return IsPine(TREE_KIND_2) ? NUM_PLANTED_2 : 0; }
int64_t OQDoneWork::GetNumPlantedGran2() const { return IsSpruce(TREE_KIND_2) ? NUM_PLANTED_2 : 0; }
int64_t OQDoneWork::GetNumPlantedLauv2() const {
  return IsBroadleaf(TREE_KIND_2) ? NUM_PLANTED_2 : 0;
}

std::string UnavailableReason(const OQSkogkulturStructs& order, std::string_view sub_collection) {
  // The status is tested before the kind of measure, so an order that fails both gets the status
  // reason.
  if (!text::ContainsString(kAllowedStatuses, order.JobStatus)) {
    const std::vector<std::string> allowed(std::begin(kAllowedStatuses),
                                           std::end(kAllowedStatuses));
    // The separator carries the inner quotes and the surrounding text the outer ones, so each
    // status appears in its own pair of quotes. An empty status is shown as "Ukjent".
    return "Oppdragets status er '" + (order.JobStatus.empty() ? "Ukjent" : order.JobStatus) +
           "'. Kan ikke sende inn skogfond før oppdraget har en av følgende status: '" +
           text::Join(allowed, "', '") + "'";
  }
  for (const std::string_view suffix : kSupportedSuffixes) {
    if (sub_collection.ends_with(suffix)) return "";
  }
  return "Skogfond støttes foreløpig ikke for denne oppdragstypen i ZedaVudav.";
}

PlantingEtterMarkberedning GetPlantingAfterSoilPreparation(const OQPPlantingGeom& geom) {
  // Any value other than 1 counts as no preparation. The table's "9", for not stated, is never
  // produced here.
  return geom.SOIL_PREPARATION_BOOLEAN == 1 ? "1" : "2";
}

PlantedPlants getNumPlantedPlants(const OQPPlantingGeom& geom, const OQDoneWork* done) {
  const OQDoneWork& work = DoneOrEmpty(done);
  // Whether the stand is mixed depends on the geometry's two species texts, while the total is
  // taken from the done work and is filled in for single-species stands too.
  PlantedPlants plants{.treslag = TreslagCodeFromString(geom.TREE_KIND, geom.TREE_KIND_2),
                       .total = CountOrZero({work.NUM_PLANTED, work.NUM_PLANTED_2})};
  // The group counts follow the species named on the done work. An absent species code is passed
  // as an empty text, which leaves all three at zero.
  SplitSpecies(plants.treslag.value_or(""), work.TREE_KIND, work.NUM_PLANTED, work.TREE_KIND_2,
               work.NUM_PLANTED_2, plants.gran, plants.furu, plants.lauv);
  return plants;
}

std::vector<std::string> BothRefNrPlants(const OQDoneWork& done) {
  std::vector<std::string> refs;
  if (!done.REFNR_PLANTS.empty()) refs.push_back(done.REFNR_PLANTS);
  if (!done.REFNR_PLANTS_2.empty()) refs.push_back(done.REFNR_PLANTS_2);
  return refs;
}

double getPlantingCost(const OQPPlantingGeom& geom, const OQDoneWork* done) {
  // Without done work there are no counts or hours to price, so the cost is 0 before any price
  // text is parsed.
  if (done == nullptr) return 0;
  const double planted_1 = static_cast<double>(done->NUM_PLANTED);
  const double planted_2 = static_cast<double>(done->NUM_PLANTED_2);
  const double plants = cost::parseFloat(geom.PLANT_PRICE_2_DECIMAL2) * planted_2 +
                        cost::parseFloat(geom.PLANT_PRICE_DECIMAL2) * planted_1;
  // Carrying is charged only when the flag is exactly 1, and it is added under both price models.
  const double carry =
      geom.FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN == 1
          ? done->HOURS_CARRIED_PLANTS * static_cast<double>(geom.HOUR_PRICE_TO_CARRY_PLANTS)
          : 0;
  const double work_price = cost::parseFloat(geom.WORK_PRICE_DECIMAL2);
  if (geom.PRICE_MODEL == cost::kTimespris) {
    double hours = cost::parseFloat(done->HOURS_DECIMAL2);
    // The whole-number hours step in only when the decimal text reads as zero. With 8 hours at 500
    // the work part is 4000, independent of the number of plants.
    if (hours == 0 && done->HOURS > 0) hours = static_cast<double>(done->HOURS);
    return carry + plants + hours * work_price;
  }
  const double work_price_2 =
      cost::parseFloatWithFallback(geom.WORK_PRICE_2_DECIMAL2, geom.WORK_PRICE_DECIMAL2);
  return carry + plants + work_price_2 * planted_2 + work_price * planted_1;
}

Result<OQSkogfondNyplanting> NewSkogfondNyplanting(std::string_view creator,
                                                   std::string_view parent,
                                                   const OQPPlantingGeom& geom,
                                                   const OQSkogkulturStructs& order,
                                                   const Clock& clock) {
  // A missing geometry leaves the function here with the template's error, so the line below sees
  // only a complete record.
  ASSIGN_OR_RETURN(OQSkogfondNyplanting record, PlantingRecord<OQSkogfondNyplanting>(
                                                    creator, parent, geom, order, "120", clock));
  record.PLANTING_ETTER_MARKBEREDNING = GetPlantingAfterSoilPreparation(geom);
  return record;
}

Result<OQSkogfondSuppleringsplanting> NewSkogfondSuppleringsplanting(
    std::string_view creator, std::string_view parent, const OQPPlantingGeom& geom,
    const OQSkogkulturStructs& order, const Clock& clock) {
  ASSIGN_OR_RETURN(
      OQSkogfondSuppleringsplanting record,
      PlantingRecord<OQSkogfondSuppleringsplanting>(creator, parent, geom, order, "130", clock));
  // Always this code, which the table gives for "Tilfredsstiller min"; nothing in the order
  // changes it.
  record.TETTHET_ETTER_SUPPLERING = "1";
  return record;
}

Result<OQSkogfondSaaing> NewSkogfondSaaing(std::string_view creator, std::string_view parent,
                                           const OQPSaaingGeom& geom,
                                           const OQSkogkulturStructs& order, const Clock& clock) {
  const OQDoneWork* done = order.DoneWorkFor(geom.P_GLOBALID);
  const OQDoneWork& work = DoneOrEmpty(done);
  auto [head, geometry] = HeadFor(creator, parent, geom, done, "122", clock);
  OQSkogfondSaaing record;
  record.Head = std::move(head);
  record.SetGeometry(std::move(geometry));
  // For sowing the quantity is grams of seed, not a number of plants.
  record.ANTALL = work.SEEDS_GRAMS_TOTAL;
  record.HOH = ElevationClass(geom);
  record.BONITET = geom.BONITET;
  record.ARBEIDSKRAFT = kContractor;
  record.MARKSLAG = MarkslagCodeFromString(geom.MARKSLAG);
  // The species come from the done work here, whereas the planting records take them from the
  // geometry.
  record.TRESLAG = TreslagCodeFromString(work.TREE_KIND, work.TREE_KIND_2).value_or("");
  record.KOSTNAD =
      cost::GetSaaingCost(geom.PRICE_MODEL, geom.PRICE, work.AREA, work.HOURS, work.HOURS_DECIMAL2);
  record.FROPARTI_ID = work.SEEDS_REF_NR;
  // Reads the species code just stored, so TRESLAG has to be set first.
  SplitSpecies(record.TRESLAG, work.TREE_KIND, work.NUM_PLANTED, work.TREE_KIND_2,
               work.NUM_PLANTED_2, record.ANTALL_GRAN, record.ANTALL_FURU, record.ANTALL_LAUV);
  record.TITLE = geom.P_TITLE;
  return record;
}

Result<OQSkogfondMarkberedning> NewSkogfondMarkberedning(std::string_view creator,
                                                         std::string_view parent,
                                                         const OQPMarkberedningGeom& geom,
                                                         const OQSkogkulturStructs& order,
                                                         const Clock& clock) {
  // The template fills the head, geometry and elevation class; what follows adds only the fields
  // special to this measure. The other area-priced builders below work the same way.
  auto record = AreaRecord<OQSkogfondMarkberedning>(creator, parent, geom, order, "101", clock);
  const OQDoneWork& work = DoneOrEmpty(order.DoneWorkFor(geom.P_GLOBALID));
  // A method text that is not an exact key leaves this field empty.
  record.METODE_MARKBEREDNING = MetodeMarkberedningCodeFromString(geom.TYPE_MB);
  record.KOSTNAD = cost::GetMarkberedningCost(geom.PRICE_MODEL, geom.PRICE, work.AREA, work.HOURS,
                                              work.HOURS_DECIMAL2);
  return record;
}

Result<OQSkogfondForhandsryddTynning> NewSkogfondforhandsryddtynning(
    std::string_view creator, std::string_view parent, const OQPForhandsryddingGeom& geom,
    const OQSkogkulturStructs& order, const Clock& clock) {
  auto record =
      AreaRecord<OQSkogfondForhandsryddTynning>(creator, parent, geom, order, "143", clock);
  const OQDoneWork& work = DoneOrEmpty(order.DoneWorkFor(geom.P_GLOBALID));
  record.KOSTNAD = cost::GetForhandsryddingCost(geom.PRICE_MODEL, geom.PRICE, work.AREA, work.HOURS,
                                                work.HOURS_DECIMAL2);
  return record;
}

Result<OQSkogfondUngskogpleie> NewSkogfondUngskogpleie(std::string_view creator,
                                                       std::string_view parent,
                                                       const OQPUngskogpleieGeom& geom,
                                                       const OQSkogkulturStructs& order,
                                                       const Clock& clock) {
  auto record = AreaRecord<OQSkogfondUngskogpleie>(creator, parent, geom, order, "133", clock);
  const OQDoneWork& work = DoneOrEmpty(order.DoneWorkFor(geom.P_GLOBALID));
  record.KOSTNAD = cost::GetUngskogpleieCost(geom.PRICE_MODEL, geom.PRICE, work.AREA, work.HOURS,
                                             work.HOURS_DECIMAL2);
  return record;
}

Result<OQSkogfondGrofteBekkerensk> NewSkogfondGrofterensk(std::string_view creator,
                                                          std::string_view parent,
                                                          const OQPGrofterenskGeom& geom,
                                                          const OQSkogkulturStructs& order,
                                                          const Clock& clock) {
  auto record = AreaRecord<OQSkogfondGrofteBekkerensk>(creator, parent, geom, order, "003", clock);
  const OQDoneWork& work = DoneOrEmpty(order.DoneWorkFor(geom.P_GLOBALID));
  // Ditch cleaning is measured in metres, and those metres are also what the cost function
  // receives in place of the area. The area is only reported, rounded to a whole number.
  record.ANTALL = work.METERS_GROFTERENSK;
  record.AREAL = RoundedDecares(work.AREA);
  record.GROFTETYPE = work.GROFTERENSK_TYPE;
  record.KOSTNAD = cost::GetGrofterenskCost(geom.PRICE_MODEL, geom.PRICE, work.METERS_GROFTERENSK,
                                            work.HOURS, work.HOURS_DECIMAL2);
  return record;
}

Result<OQSkogfondSkogskade> NewSkogfondSkogskade(std::string_view creator, std::string_view parent,
                                                 const OQPSkogskadeGeom& geom,
                                                 const OQSkogkulturStructs& order,
                                                 const Clock& clock) {
  auto record = AreaRecord<OQSkogfondSkogskade>(creator, parent, geom, order, "142", clock);
  const OQDoneWork& work = DoneOrEmpty(order.DoneWorkFor(geom.P_GLOBALID));
  // Site index and damage measure are copied as stored, without a lookup in the code tables.
  record.BONITET = geom.BONITET;
  record.TILTAK_SKOGSKADE = geom.TILTAK_SKOGSKADE;
  record.KOSTNAD = cost::GetSkogskadeCost(geom.PRICE_MODEL, geom.PRICE, work.AREA, work.HOURS,
                                          work.HOURS_DECIMAL2);
  return record;
}

std::vector<const MixedTreekind*> GetMixedTreeKind(const OQSkogfondStructs& form) {
  std::vector<const MixedTreekind*> mixed;
  // One generic lambda serves three vectors of different record types, each converted to the
  // common base pointer. The pointers become invalid if the form's vectors grow or the form is
  // destroyed.
  const auto collect = [&](const auto& records) {
    for (const auto& record : records) {
      if (record.TRESLAG == "7") mixed.push_back(&record);
    }
  };
  collect(form.Nyplanting);
  collect(form.Suppleringsplanting);
  collect(form.Saaing);
  return mixed;
}

// Stops at the first record that does not add up, in the order of GetMixedTreeKind. A form without
// mixed records passes, since there is nothing to compare.
Status Validate(const OQSkogfondStructs& form) {
  for (const MixedTreekind* record : GetMixedTreeKind(form)) {
    const int64_t total = record->GetTotalPlanted();
    // Species counts that overflow together are no sum of the total, whatever they wrap round to.
    if (SumOfCounts({record->GetNumPlanGran(), record->GetNumPlanFuru(),
                     record->GetNumPlanLauv()}) == total) {
      continue;
    }
    return Errorf(
        "tiltak %v med treslag 'blandet' og totalt antall planter '%v' er ikke lik summen for "
        "antall gran '%v', antall furu '%v' og antall lauv '%v'",
        record->GetActionType(), total, record->GetNumPlanGran(), record->GetNumPlanFuru(),
        record->GetNumPlanLauv());
  }
  return {};
}

// Every record list of the form must be named below, because a new kind of measure that is left
// out would not be found. The comparison is exact, and an empty form gives false.
bool HasGlobalID(const OQSkogfondStructs& form, std::string_view global_id) {
  bool found = false;
  const auto search = [&](const auto& records) {
    for (const auto& record : records) found |= record.Head.P_GLOBALID == global_id;
  };
  search(form.Nyplanting);
  search(form.Suppleringsplanting);
  search(form.Markberedning);
  search(form.ForhandsryddTynning);
  search(form.Ungskogpleie);
  search(form.GrofteBekkerensk);
  search(form.Saaing);
  search(form.Skogskade);
  return found;
}

}  // namespace ovra::skogfond
