// The records of a forest-fund application: the content of a finished silviculture order as the
// forest-fund module reads it, and the form that is built from it, one record per measure.
//
// All are collection records, read and written by their JSON keys; dates are seconds since 1970.
// (The billing tables keep records of the same names with other fields; the two are never
// exchanged.) Plain values: threads may share one that nobody changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"
#include "model/records/job_records.h"
#include "model/records/model_with_geom.h"

namespace ovra::skogfond {

// --- The order

struct OQRAravadaded : model::ModelWithGeom {
  std::string P_GLOBALID;
  std::string FORESTOWNEREMAIL;
  std::string PLANNEREMAIL;
  std::string PLANNERORGNUM;
  // A number, or a text of digits where the collection keeps the leading zero ("0301").
  Value MUNINUM;
  // A key absent from the JSON leaves the 0, so "not given" and 0 look the same to a reader.
  int64_t GRIDNUM = 0;
  int64_t HOLDINGNUM = 0;
  std::string FORESTOWNERNAME;
};
// The quoted text is the stored key. A member can be renamed freely, but a changed key no longer
// finds what is stored under the old one.
RECORD(OQRAravadaded) = {
    FIELD(P_GLOBALID, "_globalId"),      FIELD(FORESTOWNEREMAIL, "forestOwnerEmail"),
    FIELD(PLANNEREMAIL, "plannerEmail"), FIELD(PLANNERORGNUM, "plannerOrgNum"),
    FIELD(MUNINUM, "muniNum"),           FIELD(GRIDNUM, "gridNum"),
    FIELD(HOLDINGNUM, "holdingNum"),     FIELD(FORESTOWNERNAME, "forestOwnerName"),
};

// The stand that every measure geometry names: "bestand_str", else the number as digits.
struct StandFields {
  // Wins over the number when it is set, which allows stands such as "7b".
  std::string BESTAND_STR;
  // With no text and no number the stand reads "0", and that 0 does reach the description of the
  // record.
  int64_t BESTAND = 0;
  std::string TEIGNAVN;
  int64_t TEIGNR = 0;

  std::string GetStand() const;
};

// Holds up to two plant lines, each with a kind and prices of its own. The prices are texts,
// unlike the whole-number PRICE of the other measures.
struct OQPPlantingGeom : model::ModelWithGeom, StandFields {
  double AREA = 0;
  std::string BONITET;
  // The height class as stated in the order. It goes unchanged into HOH of the planting record,
  // which saves the call to the elevation service.
  std::string HOYDELAG;
  std::string JOB_TYPE;
  std::string MARKSLAG;
  // The price of one plant in the second line, as text with a decimal comma. In the tests "4" for
  // 400 plants adds 1600, and "3,5" for 600 of the first line adds 2100.
  std::string PLANT_PRICE_2_DECIMAL2;
  std::string PLANT_PRICE_DECIMAL2;
  // Decides what the work price is multiplied by: plants for "Per plante", hours for "Timespris".
  std::string PRICE_MODEL;
  std::string P_GLOBALID;
  std::string P_TITLE;
  std::string P_TYPE;
  std::string TREE_KIND;
  // Empty when a single species is planted. When both kinds are set, the record gets the mixed
  // code "7" and its counts by species are filled in.
  std::string TREE_KIND_2;
  std::string WORK_PRICE_DECIMAL2;
  // When this is empty the first work price serves both lines: with "5" there, the 400 plants of
  // the second line cost 2000 in work.
  std::string WORK_PRICE_2_DECIMAL2;
  int64_t SOIL_PREPARATION_BOOLEAN = 0;
  int64_t FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN = 0;
  // Multiplied by the done work's HOURS_CARRIED_PLANTS: 400 for 1.5 hours adds 600 to the cost.
  int64_t HOUR_PRICE_TO_CARRY_PLANTS = 0;
};
// StandFields has no table of its own, so its four members are listed here and in each of the
// other measure tables. Left out of one, they would keep their defaults and GetStand would answer
// "0".
RECORD(OQPPlantingGeom) = {
    FIELD(AREA, "area"),
    FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),
    FIELD(BONITET, "bonitet"),
    FIELD(HOYDELAG, "hoydelag"),
    FIELD(JOB_TYPE, "job_type"),
    FIELD(MARKSLAG, "markslag"),
    FIELD(PLANT_PRICE_2_DECIMAL2, "plant_price_2_Decimal2"),
    FIELD(PLANT_PRICE_DECIMAL2, "plant_price_Decimal2"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_TITLE, "_title"),
    FIELD(P_TYPE, "_type"),
    FIELD(TEIGNAVN, "teignavn"),
    FIELD(TEIGNR, "teignr"),
    FIELD(TREE_KIND, "tree_kind"),
    FIELD(TREE_KIND_2, "tree_kind_2"),
    FIELD(WORK_PRICE_DECIMAL2, "work_price_Decimal2"),
    FIELD(WORK_PRICE_2_DECIMAL2, "work_price_2_Decimal2"),
    FIELD(SOIL_PREPARATION_BOOLEAN, "soil_preparation_Boolean"),
    FIELD(FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN, "forestowner_covers_cost_for_300_m_Boolean"),
    FIELD(HOUR_PRICE_TO_CARRY_PLANTS, "hour_price_to_carry_plants"),
};

