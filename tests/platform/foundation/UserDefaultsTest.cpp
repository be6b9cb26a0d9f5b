/*
 * Tests the settings store through real files: a case opens a store on a path in its temporary
 * folder, changes it, and then reopens the path or parses the file to see what was kept. Changes
 * stay pending until synchronize() or the end of the object, which is why many cases put the store
 * in an inner scope before reopening. Log captures check that refused values and unreadable files
 * are reported. The standard store is tested apart, in the config folder of the test home.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/platform/foundation/BinaryPlistBuilder.h"
#include "tests/support/TestEnvironment.h"

namespace {
class UserDefaultsTest : public ::testing::Test {
protected:
    std::string folder = testenv::makeTempFolder("defaults");
    // Built from folder, so it must be declared after it.
    std::string path = folder + "/prefs/JEXO5.plist";  // the folder is made on first write

    // Lists the copies that opening a corrupt file leaves beside it, by name prefix. The prefs
    // folder must exist, or the directory iterator throws.
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder + "/prefs")) {
            std::string name = e.path().filename();
            if (name.rfind("JEXO5.plist.corrupt-", 0) == 0) out.push_back(e.path());
        }
        return out;
    }
    // The temporary stream closes at the end of its statement, so the bytes are in the file before
    // a caller opens the store.
    void writeRaw(const std::string& bytes) const {
        std::filesystem::create_directories(folder + "/prefs");
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readRaw(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(UserDefaultsTest, SurvivesARestart) {
    {
        auto d = UserDefaults::openAt(path);
        d->setObject("windowLock", true);
        d->setObject("frame", "{{0, 0}, {640, 480}}");
        Value copy = Value::dictionary({{"layer", Value(Value::Data{0, 1, 0})}});
        d->setObject("KXPasteboard", Value::dictionary({{"copypasta", copy}}));
        d->setObject("gone", 1);
        // This first write still contains "gone", so the reopened store proves that the removal
        // below reached the file as well.
        EXPECT_TRUE(d->synchronize());
        d->removeObjectForKey("gone");
        d->setObject("late", 2.5);  // pending: written when the object goes away
    }
    auto d = UserDefaults::openAt(path);
    EXPECT_TRUE(d->boolForKey("windowLock"));
    EXPECT_EQ(d->stringForKey("frame"), "{{0, 0}, {640, 480}}");
    EXPECT_EQ(d->objectForKey("KXPasteboard")["copypasta"]["layer"], Value(Value::Data{0, 1, 0}));
    EXPECT_TRUE(d->objectForKey("gone").isNull());
    EXPECT_DOUBLE_EQ(d->doubleForKey("late"), 2.5);
}

TEST_F(UserDefaultsTest, RegisteredValuesAnswerButAreNeverWritten) {
    {
        // Registered values form a layer below the set ones: a set value hides them, and removing
        // it uncovers them again.
        auto d = UserDefaults::openAt(path);
        d->registerDefaults({{"itemRenderingFPS", 20}, {"lockWindowsToMainScreen", true}});
        d->registerDefaults({{"itemRenderingFPS", 30}});  // a later registration wins
        EXPECT_EQ(d->integerForKey("itemRenderingFPS"), 30);
        EXPECT_TRUE(d->boolForKey("lockWindowsToMainScreen"));
        d->setObject("lockWindowsToMainScreen", false);
        EXPECT_FALSE(d->boolForKey("lockWindowsToMainScreen"));
        d->setObject("lockWindowsToMainScreen", nullptr);  // null removes: the registered value answers again
        EXPECT_TRUE(d->boolForKey("lockWindowsToMainScreen"));
        d->setObject("other", 1);
    }
    // lockWindowsToMainScreen was set and then removed, so neither that value nor the registered
    // one is in the file.
    EXPECT_EQ(*plist::readFile(path), Value::dictionary({{"other", 1}}));
    auto d = UserDefaults::openAt(path);
    EXPECT_TRUE(d->objectForKey("itemRenderingFPS").isNull());
}

TEST_F(UserDefaultsTest, TypedReadsConvert) {
    auto d = UserDefaults::openAt(path);
    d->setObject("int", 7);
    d->setObject("real", 2.75);
    d->setObject("yes", "YES");
    d->setObject("numeric", "12");
    d->setObject("list", Value::array({1, 2}));
    d->setObject("dict", Value::dictionary({{"a", 1}}));
    // A value that can't convert reads as false, 0, an empty string or an empty container. "YES"
    // is true as a bool but 0 as a number, and 2.75 reads as the integer 2.
    const struct {
        const char* key;
        bool b;
        int64_t i;
        double r;
        std::string s;
        size_t arraySize, dictSize;
    } cases[] = {
        {"int", true, 7, 7, "7", 0, 0},        {"real", true, 2, 2.75, "2.75", 0, 0}, {"yes", true, 0, 0, "YES", 0, 0},
        {"numeric", true, 12, 12, "12", 0, 0}, {"list", false, 0, 0, "", 2, 0},       {"dict", false, 0, 0, "", 0, 1},
        {"absent", false, 0, 0, "", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d->boolForKey(c.key), c.b) << c.key;
        EXPECT_EQ(d->integerForKey(c.key), c.i) << c.key;
        EXPECT_DOUBLE_EQ(d->doubleForKey(c.key), c.r) << c.key;
        EXPECT_EQ(d->stringForKey(c.key), c.s) << c.key;
        EXPECT_EQ(d->arrayForKey(c.key).size(), c.arraySize) << c.key;
        EXPECT_EQ(d->dictionaryForKey(c.key).size(), c.dictSize) << c.key;
    }
}

TEST_F(UserDefaultsTest, RefusesValuesAFileCannotHold) {
    auto d = UserDefaults::openAt(path);
    d->setObject("good", 1);
    logging::Capture log;
    // A null inside a container is refused, while a null passed as the whole value removes the
    // key.
    d->setObject("bad", Value::array({1, Value()}));
    d->setObject("good", std::string("a\0b", 3));
    EXPECT_EQ(log.count("err: user default"), 2u);
    EXPECT_TRUE(d->objectForKey("bad").isNull());
    // The refused string leaves the earlier value in place; a refusal doesn't clear the key.
    EXPECT_EQ(d->integerForKey("good"), 1);
    EXPECT_TRUE(d->synchronize()) << "one bad value must not block the others";
}

TEST_F(UserDefaultsTest, CorruptFileIsMovedAsideAndDefaultsStayUsable) {
    auto binary = *plist::serialize(Value::dictionary({{"a", 1}, {"b", "two"}}), plist::Format::Binary);
    // "wrong root" is a readable property list, but its root is an array and the store needs a
    // dictionary. An empty file counts as corrupt too, unlike one that doesn't exist.
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "this is not a property list"},
        {"truncated binary", std::string(binary.begin(), binary.begin() + static_cast<long>(binary.size() / 2))},
        {"truncated XML", "<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1</inte"},
        {"wrong root", "<plist><array><integer>1</integer></array></plist>"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        std::filesystem::remove_all(folder + "/prefs");
        writeRaw(bytes);
        logging::Capture log;
        {
            auto d = UserDefaults::openAt(path);
            // Exactly one error line is expected, and it must name the copy so that a user can
            // find the old settings.
            ASSERT_EQ(log.lines().size(), 1u) << name;
            EXPECT_EQ(log.lines()[0].rfind("err:", 0), 0u) << log.lines()[0];
            auto aside = asideFiles();
            ASSERT_EQ(aside.size(), 1u) << name;
            EXPECT_EQ(readRaw(aside[0]), bytes) << name << ": the corrupt file must be kept as it was";
            EXPECT_NE(log.lines()[0].find(aside[0]), std::string::npos) << log.lines()[0];

            d->registerDefaults({{"fallback", "yes"}});
            EXPECT_EQ(d->stringForKey("fallback"), "yes") << name;
            EXPECT_TRUE(d->objectForKey("a").isNull()) << name;
            d->setObject("fresh", 3);
        }
        // The store wrote a new file when it went away. Opening that one must move nothing aside,
        // so there is still a single copy.
        auto again = UserDefaults::openAt(path);
        EXPECT_EQ(again->integerForKey("fresh"), 3) << name;
        EXPECT_EQ(asideFiles().size(), 1u) << name;
    }
}

TEST_F(UserDefaultsTest, RepeatedCorruptionKeepsEveryCopy) {
    // The three opens follow closely on one another, so the copies need distinct names or a later
    // one would replace an earlier one.
    for (int i = 0; i < 3; ++i) {
        writeRaw("corrupt " + std::to_string(i));
        UserDefaults::openAt(path);
    }
    EXPECT_EQ(asideFiles().size(), 3u);
}

TEST_F(UserDefaultsTest, ParallelUseLosesNothing) {
    constexpr int kThreads = 4, kKeys = 200;
    {
        auto d = UserDefaults::openAt(path);
        d->registerDefaults({{"shared", -1}});
        std::vector<std::thread> threads;
        // Each thread owns its keys, such as "t2-17" holding 17, while all of them compete for
        // "shared". A thread sets "shared" before reading it, so the registered -1 must never
        // show. Every thread also synchronizes at k = 0, 50, 100 and 150, which mixes file writes
        // with the other threads' changes; the end of the scope writes the rest.
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int k = 0; k < kKeys; ++k) {
                    d->setObject("t" + std::to_string(t) + "-" + std::to_string(k), k);
                    d->setObject("shared", t);
                    EXPECT_GE(d->integerForKey("shared"), 0);
                    if (k % 50 == 0) {
                        EXPECT_TRUE(d->synchronize());
                    }
                }
            });
        }
        for (auto& th : threads) th.join();
    }
    auto d = UserDefaults::openAt(path);
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(d->integerForKey("t" + std::to_string(t) + "-" + std::to_string(k)), k);
}

TEST_F(UserDefaultsTest, FailedWriteKeepsChangesPending) {
    // A regular file stands where the store needs a folder, so the folder can't be made and the
    // write fails.
    std::string blocker = folder + "/blocker";
    std::ofstream(blocker) << "a file where the folder should be";
    logging::Capture log;
    auto d = UserDefaults::openAt(blocker + "/JEXO5.plist");
    d->setObject("k", 1);
    EXPECT_FALSE(d->synchronize());
    EXPECT_TRUE(log.contains("err: couldn't write the user defaults"));
    EXPECT_EQ(d->integerForKey("k"), 1);

    std::filesystem::remove(blocker);
    // Nothing is set again after the failure, so this write can succeed with "k" only if the
    // change stayed pending.
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(*plist::readFile(blocker + "/JEXO5.plist"), Value::dictionary({{"k", 1}}));
}

TEST(UserDefaultsStandard, LivesInTheConfigFolder) {
    UserDefaults& d = UserDefaults::standard();
    EXPECT_EQ(&d, &UserDefaults::standard());
    EXPECT_EQ(d.path(), paths::configFolder() + "/JEXO5.plist");
    EXPECT_EQ(d.path().rfind(testenv::homeFolder(), 0), 0u) << "tests must not touch the real home folder";
    d.setObject("standardTest", "value");
    ASSERT_TRUE(d.synchronize());
    // Only this key is checked, because the standard store is shared by the whole process and may
    // hold others.
    EXPECT_EQ((*plist::readFile(d.path()))["standardTest"], Value("value"));
}
TEST_F(UserDefaultsTest, AValueTheFileCannotHoldNeverStopsSaving) {
    // Files other programs (or older versions) wrote: with a date no writer takes, or with a raw
    // control character XML cannot carry. That value is dropped, the rest kept, and later
    // changes must still be saved.
    plisttest::BinaryBuilder b;
    // The builder's calls return object indexes, which dict() pairs up: "good" with the integer 7
    // and "when" with the date.
    size_t keys[] = {b.ascii("good"), b.ascii("when")};
    size_t values[] = {b.add({0x10, 0x07}), b.date(1e300)};
    Value::Data farDate = b.build(b.dict({keys[0], keys[1]}, {values[0], values[1]}));
    const struct {
        const char* name;
        std::string file;
        Value good;  // what survives of the file
    } cases[] = {
        {"binary date 1e300", std::string(farDate.begin(), farDate.end()), Value(7)},
        {"XML date in year 0",
         "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n<key>good</key><integer>7</integer>\n"
         "<key>when</key><date>0000-06-01T00:00:00Z</date>\n</dict></plist>\n",
         Value(7)},
        {"XML control character",
         "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n<key>good</key><integer>7</integer>\n"
         "<key>when</key><string>a\x01z</string>\n</dict></plist>\n",
         Value(7)},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder + "/prefs");
        writeRaw(c.file);
        {
            logging::Capture log;
            auto d = UserDefaults::openAt(path);
            // A single bad value must take the per-key path. The file must not be treated as
            // unreadable, since that would move it aside and lose "good" as well.
            EXPECT_EQ(log.count(path + ": the value of a key dropped"), 1u) << c.name << ": the one value goes";
            EXPECT_FALSE(log.contains("unreadable user defaults")) << c.name;
            d->setObject("new", 2);
            // Had the bad value stayed in memory, it would make this write fail and every later
            // one with it.
            EXPECT_TRUE(d->synchronize()) << c.name;
        }
        auto d = UserDefaults::openAt(path);
        EXPECT_EQ(d->objectForKey("new"), Value(2)) << c.name;
        EXPECT_EQ(d->objectForKey("good"), c.good) << c.name;
        EXPECT_TRUE(d->objectForKey("when").isNull()) << c.name;
    }
}

TEST_F(UserDefaultsTest, RefusesWhatTheXmlFileCannotHold) {
    auto d = UserDefaults::openAt(path);
    d->setObject("ok", 1);
    // The literal is split because b is a hex digit and would become part of the escape.
    d->setObject("control",
                 "a\x02"
                 "b");
    // 1e12 seconds is roughly 31,700 years after the 2001 reference date.
    d->setObject("far", Value(Value::Date{1e12}));
    EXPECT_TRUE(d->objectForKey("control").isNull());
    EXPECT_TRUE(d->objectForKey("far").isNull());
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(UserDefaults::openAt(path)->objectForKey("ok"), Value(1));
}
}  // namespace

TEST_F(UserDefaultsTest, ABatchWritesItsThreadsSettingsOnceAtItsEnd) {
    auto d = UserDefaults::openAt(path);
    // A missing file reads as null, which tells "never written" apart from any dictionary.
    auto onDisk = [&] { return std::filesystem::exists(path) ? *plist::readFile(path) : Value(); };
    {
        UserDefaults::Batch batch(*d);
        d->setObject("a", 1);
        // Inside a batch the call reports success although the write is only postponed, so true
        // here does not mean that the file is up to date.
        EXPECT_TRUE(d->synchronize());
        {
            UserDefaults::Batch inner(*d);
            d->setObject("b", 2);
            d->synchronize();
        }
        EXPECT_TRUE(onDisk().isNull()) << "nothing is written before the outermost batch ends";
        // Another thread's write is never held back.
        std::thread([&] { EXPECT_TRUE(d->synchronize()); }).join();
        // The other thread's write takes everything pending, including what this thread set inside
        // its open batch.
        EXPECT_EQ(onDisk(), Value::dictionary({{"a", 1}, {"b", 2}}));
        d->setObject("c", 3);
        d->synchronize();
        // That write did not end the batch: this thread's own calls are still held back, and "c"
        // reaches the file when the batch closes.
        EXPECT_EQ(onDisk(), Value::dictionary({{"a", 1}, {"b", 2}}));
    }
    EXPECT_EQ(onDisk(), Value::dictionary({{"a", 1}, {"b", 2}, {"c", 3}}));
    d->setObject("d", 4);
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(onDisk()["d"], Value(4));
}
