/*
 * Turns the organisation's configured default orders into typed presets and lays one of them over
 * an order. getOrderPresets writes the configuration as JSON, renders that text as a template with
 * the login's e-mail and parses the outcome, anew on each call. getOrderPreset,
 * GetOrderPresetNames and ApplyPreset build on it, while GetPurchaseOrderPresets returns the
 * configuration without rendering. copyNonEmptyFields does the overlay, once for the additional
 * fields and once for the head.
 */
#include "planner/orderpresets/presets.h"

#include <utility>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "base/value/json_writer.h"
#include "rireroro/tradeclient/planner_client.h"
#include "schema/json/message_json.h"

namespace ovra::orderpresets {
namespace {

// The template variables: the login's e-mail as JSON text, for it stands inside a JSON string.
ValueMap TemplateVariables(const PlannerStatePtr& state) {
  ValueMap variables;
  // Each failure from here on is logged and gives a map without the e-mail. The presets are then
  // still offered, with the placeholder rendered as empty text.
  if (!state->sdClient) {
    log::Errorf("Unable to get token: %v", "no trade client");
    return variables;
  }
  Result<tradeclient::ITokenPtr> token = state->sdClient->GetToken(false);
  if (!token) {
    log::Errorf("Unable to get token: %v", token.error());
    return variables;
  }
  Result<ValueMap> payload = (*token)->Payload();
  if (!payload) {
    log::Errorf("Unable to get token payload: %v", payload.error());
    return variables;
  }
  if (const auto email = payload->find("email");
      email != payload->end() && email->second.IfText()) {
    const std::string quoted = QuoteJson(*email->second.IfText(), /*escape_html=*/false);
    // The template has its own quotes around the placeholder, so the outer pair is cut off. The
    // e-mail a"b is quoted to six characters, and the four between the outer quotes remain: a\"b.
    variables[std::string(kTokenEmailVariable)] = quoted.substr(1, quoted.size() - 2);
  }
  return variables;
}

// The variables with their values left out: the e-mail is a person's.
std::string Names(const ValueMap& variables) {
  ValueMap shown;
  for (const auto& [name, value] : variables) shown[name] = "";
  return Sprintf("%v", Value(std::move(shown)));
}

// A preset therefore cannot set false, zero, or the texts "0" and "false": they mean that it
// leaves the field alone. Lists and objects reach the last line and count as set, even with
// nothing in them.
bool IsEmptyPresetValue(const Value& value) {
  if (value.IsNull()) return true;
  if (const bool* flag = value.IfBool()) return !*flag;
  if (const std::string* text = value.IfText()) {
    return text->empty() || *text == "0" || *text == "false";
  }
  if (const double* number = value.IfDouble()) return *number == 0;
  if (const int64_t* number = value.IfInt()) return *number == 0;
  return false;
}

}  // namespace

Result<std::vector<OrderPreset>> getOrderPresets(PlannerEnv&, const PlannerStatePtr& state) {
  // The null check must come first. Leaving here also spares the token request when there is no
  // default order to render.
  if (!state->orgConfig || !state->orgConfig->has_purchaseorderpresets() ||
      state->orgConfig->purchaseorderpresets().defaultorders().empty()) {
    return std::vector<OrderPreset>();
  }
  const ValueMap variables = TemplateVariables(state);
  log::Debugf("Order preset from token: %v", Names(variables));
  ASSIGN_OR_RETURN(const std::string configured,
                   ToJson(state->orgConfig->purchaseorderpresets().defaultorders()));
  // The e-mail is already escaped as JSON text; HTML escaping on top of that would alter an
  // ampersand in it.
  ASSIGN_OR_RETURN(const std::string rendered,
                   mustache::Render(configured, Value(variables), mustache::Mode::kRaw));
  return ParseJson<std::vector<OrderPreset>>(rendered);
}

Result<std::optional<OrderPreset>> getOrderPreset(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view name) {
  ASSIGN_OR_RETURN(std::vector<OrderPreset> presets, getOrderPresets(env, state));
  for (OrderPreset& preset : presets) {
    // The first alias that matches wins, so a later preset whose alias differs only in case is not
    // reached by name.
    if (text::EqualFold(preset.Alias, name)) return std::move(preset);
  }
  return std::nullopt;
}

Status copyNonEmptyFields(ConstRef source, Ref target, std::string_view preset_name) {
  // Both sides become maps, so the same code serves the additional fields and the typed head. Only
  // top-level keys are compared: a nested value is replaced whole. The target is written by the
  // last line alone, so a failed conversion leaves it as it was.
  ASSIGN_OR_RETURN(const ValueMap from, NewMapFromAny(source));
  ASSIGN_OR_RETURN(ValueMap to, NewMapFromAny(ConstRef(target)));
  for (const auto& [key, value] : from) {
    if (IsEmptyPresetValue(value)) continue;
    // The value may be a person's name, phone or e-mail.
    log::Debugf("Copied %v:%v from preset %v ", key, "", preset_name);
    to[key] = value;
  }
  return JSONCopy(to, target);
}

planner::ByteResult GetPurchaseOrderPresets(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->orgConfig || !state->orgConfig->has_purchaseorderpresets()) {
    return {.Bytes = "null"};
  }
  // No template is rendered here, so a placeholder goes out as it is configured.
  return planner::NewByteResult(ToJson(state->orgConfig->purchaseorderpresets()));
}