// States neither height class, site class nor area. The height is looked up from the geometry, the
// area is taken from the done work, and the site class of the record stays empty.
struct OQPMarkberedningGeom : model::ModelWithGeom, StandFields {
  std::string P_GLOBALID;
  std::string P_TITLE;
  // Matched with regard to case when the method code is looked up: "Til planting" gives "2", while
  // a text not in the table gives an empty code.
  std::string TYPE_MB;
  // Names the unit that PRICE is for. "Per dekar" takes the done area, "Timespris" the hours and
  // "Per meter" the metres of ditch, so 8 decares at 90 cost 720.
  std::string PRICE_MODEL;
  int64_t PRICE = 0;
};
RECORD(OQPMarkberedningGeom) = {
    FIELD(P_GLOBALID, "_globalId"), FIELD(BESTAND_STR, "bestand_str"), FIELD(BESTAND, "bestand"),
    FIELD(TEIGNAVN, "teignavn"),    FIELD(TEIGNR, "teignr"),           FIELD(P_TITLE, "_title"),
    FIELD(TYPE_MB, "type_mb"),      FIELD(PRICE_MODEL, "price_model"), FIELD(PRICE, "price"),
};

struct OQPForhandsryddingGeom : model::ModelWithGeom, StandFields {
  std::string P_GLOBALID;
  double P_CREATED_DATE = 0;
  double AREA = 0;
  std::string P_TITLE;
  std::string PRICE_MODEL;
  // A whole number, but the cost need not be one, since hours and areas can have decimals.
  int64_t PRICE = 0;
};
RECORD(OQPForhandsryddingGeom) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),
    FIELD(TEIGNAVN, "teignavn"),
    FIELD(TEIGNR, "teignr"),
    FIELD(AREA, "area"),
    FIELD(P_TITLE, "_title"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(PRICE, "price"),
};

struct OQPUngskogpleieGeom : model::ModelWithGeom, StandFields {
  std::string P_GLOBALID;
  std::string TREE_KIND;
  // The cost goes by the area in the done work, not by this one: 5.5 reported decares at 300 give
  // 1650 even when this is 0.
  double AREA = 0;
  std::string P_TITLE;
  std::string PRICE_MODEL;
  int64_t PRICE = 0;
};
RECORD(OQPUngskogpleieGeom) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),
    FIELD(TEIGNAVN, "teignavn"),
    FIELD(TEIGNR, "teignr"),
    FIELD(TREE_KIND, "tree_kind"),
    FIELD(AREA, "area"),
    FIELD(P_TITLE, "_title"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(PRICE, "price"),
};

// Priced by length in the tests: with "Per meter" the 120 metres of the done work at 15 cost 1800,
// and the area plays no part.
struct OQPGrofterenskGeom : model::ModelWithGeom, StandFields {
  std::string P_GLOBALID;
  double AREA = 0;
  std::string P_TITLE;
  std::string PRICE_MODEL;
  int64_t PRICE = 0;
};
RECORD(OQPGrofterenskGeom) = {
    FIELD(P_GLOBALID, "_globalId"), FIELD(BESTAND_STR, "bestand_str"), FIELD(BESTAND, "bestand"),
    FIELD(TEIGNAVN, "teignavn"),    FIELD(TEIGNR, "teignr"),           FIELD(AREA, "area"),
    FIELD(P_TITLE, "_title"),       FIELD(PRICE_MODEL, "price_model"), FIELD(PRICE, "price"),
};

