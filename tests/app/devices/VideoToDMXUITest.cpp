// The video-to-DMX plug-in's CPU half and settings: a read-back grid into the main DMX
// manager's outputs from the chosen one on, the chosen output followed across deletions and
// moves (beside a fixtures layout on the same output), the inspector's fields and the snapshot.

#include <gtest/gtest.h>

#include <thread>

#include "DevicesTestSupport.h"

#include "app/devices/DMXFixtureDefinition.h"
#include "app/devices/VideoToDMX.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/net/NetAddress.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace {
// Puts a loopback manager with three dedicated outputs, called A, B and C in the tests, in the
// main manager's place for the length of a test. The outputs vector keeps creation order:
// outputs[2] stays C even after the manager reorders or deletes its ports.
class VideoToDMXUITest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = J5DMXManager::mainManager();
        manager = devtest::loopbackDMXManager();
        // Must come before the plug-in is made and used, since the plug-in is never handed a
        // manager and works with the main one.
        J5DMXManager::setMainManager(manager);
        for (int i = 0; i < 3; ++i) outputs.push_back(manager->createNewDedicatedOutput());
        plugin = VideoToDMX::make();
        grid.resize(8 * 6 * 4);
        // 192 bytes holding 1 to 192: none is 0, so a written channel differs from an untouched
        // one.
        for (size_t i = 0; i < grid.size(); ++i) grid[i] = uint8_t(i + 1);
    }
    void TearDown() override {
        // The plug-in goes first, while its manager is still the main one; the manager is closed
        // only after the previous one is back.
        plugin->prepareToBeDeleted();
        J5DMXManager::setMainManager(previous);
        manager->prepareToBeDeleted();
    }
    Ref<J5DMXManager> previous, manager;
    std::vector<Ref<J5DMXPort>> outputs;
    Ref<VideoToDMX> plugin;
    std::vector<uint8_t> grid;
};
}  // namespace

TEST_F(VideoToDMXUITest, TheGridGoesToTheChosenOutputWhereverItMoves) {
    // A fixtures layout on the same output C, written by its own pass.
    auto fixtures = DMXFixtureDefinition::make();
    auto layout = fixtures->universeLayouts().front();
    ASSERT_TRUE(layout->setUniverseID(2));
    // Well beyond the 48 * 3 = 144 channels the grid fills, so both writers can share C without
    // overwriting each other.
    layout->setStartChannel(300);
    fixtures->fixtureModes().front()->channelDescriptions().front()->setDataType(3);

    ASSERT_TRUE(plugin->setPortIndex(2));
    ASSERT_TRUE(plugin->writeGrid(grid.data(), 8, 6));
    EXPECT_EQ(outputs[2]->channels()[0], 1);
    EXPECT_EQ(outputs[2]->channels()[143], 191);  // pixel 47's blue, byte 190
    EXPECT_EQ(outputs[0]->channels()[0], 0);
    // Pushed once while C is still at index 2, so that the later push has to find it at a new
    // place.
    fixtures->pushValuesToPorts(manager->dedicatedOutputs());

    manager->deletePort(outputs[0]);                       // A goes: C is at 1
    ASSERT_TRUE(manager->moveDedicatedPort(false, 1, 0));  // C first
    // Clears C, so the values checked below can only come from the writes after the move.
    outputs[2]->writeChannels(1, std::vector<uint8_t>(512, 0).data(), 512);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = uint8_t(200 - i);
    fixtures->trigger("Element 1", DMXFixtureValue::ofNumber(1));
    ASSERT_TRUE(plugin->writeGrid(grid.data(), 8, 6));
    fixtures->pushValuesToPorts(manager->dedicatedOutputs());
    EXPECT_EQ(outputs[2]->channels()[0], 200);
    EXPECT_EQ(outputs[2]->channels()[300], 255) << "the layout follows C too";
    EXPECT_EQ(outputs[1]->channels()[0], 0);
    EXPECT_EQ(outputs[1]->channels()[300], 0);
    // The index is reported as C's present position, not the 2 that was set.
    EXPECT_EQ(plugin->portIndex(), 0);
    manager->deletePort(outputs[2]);
    EXPECT_FALSE(plugin->writeGrid(grid.data(), 8, 6)) << "its output is gone";
    // B is now the only output left and sits at index 0, the chosen index, yet it must not inherit
    // the grid.
    EXPECT_EQ(outputs[1]->channels()[0], 0);
    fixtures->prepareToBeDeleted();
}

