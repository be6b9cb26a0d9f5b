// Live-source directories and their items: layer, plug-in and shared-frame taps listed as
// items that follow their taps, paths held by other kinds left alone, and capture devices and
// displays (none here).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "LibraryTestSupport.h"
#include "app/library/kinds/KXRootFile.h"
#include "app/library/live/KXDisplayInputFile.h"
#include "app/library/live/KXLiveInputManager.h"
#include "app/library/live/KXPluginReceiverFile.h"
#include "app/library/live/KXReceiverFile.h"
#include "app/library/live/KXSyphonServerFile.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "tests/support/TestEnvironment.h"

namespace {
using libtest::FakeDelegate;
namespace st = kxfilestatus;

std::vector<std::string> paths(const Ref<KXFile>& dir) {
    std::vector<std::string> out;
    for (auto& f : dir->contents()) out.push_back(f->filePath());
    return out;
}

class KXLiveSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = KXFileManager::defaultManager();
        owner = FakeDelegate::make();
    }
    void TearDown() override {
        for (auto& t : taps) t->prepareToBeDeleted();
    }
    Ref<KXTapSend> tap(const std::string& name, int64_t type) {
        Ref<KXTapSend> t;
        if (type == KXTapTypePlugin)
            t = KXTapSend::initWithNamePluginPtr(name, owner);
        else if (type == KXTapTypeEffectOutput || type == KXTapTypeSharedFrameReceiver)
            t = KXTapSend::initWithName(name, type);
        else if (type == KXTapTypeVideoInput)
            t = KXTapSend::initWithNameVidInPtr(name, owner);
        else
            t = KXTapSend::initWithName(name, owner, type);
        EXPECT_TRUE(t) << name;
        taps.push_back(t);
        return t;
    }
    // A directory of the root, held loaded by a delegate.
    Ref<KXFile> loadedDirectory(const std::string& path, int64_t type, const Ref<FakeDelegate>& d) {
        auto dir = KXFileManager::fileAtPathOfType(path, type);
        EXPECT_TRUE(dir && dir->type() == type) << path;
        if (!dir) return nullptr;
        dir->addDelegate(d);
        manager->waitUntilIdle();
        return dir;
    }
    Ref<KXFile> loadedLayers(const Ref<FakeDelegate>& d) {
        return loadedDirectory("/Layers", kxfiletype::ReceiverManager, d);
    }
    Ref<KXFileManager> manager;
    Ref<Object> owner;
    std::vector<Ref<KXTapSend>> taps;
};

TEST_F(KXLiveSourcesTest, ReceiverKindAcceptsLayerTapNamesOnly) {
    tap("Layer", KXTapTypeLayer);
    tap("Group (Pre-FX)", KXTapTypeGroupPreFX);
    tap("Out", KXTapTypeEffectOutput);
    tap("Plug", KXTapTypePlugin);
    tap("Cam", KXTapTypeVideoInput);
    const KXFileClass cls = KXReceiverFile::fileClass();
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {{"Layer", true}, {"Group (Pre-FX)", true}, {"Out", true},
                 {"Plug", false}, {"Cam", false},           {"Nobody", false}};
    for (const auto& c : cases) EXPECT_EQ(cls.canInitWithPath(c.name), c.accepted) << c.name;
}

TEST_F(KXLiveSourcesTest, LayersDirectoryFollowsTheTapList) {
    auto d = FakeDelegate::make(st::Loaded);
    tap("A", KXTapTypeLayer);
    tap("A (Pre-FX)", KXTapTypeLayerPreFX);
    tap("Plug", KXTapTypePlugin);
    tap("Cam", KXTapTypeVideoInput);
    auto dir = loadedLayers(d);
    ASSERT_EQ(dir->status(), st::Loaded);
    EXPECT_EQ(paths(dir), (std::vector<std::string>{"A", "A (Pre-FX)"}));
    for (auto& item : dir->contents()) EXPECT_EQ(item->type(), kxfiletype::VideoReceiver);
    EXPECT_EQ(dir->extendedFileDescription(),
              "Format: Video Receiver Manager\nDescription: Shows active JEXO video layers and other video "
              "feeds\nContents: 2 Video Receivers\n");
    auto first = dir->contents();

    // A capture tap changes nothing; a new layer tap is listed; listing again keeps the objects.
    tap("Cam 2", KXTapTypeVideoInput);
    manager->waitUntilIdle();
    EXPECT_EQ(dir->contents(), first);
    tap("B", KXTapTypeLayer);
    ASSERT_TRUE(libtest::waitFor([&] { return dir->contents().size() == 3; }));
    manager->waitUntilIdle();
    EXPECT_EQ(dir->contents()[0], first[0]);

    // Withdrawn taps leave the list.
    for (auto& t : taps) t->prepareToBeDeleted();
    ASSERT_TRUE(libtest::waitFor([&] { return dir->contents().empty(); }));
    manager->waitUntilIdle();
    EXPECT_NE(dir->extendedFileDescription().find("Contents: No analyzed Video Receiver detected\n"),
              std::string::npos);
}