// Has no species of its own; the record takes kinds, counts and seed reference from the done work.
struct OQPSaaingGeom : model::ModelWithGeom, StandFields {
  std::string P_GLOBALID;
  // Copied to the record as it stands, "14" staying "14", whereas a planting's "17" is turned into
  // the code "4".
  std::string BONITET;
  // Turned into a code, with regard to case: "Myr" becomes "8".
  std::string MARKSLAG;
  double AREA = 0;
  std::string P_TITLE;
  std::string PRICE_MODEL;
  int64_t PRICE = 0;
};
RECORD(OQPSaaingGeom) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(TEIGNAVN, "teignavn"),
    FIELD(BESTAND_STR, "bestand_str"),
    FIELD(BESTAND, "bestand"),
    FIELD(BONITET, "bonitet"),
    FIELD(TEIGNR, "teignr"),
    FIELD(MARKSLAG, "markslag"),
    FIELD(AREA, "area"),
    FIELD(P_TITLE, "_title"),
    FIELD(PRICE_MODEL, "price_model"),
    FIELD(PRICE, "price"),
};

struct OQPSkogskadeGeom : model::ModelWithGeom, StandFields {
  std::string P_GLOBALID;
  std::string BONITET;
  std::string MARKSLAG;
  double AREA = 0;
  std::string P_TITLE;
  // Copied to the record as text, not as a code.
  std::string TILTAK_SKOGSKADE;
  std::string PRICE_MODEL;
  int64_t PRICE = 0;
};
RECORD(OQPSkogskadeGeom) = {
    FIELD(P_GLOBALID, "_globalId"),    FIELD(TEIGNAVN, "teignavn"),
    FIELD(BESTAND_STR, "bestand_str"), FIELD(BESTAND, "bestand"),
    FIELD(BONITET, "bonitet"),         FIELD(TEIGNR, "teignr"),
    FIELD(MARKSLAG, "markslag"),       FIELD(AREA, "area"),
    FIELD(P_TITLE, "_title"),          FIELD(TILTAK_SKOGSKADE, "tiltak_skogskade"),
    FIELD(PRICE_MODEL, "price_model"), FIELD(PRICE, "price"),
};

// The work reported for one measure geometry, which it names by its global id.
struct OQDoneWork : model::ModelWithGeom {
  // Equal to the id of the measure geometry. The measures of all kinds share one list of done
  // work, so an id used by two measures would give both the same entry.
  std::string P_GLOBALID;
  // Becomes TILTAKSDATO_DATE of the record, which is 0 when this is not set.
  double P_CREATED_DATE = 0;
  double AREA = 0;  // Decares.
  // Becomes ANTALL of the ditch record, and is the quantity for a price per metre.
  int64_t METERS_GROFTERENSK = 0;
  std::string GROFTERENSK_TYPE;
  std::string TREE_KIND;
  std::string PLANT_TYPE;
  // May be any 64-bit number, so sums of the two counts must be checked for overflow; such a sum
  // counts as 0 and is logged.
  int64_t NUM_PLANTED = 0;
  // Joined with the reference of the second line in the planting record: "R1" and "R2" become "R1,
  // R2".
  std::string REFNR_PLANTS;
  std::string TREE_KIND_2;
  std::string PLANT_TYPE_2;
  int64_t NUM_PLANTED_2 = 0;
  std::string REFNR_PLANTS_2;
  // Becomes ANTALL of a sowing record, where a planting record has the number of plants.
  int64_t SEEDS_GRAMS_TOTAL = 0;
  std::string SEEDS_REF_NR;
  int64_t HOURS = 0;
  // Goes before HOURS when it is filled in: "2,5" beats 3. An empty text falls back on HOURS, and
  // so does "0" when a planting is priced by the hour.
  std::string HOURS_DECIMAL2;
  std::string P_TITLE;
  int64_t FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN = 0;
  double HOURS_CARRIED_PLANTS = 0;

