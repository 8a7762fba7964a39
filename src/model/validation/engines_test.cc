// The same rules through the field-logic engine and the form engine, which differ on purpose.

#include "model/logic/field_logic.h"
#include "model/validation/form.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

using fixture::CollectionWith;
using fixture::FieldSpec;
using fixture::ValuesOf;
using ::testing::ElementsAre;

// The operands go in as raw JSON, so they must come from Name, Text, Int or Real; only the
// operator is quoted here. The default "null" leaves the right operand unset.
std::string Rule(std::string_view lhs, std::string_view op, std::string_view rhs = "null") {
  return Sprintf(R"({"field": {"lhs": %s, "operator": %q, "rhs": %s}})", lhs, op, rhs);
}
// The kind becomes part of the key: "Int" writes "otherFieldIntValue". The constant is raw JSON,
// so a text must bring its own quotes, as R"("ra")" does.
std::string OldRule(std::string_view name, std::string_view op, std::string_view kind = "Int",
                    std::string_view constant = "null") {
  return Sprintf(R"({"field": {"otherFieldName": %q, "operator": %q, "otherField%sValue": %s}})",
                 name, op, kind, constant);
}
std::string Name(std::string_view name) { return Sprintf(R"({"fieldName": %q})", name); }
std::string Text(std::string_view text) { return Sprintf(R"({"stringValue": %q})", text); }
std::string Int(int number) { return Sprintf(R"({"intValue": %d})", number); }
// The key, not the spelling of the number, makes this a double, so Real(5) and Int(5) are operands
// of different kinds.
std::string Real(double number) { return Sprintf(R"({"doubleValue": %v})", number); }
// Gives a bare member to place among a field's other members. Each call writes a whole "logic"
// object, so two rules for one field cannot be made by joining two calls.
std::string Logic(std::string_view key, std::string_view json) {
  return Sprintf(R"("logic": {%q: %s})", key, json);
}