// Deleting all layers holds the taps' notices back: the players that list the layers (every
// layer's) are not told of each receiver going missing, only of the one relisting after it.
TEST_F(KXLiveSourcesTest, LayersWithdrawnAtOnceAreNotPassedOnOneByOne) {
    auto d = FakeDelegate::make(st::Loaded);
    for (const char* name : {"A", "B", "C"}) tap(name, KXTapTypeLayer);
    auto dir = loadedLayers(d);
    ASSERT_EQ(dir->contents().size(), 3u);
    const int before = d->changes.load();
    const int told = d->loads.load() + d->deletions.load();
    KXTapSend::setNotificationsSuspended(true);
    for (auto& t : taps) t->prepareToBeDeleted();
    manager->waitUntilIdle();
    EXPECT_EQ(d->changes.load(), before) << "a receiver's change was passed on";
    KXTapSend::setNotificationsSuspended(false);
    KXTapSend::sortTaps();  // the one notice, as after deleting all layers
    ASSERT_TRUE(libtest::waitFor([&] { return dir->contents().empty(); }));
    manager->waitUntilIdle();
    EXPECT_GT(d->loads.load() + d->deletions.load(), told) << "the relisting was not told";
}

// A listing's last look at the taps comes before its load marks the directory loaded; a tap
// change between the two finds the directory loading and must still be listed.
TEST_F(KXLiveSourcesTest, ATapChangeAsAListingEndsIsListedOnceTheLoadIsDone) {
    auto d = FakeDelegate::make(st::Loaded);
    tap("A", KXTapTypeLayer);
    auto dir = loadedLayers(d);
    ASSERT_EQ(paths(dir), (std::vector<std::string>{"A"}));
    dir->setStatus(st::Loading);  // as the loading thread leaves it between the two
    tap("B", KXTapTypeLayer);
    dir->setStatus(st::Loaded);
    dir->updateStatus();  // as the load does once it is done
    EXPECT_TRUE(libtest::waitFor([&] {
        manager->waitUntilIdle();
        return paths(dir).size() == 2;
    }));
    EXPECT_EQ(paths(dir), (std::vector<std::string>{"A", "B"}));
}

TEST_F(KXLiveSourcesTest, ReceiverItemFollowsRenameWithdrawalAndReturn) {
    auto t = tap("Verse", KXTapTypeLayer);
    auto item = KXFileManager::fileAtPathOfType("Verse", kxfiletype::VideoReceiver);
    ASSERT_TRUE(item);
    auto d = FakeDelegate::make(st::Loaded);
    item->addDelegate(d);
    manager->waitUntilIdle();
    auto receiver = std::dynamic_pointer_cast<KXReceiverFile>(item);
    ASSERT_TRUE(receiver && receiver->receiver());
    EXPECT_EQ(item->status(), st::Loaded);
    EXPECT_EQ(receiver->receiverName(), "Verse");

    t->setName("Chorus");
    ASSERT_TRUE(libtest::waitFor([&] { return item->filePath() == "Chorus"; }));
    EXPECT_EQ(item->fileName(), "Chorus");
    EXPECT_EQ(manager->registeredFileAtPath("Chorus"), item);
    EXPECT_EQ(manager->registeredFileAtPath("Verse"), nullptr);
    manager->waitUntilIdle();

    // Withdrawn: missing, the delegates told once however often it is refreshed.
    int before = d->changes.load();
    t->prepareToBeDeleted();
    ASSERT_TRUE(libtest::waitFor([&] { return item->status() == st::Missing; }));
    item->refresh();
    item->refresh();
    EXPECT_EQ(d->changes.load(), before + 1);

    // A tap of that name again: bound, changed, and loaded again once its status is looked at.
    // (Changed is passed through quickly when a load is already on its way, so either is seen.)
    tap("Chorus", KXTapTypeLayer);
    ASSERT_TRUE(libtest::waitFor([&] { return item->status() == st::Changed || item->status() == st::Loaded; }));
    EXPECT_EQ(receiver->receiverName(), "Chorus");
    item->updateStatus();
    manager->waitUntilIdle();
    EXPECT_EQ(item->status(), st::Loaded);
}

