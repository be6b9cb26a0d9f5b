// The clock pickers of a data looper's and a cue list's windows and the reference-time pop-up of
// a timecode window, opened from the Plugins tab's new-plug-in menu, are item pop-ups: a right
// press inspects each, its item-name receiver chooses an entry from a message oscsend sends, and
// a second process that reopens the saved project finds each one's choice, receiver, sender and
// preset again.

#include <gtest/gtest.h>

#include "app/plugins/cues/CuesPlugin.h"
#include "app/plugins/looper/DataLooper.h"
#include "app/plugins/looper/DataLooperViews.h"
#include "app/plugins/timecode/TimecodePlugin.h"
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

Ref<TimecodePlugin> theTimecode() {
    for (const Ref<KXPlugin>& p : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        if (auto tc = std::dynamic_pointer_cast<TimecodePlugin>(p)) return tc;
    return nullptr;
}

Ref<KXUIObject> pickerOf(const std::string& key) {
    if (key == "timecode") return theTimecode() ? theTimecode()->refTimesModel() : nullptr;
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
    auto tc = std::dynamic_pointer_cast<TimecodePlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "Timecode"));
    Ref<KXPlugin> second = shellxvfb::newPluginFromThePluginsTab(*c, "Clock");
    ASSERT_TRUE(looper && cues && tc && second);
    for (const Ref<KXPlugin>& p : std::initializer_list<Ref<KXPlugin>>{looper, cues, tc})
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

    // The cue list's and the timecode's are item pop-ups of their windows; the reference time
    // in force follows the time, so its choice is not compared after the reopen. Both times lie
    // ahead of the time (0 without a source), so none is in force to take the choice back.
    Ref<TimecodePluginRefTime> earlier = tc->createRefTime();
    Ref<TimecodePluginRefTime> later = tc->createRefTime();
    ASSERT_TRUE(earlier && later);
    earlier->setTime(1800);
    later->setTime(3600);
    tc->sortRefTimes();
    tc->populateRefTimesPUB();
    ASSERT_EQ(tc->refTimesModel()->menuItemCount(), 2);
    const std::string laterTitle = tc->refTimesModel()->allItemNames().back();
    using itemtable::Row;
    const std::vector<Row> rows = {{"looper", looper->clockPopUp(), "", [] { return true; }},
                                   {"cues", cues->syncPicker(), "s '" + wanted + "'",
                                    [&] { return cues->timeCodeClockReceiverMode() == TimeCodeClockReceiver::kClock; }},
                                   {"timecode", tc->refTimesModel(), "s '" + laterTitle + "'",
                                    [&] { return tc->refTimesModel()->titleOfSelectedItem() == laterTitle; }, false}};
    itemtable::driveTable(*app, cues->contentView(), {rows[1]}, osc);
    itemtable::driveTable(*app, tc->contentView(), {rows[2]}, osc);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(cues->syncPicker()->titleOfSelectedItem(), wanted);
    itemtable::writeHeld(rows, heldFile(testenv::homeFolder()));
    itemtable::saveAndReopenElsewhere(*c, kProject, kHome,
                                      "PickerItemsXvfbTest.DISABLED_ReopenedPickersHoldWhatWasSaved");
}

// The second process, started by the test above on its home.
TEST(PickerItemsXvfbTest, DISABLED_ReopenedPickersHoldWhatWasSaved) {
    Ref<AppController> c = itemtable::reopen(kHome, kProject, [] {
        return theLooper() && theCueList() && theTimecode() && theCueList()->syncPicker()->titleOfSelectedItem() != "-";
    });
    ASSERT_TRUE(c && theLooper() && theCueList());
    itemtable::expectHeld(heldFile(std::getenv(kHome)), pickerOf);
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
