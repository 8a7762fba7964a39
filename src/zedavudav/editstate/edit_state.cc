/*
 * Answers questions about the records of a details page and picks the state that a request is
 * about. Slot() maps a page type to its member of Slots, CurFeature() looks through that slot at
 * what is loaded, and ForgetOrganisationPages() empties three of the slots under a lock it takes
 * itself. The pointers handed out lead into the shared Slots, so they may be used only while the
 * caller holds the lock.
 */
#include "zedavudav/editstate/edit_state.h"

#include <set>

#include "base/log/log.h"
#include "model/collection/read_values.h"

namespace ovra::editstate {
namespace {

// A number without a name in the schema gives an empty name; the text is then the number itself,
// such as "99".
std::string TypeName(svc::DetailsPageType type) {
  const std::string& name = svc::DetailsPageType_Name(type);
  return name.empty() ? std::to_string(static_cast<int>(type)) : name;
}

}  // namespace

std::string EditFeature::ParentGlobalId() const {
  if (!parent.col) return "";
  return model::GlobalIdFromValuesNoErr(*parent.col, parent.feature.values());
}

std::vector<std::string> EditFeature::UniqueChildColNames() const {
  std::set<std::string> names;
  for (const EditFeaturePair& child : Children) {
    if (child.col) names.insert(child.col->Name);
  }
  return {names.begin(), names.end()};
}

EditFeature::ColChildren EditFeature::ChildrenByColName(std::string_view collection) const {
  ColChildren found;
  for (const EditFeaturePair& child : Children) {
    // Names must match exactly, case included; children without a collection are passed over.
    if (!child.col || child.col->Name != collection) continue;
    found.features.push_back(child.feature);
    found.col = child.col;
  }
  return found;
}

std::optional<EditFeature>* Slots::Slot(svc::DetailsPageType type) {
  switch (type) {
    case svc::SilviCultureJobs:
      return &curEditFeature;
    case svc::SilviCultureJobsChild:
      return &jobChild;
    case svc::SilviCulturePlantStorages:
      return &plantStorage;
    case svc::SilviCultureInvoiceLine:
      return &invoiceLine;
    case svc::SilviCultureSkogfond:
      return &forestFund;
    default:
      return nullptr;
  }
}

EditFeature* Slots::CurFeature(const svc::DetailsPageRequest* request) {
  if (request == nullptr) return nullptr;
  std::optional<EditFeature>* slot = Slot(request->tabletype());
  if (slot == nullptr) {
    log::Warnf("No details page is kept for page type %v", TypeName(request->tabletype()));
    return nullptr;
  }
  // Null here means a slot that is empty, which is not warned of.
  return *slot ? &**slot : nullptr;
}

void EditState::ForgetOrganisationPages() {
  const Locked slots = Lock();
  slots->curEditFeature.reset();
  slots->plantStorage.reset();
  slots->forestFund.reset();
}

}  // namespace ovra::editstate
