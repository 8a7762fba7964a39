// The small pieces that several kinds of screen show. Plain values.
#pragma once

#include <string>

#include "base/value/record.h"
#include "devadav/documents/conditions.h"

namespace ovra::appdoc {

// Any other text is passed on to the host.
using StatusColor = std::string;
inline constexpr char kSuccess[] = "Success";
inline constexpr char kWarning[] = "Warning";
inline constexpr char kDanger[] = "Danger";
inline constexpr char kAlternative[] = "Alternative";

struct TextStatus {
  std::string Text;
  std::string Icon;
  appdoc::StatusColor StatusColor;
  Box<NodePruneIf> PrunedIf;
};
RECORD(TextStatus, kExactKeys) = {
    FIELD(Text, "text"),
    FIELD(Icon, "icon", kOmitEmpty),
    FIELD(StatusColor, "statusColor"),
    FIELD(PrunedIf, "prunedIf", kOmitEmpty),
};

struct KeyValue {
  std::string Key;
  std::string Value;
  std::string Icon;
  bool Hidden = false;
  bool Multiline = false;
};
RECORD(KeyValue, kExactKeys) = {
    FIELD(Key, "key"),
    FIELD(Value, "value"),
    FIELD(Icon, "icon", kOmitEmpty),
    FIELD(Hidden, "hidden"),
    FIELD(Multiline, "multiline", kOmitEmpty),
};

// A detail that comes from a child record of the job.
struct ChildDetail {
  std::string Key;
  std::string Value;
  bool Multiline = false;
  std::string CollectionSuffix;
};
RECORD(ChildDetail, kExactKeys) = {
    FIELD(Key, "key"),
    FIELD(Value, "value"),
    FIELD(Multiline, "multiline", kOmitEmpty),
    FIELD(CollectionSuffix, "collectionSuffix", kOmitEmpty),
};

// The job whose map image is shown.
struct MapImageIdentification {
  std::string GlobalID;
  std::string SubCollection;
};
RECORD(MapImageIdentification, kExactKeys) = {
    FIELD(GlobalID, "_globalId", kOmitEmpty),
    FIELD(SubCollection, "subCollection", kOmitEmpty),
};

}  // namespace ovra::appdoc
