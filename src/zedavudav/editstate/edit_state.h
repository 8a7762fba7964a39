// What the details pages are editing: for each page type that has a page, the records that its last
// DetailsPage loaded, with the edits made since; and the job that the last DetailsPage asked for.
//
// One EditState belongs to the admin service and is shared by all callers. Every read and write of
// it goes through Lock(), and an operation on a details page holds that lock from its start to its
// end, loading and saving included.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/guarded.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::editstate {

// A record and its collection. It owns the feature, whose values are edited in place; the jobs
// table takes the same pair in when a save patches it.
using EditFeaturePair = tables::EditedFeature;

// The records of one page: the one it is about, and those shown with it.
struct EditFeature {
  EditFeaturePair parent;
  std::vector<EditFeaturePair> Children;  // In page order, possibly of several collections.
  std::string GlobalIdForChild;           // The child that the page is about, if any.

  // Read through the collection's global-id field; empty when that cannot be read.
  std::string ParentGlobalId() const;

  // The distinct collections of the children, in no particular order.
  std::vector<std::string> UniqueChildColNames() const;

  struct ColChildren {
    std::vector<pb::PBSlimFeature> features;  // In order.
    model::CollectionPtr col;                 // That of the last of them; null when none.
  };
  ColChildren ChildrenByColName(std::string_view collection) const;
};

// The state of each page type with a page, and the job of the most recent DetailsPage.
struct Slots {
  std::optional<EditFeature> curEditFeature;  // SilviCultureJobs
  std::optional<EditFeature> jobChild;        // SilviCultureJobsChild
  std::optional<EditFeature> plantStorage;    // SilviCulturePlantStorages
  std::optional<EditFeature> invoiceLine;     // SilviCultureInvoiceLine
  std::optional<EditFeature> forestFund;      // SilviCultureSkogfond
  svc::JobId lastJobId;

  // The slot of a type that has a page; null for any other type.
  std::optional<EditFeature>* Slot(svc::DetailsPageType type);

  // The state of the request's page type. None for an absent request, an empty slot, or a type
  // without page, which is also warned of.
  EditFeature* CurFeature(const svc::DetailsPageRequest* request);
};

// Threads may share it. The lock is not reentrant.
class EditState {
 public:
  using Locked = task::Guarded<Slots>::Locked<Slots>;

  // Holds the lock while it lives.
  //
  //   auto state = edit_state.Lock();
  //   state->lastJobId = request.jobid();
  //   EditFeature* page = state->CurFeature(&request);
  Locked Lock() { return slots_.Lock(); }

  // A new organisation has other jobs, plant storages and forest-fund applications: their pages
  // are emptied. A measure's page, an invoice line's and the last job stay.
  void ForgetOrganisationPages();

 private:
  task::Guarded<Slots> slots_;
};

}  // namespace ovra::editstate