  // "num_planted" or "num_planted_2" when that line's tree kind is in the species group.
  int64_t GetNumPlantedFuru1() const;
  // With 600 "Sitka" and 400 "Furu" in the two lines, GetNumPlantedGran1 gives 600,
  // GetNumPlantedFuru2 gives 400, and the other four give 0.
  int64_t GetNumPlantedGran1() const;
  int64_t GetNumPlantedLauv1() const;
  // A record's count for one species is the sum of both lines, so two lines of "Furu" are added
  // together.
  int64_t GetNumPlantedFuru2() const;
  int64_t GetNumPlantedGran2() const;
  int64_t GetNumPlantedLauv2() const;
};
RECORD(OQDoneWork) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(AREA, "area"),
    FIELD(METERS_GROFTERENSK, "meters_grofterensk"),
    FIELD(GROFTERENSK_TYPE, "grofterensk_type"),
    FIELD(TREE_KIND, "tree_kind"),
    FIELD(PLANT_TYPE, "plant_type"),
    FIELD(NUM_PLANTED, "num_planted"),
    FIELD(REFNR_PLANTS, "refnr_plants"),
    FIELD(TREE_KIND_2, "tree_kind_2"),
    FIELD(PLANT_TYPE_2, "plant_type_2"),
    FIELD(NUM_PLANTED_2, "num_planted_2"),
    FIELD(REFNR_PLANTS_2, "refnr_plants_2"),
    FIELD(SEEDS_GRAMS_TOTAL, "seeds_grams_total"),
    FIELD(SEEDS_REF_NR, "seeds_ref_nr"),
    FIELD(HOURS, "hours"),
    FIELD(HOURS_DECIMAL2, "hours_Decimal2"),
    FIELD(P_TITLE, "_title"),
    FIELD(FORESTOWNER_COVERS_COST_FOR_300_M_BOOLEAN, "forestowner_covers_cost_for_300_m_Boolean"),
    FIELD(HOURS_CARRIED_PLANTS, "hours_carried_plants"),
};

// The whole input for building a form. Measures lie in one list per kind, and the builders need
// this struct beside the measure in order to find its done work.
struct OQSkogkulturStructs {
  OQRAravadaded Order;
  // Has to be 'Fakturagrunnlag sendt', 'Arkivert' or 'Oppdrag ferdig' before the order can be sent
  // in.
  std::string JobStatus;
  std::vector<OQPPlantingGeom> Planting;
  std::vector<OQPMarkberedningGeom> Markberedning;
  std::vector<OQPForhandsryddingGeom> Forhandsrydding;
  std::vector<OQPUngskogpleieGeom> Ungskogpleie;
  std::vector<OQPGrofterenskGeom> Grofterensk;
  std::vector<OQPSaaingGeom> Saaing;
  std::vector<OQPSkogskadeGeom> Skogskade;
  // One list for all kinds of measure. Pointers from DoneWorkFor point into it, so they must not
  // be kept across a change to the list or beyond the life of this struct.
  std::vector<OQDoneWork> DoneWork;
  std::vector<model::OQFakturalinje> Fakturalinjer;

  // The first done work with the geometry's global id; null when there is none.
  const OQDoneWork* DoneWorkFor(std::string_view global_id) const;
};
RECORD(OQSkogkulturStructs) = {
    FIELD(Order, "order"),
    FIELD(JobStatus, "jobStatus"),
    FIELD(Planting, "planting"),
    FIELD(Markberedning, "markberedning"),
    FIELD(Forhandsrydding, "forhandsrydding"),
    FIELD(Ungskogpleie, "ungskogpleie"),
    FIELD(Grofterensk, "grofterensk"),
    FIELD(Saaing, "saaing"),
    FIELD(Skogskade, "skogskade"),
    FIELD(DoneWork, "doneWork"),
    FIELD(Fakturalinjer, "fakturalinjer"),
};

// --- The form

// The owner and invoice record of the form, which the admin service fills.
struct OQSkogfond : model::ModelWithGeom {
  // The measure records refer to this id as their parent. HasGlobalID does not match it, as it
  // looks for measures.
  std::string P_GLOBALID;
  double P_CREATED_DATE = 0;
  std::string P_CREATEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_MODIFIEDBY;
  std::string P_SUBCOLLECTION;
  std::string P_PARENTGLOBALID;
  std::string INVOICE;  // The invoice number.
  std::string FORESTOWNEREMAIL;
  std::string COPYEMAIL;
  // Text, so that a leading zero as in "0301" is kept.
  std::string KOMNR;
  int64_t GARDSNR = 0;
  int64_t BRUKSNR = 0;
  // May be left empty in the application, which BRUKSNR may not.
  int64_t FESTENR = 0;
  std::string SKOGEIERNAVN;
  std::string SKOGFONDSKONTO;
};
RECORD(OQSkogfond) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_SUBCOLLECTION, "_subCollection"),
    FIELD(P_PARENTGLOBALID, "_parentGlobalId"),
    FIELD(INVOICE, "invoice"),
    FIELD(FORESTOWNEREMAIL, "forestowneremail"),
    FIELD(COPYEMAIL, "copyemail"),
    FIELD(KOMNR, "komnr"),
    FIELD(GARDSNR, "gardsnr"),
    FIELD(BRUKSNR, "bruksnr"),
    FIELD(FESTENR, "festenr"),
    FIELD(SKOGEIERNAVN, "skogeiernavn"),
    FIELD(SKOGFONDSKONTO, "skogfondskonto"),
};

