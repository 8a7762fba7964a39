/*
 * Walks a JSON document from the top down and changes it in place into what the host can use. At
 * each object it first writes the routes and arguments and settles the intent, then goes through
 * the entries, translating texts, dropping pruned nodes and descending into the rest. One
 * Conditions serves the whole walk, so what it has read is shared by all nodes of the document.
 * The functions at the end differ only in what they start from, a map, a record or a JSON text,
 * and in the form of their answer.
 */
#include "devadav/routing/routify.h"

#include <optional>
#include <utility>

#include "base/http/redact.h"
#include "base/http/url.h"
#include "base/log/log.h"
#include "base/value/json_util.h"
#include "devadav/routing/conditions.h"
#include "devadav/texts/translate.h"
#include "model/featurelayer/attributes.h"

namespace ovra::routing {
namespace {

using featurelayer::GetValue;

constexpr std::string_view kActionKeys[] = {"action", "callbackAction", "mapFilterEnabledAction",
                                            "mapFilterDisabledAction"};

// Null when the key is absent or holds something else.
ValueMap* ObjectAt(ValueMap& parent, std::string_view key) {
  const auto entry = parent.find(key);
  return entry == parent.end() ? nullptr : entry->second.IfMap();
}

Result<std::string> EscapedJson(const ValueMap& object) {
  ASSIGN_OR_RETURN(const std::string json, ToJson(object));
  return http::QueryEscape(json);
}

// Empty when the object cannot be serialized. That is logged here, and the callers then leave the
// object without its route or arguments.
std::optional<std::string> Payload(const ValueMap& object) {
  Result<std::string> escaped = EscapedJson(object);
  if (escaped) return *std::move(escaped);
  log::Errorf("Unable to serialize destination map %v: %v", object, escaped.error());
  return std::nullopt;
}

// The entry is set to null and not erased, so the key stays in the output. When serializing fails,
// the node keeps its destination and gets no arguments.
void RouteProtoDestination(ValueMap& node) {
  const ValueMap* destination = ObjectAt(node, "protoDestination");
  if (destination == nullptr) return;
  Result<std::string> arguments = EscapedJson(*destination);
  if (!arguments) {
    log::Errorf("Unable to marshal layer destination %v: %v", *destination, arguments.error());
    return;
  }
  node["protoArguments"] = *std::move(arguments);
  node["protoDestination"] = nullptr;
}

// Fails only for a missing target type, which makes Object give up the node. The payload is taken
// before "route" is set, so a route does not contain itself.
Status RouteDestination(ValueMap& destination) {
  const std::optional<std::string> payload = Payload(destination);
  if (!payload) return {};
  const Value& target_type = GetValue(destination, "targetType");
  if (target_type.IsNull()) return log::LogErrorStr("Missing target type");

  // Here the target type alone is the route, as "back"; otherwise the payload follows it, as in
  // "jobMenu/%7B...".
  if (GetValue(destination, "viewModelName") == Value("")) {
    log::Debug("Not a viewmodel destination");
    destination["route"] = target_type.String();
  } else {
    destination["route"] = Sprintf("%v/%s", target_type, *payload);
  }
  return {};
}

void RouteAction(ValueMap& action) {
  if (auto payload = Payload(action)) action["arguments"] = *std::move(payload);
}

// It goes as deep as the document, which the JSON reader has limited.
class Walk {
 public:
  explicit Walk(const appstate::Snapshot& app) : conditions_(app) {}

  // The order matters. Payloads are made before the entries below are walked, so a route or an
  // argument holds its object as it came, with markers untranslated and nothing pruned. The keys
  // added here are also in place before the loop over the entries starts.
  void Object(ValueMap& node) {
    RouteProtoDestination(node);
    if (ValueMap* intent = ObjectAt(node, "intent"); intent && conditions_.disableIntent(*intent)) {
      (*intent)["disabled"] = true;
    }
    ValueMap* destination = ObjectAt(node, "destination");
    // A destination without target type ends the work on this node: its actions get no arguments,
    // and its entries are neither translated nor pruned. Its siblings are still walked.
    if (destination && !RouteDestination(*destination)) return;
    for (const std::string_view key : kActionKeys) {
      if (ValueMap* action = ObjectAt(node, key)) RouteAction(*action);
    }

    for (auto entry = node.begin(); entry != node.end();) {
      entry = KeepEntry(entry->first, entry->second) ? std::next(entry) : node.erase(entry);
    }
  }

 private:
  bool KeepEntry(std::string_view key, Value& value) {
    if (std::string* text = value.IfText()) {
      *text = apptexts::translateSubstrings(*text);
    } else if (ValueList* list = value.IfList()) {
      List(key, *list);
    } else if (ValueMap* object = value.IfMap()) {
      if (conditions_.pruneNode(*object)) {
        log::Debugf("Pruning node: %v", key);
        return false;
      }
      Object(*object);
      // Comes after the pruning test, so a flag whose condition holds is missing from the output
      // and does not turn into false. The assignment destroys the object that `object` points to.
      if (value.Get(appdoc::kNodeMarker).AsBool()) value = true;
    }
    return true;
  }

  // Only objects are looked into. Texts and nested lists move over unchanged, and the order of
  // what stays is kept. The test for administrators is made here alone, so "adminOnly" has no
  // effect on an object that is the entry of another.
  void List(std::string_view key, ValueList& list) {
    ValueList kept;
    for (size_t position = 0; position < list.size(); ++position) {
      Value& element = list[position];
      if (ValueMap* object = element.IfMap()) {
        if (conditions_.IsForOtherAdmins(element)) continue;
        if (conditions_.pruneNode(*object)) {
          log::Debugf("Pruning array: %v, position: %v", key, position);
          continue;
        }
        Object(*object);
      }
      kept.push_back(std::move(element));
    }
    list = std::move(kept);
  }

  Conditions conditions_;
};

}  // namespace

// The outermost object is walked but not itself tested for pruning.
void routifyMap(const appstate::Snapshot& app, ValueMap& document) { Walk(app).Object(document); }

Result<ValueMap> routifyObj(const appstate::Snapshot& app, ConstRef record) {
  ASSIGN_OR_RETURN(ValueMap document, StructToMap(record));
  routifyMap(app, document);
  return document;
}

Result<std::string> routifyObjJson(const appstate::Snapshot& app, ConstRef record) {
  ASSIGN_OR_RETURN(const ValueMap document, routifyObj(app, record));
  return ToJson(document);
}

Result<std::string> routifyIntentJSON(const appstate::Snapshot& app, std::string_view json) {
  // Text by text: a text filled in from the job may hold a marker, which must not reach past its
  // quotes into the document around it.
  const std::string translated = apptexts::translateJsonTexts(json);
  // The document holds the job's values, the owner's name and what the user typed: an error, which
  // the host shows and logs, gives it by its size.
  ASSIGN_OR_RETURN(ValueMap document, ParseJson<ValueMap>(translated),
                   "unable to unmarshal intent %v", http::BodySizeForLog(translated));
  routifyMap(app, document);
  Result<std::string> routed = ToJson(document);
  if (!routed) log::Error(routed.error());
  return routed;
}

results::PBByteResult routifyIntentString(const appstate::Snapshot& app, std::string_view json) {
  Result<std::string> routed = routifyIntentJSON(app, json);
  if (!routed) return results::NewByteResultErr(routed.error(), "");
  return {.Bytes = *std::move(routed)};
}

}  // namespace ovra::routing
