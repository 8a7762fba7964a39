/*
 * Tests the store both through a running proxy, with its requests, restarts and a clock the test
 * can advance, and directly on a temporary file. Put saves a row, and StoredAs gives its status
 * and body as one text, or "none". Some cases open a second connection to the same file, to change
 * or inspect it without the Store. Within a case the steps build on the rows left by the earlier
 * ones, so their order matters.
 */
#include <unistd.h>

#include <ctime>

#include "base/cache/values.h"
#include "base/file/file.h"
#include "proxy/server/proxy_test.h"
#include "testing/check/full_disk.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::proxy {
namespace {

using ::testing::UnorderedElementsAre;
using StoreTest = ProxyTest;

TEST_F(StoreTest, ValuesSurviveARestartButNotANuke) {
  // The length is given because the text holds a zero byte, where a plain literal would end.
  const std::string bytes("a\0\xFF", 3);
  ASSERT_OK(cache::BytesToCache(*proxy_, "key", bytes));
  ASSERT_OK(cache::BytesToCache(*proxy_, "empty", ""));
  proxy_.Restart();
  EXPECT_EQ(cache::BytesFromCache(*proxy_, "key").value(), bytes);
  EXPECT_EQ(cache::BytesFromCache(*proxy_, "empty").value(), "");
  EXPECT_GT(proxy_->DatabaseSize().value(), 0);

  ASSERT_OK(proxy_->Nuke());
  // A write after the nuke has to fail and must not bring the file back.
  EXPECT_FALSE(cache::BytesToCache(*proxy_, "late", "write"));
  EXPECT_FALSE(file::FileExists(proxy_->ServerDbPath()));
  proxy_.Restart();
  EXPECT_EQ(cache::BytesFromCache(*proxy_, "key").value(), std::nullopt);
}

TEST(Store, UpgradesAnOlderFileAndMigratesItOnce) {
  const fixture::TempDir dir;
  const std::string path = dir.Path("old.db");
  // The table lacks tag, header and code, which opening has to add; x'41' is the letter A.
  ASSERT_OK(sqlite::Database::Open(path).value()->Write().ExecScript(
      "CREATE TABLE cache (url text NOT NULL, coll NOT NULL, data, Updated REAL, PRIMARY KEY (url, "
      "coll));"
      "INSERT INTO cache VALUES ('h/1/2/3', 'mapcache', x'41', 5), ('h?f=json', 'mapcache', 'B', "
      "5), ('h?f=json', 'other', 'C', 5)"));
  const auto open = [&] {
    return NewCacheServer(path, nullptr, fixture::ConfigSourceAt("https://config.invalid"),
                          WithPorts({0}))
        .value();
  };

  auto server = open();
  EXPECT_EQ(StoredAs(*server, "mapcache", "h/1/2/3"), "200 A");
  // The first opening dropped this row, and only from mapcache. It is put again below and survives
  // the second opening, which shows that the migration does not run twice.
  EXPECT_EQ(StoredAs(*server, "mapcache", "h?f=json"), "none");
  EXPECT_EQ(StoredAs(*server, "other", "h?f=json"), "200 C");
  Put(*server, "mapcache", "h?f=json", "D",
      {{"tag", "t"}, {"x-made-BY", "me"}, {"Content-Length", "1"}, {"Authorization", "Bearer x"}});

  server = open();
  EXPECT_EQ(StoredAs(*server, "mapcache", "h?f=json"), "200 D");
  ASSERT_OK_AND_ASSIGN(const auto db, sqlite::Database::Open(path));
  // SQLite refuses INDEXED BY when the index does not exist, so this also proves that the upgrade
  // made it. The Content-Length and Authorization of the put are absent from the stored text.
  EXPECT_EQ(
      db->Read().QueryText("SELECT header FROM cache INDEXED BY tagindex WHERE tag = 't'").value(),
      R"({"Collectionmode":["CacheOnly"],"Tag":["t"],"X-Made-By":["me"]})");

  ASSERT_OK(
      db->Write().Exec(R"(UPDATE cache SET header = '{"Content-Length":["99"],"Etag":["e"]}')"));
  EXPECT_EQ(server->getUrlFromDb("h/1/2/3", "mapcache").value()->Response->headers,
            (http::Headers{{"Etag", "e"}}));
  // A lone brace cannot be parsed; the tile must still be answered, just without headers.
  ASSERT_OK(db->Write().Exec("UPDATE cache SET header = '{'"));
  EXPECT_EQ(StoredAs(*server, "mapcache", "h/1/2/3"), "200 A");
}

TEST(Store, RefusesABadSourceOrFile) {
  const fixture::TempDir dir;
  const auto make = [&](std::shared_ptr<cache::ConfigSource> source) {
    return NewCacheServer(dir.path(), nullptr, std::move(source));
  };
  EXPECT_THAT(make(nullptr), FailsWith("config source is required"));
  EXPECT_THAT(make(fixture::ConfigSourceAt("")), FailsWith("no resolved config-server URL"));
  EXPECT_THAT(make(fixture::ConfigSourceAt("/p")),
              FailsWith(R"(config-server URL "/p" has no host)"));
  // The server was given the directory, so it opens cache.db inside it, and 200 times x is no
  // SQLite file.
  dir.Write("cache.db", std::string(200, 'x'));
  EXPECT_THAT(make(fixture::ConfigSourceAt("https://config.invalid")), FailsWith("not a database"));
}

TEST_F(StoreTest, CleaningSparesStateAndRecentAnswers) {
  for (const char* collection : {"mapcache", "mobile_auth", "local_objects", "upload_queue_3"})
    Put(*proxy_, collection, "old", "x");
  // The old rows are from day 0, the recent one is from day 2, and the cleaning runs on day 91.
  // The cutoff is then day 1: the old rows of mapcache and mobile_auth go, while the recent one,
  // 89 days old, stays.
  clock_.Advance(24h * 2);
  Put(*proxy_, "mapcache", "recent", "x");
  clock_.Advance(24h * 89);
  ASSERT_OK(proxy_->CleanCache());
  EXPECT_THAT(proxy_->GetCollectionNames().value(),
              UnorderedElementsAre("mapcache", "local_objects", "upload_queue_3"));
  EXPECT_THAT(proxy_->GetKeysFromColl("mapcache").value(), UnorderedElementsAre("recent"));
}

TEST_F(StoreTest, ListsAndDumpsACollection) {
  EXPECT_EQ(Outcome(Ask("GET", "c", "ignored", cache::kCollectionKeys)), "200 null");
  EXPECT_EQ(Outcome(Ask("GET", "c", "x", cache::kAllCachedObjectsJSON)), "200 []");
  // The updated header sets the time of the row; the dump answers with the smaller of the two, 12.
  Put(*proxy_, "c", "a\"<", "{}", {{"updated", "1634512345.5"}});
  Put(*proxy_, "c", "b", "7", {{"updated", "12"}});
  Put(*proxy_, "d", "z", "0");
  EXPECT_EQ(Outcome(Ask("GET", "c", "", cache::kCollectionKeys)), R"(200 ["a\"\u003c","b"])");
  const auto dump = Ask("GET", "c", "x", cache::kAllCachedObjectsJSON);
  EXPECT_EQ(
      dump->Body,
      R"([{"updated": 1.6345123455e+09, "key":"a\"<","Value":{}},{"updated": 12, "key":"b","Value":7}])");
  EXPECT_EQ(dump->Updated, 12);
}