// A layer named like a library path must not take over, or purge, the item registered there.
// (A layer name of its own: the item it leaves behind follows the renamed tap, not its path.)
TEST_F(KXLiveSourcesTest, LayerNamedLikeThePageListLeavesThePagesIntact) {
    auto pages = KXPageController::defaultController();
    ASSERT_TRUE(pages);
    pages->addNewEmptyPage();
    pages->addNewEmptyPage();
    auto pageList = manager->registeredFileAtPath("/Pages");
    ASSERT_EQ(pageList, pages);
    auto before = pages->contents();
    ASSERT_GE(before.size(), 2u);

    auto d = FakeDelegate::make(st::Loaded);
    tap("Bridge", KXTapTypeLayer);
    auto dir = loadedLayers(d);
    ASSERT_EQ(paths(dir), (std::vector<std::string>{"Bridge"}));
    auto verse = dir->contents()[0];
    auto holder = FakeDelegate::make(st::Loaded);  // a clip still using it
    verse->addDelegate(holder);

    // A new layer named "/Pages": not listed, the page list not adopted.
    auto named = tap("/Pages", KXTapTypeLayer);
    ASSERT_TRUE(libtest::waitFor([&] {
        manager->waitUntilIdle();
        return dir->status() == st::Loaded;
    }));
    EXPECT_EQ(paths(dir), (std::vector<std::string>{"Bridge"}));
    named->prepareToBeDeleted();
    manager->waitUntilIdle();

    // A listed layer renamed "/Pages": its item keeps its path.
    taps[0]->setName("/Pages");
    manager->waitUntilIdle();
    ASSERT_TRUE(libtest::waitFor([&] {
        manager->waitUntilIdle();
        return verse->fileName() == "/Pages";
    }));
    EXPECT_EQ(verse->filePath(), "Bridge");
    EXPECT_EQ(manager->registeredFileAtPath("Bridge"), verse);

    taps[0]->prepareToBeDeleted();
    manager->waitUntilIdle();
    EXPECT_EQ(manager->registeredFileAtPath("/Pages"), pages);
    EXPECT_FALSE(pages->isDeleted());
    EXPECT_EQ(pages->contents(), before);
    for (auto& page : before) EXPECT_FALSE(page->isDeleted());
}

TEST_F(KXLiveSourcesTest, NoCaptureDevicesListsNothingAndFailsNothing) {
    // A folder with an entry named like a device node that is not one.
    std::string dev = testenv::makeTempFolder("dev");
    std::ofstream(dev + "/video0") << "not a device";
    EXPECT_TRUE(v4l2devices::captureDevices(dev).empty());
    EXPECT_TRUE(v4l2devices::captureDevices(dev + "/missing").empty());

    auto dir = KXFileManager::fileAtPathOfType(KXRootFile::kLiveInputPath, kxfiletype::LiveInputManager);
    ASSERT_TRUE(dir && dir->type() == kxfiletype::LiveInputManager);
    auto d = FakeDelegate::make(st::Loaded);
    dir->addDelegate(d);
    manager->waitUntilIdle();
    EXPECT_EQ(dir->contents().size(), v4l2devices::captureDevices().size());
    if (v4l2devices::captureDevices().empty()) {
        EXPECT_EQ(dir->extendedFileDescription(),
                  "Format: Live Input Manager\nDescription: Shows detected web cameras and video capture "
                  "inputs\nContents: No live inputs detected\n");
    }
    EXPECT_EQ(std::dynamic_pointer_cast<KXLiveInputManager>(dir)->emptyDirectoryString(), "No Video Digitizers Found");

    // An item for a device that is not there reads missing.
    auto gone = KXFileManager::fileAtPathOfType("v4l2:usb-0000:00:14.0-1:Absent Cam", kxfiletype::LiveInput);
    ASSERT_TRUE(gone);
    gone->refresh();
    EXPECT_EQ(gone->status(), st::Missing);
}

