#include "model/stored/db_query.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

TEST(WhereFromString, ReadsEqualitiesAndLists) {
  const struct {
    const char* text;
    std::optional<DBQueryWhere> want;
    const char* logged = "";
  } cases[] = {
      {"1=1", std::nullopt},
      {"  ", std::nullopt},
      {"status IN ('a','b')", {{{{"status", {"a", "b"}}}, true}}},
      {"tree IN ('Gran (stor)')", {{{{"tree", {"Gran (stor)"}}}, true}}},
      {"tree IN ('a','')", {{{{"tree", {"a", ""}}}, true}}},
      {"tree IN ('a', 'b') ", {{{{"tree", {"a", "b"}}}, true}}},
      {"tree IN ('a' ,  'b' )", {{{{"tree", {"a", "b"}}}, true}}},
      {"tree IN (' a','b ', ' c')", {{{{"tree", {" a", "b ", " c"}}}, true}}},
      {"a='1' AND b IN ('2')", {{{{"a", {"1"}}, {"b", {"2"}}}, false}}},
      {"a='1' OR b='2'", {{{{"a", {"1"}}, {"b", {"2"}}}, true}}},
      {"name = 'O'Hara'=b", {{{{"name", {"OHara"}}}, true}}},
      {"name = ' a ' AND b IN ('c')", {{{{"name", {" a "}}, {"b", {"c"}}}, false}}},
      {"a LIKE 'b'", {{{}, true}}, "WARN Invalid where in request: 'a LIKE 'b''\n"},
      {"a=1 AND b=2 OR c=3", std::nullopt,
       "ERROR Query a=1 AND b=2 OR c=3 using both ors ([a=1 AND b=2 c=3]) and ands "
       "([a=1 b=2 OR c=3]) not yet supported\n"},
  };
  for (const auto& c : cases) {
    const fixture::LogCapture log;
    EXPECT_EQ(WhereFromString(c.text), c.want) << c.text;
    EXPECT_EQ(log.Text(), c.logged);
  }
  EXPECT_EQ(WhereFromRequest({.url = "/query?where=a%3D%27b+c%27&where=x"}),
            WhereFromString("a='b c'"));
  EXPECT_EQ(WhereFromRequest({.url = "/query"}), std::nullopt);
}

TEST(DBQuery, GetsItsIdMapsOnceItHasACollection) {
  DBQuery query{.ObjectIds = {"1", "2", "3"}, .Out4326 = true};
  EXPECT_TRUE(query.GetAttributeIdMap().names.empty());

  query.Collection = fixture::CollectionWith({{"name"}}, "Jobb");
  EXPECT_EQ(query.GetAttributeIdMap().names.at(1), "name");
  EXPECT_EQ(&query.GetAttributeIdMap(), &query.GetAttributeIdMap());
  EXPECT_EQ(query.String(), "Jobb, 3 objectIds, out4326");
}

}  // namespace
}  // namespace ovra::model
