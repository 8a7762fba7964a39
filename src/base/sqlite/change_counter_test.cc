#include "base/sqlite/change_counter.h"

#include "base/sqlite/database.h"
#include "testing/check/check.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::sqlite {
namespace {

TEST(ChangeCounterTest, MovesWithEveryCommitOfAnyConnectionAndOnlyThen) {
  const fixture::TempDir dir;
  const std::string path = dir.Path("counted.db");
  ASSERT_OK_AND_ASSIGN(auto db, Database::Open(path));
  ASSERT_OK(db->Write().Exec("CREATE TABLE row (data)"));
  ASSERT_OK_AND_ASSIGN(const ChangeCounter counter, ChangeCounter::Open(path));
  const std::optional<uint32_t> created = counter.Read();
  ASSERT_TRUE(created.has_value());

  ASSERT_OK(db->Read().QueryTexts("SELECT data FROM row"));
  EXPECT_EQ(counter.Read(), created) << "a query changes nothing";

  ASSERT_OK(db->Write().Exec("INSERT INTO row VALUES('one')"));
  const std::optional<uint32_t> written = counter.Read();
  EXPECT_NE(written, created);

  ASSERT_OK_AND_ASSIGN(auto other, Database::Open(path));  // As another process would.
  ASSERT_OK_AND_ASSIGN(Transaction tx, other->Begin());
  ASSERT_OK(tx.Exec("UPDATE row SET data = 'two'"));
  EXPECT_EQ(counter.Read(), written) << "nothing is committed yet";
  ASSERT_OK(tx.Commit());
  EXPECT_NE(counter.Read(), written);
}

TEST(ChangeCounterTest, AnswersNothingWhereChangesAreNotCounted) {
  const fixture::TempDir dir;
  const std::string path = dir.Path("wal.db");
  ASSERT_OK_AND_ASSIGN(auto db, Database::Open(path));
  ASSERT_OK(db->Write().ExecScript("PRAGMA journal_mode = WAL; CREATE TABLE row (data)"));
  ASSERT_OK_AND_ASSIGN(const ChangeCounter counter, ChangeCounter::Open(path));
  EXPECT_EQ(counter.Read(), std::nullopt);

  EXPECT_THAT(ChangeCounter::Open(dir.Path("none.db")), FailsWith("no such file"));
  ASSERT_OK_AND_ASSIGN(const ChangeCounter empty, ChangeCounter::Open(dir.Write("empty.db", "")));
  EXPECT_EQ(empty.Read(), std::nullopt);
}

}  // namespace
}  // namespace ovra::sqlite