planner::ByteResult GetOrderPresetNames(PlannerEnv& env, const PlannerStatePtr& state,
                                        std::string_view seller_org_num) {
  const Result<std::vector<OrderPreset>> presets = getOrderPresets(env, state);
  if (!presets) return planner::NewByteResultErr(presets.error(), "");
  std::vector<std::string> names;
  for (const OrderPreset& preset : *presets) {
    // Once a seller is given, a preset without a seller number is left out.
    if (seller_org_num.empty() || preset.Order.Head.SellerOrgNum == seller_org_num) {
      names.push_back(preset.Alias);
    }
  }
  return planner::NewByteResult(ToJson(names));
}

planner::ByteResult ApplyPreset(PlannerEnv& env, const PlannerStatePtr& state,
                                std::string_view preset_name, std::string_view order) {
  log::Debugf("ApplyPreset(presetName %v, purchaseOrder %v bytes)", preset_name, order.size());
  const Result<std::optional<OrderPreset>> preset = getOrderPreset(env, state, preset_name);
  if (!preset) return planner::NewByteResultErr(preset.error(), "");
  // This comes before the order is parsed, so with an unknown preset even text that is not JSON
  // comes back unchanged.
  if (!*preset) return {.Bytes = std::string(order)};
  Result<purchaseorder::SDPurchaseOrder> edited = ParseJson<purchaseorder::SDPurchaseOrder>(order);
  if (!edited) return planner::NewByteResultErr(edited.error(), "");

  // The overlay changes the parsed order, not the caller's text. If a later step fails, the
  // half-changed order is dropped and only the error is returned.
  if (const Status copied = copyNonEmptyFields((*preset)->Order.AdditionalFields,
                                               edited->AdditionalFields, preset_name);
      !copied) {
    return planner::NewByteResultErr(copied.error(), "");
  }
  // Only the head's fields that a preset can configure: the lines and the supply points, which a
  // preset never has, would otherwise go as empty lists over the order's own.
  Result<ValueMap> head = NewMapFromAny((*preset)->Order.Head);
  if (!head) return planner::NewByteResultErr(head.error(), "");
  // The config message's own field names serve as the list of permitted keys. A key of the head is
  // kept only if it is spelled exactly like one of them, so a field added to the head alone is not
  // applied from a preset.
  const auto* configurable = pb::ConfigDefaultOrderHead::descriptor();
  std::erase_if(*head, [&](const auto& member) {
    return configurable->FindFieldByName(member.first) == nullptr;
  });
  if (const Status copied = copyNonEmptyFields(*head, edited->Head, preset_name); !copied) {
    return planner::NewByteResultErr(copied.error(), "");
  }
  return planner::NewByteResult(ToJson(*edited));
}

}  // namespace ovra::orderpresets
