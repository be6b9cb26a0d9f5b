// The cue list on a real X server: the Plugins tab's new-plug-in menu makes a "Cue List" whose
// window shows the outline of its five default cues; + adds a cue one second after the last,
// a click selects a row and − deletes it; the pause button, the time slider and the next-cue
// button move the timeline, whose label and published value follow; a clock picked in the
// sync pop-up makes it count measures; Export… and Import… write and read a CSV file through
// their panels; the list is saved and restored with the project's plug-ins.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/shell/startup/AppController.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
// The texts of a column's cells, row by row, as the outline's data source answers them.
std::vector<std::string> column(KXNSOutlineView& outline, const char* id) {
    std::vector<std::string> out;
    ui::TableColumn* col = nullptr;
    for (auto& c : outline.tableColumns())
        if (c->identifier() == id) col = c.get();
    auto ds = outline.outlineDataSource();
    if (!col || !ds) return out;
    for (long row = 0; row < outline.numberOfRows(); ++row)
        out.push_back(ds->objectValueForTableColumnByItem(&outline, col, outline.itemAtRow(row)).toString());
    return out;
}
// The button of that title among the view's subviews, at any depth.
Ref<ui::Button> buttonTitled(ui::View& view, const std::string& title) {
    for (auto& sub : view.subviews()) {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(sub); b && b->title() == title) return b;
        if (auto found = buttonTitled(*sub, title)) return found;
    }
    return nullptr;
}
}  // namespace

