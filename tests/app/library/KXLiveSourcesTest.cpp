// Live-source directories and their items: layer taps listed as items that follow their
// taps, paths held by other kinds left alone, and capture devices (none here).

#include <gtest/gtest.h>

#include <fstream>

#include "LibraryTestSupport.h"
#include "app/library/KXLiveInputManager.h"
#include "app/library/KXMediaPage.h"
#include "app/library/KXPageController.h"
#include "app/library/KXReceiverFile.h"
#include "app/library/KXRootFile.h"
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
        else if (type == KXTapTypeEffectOutput)
            t = KXTapSend::initWithName(name, type);
        else if (type == KXTapTypeVideoInput)
            t = KXTapSend::initWithNameVidInPtr(name, owner);
        else
            t = KXTapSend::initWithName(name, owner, type);
        EXPECT_TRUE(t) << name;
        taps.push_back(t);
        return t;
    }
    // The "/Layers" directory, held loaded by a delegate.
    Ref<KXFile> loadedLayers(const Ref<FakeDelegate>& d) {
        auto dir = KXFileManager::fileAtPathOfType("/Layers", kxfiletype::ReceiverManager);
        EXPECT_TRUE(dir && dir->type() == kxfiletype::ReceiverManager);
        dir->addDelegate(d);
        manager->waitUntilIdle();
        return dir;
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
    tap("Verse", KXTapTypeLayer);
    auto dir = loadedLayers(d);
    ASSERT_EQ(paths(dir), (std::vector<std::string>{"Verse"}));
    auto verse = dir->contents()[0];
    auto holder = FakeDelegate::make(st::Loaded);  // a clip still using it
    verse->addDelegate(holder);

    // A new layer named "/Pages": not listed, the page list not adopted.
    auto named = tap("/Pages", KXTapTypeLayer);
    ASSERT_TRUE(libtest::waitFor([&] {
        manager->waitUntilIdle();
        return dir->status() == st::Loaded;
    }));
    EXPECT_EQ(paths(dir), (std::vector<std::string>{"Verse"}));
    named->prepareToBeDeleted();
    manager->waitUntilIdle();

    // A listed layer renamed "/Pages": its item keeps its path.
    taps[0]->setName("/Pages");
    manager->waitUntilIdle();
    ASSERT_TRUE(libtest::waitFor([&] {
        manager->waitUntilIdle();
        return verse->fileName() == "/Pages";
    }));
    EXPECT_EQ(verse->filePath(), "Verse");
    EXPECT_EQ(manager->registeredFileAtPath("Verse"), verse);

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

}  // namespace
