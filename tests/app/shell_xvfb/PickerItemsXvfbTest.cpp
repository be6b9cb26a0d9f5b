// The clock pickers of a data looper's and a cue list's windows, opened from the Plugins tab's
// new-plug-in menu, are item pop-ups: a right press inspects each, its item-name receiver chooses
// a clock from a message oscsend sends, and a second process that reopens the saved project finds
// each picker's choice, receiver, sender and preset again.

#include <gtest/gtest.h>

#include "app/plugins/cues/CuesPlugin.h"
#include "app/plugins/looper/DataLooper.h"
#include "app/plugins/looper/DataLooperViews.h"
#include "app/uiviews/glviews/PopUpButtonUIObjectView.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"

namespace {
constexpr const char* kHome = "JEXO_PICKER_ITEMS_HOME";
constexpr const char* kProject = "Picker Items";

std::string heldFile(const std::string& home) { return home + "/pickers-held.txt"; }

Ref<DataLooper> theLooper() {
    auto loopers = DataLooper::liveLoopers();
    return loopers.empty() ? nullptr : loopers.front();
}

Ref<CuesPlugin> theCueList() {
    auto lists = CuesPlugin::livePlugins();
    return lists.empty() ? nullptr : lists.front();
}

Ref<KXUIObject> pickerOf(const std::string& key) {
    if (key == "looper") return theLooper() ? theLooper()->clockPopUp() : nullptr;
    if (key == "cues") return theCueList() ? theCueList()->syncPicker() : nullptr;
    return nullptr;
}
}  // namespace

TEST(PickerItemsXvfbTest, TheLoopersAndTheCueListsClockPickersAreItemPopUpsThatOSCChoosesAndAReopenKeeps) {
    Ref<AppController> c = itemtable::launch();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    itemtable::OSCFeed osc;
    ASSERT_TRUE(osc.open());
    ASSERT_TRUE(shellxvfb::newPluginFromThePluginsTab(*c, "Clock"));
    auto looper = std::dynamic_pointer_cast<DataLooper>(shellxvfb::newPluginFromThePluginsTab(*c, "Data Looper"));
    auto cues = std::dynamic_pointer_cast<CuesPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "Cue List"));
    Ref<KXPlugin> second = shellxvfb::newPluginFromThePluginsTab(*c, "Clock");
    ASSERT_TRUE(looper && cues && second);
    for (const Ref<KXPlugin>& p : std::initializer_list<Ref<KXPlugin>>{looper, cues})
        if (!p->dragTabWindow()) p->openInNewWindow();
    const std::string wanted = second->pluginName();

    // The looper's pop-up is a GL view of its panel: a right press there inspects its model.
    auto panel = std::dynamic_pointer_cast<DataLooperPanel>(looper->panel());
    ASSERT_TRUE(panel && panel->clockPicker());
    EXPECT_EQ(panel->clockPicker()->popUp(), looper->clockPopUp());
    const Ref<DataLooperGLView>& gl = panel->glView();
    ASSERT_TRUE(app->runUntil([&] { return gl->window() && gl->window()->isExposed(); }, 10));
    const double m = gl->localToBackingBoundsMultiplier();
    const gfx::Rect r = panel->clockPicker()->convertRectToContainer(panel->clockPicker()->bounds());
    PopUpButtonUIObject::uninspectAll();
    shellxvfb::rightClickMenu(*gl->window(), gl->convertPointToView({r.midX() / m, r.midY() / m}, nullptr));
    EXPECT_TRUE(app->runUntil([&] { return PopUpButtonUIObject::firstInspectedObject() == looper->clockPopUp(); }, 10))
        << "a right press inspects the looper's clock pop-up";
    PopUpButtonUIObject::uninspectAll();
    itemtable::bind(*looper->clockPopUp(), "looper");
    ASSERT_TRUE(osc.send(itemtable::addressOf("looper"), "s '" + wanted + "'"));
    EXPECT_TRUE(app->runUntil([&] { return looper->clockReceiver()->desiredName() == wanted; }, 20));

    // The cue list's is an item pop-up of its window.
    using itemtable::Row;
    const std::vector<Row> rows = {{"looper", looper->clockPopUp(), "", [] { return true; }},
                                   {"cues", cues->syncPicker(), "s '" + wanted + "'", [&] {
                                        return cues->timeCodeClockReceiverMode() == TimeCodeClockReceiver::kClock;
                                    }}};
    itemtable::driveTable(*app, cues->contentView(), {rows[1]}, osc);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(cues->syncPicker()->titleOfSelectedItem(), wanted);
    itemtable::writeHeld(rows, heldFile(testenv::homeFolder()));
    itemtable::saveAndReopenElsewhere(*c, kProject, kHome,
                                      "PickerItemsXvfbTest.DISABLED_ReopenedPickersHoldWhatWasSaved");
}

// The second process, started by the test above on its home.
TEST(PickerItemsXvfbTest, DISABLED_ReopenedPickersHoldWhatWasSaved) {
    Ref<AppController> c = itemtable::reopen(kHome, kProject, [] {
        return theLooper() && theCueList() && theCueList()->syncPicker()->titleOfSelectedItem() != "-";
    });
    ASSERT_TRUE(c && theLooper() && theCueList());
    itemtable::expectHeld(heldFile(std::getenv(kHome)), pickerOf);
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
