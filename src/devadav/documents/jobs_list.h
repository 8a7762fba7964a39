// The screen that lists jobs, and the query by which the user narrows it. Plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "devadav/documents/details.h"
#include "devadav/documents/intent.h"
#include "devadav/documents/list.h"

namespace ovra::appdoc {

struct JobsListCell {
  std::string CellID;
  std::string Title;
  Box<appdoc::Intent> Intent;
  // Text, so comparing it as it stands puts "10" before "9".
  std::string OrderPrioNum;
  // Optional, because 0 metres is a real distance and must differ from one that is not known.
  std::optional<double> DistanceMeters;
  std::optional<TextStatus> Status;
  List<KeyValue> DetailsList;
  List<ChildDetail> ChildDetails;
};
RECORD(JobsListCell, kExactKeys) = {
    FIELD(CellID, "cellId"),
    FIELD(Title, "title"),
    FIELD(Intent, "intent", kOmitEmpty),
    FIELD(OrderPrioNum, "orderPrioNum", kOmitEmpty),
    FIELD(DistanceMeters, "distanceMeters", kOmitEmpty),
    FIELD(Status, "status", kOmitEmpty),
    FIELD(DetailsList, "detailsList"),
    FIELD(ChildDetails, "childDetails"),
};

struct JobsList {
  List<JobsListCell> Cells;
  Box<JobsListCell> ProtoTypeCell;  // The template of every cell.
};
// The template's key is plural, "protoTypeCells", though it holds a single cell. `Cells` is
// written even when absent, as the host tells null from [].
RECORD(JobsList, kExactKeys) = {
    FIELD(Cells, "cells"),
    FIELD(ProtoTypeCell, "protoTypeCells", kOmitEmpty),
};

struct JobsListQueryOption {
  std::string ID;
  std::string Title;
  bool Disabled = false;
};
RECORD(JobsListQueryOption, kExactKeys) = {
    FIELD(ID, "id"),
    FIELD(Title, "title"),
    FIELD(Disabled, "disabled", kOmitEmpty),
};

struct JobsListQueryControl {
  // Must differ between the controls of one query: two with the same id would share one entry of
  // the state.
  std::string ID;  // Its key in the state.
  std::string Type;
  std::string Title;
  std::string Prompt;
  std::string Placement;
  bool CountsAsFilter = false;
  Value DefaultValue;
  // A plain vector and not a `List`: no options and an empty list of them are the same here, and
  // the key is then left out.
  std::vector<JobsListQueryOption> Options;
};
RECORD(JobsListQueryControl, kExactKeys) = {
    FIELD(ID, "id"),
    FIELD(Type, "type"),
    FIELD(Title, "title", kOmitEmpty),
    FIELD(Prompt, "prompt", kOmitEmpty),
    FIELD(Placement, "placement", kOmitEmpty),
    FIELD(CountsAsFilter, "countsAsFilter", kOmitEmpty),
    FIELD(DefaultValue, "defaultValue", kOmitEmpty),
    FIELD(Options, "options", kOmitEmpty),
};

struct JobsListQueryReset {
  std::string Scope;
  std::vector<std::string> Exclude;  // The controls that keep their values.
};
RECORD(JobsListQueryReset, kExactKeys) = {
    FIELD(Scope, "scope", kOmitEmpty),
    FIELD(Exclude, "exclude", kOmitEmpty),
};

struct JobsListQuery {
  Box<appdoc::Action> Action;  // Run when the query changes.
  Box<appdoc::Action> MapFilterEnabledAction;
  Box<appdoc::Action> MapFilterDisabledAction;
  // Keyed by the ids of `Controls`. `DefaultState` is a map of its own, so changing one leaves the
  // other as it was.
  ValueMap State;
  ValueMap DefaultState;
  std::vector<JobsListQueryControl> Controls;
  std::optional<JobsListQueryReset> Reset;
};
// Every field is left out when empty, so a query with nothing set becomes an empty object.
RECORD(JobsListQuery, kExactKeys) = {
    FIELD(Action, "action", kOmitEmpty),
    FIELD(MapFilterEnabledAction, "mapFilterEnabledAction", kOmitEmpty),
    FIELD(MapFilterDisabledAction, "mapFilterDisabledAction", kOmitEmpty),
    FIELD(State, "state", kOmitEmpty),
    FIELD(DefaultState, "defaultState", kOmitEmpty),
    FIELD(Controls, "controls", kOmitEmpty),
    FIELD(Reset, "reset", kOmitEmpty),
};

// What the host sends with a ReplaceJobsListQueryStateAction.
struct JobsListQueryReplaceRequest {
  std::string ViewModelName;
  // Optional and without kOmitEmpty: a request that brings no state can be told from one whose
  // state is a map with no entries.
  std::optional<ValueMap> State;
};
RECORD(JobsListQueryReplaceRequest, kExactKeys) = {
    FIELD(ViewModelName, "viewModelName", kOmitEmpty),
    FIELD(State, "state"),
};

}  // namespace ovra::appdoc
