// The message display and the HID input plug-in made from the Plugins tab: the display's
// message-type pop-up, Pause and Clear and the HID input's device pop-up (on the fake HID
// backend) are item controls that oscsend moves through a receiver set from a right press, and
// that keep value, receiver, sender and preset through a save and a reopen by another process.

#include "app/plugins/hid/HIDInputPlugin.h"
#include "app/plugins/utility/CommDisplay.h"
#include "platform/hid/FakeHIDBackend.h"
#include "platform/hid/KXHIDManager.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"
#include "tests/platform/hid/HIDDescriptors.h"

namespace {
using pluginitems::openPlugIn;
using pluginitems::Row;

CommDisplay& displayOf(KXPlugin& p) { return dynamic_cast<CommDisplay&>(p); }

const std::vector<Row>& displayRows() {
    static const std::vector<Row> table{
        {"type", [](KXPlugin& p) { return Ref<KXUIObject>(displayOf(p).typeModel()); }, "OSC"},
        {"pause", [](KXPlugin& p) { return Ref<KXUIObject>(displayOf(p).pauseModel()); }, "", "f 1"},
        {"clear", [](KXPlugin& p) { return Ref<KXUIObject>(displayOf(p).clearModel()); }, "", "f 1", true, false}};
    return table;
}

const std::vector<Row>& hidRows() {
    static const std::vector<Row> table{
        {"device", [](KXPlugin& p) { return Ref<KXUIObject>(dynamic_cast<HIDInputPlugin&>(p).deviceModel()); },
         "Knobs - Multi-axis Controller"}};
    return table;
}

// A knob box on the fake HID backend, in both processes.
void plugAKnobBox() {
    auto backend = std::make_unique<hid::FakeHIDBackend>();
    backend->plug(hidfixtures::device("k", "Knobs", 7, hidfixtures::kKnobBox));
    KXHIDManager::useBackend(std::move(backend));
}
}  // namespace

TEST(MessagePlugInItemsXvfbTest, TheMessageDisplaysControlsAreItemControlsKeptThroughAReopen) {
    pluginitems::Session s;
    ASSERT_TRUE(s.ready());
    Ref<CommDisplay> display = openPlugIn<CommDisplay>(s, "Comm Display");
    ASSERT_TRUE(display);
    for (const Row& row : displayRows()) {
        pluginitems::driveRow(*s.app, s.osc, display->contentView(), row, row.model(*display));
        // The OSC that moved the type and Pause is listed; Clear empties the list.
        if (row.name == "pause") {
            EXPECT_TRUE(s.app->runUntil([&] { return !display->entries().empty(); }, 20));
        }
    }
    EXPECT_EQ(display->kind(), CommDisplay::Kind::OSC);
    EXPECT_TRUE(display->paused());
    EXPECT_TRUE(s.app->runUntil([&] { return display->entries().empty(); }, 20)) << "Clear kept the list";
    pluginitems::saveAndReopen(*s.c, *display, displayRows(), "MessagePlugInItemsXvfbTest.DISABLED_DisplayReopened",
                               "DisplayItems");
}

TEST(MessagePlugInItemsXvfbTest, DISABLED_DisplayReopened) {
    pluginitems::reopenAndCompare<CommDisplay>(displayRows(), "DisplayItems");
}

TEST(MessagePlugInItemsXvfbTest, TheHIDInputsDevicePopUpIsAnItemControlKeptThroughAReopen) {
    plugAKnobBox();
    pluginitems::Session s;
    ASSERT_TRUE(s.ready());
    Ref<HIDInputPlugin> hid = openPlugIn<HIDInputPlugin>(s, "HID Input");
    ASSERT_TRUE(hid);
    for (const Row& row : hidRows()) pluginitems::driveRow(*s.app, s.osc, hid->contentView(), row, row.model(*hid));
    ASSERT_TRUE(s.app->runUntil([&] { return hid->hidDevice() != nullptr; }, 10)) << "OSC chose no device";
    EXPECT_EQ(hid->hidDevice()->JEXOName(), "Knobs");
    pluginitems::saveAndReopen(*s.c, *hid, hidRows(), "MessagePlugInItemsXvfbTest.DISABLED_HIDReopened", "HIDItems");
}

TEST(MessagePlugInItemsXvfbTest, DISABLED_HIDReopened) {
    plugAKnobBox();
    pluginitems::reopenAndCompare<HIDInputPlugin>(hidRows(), "HIDItems");
}
