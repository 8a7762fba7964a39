// Runs a function over the items of a list, several at a time.

#pragma once

#include <cstddef>
#include <functional>
#include <iterator>

#include "base/task/context.h"

namespace ovra::task {

using ProgressFunc = std::function<void(size_t finished, size_t total, Duration elapsed)>;

struct ForEachOptions {
  // How many calls may run at once. Below 1 it is DefaultMaxWorkers().
  int maxWorkers = 0;

  // With both set, `progressFunc` is called at this interval on a thread of its own, and once more
  // when all items are done. The calls stop when the context ends, and before ForEach returns.
  Duration progressInterval{};
  ProgressFunc progressFunc{};

  const Clock* clock = &SystemClock();
};

inline ForEachOptions WithMaxWorkers(int n) { return {.maxWorkers = n}; }

// The number of processors, unless the host has set another limit. The setter answers the previous
// limit, and changes nothing for a number below 1.
int DefaultMaxWorkers();
int SetDefaultMaxWorkers(int n);

// ForEach over the indexes from 0 up to `count`.
Status ForEachIndex(const Context& ctx, size_t count,
                    const std::function<Status(const Context&, size_t)>& fn,
                    const ForEachOptions& options = {});

// Calls `Status fn(ctx, item)` for every item, in no particular order, and waits for all calls.
// Answers their failures joined, in order of arrival. Once the context has ended no more calls
// start, and each item that is left adds the context's error.
template <typename Items, typename Fn>
Status ForEach(const Context& ctx, Items&& items, Fn&& fn, const ForEachOptions& options = {}) {
  return ForEachIndex(
      ctx, std::size(items),
      [&](const Context& item_ctx, size_t i) -> Status { return fn(item_ctx, items[i]); }, options);
}

}  // namespace ovra::task
