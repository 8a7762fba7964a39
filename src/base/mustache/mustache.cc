/*
 * Renders templates by walking the tree of nodes that ParseNodes makes of the source. A Template
 * shares that tree, unchanging, among its copies, and a render puts a Renderer of its own over it,
 * so renders have no state in common. The Renderer keeps a stack of contexts: the roots at the
 * bottom, and above them the value of each section being rendered. Passing a bound makes the walk
 * stop early without a word; the error is made once, at the end.
 */
#include "base/mustache/mustache.h"

#include <utility>
#include <vector>

#include "base/mustache/parser.h"

namespace ovra::mustache {
namespace {

bool IsTrue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      return false;
    case Value::Kind::kBool:
      return value.AsBool();
    case Value::Kind::kInt:
    case Value::Kind::kDouble:
      return value.Number() != 0.0;
    case Value::Kind::kText:
      return !value.AsText().empty();
    case Value::Kind::kBytes:
      return !value.IfBytes()->data.empty();
    case Value::Kind::kTextList:
      return !value.IfTextList()->empty();
    case Value::Kind::kList:
      return !value.AsList().empty();
    case Value::Kind::kMap:
      // An empty map is true, unlike an empty list: a section over it is rendered once.
      return true;
  }
  // Reaching this is undefined behaviour, so a new kind needs a case above.
  std::unreachable();
}

void AppendEscaped(std::string& out, std::string_view text) {
  constexpr std::string_view kSpecial = "&<>\"'";
  // In the order of kSpecial, since a character's position there picks its entity. For "a<b", "a"
  // is copied, "<" at position 1 gives "&lt;", and "b" is left for the next round.
  constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
  for (size_t at; (at = text.find_first_of(kSpecial)) != std::string_view::npos;) {
    out += text.substr(0, at);
    out += kEntities[kSpecial.find(text[at])];
    text.remove_prefix(at + 1);
  }
  out += text;
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

namespace {

class Renderer {
 public:
  Renderer(std::span<const Value> roots, Mode mode) : mode_(mode) {
    // Pushed in reverse, so that the first root ends up last, where the search begins. Only
    // pointers are kept: the roots must outlive the renderer.
    for (size_t i = roots.size(); i > 0; --i) contexts_.push_back(&roots[i - 1]);
  }

  // Moves the output out, hence the && that limits a renderer to one use. The bounds are checked
  // again here because the last value may pass kMaxRenderBytes with no step after it. Neither
  // count ever shrinks, so a bound once passed is still seen.
  Result<std::string> Render(const std::vector<Node>& nodes) && {
    Append(nodes);
    if (steps_ > kMaxRenderSteps) {
      return Errorf("template takes more than %d steps to render", kMaxRenderSteps);
    }
    if (out_.size() > kMaxRenderBytes) {
      return Errorf("template renders more than %d bytes", kMaxRenderBytes);
    }
    return std::move(out_);
  }

 private:
  // Counts one step, and answers whether the render is still within its bounds.
  bool Step() { return ++steps_ <= kMaxRenderSteps && out_.size() <= kMaxRenderBytes; }

  void Append(const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
      // Once this fails it fails at every outer level too, so the whole recursion unwinds.
      if (!Step()) return;
      switch (node.kind) {
        case Node::Kind::kText:
          out_ += node.text;
          break;
        case Node::Kind::kVariable:
          AppendValue(Resolve(node.path), mode_);
          break;
        case Node::Kind::kUnescapedVariable:
          AppendValue(Resolve(node.path), Mode::kRaw);
          break;
        case Node::Kind::kSection:
          AppendSection(Resolve(node.path), node.children);
          break;
        case Node::Kind::kInvertedSection:
          // No context is pushed, as a false value has nothing to enter.
          if (!IsTrue(Resolve(node.path))) Append(node.children);
          break;
      }
    }
  }

  void AppendValue(const Value& value, Mode mode) {
    if (value.IsNull()) return;
    if (mode == Mode::kRaw) {
      out_ += value.String();
    } else {
      AppendEscaped(out_, value.String());
    }
  }

  void AppendSection(const Value& value, const std::vector<Node>& body) {
    if (const ValueList* list = value.IfList()) {
      for (const Value& element : *list) {
        // Elements count as steps of their own, so long lists around an empty body are bounded as
        // well. Whether an element is true does not matter: 0 in a list is rendered.
        if (!Step()) return;
        AppendWithin(element, body);
      }
    } else if (const TextList* texts = value.IfTextList()) {
      for (const std::string& text : *texts) {
        if (!Step()) return;
        // The text becomes a temporary Value, which lives until the call returns. That is long
        // enough for the pointer AppendWithin pushes.
        AppendWithin(text, body);
      }
    } else if (IsTrue(value)) {
      AppendWithin(value, body);
    }
  }

  void AppendWithin(const Value& context, const std::vector<Node>& body) {
    // The stack holds pointers, so its growth does not disturb values that Resolve has already
    // handed out.
    contexts_.push_back(&context);
    Append(body);
    contexts_.pop_back();
  }

  // Only the first part of a dotted name is searched for; the rest must be inside what it finds.
  const Value& Resolve(const std::vector<std::string>& path) const {
    for (size_t i = contexts_.size(); i > 0; --i) {
      const Value* value = contexts_[i - 1];
      // An empty path is ".", and takes the innermost context as it is. Otherwise a context counts
      // if it has the name, even with null as its value, which then hides the same name further
      // out. For "owner.town", once "owner" is found, a "town" elsewhere is not considered.
      if (!path.empty() && value->Find(path.front()) == nullptr) continue;
      for (const std::string& name : path) value = &value->Get(name);
      return *value;
    }
    // A member, so that the reference stays valid after the return.
    return missing_;
  }

  const Mode mode_;
  const Value missing_;
  std::vector<const Value*> contexts_;  // The last is searched first.
  std::string out_;
  size_t steps_ = 0;
};

}  // namespace

struct Template::Parsed {
  std::vector<Node> nodes;
};

Template::Template(std::shared_ptr<const Parsed> parsed) : parsed_(std::move(parsed)) {}

Result<Template> Template::Parse(std::string_view source) {
  ASSIGN_OR_RETURN(std::vector<Node> nodes, ParseNodes(source));
  return Template(std::make_shared<const Parsed>(Parsed{std::move(nodes)}));
}

Result<std::string> Template::Render(const Value& context, Mode mode) const {
  // A span of one keeps a list a single context, where its elements would otherwise become several
  // roots.
  return Render(std::span(&context, 1), mode);
}

Result<std::string> Template::Render(std::span<const Value> contexts, Mode mode) const {
  return Renderer(contexts, mode).Render(parsed_->nodes);
}

Result<std::string> Render(std::string_view source, const Value& context, Mode mode) {
  return Render(source, std::span(&context, 1), mode);
}

Result<std::string> Render(std::string_view source, std::span<const Value> contexts, Mode mode) {
  // A fault in the source is returned before anything is rendered. The source is parsed anew on
  // every call, so a template used often is better kept as a Template.
  ASSIGN_OR_RETURN(const Template parsed, Template::Parse(source));
  return parsed.Render(contexts, mode);
}

}  // namespace ovra::mustache
