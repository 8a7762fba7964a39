/*
 * Finds, removes, blanks and describes the attribute tests in sync filters. Lookups by a whole
 * test come down to AreEqual through IndexOfFilter, so its idea of equality also settles what
 * RemoveFilter takes out and what FiltersMissingInNewList reports. Blanking walks alternatives,
 * requirements and nested groups in a copy, from which LogTextWithoutValues makes its text. Of the
 * functions in the header, only RemoveFilter changes its caller's filter.
 */
#include "sync/messages/filters.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "schema/wire/log_text.h"

namespace ovra::syncmessages {
namespace {

using Test = pb::PBAttributeQueryFilter;
using Tests = google::protobuf::RepeatedPtrField<Test>;

std::set<std::string_view> AnyOfSet(const Test& test) {
  // The views point into the test, so the set must not outlive it. Order and repeats drop out: a,
  // b, a equals b, a.
  return {test.anyofval().begin(), test.anyofval().end()};
}

bool AreEqual(const Test& a, const Test& b) {
  if (a.key() != b.key()) return false;
  // One list is enough to decide: a test for any of "a" differs from a plain test for "a", whose
  // set is empty. The single values are then not looked at.
  if (!a.anyofval().empty() || !b.anyofval().empty()) return AnyOfSet(a) == AnyOfSet(b);
  // A "contains" test, and one without a value, is equal to the same: were it equal to nothing, it
  // would be stored again with every addition and could never be taken out.
  if (a.Value_case() != b.Value_case()) return false;
  // Both sides have the same kind by now. Without that, reading the integer of a text test would
  // give 0, and it could pass as equal to a test for 0.
  switch (a.Value_case()) {
    case Test::kInt32Val:
      return a.int32val() == b.int32val();
    case Test::kStringVal:
      return a.stringval() == b.stringval();
    case Test::kContainsStringVal:
      return a.containsstringval() == b.containsstringval();
    case Test::VALUE_NOT_SET:
      return true;
  }
  return false;
}

// An any-of list is not shown, so a test with nothing else reads "<nil>".
std::string CompactValue(const Test& test) {
  if (test.has_stringval()) return Sprintf("&{%s}", test.stringval());
  if (test.has_int32val()) return Sprintf("&{%d}", test.int32val());
  if (test.has_containsstringval()) return Sprintf("&{%s}", test.containsstringval());
  return "<nil>";
}

std::string CompactList(std::string_view label, const Tests& tests) {
  // The map sorts by key, while the values of one key keep their order. The tests job a, org 1,
  // job b give "OR job: [&{a}, &{b}] OR org: [&{1}] ", where the last space parts this list from
  // the next.
  std::map<std::string_view, std::vector<std::string>> values_by_key;
  for (const Test& test : tests) values_by_key[test.key()].push_back(CompactValue(test));
  std::string out;
  for (const auto& [key, values] : values_by_key) {
    out += Sprintf("%s %s: [%s] ", label, key, text::Join(values, ", "));
  }
  return out;
}

void BlankValue(Test& test) {
  // Only the value that is set is overwritten. Without the checks, the last call would turn each
  // test into an integer one, and the log would show the wrong kind.
  if (test.has_stringval()) test.set_stringval("");
  if (test.has_containsstringval()) test.set_containsstringval("");
  if (test.has_int32val()) test.set_int32val(0);
  test.clear_anyofval();
}

void BlankValues(Tests& tests) {
  for (Test& test : tests) BlankValue(test);
}

// The decoder limits how deep groups nest.
void BlankValues(pb::PBAttributeFilterGroup& group) {
  BlankValues(*group.mutable_filters());
  for (pb::PBAttributeFilterGroup& inner : *group.mutable_groups()) BlankValues(inner);
}

}  // namespace

pb::PBAttributeQueryFilter StringFilter(std::string_view key, std::string_view text) {
  Test test;
  test.set_key(std::string(key));
  test.set_stringval(std::string(text));
  return test;
}

pb::PBSyncInputFilter FilterOf(pb::PBAttributeQueryFilter alternative) {
  pb::PBSyncInputFilter filter;
  *filter.add_attributequeryfilter() = std::move(alternative);
  return filter;
}

int IndexOfFilter(const pb::PBSyncInputFilter& filter, const pb::PBAttributeQueryFilter& wanted) {
  for (int i = 0; i < filter.attributequeryfilter_size(); ++i) {
    if (AreEqual(filter.attributequeryfilter(i), wanted)) return i;
  }
  return -1;
}

bool ContainsFilter(const pb::PBSyncInputFilter& filter, const pb::PBAttributeQueryFilter& wanted) {
  return IndexOfFilter(filter, wanted) >= 0;
}

bool ContainsFilters(const pb::PBSyncInputFilter& filter, const pb::PBSyncInputFilter& other) {
  // An empty `other` is contained in every filter.
  return std::ranges::all_of(other.attributequeryfilter(),
                             [&](const Test& test) { return ContainsFilter(filter, test); });
}

bool ContainsFilter(const PBAttributeQueryFilters& list, const pb::PBAttributeQueryFilter& wanted) {
  return std::ranges::any_of(list, [&](const Test& test) { return test.key() == wanted.key(); });
}

void RemoveFilter(pb::PBSyncInputFilter& filter, const pb::PBAttributeQueryFilter& unwanted) {
  // One match is removed and the rest move up, so a, b, a becomes b, a. The log text is put
  // together only when nothing matched.
  if (const int index = IndexOfFilter(filter, unwanted); index >= 0) {
    filter.mutable_attributequeryfilter()->DeleteSubrange(index, 1);
    return;
  }
  std::vector<std::string> alternatives;
  for (const Test& test : filter.attributequeryfilter()) {
    alternatives.push_back(LogTextWithoutValues(test));
  }
  log::Infof("%v does not contain attribute filter %v", alternatives,
             LogTextWithoutValues(unwanted));
}

PBAttributeQueryFilters FiltersMissingInNewList(const pb::PBSyncInputFilter& filter,
                                                const PBAttributeQueryFilters& old_list) {
  PBAttributeQueryFilters missing;
  std::ranges::copy_if(old_list, std::back_inserter(missing),
                       [&](const Test& test) { return !ContainsFilter(filter, test); });
  return missing;
}

PBAttributeQueryFilters FiltersForField(const pb::PBSyncInputFilter& filter, std::string_view key) {
  PBAttributeQueryFilters found;
  std::ranges::copy_if(filter.attributequeryfilter(), std::back_inserter(found),
                       [&](const Test& test) { return test.key() == key; });
  return found;
}

pb::PBSyncInputFilter WithoutValues(pb::PBSyncInputFilter filter) {
  BlankValues(*filter.mutable_attributequeryfilter());
  BlankValues(*filter.mutable_requiredvaluefilter());
  // Mutable access would create an unset group, and the text would then show a group that the
  // filter does not have.
  if (filter.has_filtergroup()) BlankValues(*filter.mutable_filtergroup());
  return filter;
}

pb::PBAttributeQueryFilter WithoutValues(pb::PBAttributeQueryFilter alternative) {
  BlankValue(alternative);
  return alternative;
}

std::string LogTextWithoutValues(const pb::PBSyncInputFilter& filter) {
  return wire::LogText(WithoutValues(filter));
}

std::string LogTextWithoutValues(const pb::PBAttributeQueryFilter& alternative) {
  return wire::LogText(WithoutValues(alternative));
}

std::string CompactString(const pb::PBSyncInputFilter& filter) {
  const std::string lists = CompactList("OR", filter.attributequeryfilter()) +
                            CompactList("AND", filter.requiredvaluefilter());
  return std::string(text::TrimSpace(lists));
}

bool HasFilter(const pb::PBSyncInput& input) { return HasFilter(input.filter()); }

bool HasFilter(const pb::PBSyncInputFilter& filter) {
  // Reading an unset group gives the empty default, so no presence check is needed. An entry
  // counts even if it has no key or value.
  return !filter.attributequeryfilter().empty() || !filter.requiredvaluefilter().empty() ||
         HasFilter(filter.filtergroup());
}

// The decoder limits how deep groups nest.
bool HasFilter(const pb::PBAttributeFilterGroup& group) {
  return !group.filters().empty() ||
         std::ranges::any_of(group.groups(), [](const auto& inner) { return HasFilter(inner); });
}

Value RawValue(const pb::PBAttributeQueryFilter& filter) {
  if (filter.has_int32val()) return filter.int32val();
  if (filter.has_stringval()) return filter.stringval();
  // Any-of lists are not looked at, so a test with only such a list ends here too and is logged as
  // "<nil>".
  static_cast<void>(log::FailureMsgf("Unknown type %s for %s",
                                     filter.has_containsstringval() ? "containsStringVal" : "<nil>",
                                     LogTextWithoutValues(filter)));
  return 0;
}

}  // namespace ovra::syncmessages