TEST(CueListXvfbTest, NewCueListFromThePluginsTabAddsAndDeletesRows) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    CuesPlugin::setSuppressDeleteWarning(false);
    setAlertTestAnswer(kAlertDefaultReturn);

    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    ASSERT_TRUE(shellxvfb::chooseNewPlugin(*section, "Cue List"));
    auto lists = CuesPlugin::livePlugins();
    ASSERT_EQ(lists.size(), 1u);
    Ref<CuesPlugin> plugin = lists.front();
    EXPECT_EQ(plugin->pluginName(), "Cue List 1");
    if (!plugin->dragTabWindow()) plugin->openInNewWindow();
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));

    Ref<KXNSOutlineView> outline = plugin->outlineView();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->window(), window.get());
    CuesPlugin::PanelControls controls = plugin->panelControls();
    ASSERT_TRUE(controls.add && controls.remove && controls.timeLabel);
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 5; }, 10));
    EXPECT_EQ(column(*outline, "time"),
              (std::vector<std::string>{"00:00:00.00", "00:00:15.00", "00:00:30.00", "00:00:45.00", "00:01:00.00"}));
    EXPECT_EQ(column(*outline, "target"), std::vector<std::string>(5, "Float 1"));
    EXPECT_EQ(column(*outline, "value")[2], "0.5");

    // + with nothing selected: a cue one second after the last, selected.
    // (the bar's buttons are platform push buttons: pressed as the other panel tests press them)
    controls.add->performClick();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 6; }, 10));
    EXPECT_EQ(column(*outline, "time").back(), "00:01:01.00");
    EXPECT_EQ(column(*outline, "name").back(), "Cue 6");
    ASSERT_TRUE(app->runUntil([&] { return outline->selectedRow() == 5; }, 10));

    // A click on the second row selects it; − deletes it after the warning's "Yes".
    const gfx::Rect second = outline->rectOfRow(1);
    shellxvfb::click(*window, *outline, {second.midX(), second.midY()});
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{1}));
    controls.remove->performClick();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 5; }, 10));
    EXPECT_EQ(column(*outline, "time")[1], "00:00:30.00");

    // Paused and moved to 20 s: the label counts down to the cue at 30 s and "Float 1" holds
    // the value a third of the way from 0.25 to 0.5.
    ASSERT_TRUE(controls.pause && controls.next && controls.timeSlider);
    controls.pause->performClick();
    EXPECT_TRUE(plugin->paused());
    // The slider takes the timeline's range from the pass.
    ASSERT_TRUE(app->runUntil([&] { return controls.timeSlider->maxValue() >= 61; }, 10));
    controls.timeSlider->setValue(20);
    controls.timeSlider->sendAction();
    EXPECT_TRUE(app->runUntil([&] { return controls.timeLabel->stringValue() == "-00:00:10.00"; }, 10))
        << controls.timeLabel->stringValue();
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Cue List 1/Float 1");
    ASSERT_TRUE(node);
    EXPECT_TRUE(app->runUntil(
        [&] {
            auto v = node->lastReceivedValue();
            return v && std::fabs(v->calculateDoubleValue() - (0.25 + 0.25 / 3)) < 1e-4;
        },
        10));

    // The next-cue button: the cue at 30 s; the label counts down to the one at 45 s.
    controls.next->performClick();
    EXPECT_TRUE(app->runUntil([&] { return controls.timeLabel->stringValue() == "-00:00:15.00"; }, 10))
        << controls.timeLabel->stringValue();
    EXPECT_TRUE(app->runUntil([&] { return std::fabs(controls.timeSlider->value() - 30) < 1e-6; }, 10));

    // A clock made from the same menu and picked in the list's sync pop-up: the list counts
    // measures and its outline shows them.
    ASSERT_TRUE(shellxvfb::chooseNewPlugin(*section, "Clock"));
    Ref<ui::PopUpButton> picker = plugin->clockReceiver()->popUpButton();
    ASSERT_TRUE(picker);
    const auto titles = picker->itemTitles();
    const auto clockEntry = std::find(titles.begin(), titles.end(), "Clock 1");
    ASSERT_NE(clockEntry, titles.end());
    picker->noteActivated(int(clockEntry - titles.begin()));
    EXPECT_EQ(plugin->timeCodeClockReceiverMode(), TimeCodeClockReceiver::kClock);
    EXPECT_EQ(plugin->timeSignatureMode(), CueTimeSignatureMode::Measures);
    EXPECT_TRUE(app->runUntil([&] { return column(*outline, "time").front() == "1:1:1"; }, 10))
        << column(*outline, "time").front();

    // Export… writes the file chosen in its panel; Import… reads it back after the warning.
    const std::string csv = ::testing::TempDir() + "/cues-xvfb-" + std::to_string(getpid()) + ".csv";
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{csv}; });
    Ref<ui::Button> exportButton = buttonTitled(*plugin->contentView(), "Export\u2026");
    Ref<ui::Button> importButton = buttonTitled(*plugin->contentView(), "Import\u2026");
    ASSERT_TRUE(exportButton && importButton);
    exportButton->performClick();
    std::ifstream written(csv);
    std::stringstream text;
    text << written.rdbuf();
    const std::string header = "Measures " + std::to_string(plugin->clockBeatsPerMeasure()) + ":" +
                               std::to_string(plugin->clockDivisions()) + ",Target,Value,Title\n";
    EXPECT_NE(text.str().find("#Cue List 1\n" + header), std::string::npos) << text.str();
    plugin->deleteCues({plugin->cues().back()});
    ASSERT_EQ(plugin->cues().size(), 4u);
    importButton->performClick();
    EXPECT_TRUE(app->runUntil([&] { return plugin->cues().size() == 5; }, 10));
    ui::SavePanel::setTestHandler({});

    // Saved with the project's plug-ins and made again from the snapshot.
    Ref<ProjPlugins> plugins = ProjPlugins::singleton();
    ASSERT_TRUE(plugins);
    Value saved = plugins->createSnapshot();
    plugins->deleteAllPlugins();
    app->processEvents(0.05);
    EXPECT_TRUE(CuesPlugin::livePlugins().empty());
    plugins->loadSnapshot(saved);
    lists = CuesPlugin::livePlugins();
    ASSERT_EQ(lists.size(), 1u);
    std::vector<double> times;
    for (auto& cue : lists.front()->cues()) times.push_back(cue->startTime());
    EXPECT_EQ(times, (std::vector<double>{0, 30, 45, 60, 61}));
    clearAlertTestAnswer();
    plugins->deleteAllPlugins();
}