TEST_F(StoreTest, DeletesAndRenames) {
  for (const char* key : {"a", "b", "it's"}) Put(*proxy_, "c", key, key);
  // Pasted into the SQL text, this tag would match every row. Bound as a value it matches just the
  // two rows that carry it, one in c and one in d.
  Put(*proxy_, "c", "tagged", "", {{"Tag", "' OR 1=1 --"}});
  Put(*proxy_, "d", "a", "", {{"Tag", "' OR 1=1 --"}});
  Put(*proxy_, "d", "b", "other");

  EXPECT_EQ(Outcome(Ask("GET", "c", "x", cache::kDeleteTag)), "400 header 'tag' missing");
  EXPECT_EQ(Outcome(Ask("GET", "c", "x", cache::kDeleteTag, {{"Tag", "' OR 1=1 --"}})),
            "200 2 rows deleted with tag ' OR 1=1 --");
  // The key comes from the URL, not from the cacheKey header: b is still there, as the refused
  // rename below shows. The second delete finds no row and succeeds all the same.
  EXPECT_EQ(Outcome(Ask("DELETE", "c", "a", "", {{"cacheKey", "b"}})), "200 a deleted from c OK");
  EXPECT_EQ(Outcome(Ask("DELETE", "c", "a", "")), "200 a deleted from c OK");

  EXPECT_OK(proxy_->Rename("missing", "b", "c"));
  EXPECT_FALSE(proxy_->Rename("it's", "b", "c"));
  EXPECT_OK(proxy_->Rename("b", "renamed", "c"));
  EXPECT_EQ(StoredAs(*proxy_, "c", "renamed"), "200 b");
  EXPECT_EQ(proxy_->DeleteUrl("c", "it's").value(), 1);
  EXPECT_EQ(Outcome(Ask("GET", "c", "x", cache::kDeleteCollection)),
            "200 1 rows deleted from collection c");
  EXPECT_EQ(StoredAs(*proxy_, "d", "b"), "200 other");
}

