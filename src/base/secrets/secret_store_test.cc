/*
 * Seals and opens secrets with no key ring, with one in memory, with a locked one and with an
 * unreachable one. A new SecretStore over the same folder or ring plays the part of a restart,
 * because a store remembers its key ring's answer for as long as it lives but reads the key file
 * anew on each use.
 */
#include "base/secrets/secret_store.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/file/file.h"
#include "testing/check/check.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::secrets {
namespace {

// Counts each Load, refused ones included, so that a test can tell how often the user would have
// been asked.
struct FakeKeyRing : KeyRing {
  Result<std::optional<std::string>> Load() override {
    ++loads;
    if (locked) return Errorf("locked");
    return key;
  }
  Status Store(std::string_view new_key) override {
    key = new_key;
    return {};
  }

  std::optional<std::string> key;
  bool locked = false;
  int loads = 0;
};

class SecretStoreTest : public ::testing::Test {
 protected:
  // Must stay the first member, as the two paths below are built from it.
  const fixture::TempDir dir_;
  // Not created here, so its existence later shows that a store wrote a key file.
  const std::string folder_ = dir_.Path("data");
  const std::string key_file_ = dir_.Path("data/secrets.key");
  const std::shared_ptr<FakeKeyRing> ring_ = std::make_shared<FakeKeyRing>();
};

TEST_F(SecretStoreTest, WithoutAKeyRingTheKeyIsInAnOwnerOnlyFile) {
  ASSERT_OK_AND_ASSIGN(const std::string sealed, SecretStore(folder_).Seal("token", "hemmelig"));
  EXPECT_FALSE(sealed.contains("hemmelig"));
  EXPECT_EQ(SecretStore(folder_).Open("token", sealed).value(), "hemmelig");
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(key_file_).permissions(),
            perms::owner_read | perms::owner_write);
}

TEST_F(SecretStoreTest, WithAKeyRingNothingIsWrittenToDisk) {
  ASSERT_OK_AND_ASSIGN(const std::string sealed, SecretStore(folder_, ring_).Seal("token", "a"));
  EXPECT_EQ(SecretStore(folder_, ring_).Open("token", sealed).value(), "a");
  EXPECT_FALSE(file::DirExists(folder_));
}

TEST_F(SecretStoreTest, ALockedKeyRingIsAskedOnceAndSpoilsNothing) {
  ASSERT_OK_AND_ASSIGN(const std::string before, SecretStore(folder_, ring_).Seal("token", "a"));

  ring_->locked = true;
  // Drops the loads of the first Seal, which looked for a key, stored one and read it back.
  ring_->loads = 0;
  SecretStore while_locked(folder_, ring_);
  EXPECT_THAT(while_locked.Open("token", before), FailsWith("unable to decrypt token: locked"));
  // The refusal is remembered, so this goes straight to the file key and the count stays at one.
  ASSERT_OK_AND_ASSIGN(const std::string during, while_locked.Seal("user", "b"));
  EXPECT_EQ(ring_->loads, 1);

  ring_->locked = false;
  // A new store is needed, since the locked one keeps its failure. It opens both values, as each
  // carries the mark of the key that sealed it.
  SecretStore after(folder_, ring_);
  EXPECT_EQ(after.Open("token", before).value(), "a");
  EXPECT_EQ(after.Open("user", during).value(), "b");
}

TEST_F(SecretStoreTest, RefusesWhatItDidNotSeal) {
  SecretStore store(folder_);
  ASSERT_OK_AND_ASSIGN(const std::string sealed, store.Seal("token", "a"));
  // The name is authenticated with the secret, so the right key under another name still fails.
  EXPECT_FALSE(store.Open("user", sealed).has_value());
  // Tries each proper prefix, from the empty text to one byte short, and so cuts inside the mark
  // as well as after it.
  for (size_t size = 0; size < sealed.size(); ++size) {
    EXPECT_FALSE(store.Open("token", sealed.substr(0, size)).has_value());
  }
  EXPECT_TRUE(SecretStore::IsSealed(sealed));
  EXPECT_FALSE(SecretStore::IsSealed("eyJhbGciOi.clear.token"));
}

TEST_F(SecretStoreTest, ALostOrDamagedKeyFileIsReplaced) {
  SecretStore store(folder_);
  ASSERT_OK_AND_ASSIGN(std::string sealed, store.Seal("token", "old"));
  for (const bool lost : {true, false}) {
    // The first round removes the folder and the second leaves a key of five bytes. Open never
    // repairs either; the next Seal does.
    ASSERT_OK(lost ? file::RemoveAll(folder_) : file::WriteFile(key_file_, "short"));
    EXPECT_FALSE(store.Open("token", sealed).has_value());
    ASSERT_OK_AND_ASSIGN(sealed, store.Seal("token", "new"));
    EXPECT_EQ(SecretStore(folder_).Open("token", sealed).value(), "new");
  }
}

TEST_F(SecretStoreTest, StoresThatStartTogetherAgreeOnTheKey) {
  std::vector<std::string> sealed(8);
  std::vector<std::jthread> threads;
  for (std::string& value : sealed) {
    // Each thread has a store of its own, so no mutex is shared and agreement rests on the key
    // file being created only if absent.
    threads.emplace_back([&] { value = SecretStore(folder_).Seal("token", "a").value(); });
  }
  // Destroying the jthreads joins them, so all values are written before they are read.
  threads.clear();
  for (const std::string& value : sealed) EXPECT_OK(SecretStore(folder_).Open("token", value));
}

TEST_F(SecretStoreTest, TestsGetNoDesktopKeyRingAndADeadBusFallsBackToTheFile) {
  // The address is set but leads nowhere, so only OVRAGIS_KEY_RING can be the cause of the null
  // below.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.Path("no-bus")).c_str(), 1);
  EXPECT_EQ(DesktopKeyRing(), nullptr);

  unsetenv("OVRAGIS_KEY_RING");
  const std::shared_ptr<KeyRing> unreachable = DesktopKeyRing();
  // Restored before the assertion, which would leave the test on failure.
  setenv("OVRAGIS_KEY_RING", "off", 1);
  ASSERT_NE(unreachable, nullptr);
  EXPECT_OK(SecretStore(folder_, unreachable).Seal("token", "a"));
  EXPECT_TRUE(file::FileExists(key_file_));
}

}  // namespace
}  // namespace ovra::secrets
