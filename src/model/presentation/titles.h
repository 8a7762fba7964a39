// The texts by which a feature is shown in lists. None of these fails; each has a fallback.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/mustache/mustache.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// The field that the layer document names as its display field, or null.
const pb::PBField* DisplayField(const Collection& col);

// The display field's value; else the layer's alias, rendered over the report map; else the
// layer's name; else the collection's.
std::string Title(const Collection& col, std::string_view language, const pb::PBValues& values);

// The layer's subtitle, translated and rendered over the report map.
std::string Subtitle(const Collection& col, std::string_view language, const pb::PBValues& values);

// The description, or else the name, of the template that gives the feature's type; or "".
std::string TypeDescription(const Collection& col, const pb::PBValues& values);

// Title() and Subtitle() for many features: what they have in common is worked out once. The
// collection must outlive it. Threads may share it.
class FeatureTitles {
 public:
  FeatureTitles(const Collection& col, std::string_view language);

  std::string Title(const pb::PBValues& values) const;
  std::string Subtitle(const pb::PBValues& values) const;

 private:
  const Collection& col_;
  const std::string language_;
  const LayerInfoPtr info_;  // Null when the document does not parse.

  std::string subtitle_;
  std::optional<Result<mustache::Template>> subtitle_template_;  // None for a plain text.

  // The fields that each template can refer to, so that no others are formatted.
  std::vector<const pb::PBField*> alias_fields_;
  std::vector<const pb::PBField*> subtitle_fields_;
};

}  // namespace ovra::model