// The head that every measure record starts with.
struct SkogfondRecordHead {
  std::string P_GLOBALID;  // That of the measure geometry the record came from.
  double P_CREATED_DATE = 0;
  std::string P_CREATEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_MODIFIEDBY;
  std::string P_PARENTGLOBALID;  // The form's owner and invoice record.
  // Taken from the done work, hence 0 for a measure that is planned but not reported.
  double TILTAKSDATO_DATE = 0;   // The date of the measure.
  // Title, parcel name, parcel number and stand, joined by commas: "Planting, Nordteigen, 3, 12".
  // An empty name and a parcel number of 0 are left out.
  std::string BESKRIVELSE;
  // Text, because codes can start with zeros: ditches have "003". The builder sets it, so one
  // planting gives "120" as a new planting and "130" as a supplementary one.
  std::string P_HOVEDKODE;  // The fund's main code of the measure.
};
RECORD(SkogfondRecordHead) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_PARENTGLOBALID, "_parentGlobalId"),
    FIELD(TILTAKSDATO_DATE, "tiltaksdato_Date"),
    FIELD(BESKRIVELSE, "beskrivelse"),
    FIELD(P_HOVEDKODE, "_hovedkode"),
};

// The view of the three records that can hold mixed species.
class MixedTreekind {
 public:
  // Names the measure in the message of a failed validation.
  virtual std::string GetActionType() const = 0;
  virtual int64_t GetNumPlanFuru() const = 0;
  virtual int64_t GetNumPlanGran() const = 0;
  virtual int64_t GetNumPlanLauv() const = 0;
  // Must equal the sum of the three counts above when the species code is "7"; otherwise the form
  // is refused. For sowing it is compared although it is grams.
  virtual int64_t GetTotalPlanted() const = 0;

 protected:
  // Protected and not virtual: a record cannot be deleted through this view, which owns nothing.
  // The form's lists own the records.
  ~MixedTreekind() = default;
};

// What the planting and sowing records share besides the head.
#define OVRA_SKOGFOND_SPECIES_MEMBERS                             \
  int64_t ANTALL = 0;                                             \
  std::string HOH;                                                \
  std::string BONITET;                                            \
  std::string ARBEIDSKRAFT;                                       \
  std::string MARKSLAG;                                           \
  std::string TRESLAG;                                            \
  double KOSTNAD = 0;                                             \
  std::string FROPARTI_ID;                                        \
  int64_t ANTALL_GRAN = 0;                                        \
  int64_t ANTALL_FURU = 0;                                        \
  int64_t ANTALL_LAUV = 0;                                        \
  std::string TITLE;                                              \
  int64_t GetNumPlanFuru() const override { return ANTALL_FURU; } \
  int64_t GetNumPlanGran() const override { return ANTALL_GRAN; } \
  int64_t GetNumPlanLauv() const override { return ANTALL_LAUV; } \
  int64_t GetTotalPlanted() const override { return ANTALL; }

// The macro pastes in members and overrides but no table entries. A member added to it must also
// be entered in the three tables by hand, or it is not stored.
struct OQSkogfondNyplanting final : model::ModelWithGeom, MixedTreekind {
  SkogfondRecordHead Head;
  OVRA_SKOGFOND_SPECIES_MEMBERS
  std::string PLANTING_ETTER_MARKBEREDNING;

  std::string GetActionType() const override { return "nyplanting"; }
};
// Entries are written in this order, after those of the head.
RECORD(OQSkogfondNyplanting) = {
    EMBED(Head),
    FIELD(ANTALL, "antall"),
    FIELD(HOH, "hoh"),
    FIELD(BONITET, "bonitet"),
    FIELD(ARBEIDSKRAFT, "arbeidskraft"),
    FIELD(MARKSLAG, "markslag"),
    FIELD(TRESLAG, "treslag"),
    FIELD(KOSTNAD, "kostnad"),
    FIELD(FROPARTI_ID, "froparti_id"),
    FIELD(PLANTING_ETTER_MARKBEREDNING, "planting_etter_markberedning"),
    FIELD(ANTALL_GRAN, "antall_gran"),
    FIELD(ANTALL_FURU, "antall_furu"),
    FIELD(ANTALL_LAUV, "antall_lauv"),
    FIELD(TITLE, "_title"),
};

