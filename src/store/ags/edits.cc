/*
 * Carries out the edits that are posted for one collection. A handler finds the database, reads
 * the whole body, and then writes through a Stored object, which gathers the global ids that the
 * database reports back. When that object is destroyed, on success or on an early return, it hands
 * the ids to the request's hook. Parsing therefore comes before the first write, and the request
 * must outlive the Stored object that refers to it.
 */
#include "store/ags/edits.h"

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/http/redact.h"
#include "base/http/url.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "model/agsfeature/codec.h"
#include "store/ags/edit_bodies.h"
#include "store/ags/served_layer.h"

namespace ovra::ags {
namespace {

struct DeleteResult {
  int64_t ObjectId = 0;
  bool Success = true;
};
RECORD(DeleteResult) = {FIELD(ObjectId, "objectId"), FIELD(Success, "success")};

struct DeleteAnswer {
  std::vector<DeleteResult> DeleteResults;
};
RECORD(DeleteAnswer) = {FIELD(DeleteResults, "deleteResults")};

Result<ServedLayer> LayerToEdit(const EditRequest& request) {
  const std::string_view name = request.collection_name;
  const auto db = request.provider.DatabaseForCollection(name);
  if (!db)
    return log::Failuref(db.error(), "Unable to get database for %s", http::CallerTextForLog(name));
  auto layer = LayerOf(*db);
  if (!layer) {
    return log::Failuref(layer.error(), "Unable to get collection for %s",
                         http::CallerTextForLog(name));
  }
  return layer;
}

// What an edit has stored, which the hook hears of when the edit ends, however it ends.
class Stored {
 public:
  explicit Stored(const EditRequest& request) : request_(request) {}
  // Being a destructor, this also runs when a handler returns early, so adds are reported even if
  // the updates after them failed. An empty std::function throws when called, hence the first
  // test. A hook must not let an exception out, since one that leaves a destructor ends the
  // program.
  ~Stored() {
    if (!request_.on_edit || (saved_.empty() && deleted_.empty())) return;
    request_.on_edit(std::string(request_.collection_name), saved_, deleted_);
  }
  // A copy would tell the hook of the same ids a second time.
  Stored(const Stored&) = delete;
  Stored& operator=(const Stored&) = delete;

  Status Save(model::FeatureDatabase& db, const model::Features& features) {
    return Kept(db.PersistFeatures(features, request_.client_id));
  }

  Status Update(model::FeatureDatabase& db, const model::Features& features) {
    return Kept(db.UpdateFeatures(features, request_.client_id));
  }

  Status Delete(model::FeatureDatabase& db, std::span<const int64_t> ids) {
    // A failed delete returns here with deleted_ unchanged, whereas Kept takes in ids even beside
    // a failure.
    ASSIGN_OR_RETURN(std::vector<std::string> deleted, db.DeleteFeatures(ids, request_.client_id));
    deleted_.insert(deleted_.end(), std::make_move_iterator(deleted.begin()),
                    std::make_move_iterator(deleted.end()));
    return {};
  }

 private:
  // The ids are taken before the status is handed on, so that whatever a save reports as stored
  // reaches the hook even when the same save ended in an error.
  Status Kept(model::SavedFeatures saved) {
    saved_.insert(saved_.end(), std::make_move_iterator(saved.global_ids.begin()),
                  std::make_move_iterator(saved.global_ids.end()));
    return saved.status;
  }

