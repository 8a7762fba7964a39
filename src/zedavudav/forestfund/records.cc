// The records of an application: the job's input read, the stored application read, the missing
// records derived, the application deleted, and the whole turned into the page's edit state.
#include <cmath>
#include <limits>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "devadav/donework/done_work.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/job_feature.h"
#include "documents/skogfond/measures.h"
#include "geo/elevation/client.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/messages/features.h"
#include "model/presentation/titles.h"
#include "model/records/job_types.h"
#include "store/typed/typed_records.h"
#include "sync/features/indexed.h"
#include "sync/features/lookup.h"
#include "sync/features/persist.h"
#include "sync/features/typed_queries.h"
#include "sync/views/model_values.h"
#include "zedavudav/forestfund/forestfund.h"

namespace ovra::forestfund {
namespace {

using namespace skogfond;  // NOLINT(google-build-using-namespace): the record types.

// Matched against the appfeature of each sync collection in FundEligibleLines; the collection's
// own name may differ, so the lines are found by feature and not by name.
constexpr char kInvoiceLineFeature[] = "Fakturalinje";
// Attribute that both copyTitleFromSibling and the fallback in AddChildren write, so a child gets
// its title in the same place whichever of them succeeds.
constexpr char kTitle[] = "_title";

// Gives the code that the branches below compare with texts such as "Saaing" and "Planting". The
// job's sub-collection and an invoice line's P_SUBCOLLECTION both pass through it, so the two can
// be compared on equal terms.
std::string JobType(std::string_view collection) {
  return model::JobTypeFromString(collection).Code;
}

// Reads the snapshot's clock and not the system's, so the dates of new records follow whatever
// clock the snapshot carries.
double Now(const appstate::Snapshot& app) { return oqtime::ToEpochD(app.clock().Now()); }

// A number without its fraction; one that is not finite or does not fit counts 0.
int64_t WholeCount(double count) {
  // The bound lies just under 2^63, about 9.223e18. Casting a double outside the range of int64_t
  // is undefined behaviour, so NaN, the infinities and such large values must be turned away
  // before the cast.
  if (!std::isfinite(count) || std::fabs(count) >= 9.2e18) {
    log::Warnf("Number %v out of range, using 0", count);
    return 0;
  }
  // The cast cuts toward zero and does not round: 12.9 gives 12 and -2.7 gives -2.
  return static_cast<int64_t>(count);
}

// The municipality number in decimal, without leading zeros. Orders keep it as a number or as a
// text of digits; other text is taken as it stands, for the user to correct on the page.
std::string MunicipalityNumber(const Value& stored) {
  // An integer is taken first, so that it does not pass through a double, which cannot hold every
  // large integer exactly.
  if (const int64_t* number = stored.IfInt()) return std::to_string(*number);
  if (const std::optional<double> number = stored.Number()) {
    return std::to_string(WholeCount(*number));
  }
  const std::string_view text = text::TrimSpace(stored.AsText());
  // Parsing and printing again is what drops the leading zeros: "0301" becomes "301", the same
  // text that a stored integer 301 gives.
  if (const Result<int64_t> number = text::ParseInt(text)) return std::to_string(*number);
  return std::string(text);
}

// Reads the records whose _parentGlobalId is the application's key. The collection name is the
// company prefix followed by `name`: "ab" and "SkogfondSaaing" give "abSkogfondSaaing". The result
// goes into `into`, which leaves the return value free for the status.
template <class T>
Status ReadMeasures(const syncdbs::SyncDbs& dbs, const std::string& prefix, const char* name,
                    const std::string& key, std::vector<T>& into) {
  ASSIGN_OR_RETURN(into, syncfeatures::StructFeaturesForIndexedStringAttributeValue<T>(
                             dbs, "_parentGlobalId", key, prefix + name));
  return {};
}

// Converts the children that the job feature already holds, without another read of the database.
// ChildColl is dereferenced, so the job must carry its child collection.
template <class T>
Status ReadChildren(const jobs::JobFeature& job, std::vector<T>& into) {
  ASSIGN_OR_RETURN(into, store::StructsForPbFeatures<T>(*job.ChildColl, job.ChildFeatures));
  return {};
}

// The invoice lines of the order that the fund may pay for; none without exactly one collection
// of invoice lines.
std::vector<model::OQFakturalinje> FundEligibleLines(const appstate::Snapshot& app,
                                                     const syncdbs::SyncDbs& dbs,
                                                     const std::string& order_id) {
  // Collected in full before use, because the number of matches decides: with two configured
  // collections nothing here tells which one holds the order's lines.
  std::vector<std::string> collections;
  for (const pb::ConfigSyncCollection& config : app.login().SyncConfig) {
    if (config.appfeature() == kInvoiceLineFeature) collections.push_back(config.name());
  }
  if (collections.size() != 1) return {};
  // A failed read counts as no lines. The application can still be made from the job's geometries,
  // so this is logged and does not fail fetchOQSkogkulturStructs.
  const Result<syncfeatures::CollectionResult> read =
      syncfeatures::PBFeaturesForIndexedStringAttributeValue(dbs, "_parentGlobalId", order_id,
                                                             collections.front());
  if (!read) {
    log::Warnf("Failed to fetch fakturalinjer for job %v: %v", order_id, read.error());
    return {};
  }
  std::vector<model::OQFakturalinje> lines;
  for (const pb::PBSlimFeature& slim : read->Features.features()) {
    // The flag is compared as text: a line counts only when the value reads exactly "1", and a
    // line with any other value is passed over.
    if (model::StringValueForAttrNameNoErr(*read->Coll, slim.values(),
                                           "forestFundEligible_Boolean") != "1") {
      continue;
    }
    Result<model::OQFakturalinje> line =
        store::StructForFeature<model::OQFakturalinje>(*read->Coll, slim);
    // One line that does not convert is logged and left out, while the others are kept.
    if (!line) {
      log::Warnf("Failed to convert fakturalinje %v to struct: %v",
                 model::GlobalIdFromValuesNoErr(*read->Coll, slim.values()), line.error());
      continue;
    }
    lines.push_back(std::move(*line));
  }
  return lines;
}

// The global id of the record that an application makes from an invoice line. Every job of the
// order sees the order's lines, so the id names the application too: with the line's id alone,
// two jobs of one order would store one record and each save would take it from the other.
std::string LineRecordId(const model::OQFakturalinje& line, const std::string& key) {
  // For a line "L1" and the key "J1_abSaaing" the id is "L1_J1_abSaaing". KeepStoredLineRecord and
  // createMissingSkogfondStructs look stored records up by this same form, so a change here would
  // leave those records unmatched.
  return line.P_GLOBALID + "_" + key;
}

// The head of a measure record made from an invoice line.
template <class T>
T FromLine(const model::OQFakturalinje& line, const std::string& key, const std::string& code,
           const std::string& height, const std::string& description,
           const OQSkogkulturStructs& input, double now) {
  T record;
  record.Geometry = input.Order.Geometry;
  // The parent is the application's key, which is what ReadMeasures and deleteSkogfondStructs
  // search by. The creation date is now, when the record is made, while the date of the measure is
  // when the line was created. Creator and modifier are taken over from the line, not from the
  // page's client.
  record.Head = {.P_GLOBALID = LineRecordId(line, key),
                 .P_CREATED_DATE = now,
                 .P_CREATEDBY = line.P_CREATEDBY,
                 .P_MODIFIED_DATE = now,
                 .P_MODIFIEDBY = line.P_MODIFIEDBY,
                 .P_PARENTGLOBALID = key,
                 .TILTAKSDATO_DATE = line.P_CREATED_DATE,
                 .BESKRIVELSE = description,
                 .P_HOVEDKODE = code};
  record.HOH = height;
  record.ARBEIDSKRAFT = "2";
  record.KOSTNAD = line.SUM;
  record.TITLE = description;
  return record;
}

// The records of one kind made from geometries, each unless the application has it.
template <class Geom, class Record, class Make>
void AddFromGeometries(const std::vector<Geom>& geoms, std::vector<Record>& into,
                       OQSkogfondStructs& application, Make make) {
  for (const Geom& geom : geoms) {
    if (HasGlobalID(application, geom.P_GLOBALID)) continue;
    Result<Record> record = make(geom);
    // A geometry that yields no record is passed over and the rest go on, whereas the planting
    // loop in createMissingSkogfondStructs returns the error text.
    if (record) into.push_back(std::move(*record));
  }
}

// When the record just made from the line is the last of `records` and this application stored
// a record of the line before, under its id or under the line's own id as older versions named
// it, the stored record takes its place: the application reads back only the records of the
// job's own kind, and what the user typed on the card of another kind would otherwise be lost
// with the next save.
template <class T>
Status KeepStoredLineRecord(const syncdbs::SyncDbs& dbs, const std::string& collection,
                            const std::string& key, const model::OQFakturalinje& line,
                            std::vector<T>& records) {
  const std::string made = LineRecordId(line, key);
  // The new record sits in just one of the vectors that KeepStoredLineRecords goes through. This
  // test finds that one, and for the others the call returns without reading the database.
  if (records.empty() || records.back().Head.P_GLOBALID != made) return {};
  // The current form of the id is tried first, so a record stored under it wins over one stored
  // under the line's own id.
  for (const std::string& id : {made, line.P_GLOBALID}) {
    ASSIGN_OR_RETURN(T stored, syncfeatures::StructFeatureForGlobalID<T>(dbs, collection, id));
    // Both tests are needed. The id must match because a lookup can succeed with an empty record,
    // as the empty P_GLOBALID test on the loaded invoice shows. The parent must match because a
    // record under the line's own id may belong to another job of the same order.
    if (stored.Head.P_GLOBALID == id && stored.Head.P_PARENTGLOBALID == key) {
      // The whole record is replaced, id included. One found under the line's own id keeps that
      // id, which is why createMissingSkogfondStructs tests for both forms.
      records.back() = std::move(stored);
      return {};
    }
  }
  return {};
}

// These are the four kinds that createSkogfondFromFakturalinje can append to. A kind added there
// needs a call here too, or its stored record would be replaced by a newly made one.
Status KeepStoredLineRecords(const syncdbs::SyncDbs& dbs, const std::string& prefix,
                             const std::string& key, const model::OQFakturalinje& line,
                             OQSkogfondStructs& application) {
  const std::string fund = prefix + "Skogfond";
  RETURN_IF_ERROR(KeepStoredLineRecord(dbs, fund + "Saaing", key, line, application.Saaing));
  RETURN_IF_ERROR(
      KeepStoredLineRecord(dbs, fund + "Nyplanting", key, line, application.Nyplanting));
  RETURN_IF_ERROR(
      KeepStoredLineRecord(dbs, fund + "Ungskogpleie", key, line, application.Ungskogpleie));
  return KeepStoredLineRecord(dbs, fund + "Markberedning", key, line, application.Markberedning);
}

// The geometry gets the global id found in the values, so both parts of the feature name the same
// record. The geometry's bytes are taken from the typed record.
pb::PBSlimFeature SlimFor(const syncviews::ModelValues& values,
                          const model::ModelWithGeom& record) {
  pb::PBSlimFeature feature;
  *feature.mutable_values() = values.Values;
  feature.mutable_geometry()->set_globalid(
      model::GlobalIdFromValuesNoErr(*values.Collection, values.Values));
  feature.mutable_geometry()->set_geom(record.GetGeometryBytes());
  return feature;
}

// The measure collection whose geometries the records of a member come from.
std::string SiblingKind(std::string_view member) {
  if (text::EqualFold(member, "Nyplanting") || text::EqualFold(member, "Suppleringsplanting")) {
    return "Planting";
  }
  if (text::EqualFold(member, "ForhandsryddTynning")) return "Forhandsrydding";
  if (text::EqualFold(member, "GrofteBekkerensk")) return "Grofterensk";
  return std::string(member);
}

// Turns the records of one kind into children of the edit state, in their order. A record that
// cannot be converted ends the work with an error; children already added stay in `state`, which
// toSkogfondEditFeature then drops.
template <class T>
Status AddChildren(const appstate::Snapshot& app, const syncdbs::SyncDbs& dbs,
                   const std::string& prefix, const char* member, const std::vector<T>& records,
                   const std::set<std::string>& stored, EditFeature& state) {
  const std::string collection = prefix + "Skogfond" + member;
  for (const T& record : records) {
    ASSIGN_OR_RETURN(const syncviews::ModelValues values,
                     syncviews::ValuesFeature(dbs, collection, record));
    details::EditFeaturePair child{values.Collection, SlimFor(values, record)};
    child.feature.set_title(record.Head.BESKRIVELSE);
    // With the prefix "ab" and the member "Nyplanting" the sibling collection is
    // "abPPlantingGeom". A record made from an invoice line has an id built from the line and not
    // from a geometry, so finding no sibling is an ordinary case: the description then serves as
    // title and the loop goes on.
    if (const Status copied =
            copyTitleFromSibling(app, prefix + "P" + SiblingKind(member) + "Geom", child);
        !copied) {
      (void)model::SetValueForAttrName(*child.col, *child.feature.mutable_values(), kTitle,
                                       Value(record.Head.BESKRIVELSE));
      log::Infof("failed to copy title from sibling: %v", copied.error());
    }
    // A record whose id is not among `stored` has been derived and not read from the database, so
    // it starts as touched even though the user has changed nothing.
    child.touched = !stored.contains(record.Head.P_GLOBALID);
    state.Children.push_back(std::move(child));
  }
  return {};
}

}  // namespace

// The first two characters of the job's collection: "abOrder" gives "ab". The fund's collection
// names are built on this prefix, and substr alone would accept a shorter name and yield a prefix
// that fits none of them.
Result<std::string> Prefix(const svc::JobId& job) {
  if (job.collection().size() < 2) {
    return Errorf("the collection %q is too short to name a company", job.collection());
  }
  return job.collection().substr(0, 2);
}

// The id of the application's main record and the parent id of its measures. An order "J1" with
// the sub-collection "abSaaing" gives "J1_abSaaing", so each sub-collection of an order has an
// application of its own. Stored applications are found by this form; changing it would cut them
// off.
std::string ApplicationKey(const svc::JobId& job) {
  return job.globalid() + "_" + job.subcollection();
}

// Gathers what the derivation needs: done work, the order, the children of the job's kind and the
// eligible invoice lines. Failures end the read with an error, except those of the invoice lines,
// which leave that list empty.
Result<OQSkogkulturStructs> fetchOQSkogkulturStructs(const appstate::Snapshot& app,
                                                     const svc::JobId& job) {
  ASSIGN_OR_RETURN(
      const donework::DoneWorkWrap done,
      donework::BuildDoneWorkWrap(app, job.collection(), job.subcollection(), job.globalid()));
  ASSIGN_OR_RETURN(
      const jobs::JobFeature feature,
      jobs::ReadJobFeature(app, job.globalid(), job.collection(), job.subcollection()));
  // The parent feature is the order itself and RootColl describes its fields; both are
  // dereferenced below. In the error text, "true" marks the one that is absent.
  if (!feature.ParentFeature || feature.RootColl == nullptr) {
    return Errorf(
        "jobFeature == nil %v || jobFeature.ParentFeature==nil %v || "
        "jobFeature.RootColl==nil %v",
        false, !feature.ParentFeature, feature.RootColl == nullptr);
  }
  const pb::PBSlimFeature order = model::Slim(*feature.ParentFeature);
  OQSkogkulturStructs input;
  // The order keeps one status for each sub-collection, in an attribute named after it: "abSaaing"
  // is read from "_abSaaing_status".
  input.JobStatus = model::StringValueForAttrNameNoErr(*feature.RootColl, order.values(),
                                                       "_" + job.subcollection() + "_status");
  ASSIGN_OR_RETURN(input.DoneWork,
                   store::StructsForDbFeatures<OQDoneWork>(*done.DWCol, done.DWFeatures));
  ASSIGN_OR_RETURN(input.Order, store::StructForFeature<OQRAravadaded>(*feature.RootColl, order));

  // At most one of these lists is filled. With a type not named here `children` stays a success
  // and the lists stay empty, so createMissingSkogfondStructs finds no geometries to work from.
  const std::string type = JobType(job.subcollection());
  Status children;
  if (type == "Saaing") children = ReadChildren(feature, input.Saaing);
  if (type == "Planting") children = ReadChildren(feature, input.Planting);
  if (type == "Skogskade") children = ReadChildren(feature, input.Skogskade);
  if (type == "Grofterensk") children = ReadChildren(feature, input.Grofterensk);
  if (type == "Ungskogpleie") children = ReadChildren(feature, input.Ungskogpleie);
  if (type == "Markberedning") children = ReadChildren(feature, input.Markberedning);
  if (type == "Forhandsrydding") children = ReadChildren(feature, input.Forhandsrydding);
  RETURN_IF_ERROR(children);

  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // This must follow the conversion of the order, whose global id is what the lines are looked up
  // by.
  input.Fakturalinjer = FundEligibleLines(app, *dbs, input.Order.P_GLOBALID);
  return input;
}

// Reads the application by its key. When none is stored the invoice comes back with an empty
// P_GLOBALID, which createMissingSkogfondStructs takes as the sign to make one.
Result<OQSkogfondStructs> loadExistingSkogfondStructs(const appstate::Snapshot& app,
                                                      const svc::JobId& job) {
  ASSIGN_OR_RETURN(const std::string prefix, Prefix(job));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  const std::string key = ApplicationKey(job);
  OQSkogfondStructs application;
  ASSIGN_OR_RETURN(application.Invoice, syncfeatures::StructFeatureForGlobalID<OQSkogfond>(
                                            *dbs, prefix + "Skogfond", key));
  // The type chooses the collections to read. Planting needs two, since its geometries become
  // either new or supplementary planting, and an unknown type reads the invoice alone.
  const std::string type = JobType(job.subcollection());
  if (type == "Saaing") {
    RETURN_IF_ERROR(ReadMeasures(*dbs, prefix, "SkogfondSaaing", key, application.Saaing));
  } else if (type == "Planting") {
    RETURN_IF_ERROR(ReadMeasures(*dbs, prefix, "SkogfondNyplanting", key, application.Nyplanting));
    RETURN_IF_ERROR(ReadMeasures(*dbs, prefix, "SkogfondSuppleringsplanting", key,
                                 application.Suppleringsplanting));
  } else if (type == "Skogskade") {
    RETURN_IF_ERROR(ReadMeasures(*dbs, prefix, "SkogfondSkogskade", key, application.Skogskade));
  } else if (type == "Grofterensk") {
    RETURN_IF_ERROR(
        ReadMeasures(*dbs, prefix, "SkogfondGrofteBekkerensk", key, application.GrofteBekkerensk));
  } else if (type == "Ungskogpleie") {
    RETURN_IF_ERROR(
        ReadMeasures(*dbs, prefix, "SkogfondUngskogpleie", key, application.Ungskogpleie));
  } else if (type == "Markberedning") {
    RETURN_IF_ERROR(
        ReadMeasures(*dbs, prefix, "SkogfondMarkberedning", key, application.Markberedning));
  } else if (type == "Forhandsrydding") {
    RETURN_IF_ERROR(ReadMeasures(*dbs, prefix, "SkogfondForhandsryddTynning", key,
                                 application.ForhandsryddTynning));
  }
  return application;
}

// Fills in what the application lacks and leaves what it has. An empty return means success; other
// text is the reason it stopped. The work is done in place, so `application` may be partly filled
// when a reason comes back.
std::string createMissingSkogfondStructs(const PageEnv& env, const Slots& slots,
                                         OQSkogfondStructs& application,
                                         const OQSkogkulturStructs& input, LineRecords lines) {
  const svc::JobId& job = slots.lastJobId;
  // The key comes from the slot and the content from `input`. Were they of different orders, the
  // records of one would be stored under the application of the other.
  if (job.globalid().empty() || job.globalid() != input.Order.P_GLOBALID) {
    log::Errorf("Last job id is %v, but order is %v", job.globalid(), input.Order.P_GLOBALID);
    return "Noe er feil i oppsettet, kontakt support";
  }
  const std::string key = ApplicationKey(job);
  const std::string& creator = env.clientId();
  const Clock& clock = env.app.clock();
  const double now = Now(env.app);
  // A stored invoice is left whole, so later changes on the order do not overwrite what was saved
  // in the application.
  if (application.Invoice.P_GLOBALID.empty()) {
    const OQRAravadaded& order = input.Order;
    OQSkogfond& invoice = application.Invoice;
    invoice = {};
    invoice.Geometry = order.Geometry;
    invoice.P_GLOBALID = key;
    invoice.P_CREATED_DATE = invoice.P_MODIFIED_DATE = now;
    invoice.P_CREATEDBY = invoice.P_MODIFIEDBY = creator;
    invoice.P_SUBCOLLECTION = job.subcollection();
    // The invoice hangs under the order, while the measures hang under the invoice through `key`.
    invoice.P_PARENTGLOBALID = order.P_GLOBALID;
    invoice.FORESTOWNEREMAIL = order.FORESTOWNEREMAIL;
    invoice.COPYEMAIL = order.PLANNEREMAIL;
    invoice.KOMNR = MunicipalityNumber(order.MUNINUM);
    invoice.GARDSNR = order.GRIDNUM;
    invoice.BRUKSNR = order.HOLDINGNUM;
    invoice.SKOGEIERNAVN = order.FORESTOWNERNAME;
  }

  for (const OQPPlantingGeom& geom : input.Planting) {
    // Plant sales are passed over before their job type is looked at, so they cannot cause the
    // error below.
    if (HasGlobalID(application, geom.P_GLOBALID) || geom.P_TYPE == "Plantesalg") continue;
    if (geom.JOB_TYPE == "Nyplanting") {
      Result<OQSkogfondNyplanting> record = NewSkogfondNyplanting(creator, key, geom, input, clock);
      if (!record) return record.error().text();
      application.Nyplanting.push_back(std::move(*record));
    } else if (geom.JOB_TYPE == "Suppleringsplanting") {
      Result<OQSkogfondSuppleringsplanting> record =
          NewSkogfondSuppleringsplanting(creator, key, geom, input, clock);
      if (!record) return record.error().text();
      application.Suppleringsplanting.push_back(std::move(*record));
    } else {
      // One planting of another job type stops the whole derivation, as nothing tells which of the
      // two record types it should become. Records added before it remain in `application`.
      return Sprintf("Ett av plantetiltakene er '%v' (må være enten supplering- eller nyplanting)",
                     geom.JOB_TYPE);
    }
  }
  const auto with = [&](auto make) {
    // `make` is captured by value because it is a parameter that is gone once `with` returns. The
    // rest is captured by reference to this function's variables, so the resulting callables must
    // not outlive this call.
    return [&, make](const auto& geom) { return make(creator, key, geom, input, clock); };
  };
  // All kinds are tried without asking for the job's type: fetchOQSkogkulturStructs fills just the
  // list of that type, and an empty list adds nothing.
  AddFromGeometries(input.Markberedning, application.Markberedning, application,
                    with([](auto&&... a) { return NewSkogfondMarkberedning(a...); }));
  AddFromGeometries(input.Forhandsrydding, application.ForhandsryddTynning, application,
                    with([](auto&&... a) { return NewSkogfondforhandsryddtynning(a...); }));
  AddFromGeometries(input.Ungskogpleie, application.Ungskogpleie, application,
                    with([](auto&&... a) { return NewSkogfondUngskogpleie(a...); }));
  AddFromGeometries(input.Grofterensk, application.GrofteBekkerensk, application,
                    with([](auto&&... a) { return NewSkogfondGrofterensk(a...); }));
  AddFromGeometries(input.Saaing, application.Saaing, application,
                    with([](auto&&... a) { return NewSkogfondSaaing(a...); }));
  AddFromGeometries(input.Skogskade, application.Skogskade, application,
                    with([](auto&&... a) { return NewSkogfondSkogskade(a...); }));

  // Without invoice lines the prefix and the databases are not needed, so their failures cannot
  // disturb an application made from geometries alone.
  if (input.Fakturalinjer.empty()) return "";
  const Result<std::string> prefix = Prefix(job);
  if (!prefix) return prefix.error().text();
  const Result<syncdbs::SyncDbsPtr> dbs = env.app.RequireSyncDbs();
  if (!dbs) return dbs.error().text();
  for (const model::OQFakturalinje& line : input.Fakturalinjer) {
    // Either form of the id means that the application has the line's record already: the bare
    // line id as older records have it, or the id joined with the key.
    if (HasGlobalID(application, line.P_GLOBALID) ||
        HasGlobalID(application, LineRecordId(line, key))) {
      continue;
    }
    // The new record becomes the last of its vector, and KeepStoredLineRecords looks only there.
    // Nothing may be appended between the two calls.
    createSkogfondFromFakturalinje(env, line, key, input, application);
    if (lines != LineRecords::kKeepStored) continue;
    if (const Status kept = KeepStoredLineRecords(**dbs, *prefix, key, line, application); !kept) {
      return kept.error().text();
    }
  }
  return "";
}

// Appends one record to `application`, of the kind that the line itself names. This need not be
// the job's kind: a seeding job can get a planting record.
void createSkogfondFromFakturalinje(const PageEnv& env, const model::OQFakturalinje& line,
                                    const std::string& key, const OQSkogkulturStructs& input,
                                    OQSkogfondStructs& application) {
  int height = 0;
  if (const geometry::Geometry* geom = input.Order.GetGeometry()) {
    // An order without geometry, or a lookup without a result, gives height 0 and still gets its
    // record.
    height = elevation::DefaultClient().HoydelagForGeom(*geom).value_or(0);
  }
  const std::string band = std::to_string(height);
  std::string description = line.DESCRIPTION;
  // "Planter" with a count of 12.5 and the unit "stk" becomes "Planter (12.5 stk)". When the count
  // is not positive or the unit is empty, the description stands alone.
  if (line.COUNT > 0 && !line.UNIT.empty()) {
    description = Sprintf("%s (%.1f %s)", line.DESCRIPTION, line.COUNT, line.UNIT);
  }
  const double now = Now(env.app);
  // The record type cannot be deduced from the code, so the calls below must spell it out through
  // operator().
  const auto make = [&]<class T>(const char* code) {
    return FromLine<T>(line, key, code, band, description, input, now);
  };
  const std::string type = JobType(line.P_SUBCOLLECTION);
  if (type == "Planting") {
    OQSkogfondNyplanting record = make.operator()<OQSkogfondNyplanting>("120");
    // The count loses its fraction here although the description shows one decimal: 12.9 is stored
    // as 12.
    record.ANTALL = WholeCount(line.COUNT);
    application.Nyplanting.push_back(std::move(record));
  } else if (type == "Ungskogpleie") {
    application.Ungskogpleie.push_back(make.operator()<OQSkogfondUngskogpleie>("133"));
  } else if (type == "Markberedning") {
    application.Markberedning.push_back(make.operator()<OQSkogfondMarkberedning>("101"));
  } else {
    // This branch serves seeding and also every type not handled above. Only the latter is logged,
    // so the line still reaches the page instead of being dropped.
    if (type != "Saaing") {
      log::Warnf("Unknown job type %v for fakturalinje %v, using Såing as fallback",
                 line.P_SUBCOLLECTION, line.P_GLOBALID);
    }
    OQSkogfondSaaing record = make.operator()<OQSkogfondSaaing>("122");
    record.ANTALL = WholeCount(line.COUNT);
    application.Saaing.push_back(std::move(record));
  }
}

// A failed deletion does not stop the others; the texts are gathered and returned as one error. An
// error can therefore mean that part of the application is gone.
Status deleteSkogfondStructs(const PageEnv& env, const svc::JobId& job) {
  ASSIGN_OR_RETURN(const std::string prefix, Prefix(job));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  const std::string key = ApplicationKey(job);
  std::vector<std::string> errors;
  if (const Status deleted =
          syncfeatures::DeleteFeature(*dbs, key, prefix + "Skogfond", env.clientId());
      !deleted) {
    errors.push_back(deleted.error().text());
  }
  // A reset deletes the application and then its measures.
  for (const std::string_view name : jobs::kForestFundCollections) {
    // The collections are not chosen by the job's type as in loadExistingSkogfondStructs. Each
    // name is joined directly to the prefix, so the list must hold names that are complete but for
    // it.
    if (const Status deleted = syncfeatures::DeleteFeaturesByIndexedAttribute(
            *dbs, "_parentGlobalId", key, prefix + std::string(name), env.clientId());
        !deleted) {
      errors.push_back(deleted.error().text());
    }
  }
  if (errors.empty()) return {};
  return Errorf("errors occurred while deleting features: [%v]", text::Join(errors, " "));
}

// Builds the page's state with the invoice as parent and the measures as children. `stored` holds
// the ids that count as already saved; records outside it are marked touched.
Result<EditFeature> toSkogfondEditFeature(const appstate::Snapshot& app, const std::string& prefix,
                                          const OQSkogfondStructs& application,
                                          const std::set<std::string>& stored) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(syncviews::ModelValues parent,
                   syncviews::ValuesFeature(*dbs, prefix + "Skogfond", application.Invoice));
  // Goes through all fields of the collection so that those without a value are present in the
  // parent too. It must come before SlimFor, which copies the values.
  for (const pb::PBField& field : parent.Collection->Fields.fields()) {
    model::EnsureFieldExists(*parent.Collection, field.fieldid(), parent.Values);
  }
  EditFeature state;
  state.parent = {parent.Collection, SlimFor(parent, application.Invoice)};
  state.parent.feature.set_title(model::Title(*parent.Collection, "no", parent.Values));
  state.parent.touched = !stored.contains(application.Invoice.P_GLOBALID);