// Built from the same planting geometry as a new planting; what differs is the main code and the
// density field.
struct OQSkogfondSuppleringsplanting final : model::ModelWithGeom, MixedTreekind {
  SkogfondRecordHead Head;
  OVRA_SKOGFOND_SPECIES_MEMBERS
  std::string TETTHET_ETTER_SUPPLERING;

  std::string GetActionType() const override { return "suppleringsplanting"; }
};
RECORD(OQSkogfondSuppleringsplanting) = {
    EMBED(Head),
    FIELD(ANTALL, "antall"),
    FIELD(HOH, "hoh"),
    FIELD(BONITET, "bonitet"),
    FIELD(ARBEIDSKRAFT, "arbeidskraft"),
    FIELD(MARKSLAG, "markslag"),
    FIELD(TRESLAG, "treslag"),
    FIELD(KOSTNAD, "kostnad"),
    FIELD(TETTHET_ETTER_SUPPLERING, "tetthet_etter_supplering"),
    FIELD(FROPARTI_ID, "froparti_id"),
    FIELD(ANTALL_GRAN, "antall_gran"),
    FIELD(ANTALL_FURU, "antall_furu"),
    FIELD(ANTALL_LAUV, "antall_lauv"),
    FIELD(TITLE, "_title"),
};

// "antall" is grams of seed.
struct OQSkogfondSaaing final : model::ModelWithGeom, MixedTreekind {
  SkogfondRecordHead Head;
  OVRA_SKOGFOND_SPECIES_MEMBERS

  std::string GetActionType() const override { return "såing"; }
};
// The title is stored under "title" here but under "_title" in the two planting records, so code
// that reads the JSON must go by each table.
RECORD(OQSkogfondSaaing) = {
    EMBED(Head),
    FIELD(ANTALL, "antall"),
    FIELD(HOH, "hoh"),
    FIELD(BONITET, "bonitet"),
    FIELD(ARBEIDSKRAFT, "arbeidskraft"),
    FIELD(MARKSLAG, "markslag"),
    FIELD(TRESLAG, "treslag"),
    FIELD(KOSTNAD, "kostnad"),
    FIELD(FROPARTI_ID, "froparti_id"),
    FIELD(ANTALL_GRAN, "antall_gran"),
    FIELD(ANTALL_FURU, "antall_furu"),
    FIELD(ANTALL_LAUV, "antall_lauv"),
    FIELD(TITLE, "title"),
};

#undef OVRA_SKOGFOND_SPECIES_MEMBERS

struct OQSkogfondMarkberedning : model::ModelWithGeom {
  SkogfondRecordHead Head;
  // The height class as a code: 353 m gives "4". It is "0" when the elevation service does not
  // answer, so "0" stands for an unknown height.
  std::string HOH;
  // Empty in the built record, since the geometry states no site class.
  std::string BONITET;
  std::string ARBEIDSKRAFT;
  std::string METODE_MARKBEREDNING;
  double KOSTNAD = 0;
  std::string TITLE;
};
RECORD(OQSkogfondMarkberedning) = {
    EMBED(Head),
    FIELD(HOH, "hoh"),
    FIELD(BONITET, "bonitet"),
    FIELD(ARBEIDSKRAFT, "arbeidskraft"),
    FIELD(METODE_MARKBEREDNING, "metode_markberedning"),
    FIELD(KOSTNAD, "kostnad"),
    FIELD(TITLE, "title"),
};

// The clearing geometry states no site class either, nor does that of the young-forest tending
// below, so BONITET has no source there.
struct OQSkogfondForhandsryddTynning : model::ModelWithGeom {
  SkogfondRecordHead Head;
  std::string HOH;
  std::string BONITET;
  std::string ARBEIDSKRAFT;
  double KOSTNAD = 0;
  std::string TITLE;
};
RECORD(OQSkogfondForhandsryddTynning) = {
    EMBED(Head),
    FIELD(HOH, "hoh"),
    FIELD(BONITET, "bonitet"),
    FIELD(ARBEIDSKRAFT, "arbeidskraft"),
    FIELD(KOSTNAD, "kostnad"),
    FIELD(TITLE, "title"),
};