// Each condition becomes the visibleIf of "own", and the answer is read off that field's
// visibility. The name has no underscore at either end, so neither engine hides the field for its
// name.
TEST(Engines, Conditions) {
  const std::string yes = Rule(Int(1), "exists");
  const std::string no = Rule(Int(1), "missing");
  // For the form engine, five is an integer and so neither equal to the text "4.5" nor to the
  // double 5. near2 is 2.00005, within the tolerance of 2 but still greater, so "==", ">" and "<="
  // all hold there, while the logic engine takes "<=" exactly. 0.0001 is already outside the
  // tolerance of 0.
  const struct {
    std::string condition;
    bool logic;
    bool form;
  } kCases[] = {
      {R"({"anyOf": []})", false, false},
      {R"({"allOf": []})", true, true},
      {Sprintf(R"({"anyOf": [%s, {"allOf": [%s, %s]}]})", no, yes, yes), true, true},
      {Sprintf(R"({"allOf": [%s, %s]})", yes, no), false, false},
      // Kinds and tolerance.
      {Rule(Name("five"), ">", Int(3)), true, true},
      {Rule(Name("five"), "==", Text("4.5")), true, false},
      {Rule(Name("five"), "!=", Real(5)), false, true},
      {Rule(Name("five"), "contains", Int(5)), true, false},
      {Rule(Text("5"), "==", Name("five")), true, false},
      {Rule(Text("1e+06"), "==", Real(1e6)), true, false},
      {Rule(Name("word"), "contains", Text("ra")), true, true},
      {Rule(Name("word"), "<", Text("grå")), true, true},
      {Rule(Name("near2"), "==", Real(2)), true, true},
      {Rule(Name("near2"), ">", Real(2)), true, true},
      {Rule(Name("near2"), "<=", Real(2)), false, true},
      {Rule(Real(0.0001), "!=", Real(0)), true, true},
      {Rule(Name("list"), "!=", Text("x")), false, true},
      // Absent values, operands and fields. The own field holds 5.
      {Rule(Name("five"), "!=", Name("unset")), true, true},
      {Rule(Name("unset"), "==", Name("unset")), false, false},
      {Rule(Name("five"), "==", "null"), false, true},
      {Rule(Name("five"), "!=", Name("unknown")), false, false},
      {Rule(Name("unknown"), "missing"), false, false},
      {Rule(Name("unset"), "missing", Name("unknown")), true, true},
      {Rule(Name("zero"), "missing"), false, false},
      {Rule(Name("zero"), "exists"), false, true},
      {Rule(Name("list"), "exists"), false, true},
      {Rule(Text("  "), "missing"), true, false},
      // Without a left operand the form engine asks about the own field, which holds 5.
      {Rule("null", "exists"), false, true},
      {Rule("null", "==", Int(5)), false, true},
      {Rule("null", ">", Int(5)), false, false},
      // "valid".
      {Rule(Name("five"), "valid"), true, true},
      {Rule(Name("tooMany"), "valid"), false, false},
      {Rule(Name("tooManyHidden_"), "valid"), true, false},
      {Rule(Name("unset"), "valid"), true, false},
      {Rule(Int(1), "valid"), false, false},
      {Rule(Name("five"), "~", Int(5)), false, false},
      {Rule(Name("five"), "", Int(5)), false, false},
      // The older form.
      {OldRule("five", ">", "Int", "3"), true, true},
      {OldRule("five", "<=", "Int", "3"), false, false},
      {OldRule("unset", "==", "Int", "0"), true, false},
      {OldRule("unknown", "==", "String", R"("")"), true, false},
      {OldRule("word", "contains", "String", R"("ra")"), true, true},
      {OldRule("word", "<", "String", R"("z")"), false, true},
      {OldRule("zero", "!=", "Double", "0.0001"), false, true},
      {OldRule("five", "exists", "Int", "0"), true, true},
      {OldRule("unset", "missing"), true, true},
      {OldRule("unknown", "missing"), false, false},
      {OldRule("five", "valid"), false, true},
      {OldRule("five", "=="), false, true},
  };
  // A value of 11 breaks this rule. The logic engine hides tooManyHidden_ for its trailing
  // underscore and counts a hidden field as valid; the form engine still shows it and finds 11
  // above 10.
  const std::string at_most_10 = Logic("validation", R"({"maxIntValue": 10})");
  for (const auto& c : kCases) {
    // "own" must stay first, since the checks below take field 0. "unset" is not nullable, so the
    // form engine finds it invalid for want of a value.
    const auto col = CollectionWith({{"own", "Integer", Logic("visibleIf", c.condition)},
                                     {"five", "Integer"},
                                     {"zero", "Integer"},
                                     {"unset", "Integer", R"("nullable": false)"},
                                     {"near2", "Double"},
                                     {"word"},
                                     {"list", "StringList"},
                                     {"tooMany", "Integer", at_most_10},
                                     {"tooManyHidden_", "Integer", at_most_10}});
    // "unset" gets no value, unlike "zero", whose 0 is a value to the form engine. own and five
    // are both 5, so a row that falls back on the own field compares 5 with 5.
    const pb::PBValues values = ValuesOf(*col, {{"own", 5},
                                                {"five", 5},
                                                {"zero", 0},
                                                {"near2", 2.00005},
                                                {"word", "gran"},
                                                {"list", TextList{"a"}},
                                                {"tooMany", 11},
                                                {"tooManyHidden_", 11}});
    const pb::PBField& own = col->Fields.fields(0);
    EXPECT_EQ(IsFieldVisible(*col, own, values), c.logic) << c.condition;
    EXPECT_EQ(IsFormFieldVisible(*col, own, values), c.form) << c.condition;
  }
}

