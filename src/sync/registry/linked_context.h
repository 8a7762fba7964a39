// A caller's context that also ends at shutdown. Internal to this module.
#pragma once

#include "base/task/context.h"

namespace ovra::syncdbs {

class LinkedContext {
 public:
  LinkedContext(const Context& caller, const Context& stop)
      : ctx_(caller.WithCancel()), link_(stop.OnDone([this] { ctx_.Cancel(); })) {}
  LinkedContext(const LinkedContext&) = delete;
  LinkedContext& operator=(const LinkedContext&) = delete;

  const Context& get() const { return ctx_; }

 private:
  const CancelContext ctx_;
  const Context::Subscription link_;
};

}  // namespace ovra::syncdbs
