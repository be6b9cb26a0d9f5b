/*
 * Exercises a cache that builds a composition file into a dynamic library or an executable, keeps
 * the result on disk and serves it again until the source's modification date changes. The cache
 * is a single global object, so each case configures it on a folder below the home folder and the
 * teardown drops it. The cases fetch, alter the source or the stored lists, and fetch again; the
 * build count, the files on disk and the captured log tell a reused build from a new one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "kits/vuokit/VuoCache.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace {
namespace fs = std::filesystem;

// A minimal composition that can be built: integer width and height going in, one image coming
// out.
const std::string kGenerator =
    "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h\" "
    "_width_type=\"VuoInteger\" _height_type=\"VuoInteger\"];\nPublishedOutputs [type=\"vuo.out\" "
    "label=\"PublishedOutputs|<outputImage>o\" _outputImage_type=\"VuoImage\"];\n}\n";

class VuoCacheTest : public ::testing::Test {
protected:
    // The cache is deliberately not configured here, since one case needs to see what a fetch does
    // while there is no global cache.
    void SetUp() override {
        home = fs::path(paths::homeFolder());
        save = (home / "product").string();
        comp = write("Gen.vuo");
        // The handler captures this fixture and appends to its list, so it must be removed in
        // TearDown before the fixture is destroyed. The empty answer lets a build failure continue
        // without anyone at the screen.
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            alerts.push_back(r.title + ": " + r.message);
            return KXAlertAnswer{};
        });
    }
    void TearDown() override {
        VuoCache::resetGlobalCacheForTesting();
        alertpanel::presenter.reset();
    }
    std::string write(const std::string& name, const std::string& text = kGenerator) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(home / name, std::ios::binary) << text;
        return (home / name).string();
    }
    // The file saved again: a later modification date.
    static void touchLater(const std::string& path) {
        // Steps on from the file's own date rather than from the clock, so the new date is later
        // however quickly the case runs.
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    }
    fs::path home;
    std::string save, comp;
    std::vector<std::string> alerts;
};

TEST_F(VuoCacheTest, ABuildIsReusedUntilTheFileChangesAndNeverOverwritten) {
    // A first start: no stored build version and no cache folder, whatever an earlier case left.
    UserDefaults::standard().removeObjectForKey("lastVuoFmwkVersString");
    fs::remove_all(save);
    {
        logging::Capture log;
        // With the stored version removed, this start counts as a version change and tries to
        // clear a folder that is not there, which accounts for both log lines.
        VuoCache::configGlobalCacheWithSavePath(save);
        EXPECT_EQ(log.count("vuo vsn changed"), 1u) << "the first start clears";
        EXPECT_EQ(log.count("trash path nil or not a folder"), 1u);
    }
    Ref<VuoCache> cache = VuoCache::globalCache();
    ASSERT_TRUE(cache);
    EXPECT_FALSE(VuoCache::isCachedDylibAvailableForVuoFile(comp));
    Ref<VuoCacheItem> first = VuoCache::fetchCachedDylibForVuoFileSynchronously(comp);
    ASSERT_TRUE(first && first->cachedDylibPath);
    EXPECT_EQ(first->vuoFilePath, comp);
    EXPECT_FALSE(first->cachedExePath);
    // The subfolder is named by a hash of the composition's path, not of its contents. A rebuild
    // after an edit therefore lands in the same folder, and needs a file name of its own to leave
    // the earlier build alone.
    EXPECT_EQ(fs::path(*first->cachedDylibPath).parent_path(),
              fs::path(cache->cacheFolder()) / VuoCache::_hashThisString(comp));
    EXPECT_TRUE(VuoCache::isCachedDylibAvailableForVuoFile(comp));
    Ref<VuoCacheItem> again = VuoCache::fetchCachedDylibForVuoFileSynchronously(comp);
    EXPECT_EQ(again->cachedDylibPath, first->cachedDylibPath);
    EXPECT_NE(again, first) << "callers get copies";
    EXPECT_EQ(cache->buildCount(), 1u);

    touchLater(comp);
    EXPECT_FALSE(VuoCache::isCachedDylibAvailableForVuoFile(comp));
    Ref<VuoCacheItem> rebuilt = VuoCache::fetchCachedDylibForVuoFileSynchronously(comp);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt->cachedDylibPath, first->cachedDylibPath) << "a new file: the old build may be in use";
    EXPECT_TRUE(fs::exists(*first->cachedDylibPath));
    EXPECT_EQ(rebuilt->modDate, VuoCacheItem::modificationDate(comp));
    EXPECT_EQ(cache->buildCount(), 2u);

    Ref<VuoCacheItem> exe = VuoCache::fetchCachedExeForVuoFileSynchronously(comp);
    ASSERT_TRUE(exe && exe->cachedExePath);
    EXPECT_EQ(exe->appPathWhenExeCompiled, VuoCache::applicationPath());
    EXPECT_EQ(fs::path(*exe->cachedExePath).parent_path(), fs::path(*rebuilt->cachedDylibPath).parent_path());
    // Searching backwards from position 0 can match only at the front of the name, so a result of
    // 0 would mean that the name begins with ".build".
    for (const auto& entry : fs::directory_iterator(fs::path(*exe->cachedExePath).parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".build", 0), 0u) << "no intermediate file is left";
    EXPECT_EQ(VuoCache::_hashThisString(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(VuoCacheTest, TheListsSurviveARestartAndOnlyBadBuildsInsideTheCacheAreDeleted) {
    // Whole seconds, so the date a list may hold matches the file's time exactly.
    const auto t = fs::last_write_time(comp);
    // Rounding down drops the fraction, for example 10.7 s becomes 10 s. The later two-second step
    // keeps the date whole.
    fs::last_write_time(comp, fs::file_time_type(std::chrono::floor<std::chrono::seconds>(t.time_since_epoch())));
    VuoCache::configGlobalCacheWithSavePath(save);
    Ref<VuoCacheItem> old = VuoCache::fetchCachedDylibForVuoFileSynchronously(comp);
    touchLater(comp);
    Ref<VuoCacheItem> current = VuoCache::fetchCachedDylibForVuoFileSynchronously(comp);
    Ref<VuoCacheItem> exe = VuoCache::fetchCachedExeForVuoFileSynchronously(comp);
    ASSERT_TRUE(old && current && exe);
    const std::string folder = VuoCache::globalCache()->cacheFolder();
    // Termination is what writes the lists to disk. It has to be posted while the cache still
    // exists; the reset that follows then stands in for the end of the process.
    NotificationCenter::defaultCenter().post("ApplicationWillTerminateNotification");
    ASSERT_TRUE(fs::exists(folder + "/vuoDylibData.plist"));
    VuoCache::resetGlobalCacheForTesting();

    // Edit the executable list as another run would have left it: built by another application
    // path, a build that points outside the cache, and a date as a date object.
    const std::string outside = write("Precious.txt", "keep me");
    Value exes = *plist::readFile(folder + "/vuoExeData.plist");
    // The lists are keyed by composition path and hold one entry for each, so the library built
    // before the touch is in no list by now, though its file is still on disk.
    Value moved = exes[comp];
    moved.set("ap", "/elsewhere/JEXO5");
    exes.set(comp, moved);
    const std::string other = write("Other.vuo");
    exes.set(other,
             VuoCacheItem::initWithVuoFile(other, std::nullopt, outside, std::nullopt, std::nullopt)->createSnapshot());
    ASSERT_TRUE(plist::writeFile(folder + "/vuoExeData.plist", exes));
    Value dylibs = *plist::readFile(folder + "/vuoDylibData.plist");
    Value dated = dylibs[comp];
    dated.set("m", Value::Date{dated["m"].toDouble()});
    dylibs.set(comp, dated);
    ASSERT_TRUE(plist::writeFile(folder + "/vuoDylibData.plist", dylibs));

    logging::Capture log;
    VuoCache::configGlobalCacheWithSavePath(save);
    EXPECT_EQ(log.count("vuo vsn changed"), 0u);
    // The two refused entries are the executables of Gen.vuo and Other.vuo. The library entry
    // passes, date object and all.
    EXPECT_EQ(log.count("item isn't up-to-date or isn't valid"), 2u);
    EXPECT_TRUE(VuoCache::isCachedDylibAvailableForVuoFile(comp)) << "a date object reads like a number";
    EXPECT_FALSE(VuoCache::isCachedExeAvailableForVuoFile(comp));
    EXPECT_FALSE(fs::exists(*exe->cachedExePath)) << "built by another application: deleted";
    EXPECT_FALSE(fs::exists(*old->cachedDylibPath)) << "superseded last run: deleted now";
    EXPECT_TRUE(fs::exists(*current->cachedDylibPath));
    EXPECT_TRUE(fs::exists(outside)) << "a list never deletes outside the cache folder";
    EXPECT_EQ(VuoCache::fetchCachedDylibForVuoFileSynchronously(comp)->cachedDylibPath, current->cachedDylibPath);
    // The count belongs to the new cache object and starts from zero, so 0 here means that the
    // fetch was answered from the stored list.
    EXPECT_EQ(VuoCache::globalCache()->buildCount(), 0u);

    VuoCache::clearCache();
    EXPECT_FALSE(fs::exists(*current->cachedDylibPath));
    EXPECT_FALSE(VuoCache::isCachedDylibAvailableForVuoFile(comp));
}

TEST_F(VuoCacheTest, QueuedFetchesBuildOnceAndAnswerOnTheMainQueueInOrder) {
    VuoCache::configGlobalCacheWithSavePath(save);
    std::vector<std::string> answers;
    // The callbacks hold the answer list by reference, so the case must not end before all three
    // have run; the wait below sees to that.
    auto record = [&answers](const char* who) {
        return [&answers, who](const Ref<VuoCacheItem>& item) {
            EXPECT_TRUE(dispatch::isMainThread());
            answers.push_back(std::string(who) + (item ? " item" : " nil"));
        };
    };
    // The missing file is asked for first: its refusal is queued at once, while a build that
    // starts on the compiler queue could otherwise answer before a later call is even made.
    VuoCache::fetchCachedDylibForVuoFile((home / "Missing.vuo").string(), record("missing"));
    VuoCache::fetchCachedDylibForVuoFile(comp, record("first"));
    VuoCache::fetchCachedDylibForVuoFile(comp, record("second"));
    // Callbacks run while this call drains the main queue. The assertion also guards the indexing
    // below.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return answers.size() == 3; }, 10));
    EXPECT_EQ(answers[0], "missing nil") << "refused at once";
    EXPECT_EQ(answers[1], "first item");
    EXPECT_EQ(answers[2], "second item");
    // The second request was made before the first was answered, yet both were served by one
    // build.
    EXPECT_EQ(VuoCache::globalCache()->buildCount(), 1u);
}

TEST_F(VuoCacheTest, AFailedBuildAlertsAndIsTriedAgainNextTime) {
    logging::Capture log;
    EXPECT_EQ(VuoCache::fetchCachedDylibForVuoFileSynchronously(comp), nullptr);
    EXPECT_EQ(log.count("can't call, main cache nil"), 1u);
    // A nil path is logged and creates nothing, so the next call can still configure the cache.
    // The one after that finds it in place and is only logged.
    VuoCache::configGlobalCacheWithSavePath(std::nullopt);
    EXPECT_EQ(log.count("can't config cache on a nil path"), 1u);
    VuoCache::configGlobalCacheWithSavePath(save);
    VuoCache::configGlobalCacheWithSavePath(save);
    EXPECT_EQ(log.count("cache already exists"), 1u);

    // A folder with a composition's name exists on disk but cannot be read as a file, so the fetch
    // gets past a plain existence check and fails later.
    const std::string unreadable = (home / "Folder.vuo").string();
    fs::create_directories(unreadable);
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(VuoCache::fetchCachedDylibForVuoFileSynchronously(unreadable), nullptr);
    // Two attempts must give two alerts, which shows that a failure is not remembered as a result.
    // The alerts arrive through the main queue, so it has to be run before they can be counted.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return alerts.size() == 2; }, 10));
    // Only the beginning is compared; whatever detail follows the two spaces is left open.
    EXPECT_EQ(
        alerts[0].rfind("Problem loading composition: There was a problem loading the composition Folder.vuo.  ", 0),
        0u)
        << alerts[0];
    EXPECT_EQ(VuoCache::fetchCachedDylibForVuoFileSynchronously(std::nullopt), nullptr);
    EXPECT_FALSE(VuoCache::isCachedDylibAvailableForVuoFile(std::nullopt));
}
}  // namespace