TEST(Engines, OnlyTheLogicEngineLogsAnUnknownOperator) {
  const auto col = CollectionWith({{"a", "String", Logic("visibleIf", Rule(Int(1), "contains"))}});
  // The capture starts before both calls, so the exact list of one line also shows that the form
  // engine logged nothing. That engine takes the absent right operand as the own field, which has
  // no value, finds no two texts to search and answers false.
  const fixture::LogCapture log;
  EXPECT_FALSE(IsFormFieldVisible(*col, col->Fields.fields(0), {}));
  EXPECT_FALSE(IsFieldVisible(*col, col->Fields.fields(0), {}));
  EXPECT_THAT(log.Lines(), ElementsAre("WARN Unknown operator contains"));
}

TEST(Engines, AConditionWithNothingSetIsTheDefaultOnlyForRequiredness) {
  const auto col = CollectionWith({{"a"}});
  const pb::PBField& optional = col->Fields.fields(0);
  pb::PBCondition condition;
  // Adds one member with nothing set, so the answer comes from that member and not from the group:
  // an anyOf without members is false in both engines.
  condition.mutable_anyof()->add_values();
  // The field is nullable, so its default is not to be required. Had the empty condition counted
  // as true here, the field would be required.
  EXPECT_FALSE(IsRequired(*col, optional, {}, condition));
  EXPECT_TRUE(EvaluatesCondition(*col, optional, {}, condition));
  EXPECT_TRUE(EvaluatesFormCondition(*col, optional, {}, condition));
}

TEST(Engines, UnansweredFields) {
  const std::string required = R"("nullable": false)";
  const std::string always = R"({"allOf": []})";
  const std::string never = R"({"anyOf": []})";
  // A blank " " and the integer 0 are answers; an empty text is not. Zero is an unanswered date,
  // but an answer where the name ends in "_Boolean_Date". A requiredIf replaces the nullable
  // default, so a false one makes a field optional that is not nullable. A locked field is excused
  // by the form engine only, one that is not editable by the logic engine only.
  const struct {
    FieldSpec field;
    Value value;
    bool logic;
    bool form;
  } kCases[] = {
      {{"a"}, nullptr, false, false},
      {{"a", "String", required}, nullptr, true, true},
      {{"a", "String", required}, "", true, true},
      {{"a", "String", required}, " ", false, false},
      {{"a", "Integer", required}, 0, false, false},
      {{"a_Date", "Date", required}, 0.0, true, true},
      {{"a_Boolean_Date", "Date", required}, 0.0, false, false},
      {{"_a", "String", required}, nullptr, false, false},
      {{"a_", "String", required}, nullptr, true, true},
      {{"a", "Blob", required}, nullptr, true, false},
      {{"a", "Blob", Logic("requiredIf", always)}, nullptr, false, false},
      {{"a", "String", required + R"(, "editable": false)"}, nullptr, false, true},
      {{"a", "String", Logic("requiredIf", always)}, nullptr, true, true},
      {{"a", "String", required + "," + Logic("requiredIf", never)}, nullptr, false, false},
      {{"a", "String", required + "," + Logic("visibleIf", never)}, nullptr, false, false},
      {{"a", "String", required + "," + Logic("editingDisabledIf", always)}, nullptr, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Sprintf("%v %v {%v} = %v", c.field.type, c.field.name, c.field.more, c.value));
    const auto col = CollectionWith({c.field});
    const pb::PBValues values = ValuesOf(*col, {{c.field.name, c.value}});
    EXPECT_EQ(FirstMissingField(*col, values).field != nullptr, c.logic);
    const auto issue = FirstFormValidationIssue(*col, values, "");
    // A mismatch must stop here, because the lines below read the issue. It ends the whole test,
    // with the remaining rows unchecked.
    ASSERT_EQ(issue.has_value(), c.form);
    if (!issue) continue;
    // Missing values are looked for before the value itself is checked, so the date 0.0 is
    // reported as missing and not as invalid.
    EXPECT_EQ(issue->Kind, FormValidationIssueKind::kMissing);
    EXPECT_EQ(issue->Message, c.field.name + " mangler verdi");
  }

  const auto col = CollectionWith({{"a", "String", required}});
  EXPECT_TRUE(FirstMissingField(*col, {}).error);
}

