// The capture-card output on the fake card: device and mode menus, play-out with a crop and
// black-out, "<DISABLED>", refused modes and the card going while in use.

#include <gtest/gtest.h>

#include <thread>

#include "app/control/ground/ControlNotifications.h"
#include "app/plugins/bmoutput/BlackMagicOutput.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/app/plugins/PatternTapSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {
constexpr uint32_t kHD720p50 = 0x68703530, kPAL = 0x70616c20;

bool waitFor(const std::function<bool()>& pred) { return dispatch::runMainQueueUntil(pred, 20); }

class BlackMagicOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        device = std::make_shared<KXBMFakeDevice>(
            "UltraStudio", 42, std::vector<KXBMMode>{{kPAL, "PAL", true, 720, 576}, {kHD720p50, "HD 720p 50", true}},
            false);
        KXBMHWDetector::plugIn(device);
        plugin = BlackMagicOutput::make();
        pattern = std::make_unique<patterntap::PatternTap>("BM Test Pattern", 16, 8);
        plugin->tapReceiver()->setName(std::string("BM Test Pattern"));
        dispatch::drainMainQueue();
    }
    void TearDown() override {
        pattern.reset();
        plugin->prepareToBeDeleted();
        KXBMHWDetector::unplugAll();
        dispatch::drainMainQueue();
    }
    KXBMFakeDevice::Played played() {
        const uint64_t before = device->playedCount();
        pattern->send();
        EXPECT_GT(device->playedCount(), before);
        return device->lastPlayed().value_or(KXBMFakeDevice::Played{});
    }
    std::shared_ptr<KXBMFakeDevice> device;
    Ref<BlackMagicOutput> plugin;
    std::unique_ptr<patterntap::PatternTap> pattern;
};
}  // namespace

