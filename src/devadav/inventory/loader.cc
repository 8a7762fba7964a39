/*
 * Reads a company's inventory and a job's planned plants from the sync databases, and stores
 * withdrawals and returns together with the change of stock they cause. The first two characters
 * of the current job's collection choose the company, so the loads fail when no job is current.
 * Transactions wait in a queue until SaveTransactions takes them all and stores them one by one,
 * each as a record first and then as a new stock number under the stock lock. Planned plants come
 * from done work, one line for each slot in use.
 */
#include "devadav/inventory/loader.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "auth/user/user.h"
#include "base/cache/values.h"
#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/oqtime/time.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/number.h"
#include "base/value/record.h"
#include "devadav/donework/done_work.h"
#include "devadav/jobs/job_feature.h"
#include "model/collection/read_values.h"
#include "schema/wire/log_text.h"
#include "store/features/ags_writes.h"
#include "sync/features/typed_queries.h"

namespace ovra::inventory {

// The job's attribute with the planner's choice of place.
struct JobInventoryPlace : model::ModelWithGeom {
  // May be blank, or name a place that is gone; LoadInventoryPlace checks both before using it.
  std::string DefaultPlace;
};
RECORD(JobInventoryPlace) = {
    FIELD(DefaultPlace, "_defaultInventoryPlaceGlobalId"),
};

// A stand's done work with the collection of the measure that it is of.
struct DoneWorkOfStand : model::DoneWorkCompatible {
  // Empty when the done work names no measure, and StandsOfJob then keeps the record.
  std::string SubCollection;
};
RECORD(DoneWorkOfStand) = {
    EMBED_BASE(model::DoneWorkCompatible),
    FIELD(SubCollection, "_subCollection"),
};

namespace {

constexpr std::string_view kLatestPlaceKey = "latestInventoryPlaceGlobalID";
constexpr Sentinel kNoCurrentOrder{"current order not set"};

// The current job's company, which every collection name begins with.
Result<std::string> Prefix(const appstate::Snapshot& app) {
  const std::optional<appstate::CurrentJob> job = app.env().currentJob.Get();
  // A shorter name holds no company, and substr would quietly return what there is and lead to
  // wrong collection names. "UMRAravadaded" gives "UM", from which "UMInventoryPlace" is built.
  if (!job || job->Collection.size() < 2) return Error(kNoCurrentOrder);
  return job->Collection.substr(0, 2);
}

// Returns a copy of the job, so that a caller takes its collection, sub-collection and id from the
// same job even if the current one changes meanwhile.
Result<appstate::CurrentJob> CurrentJobOfCompany(const appstate::Snapshot& app) {
  std::optional<appstate::CurrentJob> job = app.env().currentJob.Get();
  if (!job || job->Collection.size() < 2) return Error(kNoCurrentOrder);
  return *std::move(job);
}

// Reads the records whose attribute equals the value from the collection named by the company and
// the torso: "UM" and "InventoryProduct" give "UMInventoryProduct".
template <class T>
Result<std::vector<T>> ByIndex(const appstate::Snapshot& app, std::string_view torso,
                               std::string_view attribute, std::string_view value) {
  ASSIGN_OR_RETURN(const std::string prefix, Prefix(app));
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  return syncfeatures::StructFeaturesForIndexedStringAttributeValue<T>(
      *dbs, attribute, value, text::Concat({prefix, torso}));
}

bool IsBlank(const std::optional<std::string>& text) { return !text || text::IsBlank(*text); }

// The name is used only when both parts are there; a user with just a first name is shown by
// mobile number.
std::string Who(const pb::PBUser& me) {
  if (!me.firstname().empty() && !me.lastname().empty()) {
    return std::string(text::TrimSpace(text::Concat({me.firstname(), " ", me.lastname()})));
  }
  return me.mobilenumber();
}

// Keeps the fraction of a second: 1500000000 nanoseconds become 1.5.
double NowSeconds(const Clock& clock) {
  return static_cast<double>(oqtime::ToUnixNano(clock.Now())) / 1e9;
}

// A stand deleted from its job leaves its done work behind, and that plans no plants. Done work
// that names no measure, or whose measure's stands cannot be read, is taken as it is.
class StandsOfJob {
 public:
  // Holds a reference and a view, not copies, so the snapshot and the id must outlive this object.
  StandsOfJob(const appstate::Snapshot& app, std::string_view job_global_id)
      : app_(app), job_global_id_(job_global_id) {}