TEST(Engines, Messages) {
  const auto validation = [](std::string_view members) {
    return Logic("validation", Sprintf("{%s}", members));
  };
  const std::string at_most_10 = validation(R"("maxIntValue": 10)");
  const std::string expect_1 = validation(R"("expectedIntValue": 1)");
  const std::string expect_half = validation(R"("expectedDoubleValue": 0.5)");
  // The "domain" object is left open, so that a row can add members to it; whoever uses this text
  // must close it with "}".
  const std::string choices = R"("domain": {"codedValues": [{"value": "A"}, {"value": "B"}])";
  const std::string several = choices + R"(, "multipleChoiceSeparator": ";"})";
  // An empty text stands for no message. For 0 where 1 is expected, the logic engine writes "1 !=
  // 0" and the form engine "0 != 1". 0.50001 is near enough to 0.5 for the form engine only, which
  // also refuses -1.0 where no validation is given. "A; B" splits into "A" and " B" with its space
  // kept, hence the two spaces in that message.
  const struct {
    FieldSpec field;
    Value value;
    std::string logic;
    std::string form;
  } kCases[] = {
      {{"n", "Integer", at_most_10}, 10, "", ""},
      {{"n", "Integer", at_most_10}, 11, "n: 11 > 10", "n må være mellom 0 og 10"},
      {{"n", "Double", at_most_10}, 11.5, "", "n må være mellom 0 og 10"},
      {{"n", "Double"}, -1.0, "", Sprintf("n må være mellom 0 og %.0f", 1.7976931348623157e308)},
      {{"n", "Double", validation(R"("negativeNumbersAllowed": true)")}, -1.0, "", ""},
      {{"n", "Double", R"("nullable": false)"}, std::nan(""), "", "n er ikke et gyldig tall"},
      {{"n", "Integer", expect_1}, 0, "n: 1 != 0", "n: 0 != 1"},
      {{"n", "Integer", expect_1}, nullptr, "n: 1 != 0", ""},
      {{"ok_Boolean", "Integer", expect_1}, 0, "ok_Boolean", "ok_Boolean må være ja"},
      {{"ok_Boolean", "Integer", expect_1}, 2, "ok_Boolean", "ok_Boolean: 2 != 1"},
      {{"n", "Double", expect_half}, 0.50001, "n: 0.5 != 0.50001", ""},
      {{"n", "Double", expect_half}, 2e6, "n: 0.5 != 2e+06", "n: 2e+06 != 0.5"},
      {{"t", "String", validation(R"("expectedStringValue": "A")")}, "B", "t: A != B", "t: B != A"},
      {{"d_Date", "Date"}, 5, "", "d_Date har ugyldig dato"},
      {{"p_Decimal2", "String", R"("nullable": false)"},
       "x",
       "",
       "p_Decimal2 er ikke et gyldig tall"},
      {{"p_Decimal2"}, "x", "", ""},
      {{"p_Decimal2", "String", at_most_10}, "10.5", "", "p_Decimal2 må være mellom 0 og 10"},
      {{"p_Decimal", "String", R"("nullable": false)"}, "x", "", ""},
      {{"c", "String", choices + "}"}, "A;B", "", "c har ugyldig valg: A;B"},
      {{"c", "String", choices + "}"}, 1, "", "c har ugyldig valg"},
      {{"c", "String", choices + R"(, "suggestedValues": [{}]})"}, "C", "", ""},
      {{"c", "String", several}, "A;B", "", ""},
      {{"c", "String", several}, "", "", ""},
      {{"c", "String", several}, "A; B", "", "c har ugyldig valg:  B"},
      {{"v", "String", Logic("validIf", R"({"anyOf": []})")}, nullptr, "", "v er ugyldig"},
      {{"v", "String", Logic("validIf", Rule("null", "!=", Text("velg")))}, "gran", "", ""},
      {{"v", "String", Logic("validIf", Rule("null", "!=", Text("velg")))},
       "velg",
       "",
       "v er ugyldig"},
      {{"_n", "Integer", at_most_10}, 11, "_n: 11 > 10", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Sprintf("%v %v {%v} = %v", c.field.type, c.field.name, c.field.more, c.value));
    const auto col = CollectionWith({c.field});
    const pb::PBValues values = ValuesOf(*col, {{c.field.name, c.value}});
    EXPECT_EQ(FirstValidationError(*col, values, "").value_or(""), c.logic);
    const auto issue = FirstFormValidationIssue(*col, values, "");
    EXPECT_EQ(issue ? issue->Message : "", c.form);
    EXPECT_TRUE(!issue || issue->Kind == FormValidationIssueKind::kInvalid);
  }
}

