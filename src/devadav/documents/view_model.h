// A view model: the description of one screen of the field app. The app's configuration holds them
// by name; a builder fills a copy with data, and the host gets that as JSON.
//
// The records are plain values, and a copy shares nothing with its source.
#pragma once

#include <optional>
#include <string>

#include "base/value/record.h"
#include "devadav/documents/details.h"
#include "devadav/documents/grid.h"
#include "devadav/documents/intent.h"
#include "devadav/documents/item_lists.h"
#include "devadav/documents/job_menu.h"
#include "devadav/documents/jobs_list.h"
#include "devadav/documents/list.h"

namespace ovra::appdoc {

struct Map {
  std::string ID;
  std::string Title;
  Box<Destination> ProtoDestination;
  std::string ProtoArguments;  // Routing moves `ProtoDestination` here, as escaped JSON.
  std::optional<appdoc::MapImageIdentification> MapImageIdentification;
  std::string DefaultTrackingTemplateName;
};
RECORD(Map, kExactKeys) = {
    FIELD(ID, "id"),
    FIELD(Title, "title"),
    FIELD(ProtoDestination, "protoDestination", kOmitEmpty),
    FIELD(ProtoArguments, "protoArguments"),
    FIELD(MapImageIdentification, "mapImageIdentification", kOmitEmpty),
    FIELD(DefaultTrackingTemplateName, "defaultTrackingTemplateName", kOmitEmpty),
};

struct Report {
  std::string ID;
  std::string Title;
  std::string Collection;
  Box<Destination> ProtoDestination;
  std::string ProtoArguments;
};
RECORD(Report, kExactKeys) = {
    FIELD(ID, "id"),
    FIELD(Title, "title"),
    FIELD(Collection, "collection"),
    FIELD(ProtoDestination, "protoDestination", kOmitEmpty),
    FIELD(ProtoArguments, "protoArguments"),
};

struct Instruction {
  std::string ID;
  std::string Title;
  std::string Filename;
  std::string B64PDF;
  Box<appdoc::Intent> Intent;
};
RECORD(Instruction, kExactKeys) = {
    FIELD(ID, "id"),
    FIELD(Title, "title"),
    FIELD(Filename, "filename"),
    FIELD(B64PDF, "b64pdf", kOmitEmpty),
    FIELD(Intent, "intent"),
};

struct Document {
  std::string B64Data;
  std::string MimeType;
  std::string Filename;
  std::string Title;
};
RECORD(Document, kExactKeys) = {
    FIELD(B64Data, "b64data"),
    FIELD(MimeType, "mimeType"),
    FIELD(Filename, "filename"),
    FIELD(Title, "title"),
};

struct AssignUserUser {
  std::string Name;
  std::string UUID;
  bool Assigned = false;
  Box<appdoc::Intent> Intent;
};
RECORD(AssignUserUser, kExactKeys) = {
    FIELD(Name, "name"),
    FIELD(UUID, "uuid"),
    FIELD(Assigned, "assigned"),
    FIELD(Intent, "intent"),
};

struct AssignUser {
  std::string ID;
  std::string Title;
  List<AssignUserUser> Users;
};
RECORD(AssignUser, kExactKeys) = {
    FIELD(ID, "id"),
    FIELD(Title, "title"),
    FIELD(Users, "users"),
};

struct ViewModel {
  std::string Name;
  std::string Title;
  std::string SubTitle;
  std::string Mode;
  Box<JobsListQuery> Query;
  std::string EmptyState;
  std::optional<appdoc::RootIntents> RootIntents;
  Box<appdoc::JobsList> JobsList;
  Box<appdoc::JobMenu> JobMenu;
  Box<appdoc::Map> Map;
  Box<appdoc::Report> Report;
  Box<appdoc::Instruction> Instruction;
  Box<ListSection> SimpleList;
  Box<appdoc::SectionedList> SectionedList;
  Box<appdoc::TabbedList> TabbedList;
  Box<appdoc::AssignUser> AssignUser;
  Box<appdoc::AdvancedGrid> AdvancedGrid;
  Box<appdoc::Document> Document;
  Bytes ProtoViewModel;
  Box<appdoc::DataSource> DataSource;

  // The JSON key of the component that decides the kind of screen. Without one it is empty, with a
  // warning.
  std::string TargetType() const;
};
RECORD(ViewModel, kExactKeys) = {
    FIELD(Name, "name"),
    FIELD(Title, "title"),
    FIELD(SubTitle, "subTitle"),
    FIELD(Mode, "mode", kOmitEmpty),
    FIELD(Query, "query", kOmitEmpty),
    FIELD(EmptyState, "emptyState", kOmitEmpty),
    FIELD(RootIntents, "rootIntents"),
    FIELD(JobsList, "jobsList", kOmitEmpty),
    FIELD(JobMenu, "jobMenu", kOmitEmpty),
    FIELD(Map, "map", kOmitEmpty),
    FIELD(Report, "report", kOmitEmpty),
    FIELD(Instruction, "instruction", kOmitEmpty),
    FIELD(SimpleList, "simpleList", kOmitEmpty),
    FIELD(SectionedList, "sectionedList", kOmitEmpty),
    FIELD(TabbedList, "tabbedList", kOmitEmpty),
    FIELD(AssignUser, "assignUser", kOmitEmpty),
    FIELD(AdvancedGrid, "advancedGrid", kOmitEmpty),
    FIELD(Document, "document", kOmitEmpty),
    FIELD(ProtoViewModel, "protoViewModel", kOmitEmpty),
    FIELD(DataSource, "dataSource", kOmitEmpty),
};

// A destination with the view model that it names, if there is one.
struct Route {
  std::optional<appdoc::ViewModel> ViewModel;
  std::optional<appdoc::Destination> Destination;
};
RECORD(Route, kExactKeys) = {
    FIELD(ViewModel, "viewModel"),
    FIELD(Destination, "destination"),
};

// As the log shows them: the defaults of a new record may name the user, so their texts are blank.
Destination DestinationForLog(Destination destination);
Route RouteForLog(Route route);

}  // namespace ovra::appdoc
