// What a tap does: work for the core, work for the host, or another screen. Plain values.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/value/record.h"
#include "devadav/documents/action.h"
#include "devadav/documents/conditions.h"
#include "devadav/documents/list.h"

namespace ovra::appdoc {

// Among a destination's flags: the screen is not to offer changes.
inline constexpr char kReadOnlyFlag[] = "readonly";

// Templates know the members by these names.
struct Destination {
  std::string TargetType;
  std::string ViewModelName;
  bool ClearStack = false;
  std::string Collection;
  std::string SubCollection;
  // Its key is "_globalId", with an underscore, where a `CacheAction` has "globalId". It is left
  // out when empty, but "_parentGlobalId" is written regardless.
  std::string GlobalID;
  std::string ParentGlobalID;
  std::string Notes;
  // Plain texts such as kReadOnlyFlag, matched by their spelling.
  List<std::string> Flags;
  // Maps an attribute to its text. `DestinationForLog` empties these texts before a destination is
  // logged, so a new member that holds such input needs the same treatment there.
  std::optional<std::map<std::string, std::string>> NewFeatureDefaults;
};
RECORD(Destination, kExactKeys) = {
    FIELD(TargetType, "targetType"),
    FIELD(ViewModelName, "viewModelName"),
    FIELD(ClearStack, "clearStack"),
    FIELD(Collection, "collection", kOmitEmpty),
    FIELD(SubCollection, "subCollection", kOmitEmpty),
    FIELD(GlobalID, "_globalId", kOmitEmpty),
    FIELD(ParentGlobalID, "_parentGlobalId"),
    FIELD(Notes, "notes", kOmitEmpty),
    FIELD(Flags, "flags"),
    FIELD(NewFeatureDefaults, "newFeatureDefaults"),
};

// Both numbers are written even when 0, so a position that was never filled in looks like latitude
// 0, longitude 0.
struct PlatformActionGoToMap {
  double Lat = 0;
  double Lon = 0;
};
RECORD(PlatformActionGoToMap, kExactKeys) = {
    FIELD(Lat, "lat"),
    FIELD(Lon, "lon"),
};

struct PlatformActionShowDialog {
  std::string Message;
};
RECORD(PlatformActionShowDialog, kExactKeys) = {
    FIELD(Message, "message"),
};

struct PlatformActionTakePicture {
  // Work for the core, carried inside a request to the host.
  Box<Action> CallbackAction;
};
RECORD(PlatformActionTakePicture, kExactKeys) = {
    FIELD(CallbackAction, "callbackAction"),
};

struct PlatformActionUserFeedback {
  std::string Title;
  std::string Text;
  std::string Message;
  std::string AcceptButtonText;
  std::string RejectButtonText;
  std::string Prompt;
  // Written even when false, like the texts here, so the host finds each key.
  bool Destructive = false;
  Box<Action> CallbackAction;
};
RECORD(PlatformActionUserFeedback, kExactKeys) = {
    FIELD(Title, "title"),
    FIELD(Text, "text"),
    FIELD(Message, "message"),
    FIELD(AcceptButtonText, "acceptButtonText"),
    FIELD(RejectButtonText, "rejectButtonText"),
    FIELD(Prompt, "prompt"),
    FIELD(Destructive, "destructive"),
    FIELD(CallbackAction, "callbackAction"),
};

struct PlatformActionOpenURL {
  // The keys are "openUrl" and, inside it, "urlString"; the members' own spelling, with URL in
  // capitals, is not matched.
  std::string URLString;
};
RECORD(PlatformActionOpenURL, kExactKeys) = {
    FIELD(URLString, "urlString"),
};

// The core only carries these.
struct PlatformAction {
  std::optional<PlatformActionGoToMap> GoToMap;
  std::optional<PlatformActionShowDialog> ShowDialog;
  std::optional<PlatformActionTakePicture> TakePicture;
  std::optional<PlatformActionUserFeedback> GetUserFeedback;
  std::optional<PlatformActionOpenURL> OpenURL;
};
RECORD(PlatformAction, kExactKeys) = {
    FIELD(GoToMap, "goToMap", kOmitEmpty),
    FIELD(ShowDialog, "showDialog", kOmitEmpty),
    FIELD(TakePicture, "takePicture", kOmitEmpty),
    FIELD(GetUserFeedback, "getUserFeedback", kOmitEmpty),
    FIELD(OpenURL, "openUrl", kOmitEmpty),
};

struct Intent {
  std::string Name;
  std::string Icon;
  // This, `PlatformAction` and `Destination` are the three things a tap can lead to. Each is left
  // out of the JSON when absent.
  Box<appdoc::Action> Action;
  Box<appdoc::PlatformAction> PlatformAction;
  Box<appdoc::Destination> Destination;
  // Written even when false, unlike the members around it.
  bool Disabled = false;  // Routing sets it when `DisabledIf` holds.
  Box<IntentDisabledIf> DisabledIf;
  // Removes the intent altogether, whereas `DisabledIf` leaves it in place and marks it disabled.
  Box<NodePruneIf> PrunedIf;
  std::string ConfirmationMessage;
  std::string StatusColor;
};
RECORD(Intent, kExactKeys) = {
    FIELD(Name, "name", kOmitEmpty),
    FIELD(Icon, "icon", kOmitEmpty),
    FIELD(Action, "action", kOmitEmpty),
    FIELD(PlatformAction, "platformAction", kOmitEmpty),
    FIELD(Destination, "destination", kOmitEmpty),
    FIELD(Disabled, "disabled"),
    FIELD(DisabledIf, "disabledIf", kOmitEmpty),
    FIELD(PrunedIf, "prunedIf", kOmitEmpty),
    FIELD(ConfirmationMessage, "confirmationMessage", kOmitEmpty),
    FIELD(StatusColor, "statusColor", kOmitEmpty),
};

// A screen's own actions.
struct RootIntents {
  std::string Title;
  // A plain vector, so an absent list is written as []: {} becomes {"title":"","intents":[]}. With
  // a List it would turn into null, and a test pins the present form.
  std::vector<Intent> Intents;
};
RECORD(RootIntents, kExactKeys) = {
    FIELD(Title, "title"),
    FIELD(Intents, "intents"),
};

}  // namespace ovra::appdoc
