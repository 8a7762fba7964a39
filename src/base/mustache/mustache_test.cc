/*
 * Compares small templates with the exact text or error they must give. Most output cases go
 * through ExpectRendered, which renders them over the record from Job(); the tests of truth,
 * context order and bounds build values of their own. Faults in the source are checked through
 * Template::Parse alone, since they need no values.
 */
#include "base/mustache/mustache.h"

#include "base/text/strings.h"
#include "base/value/json.h"
#include "testing/check/check.h"

namespace ovra::mustache {
namespace {

using Case = std::pair<std::string_view, std::string_view>;

// "name" and "town" occur at several depths with different values, so the output shows which
// context a name was taken from.
Value Job() {
  Value job = ParseJson(R"({
      "name": "Planting", "area": 12.5, "done": true, "note": "<a> & \"b\" 'c' /ø", "none": null,
      "owner": {"name": "Kari", "address": {"town": "Elverum"}}, "town": "Hamar",
      "rows": [{"name": "gran", "counts": [1, 2]}, {"counts": []}]})")
                  .value();
  job.Set("plants", 1000000);
  // A TextList is a kind of its own, which sections walk in a separate branch from the lists that
  // JSON gives.
  job.Set("tags", TextList{"a", "b"});
  return job;
}

void ExpectRendered(std::initializer_list<Case> cases) {
  for (const auto& [source, output] : cases) EXPECT_EQ(Render(source, Job()), output) << source;
}

// In "{{owner.town}}" the owner has no town of its own, and the one at the root must not fill in.
// In "{{area}}}}" the tag ends at the first two braces and the others are text. Between the two
// changes of delimiters, "{{name}}" is plain text and "[name]" is the tag.
TEST(Mustache, ShowsValues) {
  ExpectRendered({
      {"{{name}} {{ area }} {{plants}} {{done}} {{tags}}", "Planting 12.5 1000000 true [a b]"},
      {"[{{none}}{{missing}}{{name.x}}{{>partial}}{{!a\ncomment}}]", "[]"},
      {"{{note}}", "&lt;a&gt; &amp; &quot;b&quot; &#39;c&#39; /ø"},
      {"{{{note}}}|{{& note}}", "<a> & \"b\" 'c' /ø|<a> & \"b\" 'c' /ø"},
      {"{{owner.address.town}} [{{owner.town}}]", "Elverum []"},
      {R"({"a":{"b":{{area}}}})", R"({"a":{"b":12.5}})"},
      {"{{=[ ]=}}{{name}} [name] [={{ }}=]{{area}}", "{{name}} Planting 12.5"},
  });
  EXPECT_EQ(Render("{{.}}", "<", Mode::kRaw), "<");
}

// The second row has no name, so the root's "Planting" shows through, and its empty counts bring
// out the inverted section. The owner's town lies deeper, under address, so "Hamar" comes from the
// root.
TEST(Mustache, RepeatsAndEntersSections) {
  ExpectRendered({
      {"{{#rows}}{{name}}:{{#counts}}{{.}},{{/counts}}{{^counts}}-{{/counts}} {{/rows}}",
       "gran:1,2, Planting:- "},
      {"{{#owner}}{{name}} {{town}}{{/owner}} {{name}}", "Kari Hamar Planting"},
      {"{{#tags}}<{{.}}>{{/tags}}{{#name}}{{.}}{{/name}}", "<a><b>Planting"},
  });
}

// A dropped line takes its indentation and its line ending along, "\r\n" included. Two tags on one
// line, text beside a tag, or a variable that shows nothing all keep the line.
TEST(Mustache, DropsLinesThatHoldOnlyASilentTag) {
  ExpectRendered({
      {"a\n  {{#done}} \r\nb\n\t{{! note }}\n{{/done}}", "a\nb\n"},
      {" {{#done}}{{/done}}\n", " \n"},
      {"a {{#done}}\n{{/done}} b", "a \n b"},
      {" {{none}}\n", " \n"},
  });
}

TEST(Mustache, KnowsWhatIsFalse) {
  ASSERT_OK_AND_ASSIGN(const auto test, Template::Parse("{{#v}}yes{{/v}}{{^v}}no{{/v}}"));
  for (const Value& v : ValueList{nullptr, false, "", 0, 0.0, ValueList{}, TextList{}}) {
    EXPECT_EQ(test.Render(ValueMap{{"v", v}}), "no") << v.TypeName();
  }
  for (const Value& v : ValueList{true, "0", " ", -1, 0.5, ValueMap{}, TextList{""}}) {
    EXPECT_EQ(test.Render(ValueMap{{"v", v}}), "yes") << v.TypeName();
  }
  // The root has no names at all, so "v" is missing here rather than false.
  EXPECT_EQ(test.Render(Value()), "no");
}

TEST(Mustache, TakesANameFromTheFirstContextThatHasIt) {
  // The null context has no names and is passed over. The second has a town that is null, which
  // hides "Hamar" from the third.
  const Value contexts[] = {nullptr, ValueMap{{"name", "Clearing"}, {"town", nullptr}}, Job()};
  EXPECT_EQ(Render("{{name}}|{{town}}|{{area}}|{{#owner}}{{name}}{{/owner}}", contexts),
            "Clearing||12.5|Kari");
}

TEST(Mustache, StopsARenderPastItsBounds) {
  // Fourteen sections nested over short lists repeat the innermost tag 4^14 times.
  const std::string nested = text::Repeat("{{#a}}<", 14) + "{{.}}" + text::Repeat(">{{/a}}", 14);
  // 4^14 is 268,435,456, far above the step bound. The elements are numbers without names, so "a"
  // is found at the root again on every level.
  EXPECT_THAT(Render(nested, ValueMap{{"a", ValueList{1, 2, 3, 4}}}),
              FailsWith("template takes more than 10000000 steps to render"));

  // Sixty times sixty copies of 1 MiB would be 3600 MiB. One level, as below, gives 60 MiB and
  // stays under the bound of 64.
  const Value big = ValueMap{{"a", ValueList(60, true)}, {"b", std::string(1 << 20, 'b')}};
  EXPECT_THAT(Render("{{#a}}{{#a}}{{b}}{{/a}}{{/a}}", big),
              FailsWith("template renders more than 67108864 bytes"));
  ASSERT_OK_AND_ASSIGN(const std::string within, Render("{{#a}}{{b}}{{/a}}", big));
  EXPECT_EQ(within.size(), 60 << 20);
}

TEST(Mustache, ReportsFaultsWithTheirLine) {
  // None of these sections is closed either, but the depth must be reported first. Rendering
  // recurses once per level, so depth has to be limited before a tree is accepted.
  const std::string deep = text::Repeat("{{#a}}", 100'000);
  const Case cases[] = {
      {"a\n{{name", "line 2: unmatched open tag"},
      {"{{{name}}", "line 1: unmatched open tag"},
      {"{{", "line 1: unmatched open tag"},
      {"{{ }}", "line 1: empty tag"},
      {"{{#}}", "line 1: empty tag"},
      {"\n\n{{#rows}}\nx", "line 3: section rows has no closing tag"},
      {"{{/rows}}", "line 1: unmatched closing tag rows"},
      {"{{#a}}{{#b}}\n{{/a}}", "line 2: section b is closed by a"},
      {"{{=<%=}}", "line 1: invalid delimiters"},
      {deep, "line 1: sections nested too deep"},
  };
  // An unclosed section is reported at its opening tag, and a wrong closing tag at the line where
  // it stands itself.
  for (const auto& [source, error] : cases) EXPECT_THAT(Template::Parse(source), FailsWith(error));
}

}  // namespace
}  // namespace ovra::mustache