  bool Has(const DoneWorkOfStand& done_work) {
    if (done_work.SubCollection.empty()) return true;
    // Each collection is read once, however many records name it. A failed read is remembered too,
    // so its warning is not repeated for every record.
    auto [at, added] = stands_.try_emplace(done_work.SubCollection);
    if (added) at->second = Read(done_work.SubCollection);
    // Done work carries the global id of its stand, which is what is looked up. An unread
    // collection keeps the record, while one that was read and holds no stands of the job drops
    // it.
    return !at->second || at->second->contains(done_work.GlobalId);
  }

 private:
  std::optional<std::set<std::string, std::less<>>> Read(std::string_view collection) const {
    const auto stands = jobs::FeaturesOfJob(app_, job_global_id_, collection);
    if (!stands) {
      log::Warnf("Unable to read the stands of %v in %v: %v", job_global_id_, collection,
                 stands.error());
      return std::nullopt;
    }
    std::set<std::string, std::less<>> ids;
    for (const pb::PBSlimFeature& stand : stands->Features.features()) {
      ids.insert(model::GlobalIdFromValuesNoErr(*stands->Coll, stand.values()));
    }
    return ids;
  }

  const appstate::Snapshot& app_;
  std::string_view job_global_id_;
  // The ids of the job's stands by collection. No value means that the read failed, which is not
  // the same as an empty set.
  std::map<std::string, std::optional<std::set<std::string, std::less<>>>, std::less<>> stands_;
};

// Reads the stock, applies the quantity and writes the result, all under one lock. Without it, two
// transactions on one product could start from the same number and one change would be lost.
Status maintainInventoryProduct(const appstate::Snapshot& app,
                                const vm::PBInventoryTransaction& transaction) {
  AppLoader loader(app);
  // What the store logs meanwhile waits for the lock's release: the sink may call back in.
  const log::Hold hold;
  // Must come after the hold: locals are destroyed in reverse order, so the lock is released
  // before the hold ends.
  const std::scoped_lock lock(app.env().inventoryStockLock);
  ASSIGN_OR_RETURN(const auto products,
                   loader.LoadInventoryProducts(transaction.inventoryplaceglobalid()));
  // Only the products of the transaction's own place are searched, so a product that belongs to
  // another place counts as unknown.
  const auto product = std::ranges::find(products, transaction.inventoryproductglobalid(),
                                         &model::InventoryProductCommon::P_GLOBALID);
  if (product == products.end()) {
    return Errorf("unknown product '%v' in transaction %v", transaction.inventoryproductglobalid(),
                  wire::LogText(transaction));
  }
  int64_t stock = product->NUMPLANTS;
  switch (transaction.transactiontype()) {
    case vm::WITHDRAW:
      // A stock of 50 and a withdrawal of 20 give 30. The smallest number cannot be negated, so it
      // is replaced by the largest.
      stock = SaturatingAdd(stock, transaction.quantity() == std::numeric_limits<int64_t>::min()
                                       ? std::numeric_limits<int64_t>::max()
                                       : -transaction.quantity());
      break;
    case vm::RETURN:
      stock = SaturatingAdd(stock, transaction.quantity());
      break;
    default:
      return Errorf("transaction %v has unknown transaction type %v", wire::LogText(transaction),
                    static_cast<int>(transaction.transactiontype()));
  }
  ASSIGN_OR_RETURN(const std::string prefix, Prefix(app));
  ASSIGN_OR_RETURN(const auto products_db,
                   app.GetSyncDb(text::Concat({prefix, "InventoryProduct"})));
  // Writes the one attribute, not the whole record that was read above.
  RETURN_IF_ERROR(products_db->db().SetValueForKey(product->P_GLOBALID, "numPlants", Value(stock)));
  return {};
}

}  // namespace

std::vector<std::string> PlantTypeLines::PlantTypeIds() const {
  std::vector<std::string> ids;
  for (const PlantTypeLine& line : *this) ids.push_back(line.PlantTypeIdentifier);
  // std::unique drops only neighbours that are equal, so the ids must be sorted first: B, A, B
  // becomes A, B.
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Adds up all matching lines, since a stand may have the same plant type in several slots: 100 in
// one and 50 in another give 150. Upper and lower case count as equal, and a pair without lines
// gives 0.
int64_t PlantTypeLines::NumPlanned(std::string_view stand_global_id,
                                   std::string_view plant_type_id) const {
  int64_t sum = 0;
  for (const PlantTypeLine& line : *this) {
    if (text::EqualFold(line.GeomGlobalId, stand_global_id) &&
        text::EqualFold(line.PlantTypeIdentifier, plant_type_id)) {
      sum = SaturatingAdd(sum, line.NumOrdered);
    }
  }
  return sum;
}

PlantTypeLines PlantTypeLines::AllLinesForPlantTypeID(std::string_view plant_type_id) const {
  PlantTypeLines lines;
  for (const PlantTypeLine& line : *this) {
    if (line.PlantTypeIdentifier == plant_type_id) lines.push_back(line);
  }
  // The sort is stable, so lines whose descriptions give the same number keep the order they had.
  std::ranges::stable_sort(lines, {}, [](const PlantTypeLine& line) {
    return DescriptionNumber(line.PlantTypeDescription);
  });
  return lines;
}

std::string PlantTypeLines::PlantTypeDescription(std::string_view plant_type_id) const {
  for (const PlantTypeLine& line : *this) {
    if (line.PlantTypeIdentifier == plant_type_id) return line.PlantTypeDescription;
  }
  // An unknown id stands in for its own description, so the caller still has a text to show.
  log::Warnf("Unknown plant type id '%v'", plant_type_id);
  return std::string(plant_type_id);
}

// Joins all the digits of the text, wherever they stand, into one number: "A1 B20" gives 120. A
// text without digits gives 0.
int64_t DescriptionNumber(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (text::IsAsciiDigit(c)) digits += c;
  }
  // Leading zeros must not count towards the length tested below. Every number of 18 digits fits
  // in 64 bits, while one of 19 may not.
  const std::string_view significant = text::TrimLeft(digits, "0");
  // More digits than a number holds keep the largest, so that the order stays sound.
  if (significant.size() > 18) return std::numeric_limits<int64_t>::max();
  return significant.empty() ? 0 : text::ParseInt(significant).value_or(0);
}

void SortPlantTypeLines(PlantTypeLines& lines) {
  std::ranges::stable_sort(lines, [](const PlantTypeLine& a, const PlantTypeLine& b) {
    if (a.PlantTypeIdentifier == b.PlantTypeIdentifier) {
      return DescriptionNumber(a.PlantTypeDescription) < DescriptionNumber(b.PlantTypeDescription);
    }
    return text::ToLower(a.PlantTypeDescription) < text::ToLower(b.PlantTypeDescription);
  });
}

// Every type but RETURN is stored as a withdrawal, so a caller must turn other types away first,
// as savePBInventoryTransaction does.
std::string_view StoredTransactionType(vm::PBTransactionTypeEnum type) {
  return type == vm::RETURN ? kReturn : kWithdrawal;
}

// For a job with the id "a1" the key is "latestInventoryPlaceGlobalID_a1".
std::string LatestInventoryPlaceKey(std::string_view job_global_id) {
  return text::Concat({kLatestPlaceKey, "_", job_global_id});
}

// Only queues the transaction; neither a record nor the stock changes before SaveTransactions
// runs.
void AppLoader::EnqueueTransaction(const vm::PBInventoryTransaction& transaction) {
  app_.env().transactionQueue.EnqueueTransaction(transaction);
}

Result<std::vector<model::InventoryPlaceCommon>> AppLoader::LoadInventoryPlaces() {
  ASSIGN_OR_RETURN(const std::string prefix, Prefix(app_));
  ASSIGN_OR_RETURN(const auto dbs, app_.RequireSyncDbs());
  return syncfeatures::StructFeaturesForCollection<model::InventoryPlaceCommon>(
      *dbs, text::Concat({prefix, "InventoryPlace"}));
}

Result<model::InventoryProductCommonList> AppLoader::LoadInventoryProducts(
    std::string_view place_global_id) {
  return ByIndex<model::InventoryProductCommon>(app_, "InventoryProduct", "_inventoryPlaceGlobalId",
                                                place_global_id);
}

Result<std::vector<model::InventoryTransactionCommon>> AppLoader::LoadInventoryTransactions(
    std::string_view job_global_id) {
  return ByIndex<model::InventoryTransactionCommon>(app_, "InventoryTransaction", "_parentGlobalId",
                                                    job_global_id);
}

Result<PlantTypeLines> AppLoader::LoadPlantTypeLines(std::string_view job_global_id) {
  ASSIGN_OR_RETURN(const auto records,
                   ByIndex<DoneWorkOfStand>(app_, "DoneWork", "_parentGlobalId", job_global_id));
  StandsOfJob stands(app_, job_global_id);
  PlantTypeLines lines;
  for (const DoneWorkOfStand& record : records) {
    if (!stands.Has(record)) {
      log::Debugf("Passing over the done work of %v, which is no longer a stand of the job",
                  record.GlobalId);
      continue;
    }
    // Slots are numbered from 1, and the last one is included. A record whose described slots plan
    // 100, 0 and 50 plants gives two lines, both with the stand's id.
    for (int slot = 1; slot <= model::DoneWorkCompatible::kSlots; ++slot) {
      if (record.PlantTypeDesc(slot).empty()) continue;
      const int64_t planned = record.getNumPlannedPlants(slot);
      if (planned <= 0) continue;
      lines.push_back({.PlantTypeIdentifier = record.PlantTypeId(slot),
                       .PlantTypeDescription = record.PlantTypeDesc(slot),
                       .NumOrdered = planned,
                       .GeomGlobalId = record.GlobalId});
    }
  }
  SortPlantTypeLines(lines);
  return lines;
}

Status AppLoader::SaveTransactions() {
  appstate::TransactionQueue& queue = app_.env().transactionQueue;
  // Takes the whole queue at once, so a transaction queued while these are being stored waits for
  // the next save.
  appstate::TransactionQueue::Transactions taken = queue.ClearQueue();
  if (taken.empty()) return Errorf("empty transaction queue");
  for (size_t i = 0; i < taken.size(); ++i) {
    const vm::PBInventoryTransaction& transaction = taken[i];
    if (const Status saved = savePBInventoryTransaction(app_, transaction); !saved) {
      // The cause goes to the log only; the error returned names just the product and the
      // quantity.
      log::Warnf("Unable to save transaction %v: %v", transaction.productnamedebugonly(),
                 saved.error());
      // Built before the transactions are moved back, because `transaction` refers to one of them
      // and would be read after the move. If the second of three fails, the first stays stored,
      // and the second and third return to the queue.
      const Error failure = Errorf("unable to save transaction %v (%v)",
                                   transaction.productnamedebugonly(), transaction.quantity());
      // What was not stored stays queued, so that entering it again stores nothing twice.
      queue.PutBack({std::make_move_iterator(taken.begin() + static_cast<ptrdiff_t>(i)),
                     std::make_move_iterator(taken.end())});
      return failure;
    }
  }
  return {};
}

Status AppLoader::SetLatestInventoryPlaceForCurrentJob(std::string_view place_global_id) {
  const std::optional<appstate::CurrentJob> job = app_.env().currentJob.Get();
  // The bare key is used when there is no current job or it has no id.
  std::string key(kLatestPlaceKey);
  if (job && !job->GlobalID.empty()) {
    log::Debugf("Storing inventory place for current job %v", job->GlobalID);
    key = LatestInventoryPlaceKey(job->GlobalID);
  }
  return cache::BytesToCache(app_.store(), key, place_global_id);
}

// Tries the place remembered for the job, then the planner's choice, then the first place in the
// list. The first two count only while the place still exists. Failing to read the places or the
// remembered id ends the load, but failing to read the planner's choice is only logged.
Result<std::optional<std::string>> AppLoader::LoadInventoryPlace(std::string_view job_global_id) {
  ASSIGN_OR_RETURN(const auto places, LoadInventoryPlaces(), "unable to load inventory places");
  const auto exists = [&](std::string_view id) {
    return std::ranges::find(places, id, &model::InventoryPlaceCommon::P_GLOBALID) != places.end();
  };

  ASSIGN_OR_RETURN(const std::optional<std::string> latest,
                   cache::BytesFromCache(app_.store(), LatestInventoryPlaceKey(job_global_id)),
                   "unable to get latest inventory place");
  if (!IsBlank(latest)) {
    if (exists(*latest)) return latest;
    log::Warnf("Remembered inventory place '%v' no longer exists", *latest);
  }

  const std::optional<appstate::CurrentJob> job = app_.env().currentJob.Get();
  // The company comes from the current job, while the id is the caller's, so the job is looked for
  // among the current company's jobs.
  if (!job_global_id.empty() && job && job->Collection.size() >= 2) {
    const auto dbs = app_.RequireSyncDbs();
    // Missing databases are turned into the same kind of result as a failed read, so one check
    // covers both.
    auto planned =
        dbs ? syncfeatures::StructFeatureForGlobalID<JobInventoryPlace>(
                  **dbs, text::Concat({job->Collection.substr(0, 2), "RAravadaded"}), job_global_id)
            : Result<JobInventoryPlace>(dbs.error());
    if (!planned) {
      log::Warnf("Unable to load planner´s inventory place for '%v': %v", job_global_id,
                 planned.error());
    } else if (text::IsBlank(planned->DefaultPlace)) {
      log::Debugf("No planner inventory place provided for '%v'", job_global_id);
    } else if (!exists(planned->DefaultPlace)) {
      log::Warnf("Planner´s inventory place '%v' no longer exists", planned->DefaultPlace);
    } else {
      log::Debugf("Using planner´s inventory place with globalid '%v'", planned->DefaultPlace);
      return std::optional<std::string>(planned->DefaultPlace);
    }
  }

  // With no places nothing passes the checks above, so an empty list ends here, and front() is
  // reached only when there is one.
  if (places.empty()) return Errorf("no inventory places found");
  log::Debugf("Picked first place as default %v", places.front().NAME);
  return std::optional<std::string>(places.front().P_GLOBALID);
}

Status savePBInventoryTransaction(const appstate::Snapshot& app,
                                  const vm::PBInventoryTransaction& transaction) {
  // The stock follows a withdrawal or a return only: a transaction of another type would be stored
  // as taken out and leave the stock as it was.
  if (transaction.transactiontype() != vm::WITHDRAW &&
      transaction.transactiontype() != vm::RETURN) {
    // Refused before anything is stored, so the record and the stock are both left as they were.
    return Errorf("transaction %v has unknown transaction type %v", wire::LogText(transaction),
                  static_cast<int>(transaction.transactiontype()));
  }
  // The lookups of user, job, work team and database all come before the insert, so if one fails
  // nothing is stored and the transaction can be tried again.
  ASSIGN_OR_RETURN(const pb::PBUser me, auth::GetMe(app.auth(), cache::kCacheThenWeb));
  ASSIGN_OR_RETURN(const appstate::CurrentJob job, CurrentJobOfCompany(app));
  ASSIGN_OR_RETURN(const std::string work_team,
                   donework::WorkTeamOrgNum(app, job.Collection, job.SubCollection, job.GlobalID));

  const std::string& client_id = app.login().ClientID;
  model::InventoryTransactionCommon record;
  record.P_CREATEDBY = client_id;
  record.P_CREATED_DATE = NowSeconds(app.clock());
  record.P_GEOMGLOBALID = transaction.geomglobalid();
  // A new id on each call, which is also the key of the insert; storing the same transaction twice
  // would therefore make two records.
  record.P_GLOBALID = crypto::NewUuid();
  record.P_INVENTORYPLACEGLOBALID = transaction.inventoryplaceglobalid();
  record.P_INVENTORYPRODUCTGLOBALID = transaction.inventoryproductglobalid();
  record.P_MODIFIEDBY = client_id;
  record.P_MODIFIED_DATE = NowSeconds(app.clock());
  record.P_PARENTGLOBALID = job.GlobalID;
  record.P_PLANTTYPEIDENTIFIER = transaction.planttypeidentifier();
  record.P_TYPE = "InventoryTransaction";
  record.P_USERUUID = me.uuid();
  record.P_WORKTEAMORGNUM = work_team;
  record.PRODUCTNAME = transaction.productnamedebugonly();
  // Stored as given, without a sign for the direction. A withdrawal and a return of 20 both hold
  // 20, and deltaFromTransaction tells them apart by the type.
  record.QUANTITY = transaction.quantity();
  record.TRANSACTIONTYPE = StoredTransactionType(transaction.transactiontype());
  record.WHO = Who(me);

  ASSIGN_OR_RETURN(
      const auto db,
      app.GetSyncDb(text::Concat({job.Collection.substr(0, 2), "InventoryTransaction"})));
  // Stored before the stock changes: a failed insert must leave the stock as it was.
  RETURN_IF_ERROR(store::InsertModelNoGeom(db->db(), record, record.P_GLOBALID));
  // A failure here is logged but not returned. The record is already stored, and an error would
  // make SaveTransactions queue the transaction again and store it a second time under another id.
  if (const Status kept = maintainInventoryProduct(app, transaction); !kept) {
    log::Warnf("Unable to mantain inventory product %v: %v", transaction.productnamedebugonly(),
               kept.error());
  }
  return {};
}

}  // namespace ovra::inventory
