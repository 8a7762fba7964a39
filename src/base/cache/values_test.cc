/*
 * Checks the typed functions against an in-memory proxy: first the text that writes leave in the
 * store, then the difference between an absent and an empty entry, then bad content and a failing
 * handler. Each test has a store of its own, so entries do not carry over.
 */
#include "base/cache/values.h"

#include <cmath>

#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/http/memory_cache.h"

namespace ovra::cache {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

struct Team {
  std::string Name;
};
RECORD(Team) = {FIELD(Name, "name")};

TEST(Values, AreStoredAsPlainTextAndReadBack) {
  standin::MemoryCache store;
  ASSERT_OK(IntToCache(store, "int", -42));
  ASSERT_OK(FloatToCache(store, "float", 1e6));
  ASSERT_OK(MarshalToCache(store, "team", Team{"A"}));
  // These bytes are neither JSON nor UTF-8, so they survive only if Bytes skips the JSON step. The
  // key's space and "?" must reach the store unescaped.
  ASSERT_OK(MarshalToCache(store, "a b?c", Bytes{"\xff{"}, "mapcache"));
  EXPECT_THAT(store.Entries(),
              ElementsAre(Pair("/local_objects/float", "1e+06"), Pair("/local_objects/int", "-42"),
                          Pair("/local_objects/team", R"({"name":"A"})"),
                          Pair("/mapcache/a b?c", "\xff{")));

  EXPECT_EQ(IntFromCache(store, "int").value(), -42);
  EXPECT_EQ(FloatFromCache(store, "float").value(), 1e6);
  Team team;
  ASSERT_OK(UnmarshalFromCache(store, "team", team));
  EXPECT_EQ(team.Name, "A");
  Bytes bytes;
  ASSERT_OK(UnmarshalFromCache(store, "a b?c", bytes, "mapcache"));
  EXPECT_EQ(bytes.data, "\xff{");

  // -1 and 2 show that a flag is true for exactly 1, not for any nonzero number.
  for (const int64_t number : {-1, 0, 1, 2}) {
    ASSERT_OK(IntToCache(store, "flag", number));
    EXPECT_EQ(BoolFromCache(store, "flag").value(), number == 1);
  }
}

TEST(Values, AbsentDiffersFromEmptyAndIsNoError) {
  standin::MemoryCache store;
  ASSERT_OK(BytesToCache(store, "k", ""));
  EXPECT_EQ(StringFromCache(store, "k").value(), "");
  ASSERT_OK(RemoveFromCache(store, "k"));
  EXPECT_EQ(StringFromCache(store, "k").value(), std::nullopt);
  EXPECT_EQ(StringFromCacheDefaultEmpty(store, "k"), "");
  EXPECT_EQ(FloatFromCache(store, "k").value(), std::nullopt);
  EXPECT_EQ(BoolFromCache(store, "k").value(), std::nullopt);
  // The name set beforehand would be lost if an absent key reset the target.
  Team team{"kept"};
  ASSERT_OK(UnmarshalFromCache(store, "k", team));
  EXPECT_EQ(team.Name, "kept");
}

TEST(Values, ReportBadContentAndAFailingStore) {
  const fixture::LogCapture logs;
  standin::MemoryCache store;
  // NaN has no JSON form, and the empty store shows that nothing was sent before the error.
  EXPECT_FALSE(MarshalToCache(store, "k", std::nan("")));
  EXPECT_TRUE(store.Entries().empty());

  ASSERT_OK(BytesToCache(store, "k", "12x"));
  Team team;
  EXPECT_THAT(IntFromCache(store, "k"), FailsWith("invalid syntax"));
  EXPECT_THAT(UnmarshalFromCache(store, "k", team),
              FailsWith("unable to unmarshal '12x' into Team: "));

  // From here the handler itself fails, so the bad text still stored under "k" is no longer the
  // cause reported.
  store.SetFailure(Error("closed"));
  EXPECT_THAT(IntToCache(store, "k", 1), FailsWith("closed"));
  EXPECT_THAT(UnmarshalFromCache(store, "k", team),
              FailsWith("unable to fetch k from cache: closed"));
  EXPECT_FALSE(BoolFromCacheNoErr(store, "k"));
  EXPECT_THAT(logs.Lines(), ElementsAre("ERROR Unable to fetch k from cache: closed"));
}

}  // namespace
}  // namespace ovra::cache
