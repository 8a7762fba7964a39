/*
 * Answers whether a collection belongs to the current job, and strips a completed job's menu and
 * lists of what would edit it. The two queries each take the current job once and put every test
 * to that one value, so a change of job in between cannot mix two jobs. The two apply functions
 * edit the document in place and do nothing unless the caller passes completed as true.
 */
#include "devadav/jobs/read_only.h"

#include <algorithm>

#include "base/text/lists.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/work_status.h"

namespace ovra::jobs {
namespace {

using appdoc::Each;

constexpr std::string_view kRegistrationKinds[] = {"Registreringer", "Telling", "Sporlogg",
                                                   "DoneWork", "Sluttrapport"};

// The company prefix is tested before the names, so a registration collection of another company
// does not match. A kind may stand anywhere in the rest of the name, with the same capitals.
bool BelongsTo(const appstate::CurrentJob& job, std::string_view collection) {
  if (job.Collection.empty() || job.SubCollection.empty()) return false;
  if (!collection.starts_with(ForestCompanyPrefix(job.Collection))) return false;
  return collection == job.SubCollection ||
         std::ranges::any_of(kRegistrationKinds,
                             [&](std::string_view kind) { return collection.contains(kind); });
}

void MakeReadOnly(appdoc::MenuSections& section) {
  auto& entries = appdoc::Present(section.MenuFields);
  std::erase_if(entries, [](const appdoc::MenuFields& entry) { return entry.ID == "complete"; });
  for (appdoc::MenuFields& entry : entries) {
    if (entry.ID == "instruction") entry.SubTitle.reset();
    if (section.ID == "documentation_section" && entry.Intent) entry.Intent->DisabledIf.reset();
  }
}

void OpenOnlyToRead(appdoc::ListItem& item) {
  item.ItemIntents.reset();
  if (!item.Intent || !item.Intent->Destination) return;
  auto& flags = appdoc::Present(item.Intent->Destination->Flags);
  // Checked first, so an item that already has the flag does not get it twice.
  if (!text::ContainsString(flags, appdoc::kReadOnlyFlag)) {
    flags.emplace_back(appdoc::kReadOnlyFlag);
  }
}

}  // namespace

bool collectionUsesCurrentJobReadOnly(const appstate::Snapshot& app, std::string_view collection) {
  const auto job = app.env().currentJob.Get();
  return job && BelongsTo(*job, collection);
}

bool IsLockedByCompletedJob(const appstate::Snapshot& app, std::string_view collection) {
  const auto job = app.env().currentJob.Get();
  return job && BelongsTo(*job, collection) && IsCompleted(app, *job);
}

void applyCompletedReadOnlyToJobMenu(appdoc::JobMenu& menu, bool completed) {
  if (!completed) return;
  if (menu.WorkStatus) {
    for (appdoc::JobStatusTypes& choice : Each(menu.WorkStatus->StatusList)) {
      // A choice without an intent gets an empty one, to have somewhere to set Disabled.
      if (!choice.Intent) choice.Intent.emplace();
      choice.Intent->Disabled = true;
    }
  }
  auto& sections = appdoc::Present(menu.MenuSections);
  for (appdoc::MenuSections& section : sections) MakeReadOnly(section);
  // Runs after MakeReadOnly, so a section whose sole entry was "complete" is now empty and goes
  // too. The dereference of MenuFields relies on that earlier pass as well.
  std::erase_if(sections, [](const appdoc::MenuSections& section) {
    return section.ID == "admin_section" || section.MenuFields->empty();
  });
}

void applyCompletedReadOnlyToTabbedList(appdoc::TabbedList& list, bool completed) {
  if (!completed) return;
  for (appdoc::Tab& tab : Each(list.Tabs)) {
    tab.Intent.reset();
    if (tab.ProtoItem) OpenOnlyToRead(*tab.ProtoItem);
    for (appdoc::ListSection& section : Each(tab.Sections)) {
      for (appdoc::ListItem& item : Each(section.Items)) {
        OpenOnlyToRead(item);
        item.Remove.reset();
      }
    }
  }
}

}  // namespace ovra::jobs
