// Field definitions and their texts in the user's language.
//
// A translation is found by language code and by the text that it translates. Without one, and for
// the empty language code, the text stays as it is.
#pragma once

#include <string>
#include <string_view>

#include "model/collection/collection.h"
#include "model/featurelayer/layer_info.h"
#include "schema/messages/messages.h"

namespace ovra::model {

using CodedValues = google::protobuf::RepeatedPtrField<pb::PBCodedValue>;

// The field's label: its alias, translated by the field's own translations.
std::string GetAliasForLan(const pb::PBField& field, std::string_view language);

// The alias of the named field, translated by the layer document; `name` when there is no such
// field or the document does not parse.
std::string TranslateFieldAlias(const Collection& col, std::string_view name,
                                std::string_view language);

// A copy of the effective fields with aliases, choices and validation messages translated.
pb::PBFields TranslateFields(const Collection& col, std::string_view language);

// `coded_values`, the choices or suggestions of `field`, with their names translated.
CodedValues NewTranslatedPBCodedValuesFromFeatureLayerInfo(
    const featurelayer::FeatureLayerInfo& info, const pb::PBField& field,
    const CodedValues& coded_values, std::string_view language);

// The condition's validation message. An empty translation does not count.
std::string TranslatedValidationMessage(const pb::PBCondition& condition,
                                        std::string_view language);

// The document's form sections with titles and subtitles translated.
google::protobuf::RepeatedPtrField<pb::PBFieldSection> NewPBFieldSectionsFromFeatureLayerInfo(
    const featurelayer::FeatureLayerInfo& info, std::string_view language);

}  // namespace ovra::model
