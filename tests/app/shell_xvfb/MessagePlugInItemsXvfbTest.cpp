// The message display, the performance display and the HID input plug-in made from the Plugins
// tab: the displays' type pop-ups, Pause and Clear and the HID input's device pop-up (on the fake
// HID backend) are item controls that oscsend moves through a receiver set from a right press,
// and that keep value, receiver, sender and preset through a save and a reopen by another process.

#include "app/plugins/hid/HIDInputPlugin.h"
#include "app/plugins/utility/CommDisplay.h"
#include "app/plugins/utility/Performance.h"
#include "platform/hid/FakeHIDBackend.h"
#include "platform/hid/KXHIDManager.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"
#include "tests/platform/hid/HIDDescriptors.h"

namespace {
using pluginitems::openPlugIn;
using pluginitems::Row;

// A display's type pop-up (OSC chooses `item`), its Pause and its Clear, each named after its
// OSC leaf (a name of its own in each test: the address space outlives a test).
template <class P>
std::vector<Row> typePauseClearRows(const std::string& prefix, const char* item) {
    auto of = [](KXPlugin& p) -> P& { return dynamic_cast<P&>(p); };
    return {
        {prefix + "type", [of](KXPlugin& p) { return Ref<KXUIObject>(of(p).typeModel()); }, item},
        {prefix + "pause", [of](KXPlugin& p) { return Ref<KXUIObject>(of(p).pauseModel()); }, "", "f 1"},
        {prefix + "clear", [of](KXPlugin& p) { return Ref<KXUIObject>(of(p).clearModel()); }, "", "f 1", true, false}};
}

const std::vector<Row>& displayRows() {
    static const std::vector<Row> table = typePauseClearRows<CommDisplay>("", "OSC");
    return table;
}

const std::vector<Row>& performanceRows() {
    static const std::vector<Row> table = typePauseClearRows<Performance>("timing", "Source");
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

// Before, the type pop-up, Pause and Clear were plain window-system controls: no item control
// showed their models, so the right press found none.
TEST(MessagePlugInItemsXvfbTest, ThePerformanceDisplaysControlsAreItemControlsKeptThroughAReopen) {
    pluginitems::Session s;
    ASSERT_TRUE(s.ready());
    Ref<Performance> perf = openPlugIn<Performance>(s, "Performance");
    ASSERT_TRUE(perf);
    for (const Row& row : performanceRows())
        pluginitems::driveRow(*s.app, s.osc, perf->contentView(), row, row.model(*perf));
    EXPECT_EQ(perf->shown(), Performance::Shown::Source);
    EXPECT_TRUE(perf->paused());
    // Paused, nothing is sampled after Clear.
    EXPECT_TRUE(s.app->runUntil([&] { return perf->keys().empty(); }, 20)) << "Clear kept the history";
    pluginitems::saveAndReopen(*s.c, *perf, performanceRows(),
                               "MessagePlugInItemsXvfbTest.DISABLED_PerformanceReopened", "PerformanceItems");
}

TEST(MessagePlugInItemsXvfbTest, DISABLED_PerformanceReopened) {
    pluginitems::reopenAndCompare<Performance>(performanceRows(), "PerformanceItems");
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