TEST(Engines, MessagesUseTheLanguageAskedFor) {
  // The value 2 breaks both the limit of 1 and the validIf, whose empty anyOf is false. The form
  // engine tests validIf first and so gives the rule's own message; the logic engine does not read
  // it and reports the limit.
  const auto col = CollectionWith({{"n", "Integer", R"(
      "alias": "Antall", "translations": [{"language": "en", "key": "Antall", "value": "Count"}],
      "logic": {"validation": {"maxIntValue": 1}, "validIf": {
        "anyOf": [], "validationMessage": "Feil",
        "validationMessageTranslations": [{"language": "en", "key": "Feil", "value": "Wrong"}]}})"}});
  const pb::PBValues values = ValuesOf(*col, {{"n", 2}});
  EXPECT_EQ(FirstValidationError(*col, values, "en"), "Count: 2 > 1");
  EXPECT_EQ(FirstFormValidationIssue(*col, values, "en")->Message, "Wrong");
  EXPECT_EQ(FirstFormValidationIssue(*col, values, "nb")->Message, "Feil");
}

TEST(Engines, AValidTestThatLeadsBackToItselfIsFalse) {
  const auto if_valid = [](std::string_view key, std::string_view name) {
    return Logic(key, Rule(Name(name), "valid"));
  };
  const auto col = CollectionWith({{"a", "String", if_valid("visibleIf", "b")},
                                   {"b", "String", if_valid("visibleIf", "a")},
                                   {"self", "String", if_valid("validIf", "self")}});
  // "self" needs a value for the loop to close: without one, the form engine would settle "valid"
  // by requiredness alone and never come back to validIf.
  const pb::PBValues values = ValuesOf(*col, {{"self", "x"}});
  // Whether b is valid depends on b being visible, which asks whether a is valid, which leads back
  // to b, where the answer is false. There a counts as hidden and therefore valid, so b is visible
  // with nothing wrong, and a is visible.
  EXPECT_TRUE(IsFieldVisible(*col, col->Fields.fields(0), values));
  EXPECT_EQ(FirstFormValidationIssue(*col, values, "")->Message, "self er ugyldig");
}

TEST(Engines, EndlessChainsOfValidTestsEnd) {
  // Each field tests the next twice: deeper than a stack, and 2^3000 tests in all.
  std::vector<FieldSpec> fields;
  for (int i = 0; i < 3000; ++i) {
    const std::string next = Rule(Name(std::to_string(i + 1)), "valid");
    fields.push_back({std::to_string(i), "String",
                      Logic("visibleIf", Sprintf(R"({"allOf": [%s, %s]})", next, next))});
  }
  const auto col = CollectionWith(fields);
  // Worked out in full by the form engine's rules, the chain would make field 0 visible, since
  // hidden fields are valid and so are visible ones that are empty and nullable. False is thus the
  // answer of an evaluation that was given up.
  EXPECT_FALSE(IsFieldVisible(*col, col->Fields.fields(0), {}));
  EXPECT_FALSE(IsFormFieldVisible(*col, col->Fields.fields(0), {}));
}

}  // namespace
}  // namespace ovra::model