TEST_F(VideoToDMXUITest, SettingsFromTheInspectorAndSnapshotsAreBounded) {
    auto inspector = VideoToDMXOptionsInspector::shared();
    inspector->inspectThisObject(plugin->options());
    inspector->refresh();
    EXPECT_EQ(inspector->titleText(), "(" + plugin->pluginName() + ")");
    EXPECT_EQ(inspector->startPortButton->allItemNames(),
              (std::vector<std::string>{"ARTNET - 0 - 0", "ARTNET - 0 - 1", "ARTNET - 0 - 2"}));
    // An item pop-up with its description: a receiver's choice on its own thread reaches the
    // plug-in though a refresh runs first (before, a plain pop-up no receiver reached).
    EXPECT_EQ(inspector->colorSpaceButton->popUpButtonUIObject()->uiItemDescription().rfind(
                  inspector->uiItemDescription() + " -> Color Mode", 0),
              0u);
    // The join completes the selection before the refresh; draining the main queue then runs what
    // was left for the main thread, and only after that is the mode checked.
    std::thread([&] { inspector->colorSpaceButton->popUpButtonUIObject()->selectItemAtIndex(3); }).join();
    inspector->refresh();
    dispatch::drainMainQueue();
    inspector->pixelsPerUniverseField->setStringValue("128");
    inspector->pixelsPerUniverseField->sendAction();
    inspector->startChannelField->setStringValue("600");
    inspector->startChannelField->sendAction();
    // The field shows the limit that was applied, not the 600 typed.
    EXPECT_EQ(inspector->startChannelField->stringValue(), "512");
    EXPECT_EQ(plugin->settings().colorMode, 3);
    EXPECT_EQ(plugin->settings().pixelsPerUniverse, 128);
    inspector->uninspectAll();

    plugin->setCopySize(0, -3);
    EXPECT_EQ(plugin->widthField()->stringValue(), "1");
    plugin->widthField()->setStringValue("16");
    plugin->heightField()->setStringValue("9");
    // Only the width field sends its action, but the new height is taken too: the action reads
    // both fields.
    plugin->widthField()->sendAction();
    EXPECT_EQ(plugin->copySize(), gfx::Size(16, 9));

    Value snap = plugin->createSnapshot();
    EXPECT_EQ(snap["size"].toString(), "{16, 9}");
    auto reopened = VideoToDMX::make();
    reopened->loadSnapshot(snap);
    EXPECT_EQ(reopened->copySize(), gfx::Size(16, 9));
    EXPECT_EQ(reopened->settings().colorMode, 3);
    EXPECT_EQ(reopened->settings().startChannel, 512);
    // Loaded over a plug-in that already holds good settings, which shows what becomes of bad
    // ones. Mode -1 and a NaN pixel count leave 3 and 128 in place, while the size is brought into
    // range side by side: 2000000000 becomes 512 and 0 becomes 1.
    snap.set("colorMode", Value(-1));
    snap.set("portIndex", Value(-2));
    snap.set("pixelsPerUniverse", Value(NAN));
    snap.set("size", Value("{2000000000, 0}"));
    reopened->loadSnapshot(snap);
    EXPECT_EQ(reopened->settings().colorMode, 3);
    EXPECT_EQ(reopened->portIndex(), 0);
    EXPECT_EQ(reopened->settings().pixelsPerUniverse, 128);
    EXPECT_EQ(reopened->copySize(), gfx::Size(512, 1));
    // TearDown closes only the fixture's own plug-in, so this second one has to be closed here,
    // while the test's manager still exists.
    reopened->prepareToBeDeleted();
}
