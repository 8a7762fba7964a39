/*
 * Collects, per collection, the attribute names that map layers depend on, and judges whether a
 * list of names goes beyond the global id and the drawing field. For a whole map configuration,
 * each point, line or polygon layer first contributes its configured names, then those parsed from
 * its first label class: the bracketed names of the label expression and the names compared in the
 * where clause. All of them pass through the one-field AddIncludeField, which alone changes the
 * shared lists and drops repeats. The parsing helpers keep no state of their own beyond their
 * compiled patterns.
 */
#include "store/ags/include_fields.h"

#include <re2/re2.h>

#include <algorithm>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::ags {
namespace {

// The names that stand before a comparison, each once. A word operator is a whole word: read as
// the beginning of the next name, "AND INNMELDT = 2" would give the name NMELDT and lose INNMELDT.
// A name compared by NOT IN or NOT LIKE is compared as much as one compared by IN or LIKE.
std::vector<std::string> FieldNamesInWhere(std::string_view where) {
  // The optional double quotes lie outside the captured group, so "NAVN" = 'x' gives NAVN without
  // them. The pattern is compiled on the first call and never destroyed, so it stays usable while
  // the process exits.
  static const RE2& compared = *new RE2(R"re("?([a-zA-Z_][a-zA-Z0-9_]*)"?\s*)re"
                                        R"re((?:=|!=|<>|<=|>=|<|>|(?:NOT\s+)?(?:LIKE|IN)\b|)re"
                                        R"re(IS(?:\s+NOT)?\b))re");
  std::vector<std::string> names;
  re2::StringPiece rest(where.data(), where.size());
  // Each match moves rest past the operator, and the loop ends when no comparison is left: STATUS
  // IN (1, 2) AND NAVN IS NOT NULL gives STATUS, then NAVN.
  for (std::string name; RE2::FindAndConsume(&rest, compared, &name);) {
    // After a closing parenthesis, as in ") NOT LIKE", the word NOT itself stands where a name
    // would and matches with LIKE; such keywords are dropped here in either case.
    if (!text::ContainsString({"AND", "OR", "NOT"}, text::ToUpperAscii(name))) {
      names.push_back(name);
    }
  }
  return text::Unique(names);
}

// The names in square brackets, each once; an expression without any is one name. Joined whole,
// "[Nummer] CONCAT [Navn]" would name no field, and the map would be sent neither.
std::vector<std::string> FieldNamesInLabel(std::string_view expression) {
  static const RE2& bracketed = *new RE2(R"re(\[([^\[\]]*)\])re");
  std::vector<std::string> names;
  bool any = false;
  re2::StringPiece rest(expression.data(), expression.size());
  // The loop step sets any after every match, even an empty one, so "[]" yields no names and does
  // not fall through to the whole-expression case below.
  for (std::string name; RE2::FindAndConsume(&rest, bracketed, &name); any = true) {
    if (!name.empty()) names.push_back(name);
  }
  if (!any) {
    // Reached only without a complete pair of brackets: "NAVN" stays as it is, a stray bracket as
    // in "[NAVN" is removed, and an empty expression adds nothing.
    if (auto name = text::ReplaceEach(expression, {{"[", ""}, {"]", ""}}); !name.empty()) {
      names.push_back(std::move(name));
    }
  }
  return text::Unique(names);
}

std::vector<std::string> FieldsReadByLabels(const featurelayer::DrawingInfo& drawing) {
  if (drawing.LabelingInfo.empty()) return {};
  const auto text_of = [&](std::string_view key) -> const std::string& {
    return featurelayer::GetValue(drawing.LabelingInfo.front(), key).AsText();
  };

  std::vector<std::string> names;
  for (std::string& name : FieldNamesInLabel(text_of("labelExpression"))) {
    // Logged before the move, which may leave name empty.
    log::Debugf("Adding label expression '%v' to feature server", name);
    names.push_back(std::move(name));
  }
  for (std::string& name : FieldNamesInWhere(text_of("where"))) {
    log::Debugf("Adding field '%v' from where clause to feature server", name);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

// One lock covers both the search and the append; released in between, two threads could each miss
// the name and add it twice. The first field of a collection creates its list.
void IncludeFieldRegistry::AddIncludeField(std::string_view collection, std::string_view field) {
  const auto lists = lists_.Lock();
  std::vector<std::string>& list = (*lists)[std::string(collection)];
  if (!text::ContainsString(list, field)) list.emplace_back(field);
}

// The lock is taken anew for each field, so a concurrent reader may see only part of the fields.
void IncludeFieldRegistry::AddIncludeFields(std::string_view collection,
                                            const std::vector<std::string>& fields) {
  for (const std::string& field : fields) AddIncludeField(collection, field);
}

void IncludeFieldRegistry::AddIncludeFieldsForLayerInfo(std::string_view layer_name,
                                                        const LayerInfoProvider& provider) {
  const Result<model::LayerInfoPtr> info = provider.GetLayerInfo(layer_name);
  if (!info) {
    log::Warnf("Unable to get cached collection info for %s: %v", layer_name, info.error());
  } else if (*info) {
    // A successful result may still hold a null pointer, which adds nothing and logs nothing.
    AddIncludeFields(layer_name, FieldsReadByLabels((*info)->DrawingInfo));
  }
}

void IncludeFieldRegistry::prepareForLayer(const pb::ConfigMapLayer& layer,
                                           const LayerInfoProvider& provider) {
  if (!text::ContainsString({"point", "line", "polygon"}, layer.type())) return;
  // Configured names go in before the provider is asked, so they are kept even if it fails. With A
  // and B configured and a label "[B] [C]", a new list becomes A, B, C.
  for (const std::string& field : layer.rendering().includefields()) {
    AddIncludeField(layer.name(), field);
  }
  AddIncludeFieldsForLayerInfo(layer.name(), provider);
}

void IncludeFieldRegistry::AddIncludeFieldsForConfig(const pb::ConfigMap& map,
                                                     const LayerInfoProvider& provider) {
  for (const pb::ConfigMapLayer& layer : map.layers()) prepareForLayer(layer, provider);
}

// Returns a copy made under the lock, so later additions do not reach the caller. An unknown
// collection gives an empty list, and find, unlike the index operator, creates no entry for it.
std::vector<std::string> IncludeFieldRegistry::IncludeFieldsOf(std::string_view collection) const {
  const auto lists = lists_.Lock();
  const auto found = lists->find(collection);
  return found == lists->end() ? std::vector<std::string>() : found->second;
}

void AddIncludeField(IncludeFieldRegistry* server, std::string_view collection,
                     std::string_view field) {
  if (server == nullptr) {
    log::Warn("FeatureServer is nil");
    return;
  }
  server->AddIncludeField(collection, field);
}

// Without cached layer info the answer is false whatever the fields, as it is for an empty list.
// If the global id is GlobalID and the layer is drawn by STATUS, then {GlobalID, STATUS} gives
// false and {STATUS, NAVN} true; with no such drawing field, STATUS alone gives true. Names are
// compared exactly, including case.
bool NeedsAllAttributes(const model::Collection& col,
                        const std::vector<std::string>& include_fields) {
  const model::LayerInfoPtr info = col.CachedInfo();
  if (!info) return false;
  const featurelayer::Field* render_field = info->UniqueValueRenderField();
  return std::ranges::any_of(include_fields, [&](const std::string& name) {
    return name != col.GlobalIdField && (render_field == nullptr || name != render_field->Name);
  });
}

}  // namespace ovra::ags
