/*
 * Checks named pasteboards that map keys to values, first within one process and then across a
 * restart. The restart test runs this same program a second time: the first process stores, saves
 * and flushes the defaults, and the child loads a copy of that file and looks the values up. An
 * environment variable carries the file's path and also tells the child which half of the test to
 * run.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "app/foundation/containers/KXPasteboard.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/SpawnSelf.h"

namespace {

const char* kRestartEnv = "KXPASTEBOARD_RESTART_FROM";

Value bytes(std::initializer_list<uint8_t> b) { return Value(Value::Data(b)); }

TEST(KXPasteboard, StoreAndLookUp) {
    EXPECT_EQ(KXPasteboard::pasteboardNamed("never-stored"), nullptr);
    EXPECT_TRUE(KXPasteboard::objectForKey("k", "never-stored").isNull());
    // Asked again because the lookup in between could have created the pasteboard as a side
    // effect.
    EXPECT_EQ(KXPasteboard::pasteboardNamed("never-stored"), nullptr);  // lookups make nothing

    KXPasteboard::storeObject(bytes({1}), "genLayersPboard", "pb-test");
    KXPasteboard::storeObject(bytes({2}), "genPluginsPboard", "pb-test");
    ASSERT_NE(KXPasteboard::pasteboardNamed("pb-test"), nullptr);
    // Each kind of copy has its own key.
    EXPECT_EQ(KXPasteboard::objectForKey("genLayersPboard", "pb-test"), bytes({1}));
    EXPECT_EQ(KXPasteboard::objectForKey("genPluginsPboard", "pb-test"), bytes({2}));

    KXPasteboard::storeObject(bytes({3}), "genLayersPboard", "pb-test");
    EXPECT_EQ(KXPasteboard::objectForKey("genLayersPboard", "pb-test"), bytes({3}));
    // Storing null deletes the key. Only genPluginsPboard remains, hence the count of 1 below.
    KXPasteboard::storeObject(Value(), "genLayersPboard", "pb-test");
    EXPECT_TRUE(KXPasteboard::objectForKey("genLayersPboard", "pb-test").isNull());
    EXPECT_EQ(KXPasteboard::pasteboardNamed("pb-test")->dataDict()->lockCount(), 1u);

    KXPasteboard::storeObject(bytes({4}), "", "pb-empty-key");
    KXPasteboard::storeObject(bytes({4}), "k", "");
    EXPECT_EQ(KXPasteboard::pasteboardNamed("pb-empty-key"), nullptr);
    EXPECT_TRUE(KXPasteboard::objectForKey("", "pb-test").isNull());

    auto unregistered = KXPasteboard::createWithDataDict(Value::dictionary({{"a", 1}}));
    ASSERT_NE(unregistered, nullptr);
    EXPECT_EQ(unregistered->dataDict()->lockObjectForKey("a"), Value(1));
    // A null value makes no pasteboard, so callers have to check the result.
    EXPECT_EQ(KXPasteboard::createWithDataDict(Value()), nullptr);
}

// The stored form is written at shutdown and read back by a fresh process.
TEST(KXPasteboard, SurvivesARestart) {
    if (const char* from = std::getenv(kRestartEnv)) {
        // The restarted process: its defaults file (not opened yet) is the one the first saved.
        ASSERT_TRUE(paths::ensureFolder(paths::configFolder()));
        // Has to happen before the first pasteboard call, as the stored boards are read from this
        // file. An existing file is overwritten so that an earlier run leaves no trace.
        std::filesystem::copy_file(from, paths::configFolder() + "/JEXO5.plist",
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(KXPasteboard::objectForKey("DataLooperTrack", "copypasta"), bytes({9, 8, 7}));
        EXPECT_EQ(KXPasteboard::objectForKey("SomeOldKind", "unread-by-current-code"), bytes({1}));
        // A board whose last key was deleted is saved as an empty board and must come back as one,
        // not as a missing one.
        auto empty = KXPasteboard::pasteboardNamed("empty-board");
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->dataDict()->lockCount(), 0u);
        // Keeps the child from running the parent's half, which would spawn a further process.
        return;
    }
    KXPasteboard::storeObject(bytes({9, 8, 7}), "DataLooperTrack", "copypasta");
    KXPasteboard::storeObject(bytes({1}), "SomeOldKind", "unread-by-current-code");
    KXPasteboard::storeObject(bytes({5}), "k", "empty-board");
    KXPasteboard::storeObject(Value(), "k", "empty-board");
    // The order matters: the boards are written into the defaults, then the defaults to disk, and
    // only then can the child copy the file.
    KXPasteboard::_saveToDefaults();
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    std::string saved = UserDefaults::standard().path();

    const int status =
        testenv::spawnSelf({std::string(kRestartEnv) + "=" + saved}, {"--gtest_filter=KXPasteboard.SurvivesARestart"});
    // The exit code means something only if the child ended normally, so this is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the restarted process did not find the pasteboards";
}

}  // namespace
