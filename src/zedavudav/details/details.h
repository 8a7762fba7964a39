// The details-page engine: the operations by which a host opens a record as a server-driven form,
// sends each edit, redraws, and saves; and the page's file.
//
//   DetailsPage          loads the record for the page type and replaces that type's edit state
//   DetailsPageOngoing   the page of the kept state, with the edits so far
//   DetailsValueChanged  one edit, a search choice, a team choice, a button or an upload
//   DetailsValueDone     stores what the edits touched, through the planner
//
// The page types, buttons, uploads and files come from the DetailsTables that the service fills.
// Every operation holds the edit-state lock from its start to its end, but a button press first
// joins the presses of the same id under way, and waits for theirs without the lock. The events
// that an operation raises on its thread reach the host after it has let go (see held_events.h).
//
// Threads may share a Details.
#pragma once

#include <string>

#include "base/error/error.h"
#include "base/task/single_flight.h"
#include "schema/messages/messages.h"
#include "zedavudav/details/page_env.h"
#include "zedavudav/editstate/edit_state.h"

namespace ovra::details {

inline constexpr char kCrashButton[] = "crash_app";

class Details {
 public:
  // The state belongs to the service, which outlives this.
  Details(editstate::EditState& state, DetailsTables tables)
      : state_(state), tables_(std::move(tables)) {}

  Result<svc::EditModelPage> DetailsPage(const PageEnv& env,
                                         const svc::DetailsPageRequest& request);
  Result<svc::EditModelPage> DetailsPageOngoing(const PageEnv& env,
                                                const svc::DetailsPageRequest& request);
  Result<svc::EmptyResponse> DetailsValueChanged(const PageEnv& env,
                                                 const svc::DetailsValueChangeRequest& request);
  Result<svc::DetailsPageSaveResponse> DetailsValueDone(const PageEnv& env,
                                                        const svc::DetailsPageRequest& request);
  // For tests: blocks until `count` presses of the button share one run.
  void AwaitPresses(std::string_view id, size_t count) {
    presses_.AwaitCallers("handleButtonPressed " + std::string(id), count);
  }

  // Acts on the job of the last DetailsPage, whatever the request names.
  Result<svc::DetailsGetFileResponse> GetDetailsFile(const PageEnv& env,
                                                     const svc::DetailsGetFileRequest& request);

 private:
  Result<svc::EmptyResponse> Change(const PageEnv& env, Slots& slots, EditFeature& state,
                                    const svc::DetailsValueChangeRequest& request);
  Result<svc::EmptyResponse> PressButton(const PageEnv& env,
                                         const svc::DetailsValueChangeRequest& request);
  Status Save(const PageEnv& env, svc::DetailsPageType page, EditFeature& state);

  editstate::EditState& state_;
  const DetailsTables tables_;
  task::SingleFlight<Result<svc::EmptyResponse>> presses_;
};

// Stores the records of the state that were touched, as DetailsValueDone does, and patches the
// cached jobs table. For page types whose own buttons save; the page type's beforeSave is not run.
Status SaveEditFeature(const PageEnv& env, EditFeature& state);

// Applies one value to the record of the state that the source names (Algorithms of the engine):
// the parent first, then the children in order. The record is then marked touched.
Status update(EditFeature& state, const svc::EditModelFieldSource& source,
              const svc::DetailsValueChangeRequest& value);

}  // namespace ovra::details
