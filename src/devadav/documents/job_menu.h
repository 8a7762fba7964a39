// The menu of one job. Plain values.
#pragma once

#include <optional>
#include <string>

#include "base/value/record.h"
#include "devadav/documents/details.h"
#include "devadav/documents/intent.h"
#include "devadav/documents/list.h"

namespace ovra::appdoc {

struct MenuFields {
  std::string ID;
  std::string Title;
  std::optional<TextStatus> SubTitle;
  std::string Icon;
  Box<appdoc::Intent> Intent;
  std::optional<PruneableBool> AutoOpen;  // Opens the entry as soon as the menu opens.
  bool AdminOnly = false;
  std::string AdminForOrg;  // With `AdminOnly`: only for those who administer this one.
  Box<NodePruneIf> PrunedIf;
};
RECORD(MenuFields) = {
    FIELD(ID, "id"),
    FIELD(Title, "title"),
    FIELD(SubTitle, "subTitle", kOmitEmpty),
    FIELD(Icon, "icon"),
    FIELD(Intent, "intent", kOmitEmpty),
    FIELD(AutoOpen, "autoOpen", kOmitEmpty),
    FIELD(AdminOnly, "adminOnly", kOmitEmpty),
    FIELD(AdminForOrg, "adminForOrg", kOmitEmpty),
    FIELD(PrunedIf, "prunedIf", kOmitEmpty),
};

struct MenuSections {
  std::string ID;
  std::string Title;
  std::string Type;
  List<appdoc::MenuFields> MenuFields;
};
RECORD(MenuSections) = {
    FIELD(ID, "id"),
    FIELD(Title, "title"),
    FIELD(Type, "type"),
    FIELD(MenuFields, "menuFields"),
};

struct JobStatusTypes {
  std::string Name;
  std::string WorkStatusID;  // The status as it is stored: "Started".
  bool Selected = false;
  Box<appdoc::Intent> Intent;
};
RECORD(JobStatusTypes, kExactKeys) = {
    FIELD(Name, "name"),
    FIELD(WorkStatusID, "workStatusId"),
    FIELD(Selected, "selected"),
    FIELD(Intent, "intent", kOmitEmpty),
};

// The chooser of the job's work status.
struct WorkStatus {
  std::string Title;
  List<JobStatusTypes> StatusList;
};
RECORD(WorkStatus, kExactKeys) = {
    FIELD(Title, "title"),
    FIELD(StatusList, "statusList"),
};

struct JobMenu {
  List<ChildDetail> ChildDetails;
  List<appdoc::MenuSections> MenuSections;
  std::optional<appdoc::WorkStatus> WorkStatus;
  std::optional<appdoc::MapImageIdentification> MapImageIdentification;
};
RECORD(JobMenu, kExactKeys) = {
    FIELD(ChildDetails, "childDetails"),
    FIELD(MenuSections, "menuSections"),
    FIELD(WorkStatus, "workStatus"),
    FIELD(MapImageIdentification, "mapImageIdentification", kOmitEmpty),
};

}  // namespace ovra::appdoc
