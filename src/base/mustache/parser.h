// Turns a template's text into a tree. Private to this module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace ovra::mustache {

struct Node {
  enum class Kind { kText, kVariable, kUnescapedVariable, kSection, kInvertedSection };

  Kind kind;
  std::string text;               // Of a kText.
  std::vector<std::string> path;  // The parts of a dotted name; none for ".".
  std::vector<Node> children;     // Of a section.
};

// The depth of sections is limited, so a walk of the tree may recurse.
Result<std::vector<Node>> ParseNodes(std::string_view source);

}  // namespace ovra::mustache