// Tiles read again are answered from memory: whatever changes the file must show at once.
TEST_F(StoreTest, ATileReadAgainShowsEveryChangeToTheFile) {
  Put(*proxy_, "mapcache", "t/1/2/3", "first");
  EXPECT_EQ(StoredAs(*proxy_, "mapcache", "t/1/2/3"), "200 first");
  Put(*proxy_, "mapcache", "t/1/2/3", "second");
  EXPECT_EQ(StoredAs(*proxy_, "mapcache", "t/1/2/3"), "200 second");

  ASSERT_OK_AND_ASSIGN(const auto db, sqlite::Database::Open(proxy_->ServerDbPath()));
  // This commit bypasses the Store, so only the file's change count can tell that the kept tile is
  // old.
  ASSERT_OK(db->Write().Exec("UPDATE cache SET data = 'third', code = 203"));
  EXPECT_EQ(StoredAs(*proxy_, "mapcache", "t/1/2/3"), "203 third");
  ASSERT_OK(db->Write().Exec("DELETE FROM cache"));
  EXPECT_EQ(StoredAs(*proxy_, "mapcache", "t/1/2/3"), "none");

  Put(*proxy_, "mapcache", "t/1/2/3", "fourth");
  EXPECT_EQ(StoredAs(*proxy_, "mapcache", "t/1/2/3"), "200 fourth");
  proxy_->CloseDB();
  // The file has not changed since the last read, yet a closed store must not answer from memory.
  EXPECT_FALSE(proxy_->getUrlFromDb("t/1/2/3", "mapcache"));
}

