/*
 * Drives the episodes through a whole proxy with a fake web and clock, and judges them by the log
 * lines alone. Each test fetches, then compares the lines added since it last looked, so a call to
 * NewLines also moves the starting point for the next one.
 */
#include "proxy/server/web_fallback.h"

#include "base/text/strings.h"
#include "proxy/server/proxy_test.h"

namespace ovra::proxy {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class WebFallbackTest : public ProxyTest {
 protected:
  // The outcome is ignored on purpose: with the web down, a target with nothing stored gives an
  // error, and only the log matters here.
  void Fetch(const std::string& target) {
    std::ignore = Ask("GET", "c", target, cache::kWebThenCache);
  }

  // The episode lines since the last call.
  std::vector<std::string> NewLines() {
    std::vector<std::string> lines = log_.Lines();
    // The exchange gives the old count and stores the new one before the erase. After 5 lines seen
    // and 8 written, the first 5 go and 3 are left for the filter.
    lines.erase(lines.begin(), lines.begin() + std::exchange(seen_, std::ssize(lines)));
    std::erase_if(lines, [](const std::string& line) {
      return !line.starts_with("INFO WebThenCache upstream failure");
    });
    return lines;
  }

  ptrdiff_t seen_ = 0;
};

TEST_F(WebFallbackTest, RecoversWhenEveryFailedResourceHasSucceeded) {
  // Stored copies make the failures "cache-fallback"; without them they would be "web-and-cache".
  Put(*proxy_, "c", At("/1"), "old");
  Put(*proxy_, "c", At("/2"), "old");
  web_.SetDown(true);
  Fetch(At("/1"));
  Fetch(At("/2"));
  EXPECT_THAT(NewLines(), ElementsAre(AllOf(HasSubstr("cache-fallback"), HasSubstr("connection"),
                                            HasSubstr("collection=c host=" + web_.host()))));

  web_.SetDown(false);
  Fetch(At("/1"));
  // This target had not failed, so its success takes nothing from the set, and "/2" still keeps
  // the episode open.
  Fetch(At("/3"));
  EXPECT_THAT(NewLines(), IsEmpty());
  Fetch(At("/2"));
  EXPECT_THAT(NewLines(), ElementsAre(HasSubstr("recovered")));
}

TEST_F(WebFallbackTest, ACancelledRequestIsNoFailure) {
  const CancelContext cancelled;
  cancelled.Cancel();
  EXPECT_TRUE(
      proxy_->HandleRequest({.url = "/c/" + At("/1"), .context = cancelled}).error().Is(kCanceled));
  EXPECT_THAT(NewLines(), IsEmpty());
}

TEST_F(WebFallbackTest, GivesUpAtItsLimits) {
  for (size_t i = 0; i < WebFallbackFailures::kMaxResources; ++i) Fetch(Sprintf("z.example/%d", i));
  // The set is full now, but this resource is already in it, so the first episode goes on.
  Fetch("z.example/0");
  EXPECT_THAT(NewLines(), ElementsAre(AllOf(HasSubstr("web-and-cache"), HasSubstr("dns"),
                                            HasSubstr("cache=cache miss"))));
  Fetch("z.example/one-more");
  EXPECT_THAT(NewLines(),
              ElementsAre(HasSubstr("ended without confirmed recovery: resource capacity reached"),
                          HasSubstr("started")));

  // Makes z.example the oldest source by a second, so that it is the one to go below.
  clock_.Advance(1s);
  // Starting at 1 gives 63 hosts, which with z.example fill all 64 places.
  for (size_t i = 1; i < WebFallbackFailures::kMaxSources; ++i) Fetch(Sprintf("h%d.example/x", i));
  NewLines();
  Fetch("last.example/x");
  EXPECT_THAT(NewLines(),
              ElementsAre(AllOf(HasSubstr("source capacity reached"), HasSubstr("z.example")),
                          HasSubstr("last.example")));

  clock_.Advance(WebFallbackFailures::kLifetime);
  // The timers hand the work to a task, so the lines may come a little after the clock has moved.
  EXPECT_TRUE(Eventually([&] {
    return text::Count(log_.Text(), "tracking lifetime expired") ==
           WebFallbackFailures::kMaxSources;
  }));
}

TEST_F(WebFallbackTest, ShutdownEndsEpisodesAndKeepsNoMore) {
  Fetch("a.example/x");
  ASSERT_OK(proxy_->Shutdown());
  EXPECT_THAT(NewLines(), ElementsAre(HasSubstr("started"), HasSubstr("shutdown")));
  Fetch("a.example/x");
  EXPECT_THAT(
      NewLines(),
      ElementsAre(HasSubstr("started"),
                  HasSubstr("ended without confirmed recovery: observation after shutdown")));
  // A failure after shutdown must not start a timer either.
  EXPECT_EQ(clock_.PendingAlarms(), 0);
}

}  // namespace
}  // namespace ovra::proxy