  // The order of these calls is the order of the children in the state. Kinds without records add
  // nothing.
  RETURN_IF_ERROR(
      AddChildren(app, *dbs, prefix, "Nyplanting", application.Nyplanting, stored, state));
  RETURN_IF_ERROR(AddChildren(app, *dbs, prefix, "Suppleringsplanting",
                              application.Suppleringsplanting, stored, state));
  RETURN_IF_ERROR(
      AddChildren(app, *dbs, prefix, "Markberedning", application.Markberedning, stored, state));
  RETURN_IF_ERROR(AddChildren(app, *dbs, prefix, "ForhandsryddTynning",
                              application.ForhandsryddTynning, stored, state));
  RETURN_IF_ERROR(
      AddChildren(app, *dbs, prefix, "Ungskogpleie", application.Ungskogpleie, stored, state));
  RETURN_IF_ERROR(AddChildren(app, *dbs, prefix, "GrofteBekkerensk", application.GrofteBekkerensk,
                              stored, state));
  RETURN_IF_ERROR(AddChildren(app, *dbs, prefix, "Saaing", application.Saaing, stored, state));
  RETURN_IF_ERROR(
      AddChildren(app, *dbs, prefix, "Skogskade", application.Skogskade, stored, state));
  return state;
}

// Finds the sibling by the child's own global id, which works for records that share the id of
// their geometry. Only the title attribute is written; the feature's title, set in AddChildren, is
// left as it is. On an error the caller supplies another title.
Status copyTitleFromSibling(const appstate::Snapshot& app, const std::string& sibling,
                            details::EditFeaturePair& child) {
  ASSIGN_OR_RETURN(const std::string id,
                   model::GlobalIdFromValues(*child.col, child.feature.values()),
                   "failed to get child global id");
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const syncfeatures::FoundSlimFeature found,
                   syncfeatures::PBSlimFeatureForGlobalID(*dbs, id, sibling),
                   "failed to get child feature");
  const std::string title = model::Title(*found.Coll, "no", found.Feature.values());
  RETURN_IF_ERROR(
      model::SetValueForAttrName(*child.col, *child.feature.mutable_values(), kTitle, Value(title)),
      "failed to copyt title from sibling");
  return {};
}

}  // namespace ovra::forestfund
