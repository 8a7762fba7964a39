// The walk through a tree of conditions, which both engines share and which always ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "schema/messages/messages.h"

namespace ovra::model {

// Rules come from a server, and a "valid" test jumps from one field's rules into another's. So they
// can lead in a circle, or chain and branch far enough to exhaust the stack or the user's patience.
// A RuleWalk follows one question from start to end and answers false where that happens.
class RuleWalk {
 public:
  // Evaluates `condition`. `leaf` answers for each condition in it that is not a list: one that
  // holds a field rule, or nothing. An empty anyOf is false and an empty allOf is true.
  template <typename Leaf>
  bool Holds(const pb::PBCondition& condition, const Leaf& leaf) {
    if (depth_ == kMaxDepth) return false;
    ++depth_;
    const auto member_holds = [&](const pb::PBCondition& member) { return Holds(member, leaf); };
    const bool holds =
        condition.has_anyof()   ? std::ranges::any_of(condition.anyof().values(), member_holds)
        : condition.has_allof() ? std::ranges::all_of(condition.allof().values(), member_holds)
                                : leaf(condition);
    --depth_;
    return holds;
  }

  // Runs `test`, the "valid" test of `field`, unless that test is already under way.
  template <typename Test>
  bool Valid(const pb::PBField& field, const Test& test) {
    if (std::ranges::find(open_tests_, &field) != open_tests_.end()) return false;
    if (tests_run_ == kMaxTests) return false;
    ++tests_run_;
    open_tests_.push_back(&field);
    const bool valid = test();
    open_tests_.pop_back();
    return valid;
  }

 private:
  // Both are far beyond any form that a person could fill in.
  static constexpr size_t kMaxDepth = 400;
  static constexpr size_t kMaxTests = 100'000;

  size_t depth_ = 0;
  size_t tests_run_ = 0;
  std::vector<const pb::PBField*> open_tests_;
};

}  // namespace ovra::model
