/*
 * Parses a template in one pass: Parser looks for the next opening delimiter, keeps the text
 * before it as a node, and applies the tag. The tree is built without recursion. nodes_ collects
 * the level being read, and an opening section tag parks it in sections_ until the matching
 * closing tag wraps what was read since. Tags are views into the source, while finished nodes own
 * their strings. A parser serves for one parse, since the result is moved out of it.
 */
#include "base/mustache/parser.h"

#include <algorithm>
#include <utility>

#include "base/text/strings.h"

namespace ovra::mustache {
namespace {

// The hundredth nested section is still accepted, and the next one fails.
constexpr size_t kMaxSectionDepth = 100;
constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kBlanks = " \t";

// The tags that show nothing themselves, and so take their line along when alone on it.
constexpr std::string_view kSilentSigils = "#^/!=>";

struct Tag {
  char sigil = 0;  // 0 for a plain variable.
  std::string_view name;
  size_t begin = 0;  // The part of the source that it takes up.
  size_t end = 0;
};

std::vector<std::string> PathOf(std::string_view name) {
  return name == "." ? std::vector<std::string>() : text::Split(name, ".");
}

class Parser {
 public:
  explicit Parser(std::string_view source) : source_(source) {}

  Result<std::vector<Node>> Parse() {
    size_t position = 0;
    // The opener is looked up anew each round because a delimiter tag may just have replaced it.
    // TakeLineIfAlone must run before AddText, since it moves the tag's begin back over
    // indentation that would otherwise become text.
    for (size_t begin; (begin = source_.find(opener_, position)) != kNone;) {
      ASSIGN_OR_RETURN(Tag tag, ReadTag(begin));
      if (kSilentSigils.contains(tag.sigil)) TakeLineIfAlone(tag, position);
      AddText(source_.substr(position, tag.begin - position));
      RETURN_IF_ERROR(Apply(tag));
      position = tag.end;
    }
    AddText(source_.substr(position));
    if (!sections_.empty()) {
      // The innermost open section is the one reported, at the line of its opening tag.
      const Tag& tag = sections_.back().tag;
      return Fault(tag.begin, Sprintf("section %s has no closing tag", tag.name));
    }
    return std::move(nodes_);
  }

 private:
  struct OpenSection {
    Tag tag;
    std::vector<Node> nodes_before;  // Of the level around it.
  };

  Result<Tag> ReadTag(size_t begin) const {
    const size_t inside = begin + opener_.size();
    // With a third brace the closer grows too: by default "{{{a}}}" ends at "}}}", and after a
    // switch to "<% %>" the form is "<%{a}%>".
    const bool triple = source_.substr(inside).starts_with('{');
    const std::string closer = triple ? '}' + closer_ : closer_;
    const size_t close = source_.find(closer, inside);
    if (close == kNone) return Fault(begin, "unmatched open tag");

    Tag tag = {.name = text::TrimSpace(source_.substr(inside, close - inside)),
               .begin = begin,
               .end = close + closer.size()};
    if (!tag.name.empty() &&
        (triple || tag.name[0] == '&' || kSilentSigils.contains(tag.name[0]))) {
      tag.sigil = tag.name[0];
      tag.name = text::TrimSpace(tag.name.substr(1));
    }
    // A comment may be empty, as in "{{!}}", but "{{#}}" and "{{ }}" are errors.
    if (tag.name.empty() && tag.sigil != '!') return Fault(begin, "empty tag");
    return tag;
  }

  // `text_begin` is where the text between the tag before and this one begins.
  void TakeLineIfAlone(Tag& tag, size_t text_begin) const {
    // Stopping at text_begin leaves the end of the previous tag in front, so in "{{#a}} {{/a}}"
    // neither tag counts as alone.
    size_t begin = tag.begin;
    while (begin > text_begin && kBlanks.contains(source_[begin - 1])) --begin;
    if (begin > 0 && source_[begin - 1] != '\n') return;

    // On a last line without a newline nothing is found, and end becomes the source's size.
    size_t end = std::min(source_.find_first_not_of(kBlanks, tag.end), source_.size());
    if (source_.substr(end).starts_with("\r\n")) {
      end += 2;
    } else if (source_.substr(end).starts_with('\n')) {
      end += 1;
    } else if (end != source_.size()) {
      return;
    }
    tag.begin = begin;
    tag.end = end;
  }

  void AddText(std::string_view text) {
    if (!text.empty()) nodes_.push_back({.kind = Node::Kind::kText, .text = std::string(text)});
  }

  Status Apply(const Tag& tag) {
    switch (tag.sigil) {
      case '!':
      case '>':  // There are no partials, and a missing one shows nothing.
        return {};
      case '=':
        return SetDelimiters(tag);
      case '#':
      case '^':
        return BeginSection(tag);
      case '/':
        return EndSection(tag);
      default:
        nodes_.push_back(
            {.kind = tag.sigil == 0 ? Node::Kind::kVariable : Node::Kind::kUnescapedVariable,
             .path = PathOf(tag.name)});
        return {};
    }
  }

  Status SetDelimiters(const Tag& tag) {
    // For "{{=<% %>=}}" the name is "<% %>=", and dropping the last "=" leaves the two fields "<%"
    // and "%>".
    const std::vector<std::string> pair = text::Fields(text::TrimSuffix(tag.name, "="));
    if (!tag.name.ends_with('=') || pair.size() != 2) return Fault(tag.begin, "invalid delimiters");
    opener_ = pair[0];
    closer_ = pair[1];
    return {};
  }

  Status BeginSection(const Tag& tag) {
    if (sections_.size() == kMaxSectionDepth) return Fault(tag.begin, "sections nested too deep");
    sections_.push_back({tag, std::exchange(nodes_, {})});
    return {};
  }

  Status EndSection(const Tag& tag) {
    if (sections_.empty()) return Fault(tag.begin, Sprintf("unmatched closing tag %s", tag.name));
    OpenSection& section = sections_.back();
    if (section.tag.name != tag.name) {
      return Fault(tag.begin, Sprintf("section %s is closed by %s", section.tag.name, tag.name));
    }
    // The children must be moved out before the outer level comes back, as both use nodes_. The
    // section is then added to that outer level.
    std::vector<Node> children = std::exchange(nodes_, std::move(section.nodes_before));
    nodes_.push_back(
        {.kind = section.tag.sigil == '#' ? Node::Kind::kSection : Node::Kind::kInvertedSection,
         .path = PathOf(tag.name),
         .children = std::move(children)});
    sections_.pop_back();
    return {};
  }

  Error Fault(size_t position, std::string_view what) const {
    return Errorf("line %d: %s", 1 + std::ranges::count(source_.substr(0, position), '\n'), what);
  }

  const std::string_view source_;
  std::string opener_ = "{{";
  std::string closer_ = "}}";
  std::vector<Node> nodes_;  // Of the innermost open section.
  std::vector<OpenSection> sections_;
};

}  // namespace

Result<std::vector<Node>> ParseNodes(std::string_view source) { return Parser(source).Parse(); }

}  // namespace ovra::mustache