// The plug-in and shared-frame directories list only taps of their own type, relist on their
// own tap changes and keep the objects of sources still present.
TEST_F(KXLiveSourcesTest, TapDirectoriesListOnlyTheirOwnTapType) {
    struct Case {
        const char* path;
        int64_t dirType, itemType, tapType;
        const char *count, *none;
    } cases[] = {
        {"/Plugins", kxfiletype::PluginReceiverManager, kxfiletype::PluginReceiver, KXTapTypePlugin,
         "Format: Plugin Image Generators\nDescription: Shows a list of active JEXO plugins with published "
         "images\nContents: 1 Plugin Image Generators\n",
         "Contents: No active Plugin Image Generators detected\n"},
        {"/Syphon", kxfiletype::SyphonManager, kxfiletype::SyphonServer, KXTapTypeSharedFrameReceiver,
         "Format: Syphon Server Manager\nDescription: Shows detected Syphon Servers\nContents: 1 Syphon Servers\n",
         "Contents: No analyzed Syphon Servers detected\n"},
    };
    tap("Layer", KXTapTypeLayer);
    tap("Cam", KXTapTypeVideoInput);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string own = std::string(c.path).substr(1);
        auto first = tap(own + " 1", c.tapType);
        auto d = FakeDelegate::make(st::Loaded);
        auto dir = loadedDirectory(c.path, c.dirType, d);
        ASSERT_TRUE(dir);
        EXPECT_EQ(dir->status(), st::Loaded);
        EXPECT_EQ(paths(dir), (std::vector<std::string>{own + " 1"}));
        EXPECT_EQ(dir->contents()[0]->type(), c.itemType);
        EXPECT_EQ(dir->extendedFileDescription(), c.count);
        auto listed = dir->contents()[0];

        tap("Cam 2", KXTapTypeVideoInput);
        tap("Layer 2", KXTapTypeLayer);
        manager->waitUntilIdle();
        EXPECT_EQ(paths(dir), (std::vector<std::string>{own + " 1"})) << "other taps list nothing";
        auto second = tap(own + " 2", c.tapType);
        ASSERT_TRUE(libtest::waitFor([&] {
            manager->waitUntilIdle();
            return dir->contents().size() == 2;
        }));
        EXPECT_EQ(dir->contents()[0], listed);

        first->prepareToBeDeleted();
        second->prepareToBeDeleted();
        ASSERT_TRUE(libtest::waitFor([&] {
            manager->waitUntilIdle();
            return dir->contents().empty();
        }));
        EXPECT_NE(dir->extendedFileDescription().find(c.none), std::string::npos);
        for (auto& t : taps) t->prepareToBeDeleted();
        taps.clear();
        tap("Layer", KXTapTypeLayer);
        tap("Cam", KXTapTypeVideoInput);
    }
}

TEST_F(KXLiveSourcesTest, PluginItemBindsToPluginTapsOnly) {
    auto plug = tap("Scope Image", KXTapTypePlugin);
    tap("Layer", KXTapTypeLayer);
    const KXFileClass cls = KXPluginReceiverFile::fileClass();
    EXPECT_TRUE(cls.canInitWithPath("Scope Image"));
    EXPECT_FALSE(cls.canInitWithPath("Layer"));
    EXPECT_FALSE(cls.canInitWithPath("Nobody"));

    auto item = KXFileManager::fileAtPathOfType("Scope Image", kxfiletype::PluginReceiver);
    ASSERT_TRUE(item && item->type() == kxfiletype::PluginReceiver);
    auto carrier = std::dynamic_pointer_cast<TapCarrierProtocol>(item);
    ASSERT_TRUE(carrier) << "players find the tap through the item";
    auto d = FakeDelegate::make(st::Loaded);
    item->addDelegate(d);
    manager->waitUntilIdle();
    EXPECT_EQ(item->status(), st::Loaded);
    EXPECT_EQ(carrier->receiverName(), "Scope Image");

    int before = d->changes.load();
    plug->prepareToBeDeleted();
    ASSERT_TRUE(libtest::waitFor([&] { return item->status() == st::Missing; }));
    item->refresh();
    EXPECT_EQ(d->changes.load(), before + 1);
    EXPECT_EQ(carrier->receiverName(), std::nullopt);
    tap("Scope Image", KXTapTypePlugin);
    ASSERT_TRUE(libtest::waitFor([&] {
        manager->waitUntilIdle();
        return item->status() == st::Loaded;
    }));
}