// A tile answered from memory shares its bytes with the kept copy; an answer already handed out
// keeps them, whole and unchanged, when that copy is replaced, pushed out or dropped.
TEST(Store, AnAnswerKeepsTheBytesOfItsTileWhateverBecomesOfTheKeptCopy) {
  const fixture::TempDir dir;
  const std::unique_ptr<Store> store = Store::Open(dir.path(), SystemClock()).value();
  const auto save = [&](std::string_view key, std::string_view body) {
    ASSERT_OK(store->doSaveUrlDataToDb(
        {.key = key, .collection = kMapCache, .body = body, .headers = {{"Type", "png"}}}));
  };
  // 20 KiB is below the limit of 64 KiB, so the tile is kept. Its bytes vary, so that a shifted or
  // overwritten part would show.
  std::string first(20 << 10, '\0');
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7);
  save("t/0", first);

  const auto read = store->ReadSharing("t/0", kMapCache).value();   // From the file.
  const auto again = store->ReadSharing("t/0", kMapCache).value();  // From memory.
  ASSERT_TRUE(read && read->KeptBody && again && again->KeptBody);
  // Compares the pointers: both answers hold the very same bytes.
  EXPECT_EQ(again->KeptBody, read->KeptBody);
  EXPECT_EQ(again->Body, "");
  EXPECT_EQ(again->Response->headers.Get("Type"), "png");
  const auto copied = store->getUrlFromDb("t/0", kMapCache).value();
  EXPECT_FALSE(copied->KeptBody);
  EXPECT_EQ(copied->Body, first);

  save("t/0", "second");
  EXPECT_EQ(*store->ReadSharing("t/0", kMapCache).value()->KeptBody, "second");
  EXPECT_EQ(*read->KeptBody, first);
  // These are more tiles than the 512 that are kept. Each is read once, because saving alone puts
  // nothing in memory.
  for (int i = 1; i <= 600; ++i) {
    save(Sprintf("t/%d", i), "other");
    ASSERT_TRUE(store->ReadSharing(Sprintf("t/%d", i), kMapCache).value());
  }
  const auto late = store->ReadSharing("t/600", kMapCache).value();
  store->Close();
  EXPECT_EQ(*again->KeptBody, first);
  EXPECT_EQ(*late->KeptBody, "other");
  EXPECT_FALSE(store->ReadSharing("t/600", kMapCache));
}

// The engine writes a commit's new count into the file first, and a commit that fails further on
// takes it back; the next commit reaches the same count again. A tile read meanwhile must not be
// kept under that count.
int reached_the_limit[2];
// Wakes the reader with one byte, then stays for 0.2 s so that it can read while the commit is
// half done. Both write and nanosleep may be called in a signal handler.
void LetAReaderLookAtTheFile(int) {
  const char byte = 0;
  std::ignore = write(reached_the_limit[1], &byte, 1);
  const timespec long_enough{.tv_sec = 0, .tv_nsec = 200'000'000};
  nanosleep(&long_enough, nullptr);
}

TEST_F(StoreTest, ATileReadWhileACommitFailsIsNotKeptUnderItsCount) {
  Put(*proxy_, "mapcache", "t/1/2/3", "first");
  ASSERT_EQ(pipe(reached_the_limit), 0);
  std::thread reader([&] {
    char byte = 0;
    ASSERT_EQ(read(reached_the_limit[0], &byte, 1), 1);
    EXPECT_EQ(StoredAs(*proxy_, "mapcache", "t/1/2/3"), "200 first");
  });
  {
    // There is room for 64 KiB more, while the body below has 512 KiB: the commit starts to write
    // and then meets the limit.
    const auto size = file::Stat(proxy_->ServerDbPath()).value().size;
    const fixture::FullDisk full(size + (64 << 10), LetAReaderLookAtTheFile);
    // This is another tile than the one being read, so the reader expects "first" throughout.
    http::Request large = cache::NewRequest("PUT", "mapcache", "t/1/2/4", cache::kCacheOnly);
    large.body = std::string(512 << 10, 'x');
    EXPECT_FALSE(proxy_->HandleRequest(large));
  }
  LetAReaderLookAtTheFile(0);  // Had the write not failed, the reader would wait for ever.
  reader.join();
  close(reached_the_limit[0]);
  close(reached_the_limit[1]);

  // This commit reaches the count that the failed one took back. Had the reader's tile been kept
  // under it, the next line would get "first" from memory.
  Put(*proxy_, "mapcache", "t/1/2/3", "second");
  EXPECT_EQ(StoredAs(*proxy_, "mapcache", "t/1/2/3"), "200 second");
}

}  // namespace
}  // namespace ovra::proxy
