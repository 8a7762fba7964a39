// A feature's attribute values as text, for templates, search and change detection.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "model/featurelayer/attributes.h"
#include "schema/messages/messages.h"

namespace ovra::model {

using AttributeTexts = std::map<std::string, std::string, std::less<>>;

// The display text of one entry: text and bytes as they are, an integer in decimal, a double with
// six decimals, anything else empty.
std::string ValueAsStringForAttribute(const pb::PBValue& entry);

// The display text of every entry by attribute name, with line breaks written as "\n" and "\r";
// of a field held twice, the first entry. A "_Date" attribute also gives NAME_Str, such as
// "Nov 14 23:13:20" in the device's time zone.
AttributeTexts KeyValueStrings(const Collection& col, const pb::PBValues& values);
// The same with line breaks as they are, for templates that escape each value themselves or whose
// result is a stored or compared text.
AttributeTexts KeyValueTexts(const Collection& col, const pb::PBValues& values);
std::vector<AttributeTexts> KeyValueStringsArr(const Collection& col,
                                               const pb::PBFeatures& features);

// The Mustache template rendered over KeyValueStrings(); the template itself if that fails.
std::string RenderedString(const Collection& col, const pb::PBValues& values,
                           std::string_view mustache_template);

// Every field's name with its value read as text, "" where there is none.
featurelayer::FeatureAttributes FeatureAttributes(const Collection& col,
                                                  const pb::PBValues& values);

// Whether saving `b` over `a` would change nothing but the modification date. The entries are
// compared one by one in stored order (by field id, those of one field as they come), by their
// display texts, so doubles count to six decimals; tables, lists and the entries of fields that
// the collection does not name, by their whole content.
bool KeyValuesEquals(const Collection& col, const pb::PBValues& a, const pb::PBValues& b);

// Fails when the entry of a table field holds anything but a table.
Status ValidateTableValues(const Collection& col, const pb::PBValues& values);

}  // namespace ovra::model