// A shared-frame item counts as loaded until its status is looked at, then follows its tap.
TEST_F(KXLiveSourcesTest, SharedFrameItemIsMissingWhileItsTapIsAway) {
    auto server = tap("Painter-Canvas", KXTapTypeSharedFrameReceiver);
    auto item = KXFileManager::fileAtPathOfType("Painter-Canvas", kxfiletype::SyphonServer);
    ASSERT_TRUE(item && item->type() == kxfiletype::SyphonServer);
    auto carrier = std::dynamic_pointer_cast<TapCarrierProtocol>(item);
    ASSERT_TRUE(carrier);
    // The manager loads what it lists on its own queue, at a time of its choosing: an item of
    // the same kind that nothing has loaded yet shows that loading is what binds the consumer.
    auto unloaded = std::dynamic_pointer_cast<TapCarrierProtocol>(KXSyphonServerFile::createWithPath("Painter-Canvas"));
    ASSERT_TRUE(unloaded);
    EXPECT_EQ(unloaded->receiverName(), std::nullopt) << "no consumer before loading";
    auto d = FakeDelegate::make(st::Loaded);
    item->addDelegate(d);
    EXPECT_TRUE(libtest::waitFor([&] {
        manager->waitUntilIdle();
        return item->status() == st::Loaded;
    })) << item->status();
    EXPECT_EQ(carrier->receiverName(), "Painter-Canvas");

    server->prepareToBeDeleted();
    ASSERT_TRUE(libtest::waitFor([&] {
        manager->waitUntilIdle();
        return item->status() == st::Missing;
    }));
    // The notices of the tap going are given on the manager's queue: all of them before counting.
    manager->waitUntilIdle();
    int before = d->changes.load();
    tap("Painter-Canvas", KXTapTypeSharedFrameReceiver);
    EXPECT_TRUE(libtest::waitFor([&] {
        manager->waitUntilIdle();
        return item->status() == st::Loaded && d->changes.load() > before;
    })) << "loaded, and the player is told to bind again: "
        << item->status() << ", " << d->changes.load() - before;

    // Restored while its server is away: missing at once.
    auto restored = KXSyphonServerFile::createWithPath("Painter-Gone");
    ASSERT_TRUE(restored);
    restored->loadSnapshot(restored->createSnapshot());
    EXPECT_EQ(restored->status(), st::Missing);
    restored->updateStatus();
    EXPECT_EQ(restored->status(), st::Missing);
}

TEST_F(KXLiveSourcesTest, NoXServerListsNoDisplays) {
    ::unsetenv("DISPLAY");
    EXPECT_TRUE(KXDisplayInputFile::displayInputIDs().empty());
    auto d = FakeDelegate::make(st::Loaded);
    auto dir = loadedDirectory(KXDisplayInputFileManager::kPath, kxfiletype::DisplayInputManager, d);
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->contents().empty());
    EXPECT_EQ(dir->extendedFileDescription(),
              "Format: Display Capture\nDescription: Shows displays available for screen capture\nContents: No "
              "Screens detected\n");
    EXPECT_EQ(dir->parent(), manager->registeredFileAtPath("/Root"));

    // A stored display item: missing, and every refresh while missing tells its delegates.
    auto item = KXFileManager::fileAtPathOfType("Display 0", kxfiletype::DisplayInput);
    ASSERT_TRUE(item && item->type() == kxfiletype::DisplayInput);
    auto holder = FakeDelegate::make(st::Loaded);
    item->addDelegate(holder);
    manager->waitUntilIdle();
    EXPECT_EQ(item->status(), st::Missing);
    int before = holder->changes.load();
    item->refresh();
    item->refresh();
    EXPECT_EQ(holder->changes.load(), before + 2);
    EXPECT_EQ(item->status(), st::Missing);
}

}  // namespace