TEST_F(BlackMagicOutputTest, ADeviceAndModeChosenPlayTheTapOutCropped) {
    EXPECT_EQ(plugin->devicePUB()->allItemNames(), (std::vector<std::string>{"UltraStudio / UltraStudio"}));
    EXPECT_EQ(plugin->cropElement()->rect(), gfx::Rect(0, 0, 1, 1));
    // Nothing plays before a device and a mode are chosen.
    pattern->send();
    EXPECT_EQ(device->playedCount(), 0u);
    plugin->devicePUB()->selectItemAtIndex(0);
    ASSERT_TRUE(plugin->device());
    EXPECT_EQ(plugin->modePUB()->allItemNames(), (std::vector<std::string>{"<DISABLED>", "PAL", "HD 720p 50"}));
    plugin->modePUB()->selectItemAtIndex(2);
    EXPECT_EQ(device->outputMode(), kHD720p50);
    KXBMFakeDevice::Played p = played();
    EXPECT_EQ(p.width, 16);
    EXPECT_EQ((std::vector<uint8_t>(p.bgra.begin(), p.bgra.begin() + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
    // The crop element follows the source's size; the right half stays.
    ASSERT_TRUE(waitFor([&] { return plugin->cropElement()->size() == gfx::Size(16, 8); }));
    plugin->cropElement()->setRect(gfx::Rect(0.5, 0, 0.5, 1));
    p = played();
    EXPECT_EQ(p.width, 8);
    EXPECT_EQ((std::vector<uint8_t>(p.bgra.begin(), p.bgra.begin() + 4)), (std::vector<uint8_t>{0, 255, 0, 255}));
    plugin->blackOutButtonUsed(true);
    p = played();
    EXPECT_EQ((std::vector<uint8_t>(p.bgra.begin(), p.bgra.begin() + 4)), (std::vector<uint8_t>{0, 0, 0, 255}));

    // "<DISABLED>" switches it off and keeps the device; a mode again plays out.
    plugin->modePUB()->selectItemAtIndex(0);
    EXPECT_EQ(device->outputMode(), 0u);
    EXPECT_TRUE(plugin->device());
    const uint64_t count = device->playedCount();
    pattern->send();
    EXPECT_EQ(device->playedCount(), count);
    plugin->chooseMode(kPAL);
    EXPECT_EQ(device->outputMode(), kPAL);
    // A mode the card refuses leaves it off and the menu on "<DISABLED>".
    plugin->chooseMode(0x12345678);
    EXPECT_EQ(device->outputMode(), 0u);
    EXPECT_EQ(plugin->modePUB()->indexOfSelectedItem(), 0);
    // The same device again changes nothing; unknown ids neither.
    plugin->chooseDevice(42);
    plugin->chooseDevice(-1);
    plugin->chooseDevice(99);
    EXPECT_EQ(plugin->device()->topologicalID(), 42);

    // Snapshot and restore in a second plug-in.
    plugin->chooseMode(kHD720p50);
    const Value snap = plugin->createSnapshot();
    Ref<BlackMagicOutput> other = BlackMagicOutput::make();
    other->loadSnapshot(snap);
    ASSERT_TRUE(other->device());
    EXPECT_EQ(other->device()->outputModeInUse(), kHD720p50);
    EXPECT_EQ(other->cropElement()->rect(), gfx::Rect(0.5, 0, 0.5, 1));
    other->prepareToBeDeleted();
}

TEST_F(BlackMagicOutputTest, TheCardGoingWhileInUseEmptiesTheMenus) {
    plugin->chooseDevice(42);
    plugin->chooseMode(kPAL);
    std::thread([&] { KXBMHWDetector::unplug(device); }).join();
    EXPECT_FALSE(plugin->device());
    pattern->send();  // received, cropped and dropped
    ASSERT_TRUE(waitFor([&] { return plugin->devicePUB()->menuItemCount() == 0; }));
    EXPECT_EQ(plugin->modePUB()->indexOfSelectedItem(), -1);
    // Plugged back in: listed, not chosen again.
    KXBMHWDetector::plugIn(device);
    ASSERT_TRUE(waitFor([&] { return plugin->devicePUB()->menuItemCount() == 1; }));
    EXPECT_EQ(plugin->devicePUB()->indexOfSelectedItem(), -1);
    EXPECT_FALSE(plugin->device());
}

// A preset being restored switches settings one by one: no frame goes out until it is done.
TEST_F(BlackMagicOutputTest, NoFrameGoesOutWhileAPresetIsRestored) {
    plugin->chooseDevice(42);
    plugin->chooseMode(kPAL);
    played();
    NotificationCenter::defaultCenter().post(kPresetStartNotification, nullptr);
    const uint64_t count = device->playedCount();
    pattern->send();
    EXPECT_EQ(device->playedCount(), count);
    NotificationCenter::defaultCenter().post(kPresetDoneNotification, nullptr);
    played();
}

// A project saved before the pop-ups were item controls keeps its device, mode and black-out.
TEST_F(BlackMagicOutputTest, AnOlderSnapshotOfIdModeAndValueStillLoads) {
    Value snap = plugin->createSnapshot();
    snap.set("devicePUB", Value::dictionary({{"id", Value(int64_t(42))}}));
    snap.set("modePUB", Value::dictionary({{"mode", Value(int64_t(kPAL))}}));
    snap.set("blackOutButton", Value::dictionary({{"val", Value(int64_t(1))}}));
    Ref<BlackMagicOutput> other = BlackMagicOutput::make();
    other->loadSnapshot(snap);
    ASSERT_TRUE(other->device());
    EXPECT_EQ(other->device()->outputModeInUse(), kPAL);
    EXPECT_EQ(other->devicePUB()->titleOfSelectedItem(), "UltraStudio / UltraStudio");
    EXPECT_EQ(other->modePUB()->titleOfSelectedItem(), "PAL");
    EXPECT_TRUE(other->blackOutButton()->boolValue());
    other->prepareToBeDeleted();
}