  const EditRequest& request_;
  std::vector<std::string> saved_;
  std::vector<std::string> deleted_;
};

// The first failure skips the rest: with an unreadable update, the adds stay stored and the
// deletes are not tried.
Status Apply(const ApplyEdits& edits, model::FeatureDatabase& db, Stored& stored) {
  if (const Status added = stored.Save(db, edits.Adds); !added) {
    return log::Failure(added.error(), "Unable to persist adds");
  }
  if (const Status updated = stored.Update(db, edits.Updates); !updated) {
    return log::Failure(updated.error(), "Unable to persist updates");
  }
  if (const Status deleted = stored.Delete(db, edits.Deletes); !deleted) {
    return log::Failure(deleted.error(), "Unable to persist deletes");
  }
  return {};
}

// Parts that are no integers are logged and passed over, so "12,x,7" gives 12 and 7. A number
// given twice stays twice.
Result<std::vector<int64_t>> ObjectIdsInForm(std::string_view body) {
  ASSIGN_OR_RETURN(const http::Query form, http::Query::ParseStrict(body));
  log::Debugf("Values %v", text::HeadString(form.Encode()));
  if (!form.Has("objectIds")) return Errorf("invalid operation (missing objectIds in body)");

  std::vector<int64_t> ids;
  for (const std::string& part : text::Split(form.Get("objectIds"), ",")) {
    if (const Result<int64_t> id = text::ParseInt(part)) {
      ids.push_back(*id);
    } else {
      log::Errorf("Unable to parse int %v: %v", http::CallerTextForLog(part), id.error());
    }
  }
  // Without this, a list such as "x," would go on to a delete of nothing and be answered as a
  // success.
  if (ids.empty()) return Errorf("no valid OBJECTIDs provided");
  return ids;
}

}  // namespace

Result<std::string> HandleAddFeatures(const EditRequest& request) {
  ASSIGN_OR_RETURN(const ServedLayer layer, LayerToEdit(request));
  const pb::PBGeometryType type = layer.collection->GeometryType;
  const auto features = model::AgsFeaturesFromJsonBytes(request.body, type);
  if (!features) {
    // The message tells the size of the body in place of its contents, as it also becomes the text
    // of the answer.
    return log::Failuref(features.error(), "Unable to parse POST body %v, type %v",
                         http::BodySizeForLog(request.body), pb::PBGeometryType_Name(type));
  }
  Stored stored(request);
  if (const Status saved = stored.Save(*layer.db, *features); !saved) {
    return log::Failure(saved.error(), "Unable to persist features");
  }
  return Sprintf("New feature created for %s", request.collection_name);
}

Result<std::string> HandleApplyEdits(const EditRequest& request) {
  ASSIGN_OR_RETURN(const ServedLayer layer, LayerToEdit(request));
  const pb::PBGeometryType type = layer.collection->GeometryType;
  const auto all_edits = AgsEditsFromJsonBytes(request.body, type);
  if (!all_edits) {
    return log::Failuref(all_edits.error(), "Unable to parse apply edit POST body %v, type %v",
                         http::BodySizeForLog(request.body), pb::PBGeometryType_Name(type));
  }

  Stored stored(request);
  size_t adds = 0;
  size_t updates = 0;
  size_t deletes = 0;
  for (const ApplyEdits& edits : *all_edits) {
    // The entry's own Id plays no part: each entry goes to the collection that the URL names.
    // Entries before a failing one remain stored.
    RETURN_IF_ERROR(Apply(edits, *layer.db, stored));
    adds += edits.Adds.size();
    updates += edits.Updates.size();
    deletes += edits.Deletes.size();
  }
  return Sprintf("Applied %v adds, %v updates and %v deletes for collection %v", adds, updates,
                 deletes, request.collection_name);
}

Result<std::string> HandleDeleteFeatures(const EditRequest& request) {
  // The error is passed on as it is, without the prefix that LayerToEdit adds, and no collection
  // is needed, since ids have no geometry to parse.
  ASSIGN_OR_RETURN(const auto db, request.provider.DatabaseForCollection(request.collection_name));
  log::Debugf("Body %v collection %v", text::HeadString(request.body),
              http::CallerTextForLog(request.collection_name));
  ASSIGN_OR_RETURN(const std::vector<int64_t> ids, ObjectIdsInForm(request.body));
  // The temporary is gone once this statement is done, so the hook has run before the answer is
  // built.
  RETURN_IF_ERROR(Stored(request).Delete(*db, ids));

  DeleteAnswer answer;
  // A failed delete has returned already, so each id that could be read is answered with the
  // default success.
  for (const int64_t id : ids) answer.DeleteResults.push_back({.ObjectId = id});
  return ToJson(answer);
}

}  // namespace ovra::ags