struct OQSkogfondUngskogpleie : model::ModelWithGeom {
  SkogfondRecordHead Head;
  std::string HOH;
  std::string BONITET;
  std::string ARBEIDSKRAFT;
  // Quantity times price, 0 when no work is done.
  double KOSTNAD = 0;
  std::string TITLE;
};
RECORD(OQSkogfondUngskogpleie) = {
    EMBED(Head),
    FIELD(HOH, "hoh"),
    FIELD(BONITET, "bonitet"),
    FIELD(ARBEIDSKRAFT, "arbeidskraft"),
    FIELD(KOSTNAD, "kostnad"),
    FIELD(TITLE, "_title"),
};

// "antall" is metres of ditch, "areal" decares.
struct OQSkogfondGrofteBekkerensk : model::ModelWithGeom {
  SkogfondRecordHead Head;
  int64_t ANTALL = 0;
  std::string HOH;
  // Copied as text from the done work, for example "Grøfter".
  std::string GROFTETYPE;
  std::string ARBEIDSKRAFT;
  // Left empty by the builder, as the order has no such field.
  std::string TORVMARKSTYPE;
  // Whole decares, rounded from the done work's decimal area: 12.5 becomes 13.
  int64_t AREAL = 0;
  double KOSTNAD = 0;
  std::string TITLE;
};
RECORD(OQSkogfondGrofteBekkerensk) = {
    EMBED(Head),
    FIELD(ANTALL, "antall"),
    FIELD(HOH, "hoh"),
    FIELD(GROFTETYPE, "groftetype"),
    FIELD(ARBEIDSKRAFT, "arbeidskraft"),
    FIELD(TORVMARKSTYPE, "torvmarkstype"),
    FIELD(AREAL, "areal"),
    FIELD(KOSTNAD, "kostnad"),
    FIELD(TITLE, "title"),
};

struct OQSkogfondSkogskade : model::ModelWithGeom {
  SkogfondRecordHead Head;
  std::string HOH;
  // Copied unchanged from the geometry, as for sowing.
  std::string BONITET;
  std::string ARBEIDSKRAFT;
  double KOSTNAD = 0;
  std::string TILTAK_SKOGSKADE;
  std::string TITLE;
};
RECORD(OQSkogfondSkogskade) = {
    EMBED(Head),
    FIELD(HOH, "hoh"),
    FIELD(BONITET, "bonitet"),
    FIELD(ARBEIDSKRAFT, "arbeidskraft"),
    FIELD(KOSTNAD, "kostnad"),
    FIELD(TILTAK_SKOGSKADE, "tiltak_skogskade"),
    FIELD(TITLE, "_title"),
};

// The form as it is filled, validated and stored. Adding to a list may move its records, so the
// pointers from GetMixedTreeKind hold only while the lists stay as they are.
struct OQSkogfondStructs {
  OQSkogfond Invoice;
  std::vector<OQSkogfondNyplanting> Nyplanting;
  std::vector<OQSkogfondSuppleringsplanting> Suppleringsplanting;
  std::vector<OQSkogfondMarkberedning> Markberedning;
  std::vector<OQSkogfondForhandsryddTynning> ForhandsryddTynning;
  std::vector<OQSkogfondUngskogpleie> Ungskogpleie;
  std::vector<OQSkogfondGrofteBekkerensk> GrofteBekkerensk;
  std::vector<OQSkogfondSaaing> Saaing;
  std::vector<OQSkogfondSkogskade> Skogskade;
};
// The keys of the lists start with a capital, unlike those of the order; only "invoice" does not.
RECORD(OQSkogfondStructs) = {
    FIELD(Invoice, "invoice"),
    FIELD(Nyplanting, "Nyplanting"),
    FIELD(Suppleringsplanting, "Suppleringsplanting"),
    FIELD(Markberedning, "Markberedning"),
    FIELD(ForhandsryddTynning, "ForhandsryddTynning"),
    FIELD(Ungskogpleie, "Ungskogpleie"),
    FIELD(GrofteBekkerensk, "GrofteBekkerensk"),
    FIELD(Saaing, "Saaing"),
    FIELD(Skogskade, "Skogskade"),
};

}  // namespace ovra::skogfond
