// The work that the application core does when the user taps something. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "devadav/documents/list.h"

namespace ovra::appdoc {

// An entry of a job list, such as that of the activated jobs.
struct CacheAction {
  std::string Collection;
  std::string SubCollection;
  std::string GlobalID;
  std::string GlobalIdFieldName;

  // Whether both name the same job, which `GlobalIdFieldName` has no part in.
  bool Equals(const CacheAction& other) const;
};
// With kExactKeys a key must match in its own case: {"globalID":"x"} leaves `GlobalID` empty
// without an error.
RECORD(CacheAction, kExactKeys) = {
    FIELD(Collection, "collection"),
    FIELD(SubCollection, "subCollection"),
    FIELD(GlobalID, "globalId"),
    FIELD(GlobalIdFieldName, "globalIdFieldName"),
};

// A view model for the host to refresh: after an action, or when a matching collection changes.
struct RefreshViewModel {
  std::string TargetType;
  std::string ViewModelName;
  // Compared with the end of the collection's name: "Geom" matches "UMPPlantingGeom" but not
  // "UMGeomNotes".
  std::string CollectionSuffix;
  // May stand anywhere in the name, in the same case. A match here is enough even if the suffix
  // does not match.
  std::string CollectionNameContains;
};
RECORD(RefreshViewModel) = {
    FIELD(TargetType, "targetType"),
    FIELD(ViewModelName, "viewModelName"),
    FIELD(CollectionSuffix, "collectionSuffix", kOmitEmpty),
    FIELD(CollectionNameContains, "collectionNameContains", kOmitEmpty),
};

// By either of the rule's two texts; one that is empty matches nothing.
bool collectionMatchesRefresh(std::string_view collection, const RefreshViewModel& rule);

// Both texts are left out of the JSON when empty, so after a round trip an empty one can't be told
// from one that was never given.
struct ReplaceJobsListQueryStateAction {
  std::string ViewModelName;
  std::string MapFilterName;
};
RECORD(ReplaceJobsListQueryStateAction, kExactKeys) = {
    FIELD(ViewModelName, "viewModelName", kOmitEmpty),
    FIELD(MapFilterName, "mapFilterName", kOmitEmpty),
};

// Being present is what makes this a step of an `Action`, so one without a name still counts as a
// step.
struct ClearJobsListQueryStateAction {
  std::string ViewModelName;
};
RECORD(ClearJobsListQueryStateAction, kExactKeys) = {
    FIELD(ViewModelName, "viewModelName", kOmitEmpty),
};

struct SetJobsListMapFilterAction {
  std::string MapFilterName;
  // Written even when false, so that switching a filter off is spelled out in the JSON.
  bool Enabled = false;
};
RECORD(SetJobsListMapFilterAction, kExactKeys) = {
    FIELD(MapFilterName, "mapFilterName"),
    FIELD(Enabled, "enabled"),
};

using CreateFeatureSetMode = std::string;
// These texts are what the JSON holds, so a change here no longer fits documents already written.
// The mode is a plain string: the compiler does not catch a misspelt one, and reading does not
// reject it.
inline constexpr char kSetModeGlobalId[] = "globalId";
inline constexpr char kSetModeWorkTeamOrgNum[] = "workTeamOrgNum";
inline constexpr char kSetModeEpochSecondsFloatValue[] = "epochSecondsFloatValue";

// A value to write. The first of the three that is present counts, be it "" or 0.
struct FieldValue {
  std::string FieldName;
  CreateFeatureSetMode SetMode;
  bool SetOnce = false;
  // Optional, so that "" and 0 differ from no value: {"intValue":0} is written back with its 0,
  // although kOmitEmpty is set. With `StringValue` "" and `IntValue` 5, the "" counts and the 5 is
  // ignored.
  std::optional<std::string> StringValue;
  std::optional<int64_t> IntValue;
  std::optional<double> FloatValue;
  bool UseUserInputText = false;
};
RECORD(FieldValue, kExactKeys) = {
    FIELD(FieldName, "fieldName"),
    FIELD(SetMode, "setMode", kOmitEmpty),
    FIELD(SetOnce, "setOnce", kOmitEmpty),
    FIELD(StringValue, "stringValue", kOmitEmpty),
    FIELD(IntValue, "intValue", kOmitEmpty),
    FIELD(FloatValue, "floatValue", kOmitEmpty),
    FIELD(UseUserInputText, "useUserInputText", kOmitEmpty),
};

// An `Action` holds a list of these, so one tap can create several features. The five texts are
// written even when empty; the default values are left out if there are none.
struct CreateFeatureAction {
  std::string Tag;
  std::string Collection;
  std::string SubCollection;
  std::string GlobalID;
  std::string CreateInCollection;
  std::vector<FieldValue> DefaultValues;
};
RECORD(CreateFeatureAction, kExactKeys) = {
    FIELD(Tag, "tag"),
    FIELD(Collection, "collection"),
    FIELD(SubCollection, "subCollection"),
    FIELD(GlobalID, "globalId"),
    FIELD(CreateInCollection, "createInCollection"),
    FIELD(DefaultValues, "defaultValues", kOmitEmpty),
};

struct PrepOfflineAction {
  std::string SubCollection;
  std::string Collection;
  // The key has a leading underscore here and in the actions that add or delete an attachment or
  // delete a feature. The other actions with a `GlobalID` use "globalId". Keys are exact, so JSON
  // copied from one kind to the other loses the id silently.
  std::string GlobalID;
};
RECORD(PrepOfflineAction, kExactKeys) = {
    FIELD(SubCollection, "subCollection"),
    FIELD(Collection, "collection"),
    FIELD(GlobalID, "_globalId"),
};

struct AttachmentSyncAction {
  std::string Collection;
  std::string SubCollection;
  std::string GlobalID;
  // Its key is "filename", while `DeleteAttachmentAction` has "fileName"; each is read in its own
  // spelling alone.
  std::string Filename;  // A Mustache template.
};
RECORD(AttachmentSyncAction, kExactKeys) = {
    FIELD(Collection, "collection"),
    FIELD(SubCollection, "subCollection"),
    FIELD(GlobalID, "globalId"),
    FIELD(Filename, "filename"),
};

struct AddAttachmentAction {
  std::string Collection;
  std::string SubCollection;
  std::string GlobalID;
  std::string FileType;
  // Has no kOmitEmpty, so false is written too, as with `SyncDelete` below.
  bool SyncUpload = false;
};
RECORD(AddAttachmentAction, kExactKeys) = {
    FIELD(Collection, "collection"), FIELD(SubCollection, "subCollection"),
    FIELD(GlobalID, "_globalId"),    FIELD(FileType, "fileType"),
    FIELD(SyncUpload, "syncUpload"),
};

struct DeleteAttachmentAction {
  std::string Collection;
  std::string SubCollection;
  std::string GlobalID;
  std::string FileName;
  bool SyncDelete = false;
};
RECORD(DeleteAttachmentAction, kExactKeys) = {
    FIELD(Collection, "collection"), FIELD(SubCollection, "subCollection"),
    FIELD(GlobalID, "_globalId"),    FIELD(FileName, "fileName"),
    FIELD(SyncDelete, "syncDelete"),
};

// Has no `SubCollection`, unlike the attachment actions, so `Collection` alone has to say where
// the feature is.
struct DeleteFeatureAction {
  std::string Collection;
  std::string GlobalID;
};
RECORD(DeleteFeatureAction, kExactKeys) = {
    FIELD(Collection, "collection"),
    FIELD(GlobalID, "_globalId"),
};

struct AssignUserAction {
  std::string UserUUID;
  // 0 means no team: it is left out of the JSON, as is an empty `UserUUID`.
  int64_t TeamID = 0;
  std::string SubCollection;
  std::string ParentGlobalID;
  // Both values carry meaning, so false is written as well.
  bool Assigned = false;
};
RECORD(AssignUserAction, kExactKeys) = {
    FIELD(UserUUID, "userUUID", kOmitEmpty),
    FIELD(TeamID, "teamID", kOmitEmpty),
    FIELD(SubCollection, "subCollection"),
    FIELD(ParentGlobalID, "parentGlobalId"),
    FIELD(Assigned, "assigned"),
};

// The value is a text whatever the field holds. `WriteToFieldsAction` is the one that can carry a
// number, through its `FieldValue`s.
struct WriteToFieldAction {
  std::string Collection;
  std::string Field;
  std::string Value;
  std::string GlobalID;
};
RECORD(WriteToFieldAction, kExactKeys) = {
    FIELD(Collection, "collection"),
    FIELD(Field, "field"),
    FIELD(Value, "value"),
    FIELD(GlobalID, "globalId"),
};

struct WriteToFieldsAction {
  std::string SourceGlobalID;
  std::string SourceCol;
  std::string SourceSubCol;
  std::string TargetCol;
  std::string TargetGlobalID;
  // A List keeps an absent list apart from an empty one, which the plain vector of
  // `CreateFeatureAction` can't. The key is written in either case.
  List<FieldValue> FieldValues;
};
RECORD(WriteToFieldsAction, kExactKeys) = {
    FIELD(SourceGlobalID, "sourceGlobalId"), FIELD(SourceCol, "sourceCol"),
    FIELD(SourceSubCol, "sourceSubCol"),     FIELD(TargetCol, "targetCol"),
    FIELD(TargetGlobalID, "targetGlobalId"), FIELD(FieldValues, "fieldValues"),
};

// Names a job by the same three texts that `CacheAction::Equals` compares.
struct CurrentJobAction {
  std::string Collection;
  std::string SubCollection;
  std::string GlobalID;
};
RECORD(CurrentJobAction, kExactKeys) = {
    FIELD(Collection, "collection"),
    FIELD(SubCollection, "subCollection"),
    FIELD(GlobalID, "globalId"),
};

// Each member that is present is one step.
struct Action {
  std::string Name;  // Also that of the job list that `AddToCache` and `RemoveFromCache` change.
  std::string LoadingMessage;
  // This and `RemoveFromCache` both work on the list called `Name`, so one action can't move a job
  // from one list to another.
  std::optional<CacheAction> AddToCache;
  std::optional<ReplaceJobsListQueryStateAction> ReplaceJobsListQueryState;
  std::optional<ClearJobsListQueryStateAction> ClearJobsListQueryState;
  std::optional<SetJobsListMapFilterAction> SetJobsListMapFilter;
  // For a vector, being present means having an entry: an empty one is left out of the JSON and is
  // no step.
  std::vector<std::string> RefreshCollectionSuffixes;
  std::vector<CreateFeatureAction> CreateFeatureActions;
  std::optional<PrepOfflineAction> PrepOffline;
  std::optional<AttachmentSyncAction> SyncAttachments;
  std::optional<CacheAction> RemoveFromCache;
  // The type is qualified because the member has the same name; without that, the name would
  // change its meaning inside the struct, which compilers may reject. `AssignUser` and the like
  // differ from their types and need no prefix.
  std::optional<appdoc::AddAttachmentAction> AddAttachmentAction;
  std::optional<appdoc::DeleteAttachmentAction> DeleteAttachmentAction;
  std::optional<appdoc::DeleteFeatureAction> DeleteFeatureAction;
  std::vector<RefreshViewModel> RefreshViewModels;
  std::optional<AssignUserAction> AssignUser;
  std::optional<WriteToFieldAction> WriteToField;
  std::vector<WriteToFieldsAction> WriteToFields;
  std::optional<CurrentJobAction> SetCurrentJob;
};
// The two delete steps lack kOmitEmpty, so they appear as null when absent. An empty action
// becomes {"name":"","deleteAttachmentAction":null,"deleteFeatureAction":null}, and a test holds
// the host's format to that.
RECORD(Action, kExactKeys) = {
    FIELD(Name, "name"),
    FIELD(LoadingMessage, "loadingMessage", kOmitEmpty),
    FIELD(AddToCache, "addToCache", kOmitEmpty),
    FIELD(ReplaceJobsListQueryState, "replaceJobsListQueryState", kOmitEmpty),
    FIELD(ClearJobsListQueryState, "clearJobsListQueryState", kOmitEmpty),
    FIELD(SetJobsListMapFilter, "setJobsListMapFilter", kOmitEmpty),
    FIELD(RefreshCollectionSuffixes, "refreshCollectionSuffixes", kOmitEmpty),
    FIELD(CreateFeatureActions, "createFeatureActions", kOmitEmpty),
    FIELD(PrepOffline, "prepOffline", kOmitEmpty),
    FIELD(SyncAttachments, "syncAttachments", kOmitEmpty),
    FIELD(RemoveFromCache, "removeFromCache", kOmitEmpty),
    FIELD(AddAttachmentAction, "addAttachmentAction", kOmitEmpty),
    FIELD(DeleteAttachmentAction, "deleteAttachmentAction"),
    FIELD(DeleteFeatureAction, "deleteFeatureAction"),
    FIELD(RefreshViewModels, "refreshViewModels", kOmitEmpty),
    FIELD(AssignUser, "assignUser", kOmitEmpty),
    FIELD(WriteToField, "writeToField", kOmitEmpty),
    FIELD(WriteToFields, "writeToFields", kOmitEmpty),
    FIELD(SetCurrentJob, "setCurrentJob", kOmitEmpty),
};

}  // namespace ovra::appdoc
