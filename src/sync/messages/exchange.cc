/*
 * Answers questions about one sync request and its answer, writes both as log lines, and puts a
 * request into the form that is sent. Pushed rows and deletes are the common measure: they make a
 * request worth logging, keep it from being read-only and count as progress. HasIntegers walks the
 * same lists and groups as IntegersToText, so that IsInWireForm recognises what ToWireForm makes;
 * a change to one walk belongs in the other too.
 */
#include "sync/messages/exchange.h"

#include <algorithm>
#include <vector>

#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "schema/json/message_json.h"
#include "schema/wire/log_text.h"
#include "sync/messages/filters.h"

namespace ovra::syncmessages {
namespace {

constexpr size_t kLoggedValueBytes = 50;

// The row is what the user saved, a forest owner's name or phone number among it: the line shows
// which fields have a value, and of what kind, but not the value.
pb::PBValues WithoutContents(pb::PBValues values) {
  // Each value is overwritten with an empty one of its own kind rather than cleared, so the oneof
  // still tells a text from an integer. The parameter is a copy, which leaves the caller's message
  // as it was. A kind without a case here would keep its contents.
  for (pb::PBValue& entry : *values.mutable_values()) {
    switch (entry.value_case()) {
      case pb::PBValue::kStringVal:
        entry.set_stringval("");
        break;
      case pb::PBValue::kIntVal:
        entry.set_intval(0);
        break;
      case pb::PBValue::kDoubleVal:
        entry.set_doubleval(0);
        break;
      case pb::PBValue::kBlobVal:
        entry.set_blobval("");
        break;
      case pb::PBValue::kTableVal:
        entry.mutable_tableval()->Clear();
        break;
      case pb::PBValue::kStringListVal:
        entry.mutable_stringlistval()->Clear();
        break;
      case pb::PBValue::VALUE_NOT_SET:
        break;
    }
  }
  return values;
}

std::string DescribeOnlyFeature(const pb::PBSlimFeature& feature) {
  // Blanking comes before the cut, so the part that is logged has no contents in it. A row that
  // can't be turned into JSON gives an empty text, and the line still names the feature.
  const std::string json = ToJson(WithoutContents(feature.values())).value_or("");
  return Sprintf("1 feature %v with values: %v", feature.geometry().globalid(),
                 text::HeadString(json, kLoggedValueBytes));
}

// Presence decides, not the number, so a test for 0 becomes "0" and one for -7 becomes "-7".
// Setting the text drops the integer, as both share one oneof, so a second run finds nothing to
// do.
void IntegersToText(google::protobuf::RepeatedPtrField<pb::PBAttributeQueryFilter>& tests) {
  for (pb::PBAttributeQueryFilter& test : tests) {
    if (test.has_int32val()) test.set_stringval(std::to_string(test.int32val()));
  }
}

void IntegersToText(pb::PBAttributeFilterGroup& group) {
  IntegersToText(*group.mutable_filters());
  for (pb::PBAttributeFilterGroup& inner : *group.mutable_groups()) IntegersToText(inner);
}

void IntegersToText(pb::PBSyncInputFilter& filter) {
  IntegersToText(*filter.mutable_attributequeryfilter());
  IntegersToText(*filter.mutable_requiredvaluefilter());
  // Mutable access creates an unset group, so without the check a filter that had none would come
  // out with an empty one.
  if (filter.has_filtergroup()) IntegersToText(*filter.mutable_filtergroup());
}

bool HasIntegers(const google::protobuf::RepeatedPtrField<pb::PBAttributeQueryFilter>& tests) {
  return std::ranges::any_of(tests, [](const auto& test) { return test.has_int32val(); });
}

bool HasIntegers(const pb::PBAttributeFilterGroup& group) {
  return HasIntegers(group.filters()) ||
         std::ranges::any_of(group.groups(), [](const auto& inner) { return HasIntegers(inner); });
}

bool HasIntegers(const pb::PBSyncInputFilter& filter) {
  return HasIntegers(filter.attributequeryfilter()) || HasIntegers(filter.requiredvaluefilter()) ||
         (filter.has_filtergroup() && HasIntegers(filter.filtergroup()));
}

bool Pushes(const pb::PBSyncInput& input) {
  return !input.features().empty() || !input.deletes().empty();
}

}  // namespace

std::string CollectionCompanyPrefix(std::string_view collection) {
  std::string prefix;
  // Works on letters and not bytes, so "ØKskog" gives "ØK". It stops at the first letter that is
  // no capital instead of skipping it: "sKog" gives nothing, not "K".
  for (const char32_t letter : text::ToChars(text::FirstChars(collection, 2))) {
    if (!text::IsUpper(letter)) break;
    text::AppendChar(prefix, letter);
  }
  return prefix;
}

std::string CollectionCompanyPrefix(const pb::PBSyncInput& input) {
  return CollectionCompanyPrefix(input.collection());
}

bool IsInteresting(const pb::PBSyncInput& input) {
  return Pushes(input) || input.has_tempfilteror();
}

bool IsInteresting(const pb::PBSyncOutput& output) {
  return !output.infojson().empty() || !output.features().empty() || !output.deletes().empty() ||
         output.moreresults();
}

bool IsReadOnly(const pb::PBSyncInput& input) { return !Pushes(input) && !input.moreresults(); }

bool HasPullDisabledDelimiter(const pb::PBSyncInput& input) {
  return input.prevsynclastobject().objectversion() == kDisabledDelimiter;
}

bool IsNoopPushOnlySync(const pb::PBSyncInput& input) {
  return HasPullDisabledDelimiter(input) && !Pushes(input);
}

bool LastObjectMoved(const pb::PBSyncInput& input, const pb::PBSyncOutput& output) {
  const pb::PBSyncObjectDelimiter& from = input.prevsynclastobject();
  const pb::PBSyncObjectDelimiter& to = output.lastobject();
  // An answer without a last object has version 0 and so has not moved. Otherwise either part may
  // differ: from a at 5, both b at 5 and a at 4 count as moved, since the versions are not
  // compared for order.
  return to.objectversion() > 0 &&
         (to.objectversion() != from.objectversion() || to.globalid() != from.globalid());
}

Status CheckProgress(const pb::PBSyncInput& input, const pb::PBSyncOutput& output) {
  // A request that pushed rows or deletes passes even if the position stands still. With nothing
  // pushed from a at 5, more results with the last object a at 5 fail, and so do more results
  // without a last object.
  if (!output.moreresults() || Pushes(input) || LastObjectMoved(input, output)) return {};
  return Errorf("sync of %v makes no progress: more results, but the last object has not moved",
                input.collection());
}

std::string LogMessage(const pb::PBSyncInput& input) {
  std::vector<std::string> parts;
  if (input.features_size() == 1) parts.push_back(DescribeOnlyFeature(input.features(0)));
  if (input.features_size() > 1) parts.push_back(Sprintf("%d features", input.features_size()));
  if (input.deletes_size() > 0) parts.push_back(Sprintf("%d deletes", input.deletes_size()));
  if (input.batchsize() != 0) parts.push_back(Sprintf("batch size: %v", input.batchsize()));
  parts.push_back("\nclient id: " + text::ClientIdForLog(input.clientid()));
  if (input.has_tempfilteror()) {
    parts.push_back(Sprintf("tmp filter: %v", LogTextWithoutValues(input.tempfilteror())));
  }
  // Presence is tested and not the version, so a last object at version 0 is shown, as "g (0)".
  if (input.has_prevsynclastobject()) {
    const pb::PBSyncObjectDelimiter& last = input.prevsynclastobject();
    parts.push_back(Sprintf("prev sync last obj: %v (%v)", last.globalid(), last.objectversion()));
  }
  if (input.has_filter())
    parts.push_back(Sprintf("\nfilter: %v", LogTextWithoutValues(input.filter())));
  return input.collection() + " " + text::Join(parts, ", ");
}

std::string LogMessage(const pb::PBSyncOutput& output) {
  std::vector<std::string> parts = {Sprintf("clientId: %s, globalIdField: %s",
                                            text::ClientIdForLog(output.clientid()),
                                            output.globalidfield())};
  if (!output.infojson().empty()) parts.emplace_back("new info json");
  if (output.features_size() > 0) parts.push_back(Sprintf("%d features", output.features_size()));
  if (output.deletes_size() > 0) parts.push_back(Sprintf("%d deletes", output.deletes_size()));
  if (output.moreresults()) parts.emplace_back("more results");
  if (output.has_lastobject()) {
    const pb::PBSyncObjectDelimiter& last = output.lastobject();
    parts.push_back(Sprintf("last object: %v (%v)", last.globalid(), last.objectversion()));
  }
  return text::Join(parts, ", ");
}

std::string LogMessage(const pb::PBSyncClientState& state) {
  return Sprintf("client delim: %v, server client id: %v, server delim: %v",
                 state.clientdelimitergeometryid(), state.serverclientid(),
                 state.has_serverdelimiter() ? wire::LogText(state.serverdelimiter()) : "<nil>");
}

pb::PBSyncInput CopyWithTextAttributeFilters(const pb::PBSyncInput& input) {
  pb::PBSyncInput copy = input;
  if (copy.has_filter()) IntegersToText(*copy.mutable_filter());
  if (copy.has_tempfilteror()) IntegersToText(*copy.mutable_tempfilteror());
  return copy;
}

pb::PBSyncInput CopyForWire(const pb::PBSyncInput& input) {
  pb::PBSyncInput copy = input;
  // Shares ToWireForm, so that the copy and an input changed in place can't come to differ.
  ToWireForm(copy);
  return copy;
}

void ToWireForm(pb::PBSyncInput& input) {
  // The checks keep an unset filter unset. Running this twice gives the same input as running it
  // once.
  if (input.has_filter()) IntegersToText(*input.mutable_filter());
  if (input.has_tempfilteror()) IntegersToText(*input.mutable_tempfilteror());
  input.set_clientprotocolversion(kClientProtocolVersion);
}

bool IsInWireForm(const pb::PBSyncInput& input) {
  // The version alone can decide: an empty input has version 0 and is not in wire form, though it
  // has no integer to rewrite.
  return input.clientprotocolversion() == kClientProtocolVersion &&
         !(input.has_filter() && HasIntegers(input.filter())) &&
         !(input.has_tempfilteror() && HasIntegers(input.tempfilteror()));
}

}  // namespace ovra::syncmessages
