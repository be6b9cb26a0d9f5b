// Plug-in windows that offer a start: the frame-sharing output lists the taps in a table with a
// check box each from its first showing, or says why it cannot; the DMX fixtures, OSCQuery client and control surface windows,
// empty at first, say to inspect them, and their inspect buttons open their options in the
// workspace inspector, where the DMX fixtures' plus button adds a placement of fixtures.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/devices/DMXFixtureDefinition.h"
#include "app/devices/DMXFixturesController.h"
#include "app/devices/DMXFixturesInspectors.h"
#include "app/devices/DMXFixturesPlugin.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/windows/BottomBarPlusMinusSprocket.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/plugins/framesharing/SyphonOutput.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using namespace shellxvfb;

namespace {
// The plug-in's window, on screen (null, and the test told, when it does not show).
Ref<DragTabWindow> shownWindow(ui::Application& app, const Ref<KXPlugin>& plugin) {
    Ref<DragTabWindow> window = plugin ? plugin->dragTabWindow() : nullptr;
    if (!window || !app.runUntil([&] { return window->isExposed(); }, 10)) {
        ADD_FAILURE() << "no window on screen";
        return nullptr;
    }
    return window;
}

// The workspace chain's inspector of that name, its pane in the workspace window.
Ref<InspectorObject> workspaceInspectorNamed(ui::Application& app, AppController& c, const std::string& name) {
    Ref<InspectorObject> found;
    app.runUntil(
        [&] {
            for (const auto& e :
                 InspectorChainManager::mainInstance()->workspaceChain()->itemArray()->lockCreateArrayCopy())
                if (auto i = std::dynamic_pointer_cast<InspectorObject>(e);
                    i && i->name() == name && i->objectView() && i->objectView()->window() == c.workspaceWindow().get())
                    found = i;
            return found != nullptr;
        },
        10);
    return found;
}

// The tap names the frame-sharing output's table shows, top down.
std::vector<std::string> tapRows(SyphonOutput& output) {
    std::vector<std::string> rows;
    Ref<KXNSTableView> table = output.tableView.lock();
    Ref<ui::TableColumn> names = output.nameColumn.lock();
    for (long row = 0; table && names && row < table->numberOfRows(); ++row)
        rows.push_back(table->dataSourceValueForColumnRow(names.get(), row).toString());
    return rows;
}
long rowOfTap(SyphonOutput& output, const std::string& name) {
    const std::vector<std::string> rows = tapRows(output);
    const auto at = std::find(rows.begin(), rows.end(), name);
    return at == rows.end() ? -1 : long(at - rows.begin());
}
// A click in the middle of a row's "On" box.
void clickOnBox(ui::Window& window, SyphonOutput& output, long row) {
    Ref<KXNSTableView> table = output.tableView.lock();
    const gfx::Rect cell = table->frameOfCellAtColumn(table->columnWithIdentifier("enable"), row);
    click(window, *table, {cell.midX(), cell.midY()});
}

// Pixels much darker than the panel's grey: text drawn on it.
int darkPixels(const Ref<ui::View>& view) {
    Ref<ui::Image> shot = view->grab();
    int dark = 0;
    for (int y = 0; shot && y < shot->height(); ++y)
        for (int x = 0; x < shot->width(); ++x) dark += (shot->rgbaAt(x, y) >> 24) < 0x40;
    return dark;
}
}  // namespace

// The frame-sharing output's tap table lists every tap from its first showing, and a click in
// a row's "On" box publishes that tap, the same in a second such plug-in; where frame sharing
// is not available (its folder cannot be made) the window shows the page that says so.
TEST(PluginWindowsStartXvfbTest, TheFrameSharingOutputShowsItsTapTableOrWhyItCannot) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("jexo-frames-start-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("JEXO_FRAMESHARING_DIR", dir.c_str(), 1);
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(newLayerFromTheLayersTab(*app, *c));
    auto output = std::dynamic_pointer_cast<SyphonOutput>(newPluginFromThePluginsTab(*c, "Syphon Output"));
    ASSERT_TRUE(output);
    Ref<DragTabWindow> window = shownWindow(*app, output);
    ASSERT_TRUE(window);
    Ref<KXNSTabView> pages = output->snowTabView.lock();
    Ref<KXNSTableView> table = output->tableView.lock();
    ASSERT_TRUE(pages && table);
    EXPECT_EQ(pages->selectedTabViewItem()->identifier(), "taps");
    EXPECT_EQ(table->window(), window.get());
    std::vector<std::string> header;
    for (const auto& column : table->tableColumns()) header.push_back(column->title());
    EXPECT_EQ(header, (std::vector<std::string>{"Tap", "On"}));
    ASSERT_TRUE(app->runUntil([&] { return tapRows(*output) == output->tapNames(); }, 10))
        << "the table lists " << tapRows(*output).size() << " of " << output->tapNames().size() << " taps";
    const long row = rowOfTap(*output, "Main Output");
    ASSERT_GE(row, 0) << "no row for Main Output";

    auto second = std::dynamic_pointer_cast<SyphonOutput>(newPluginFromThePluginsTab(*c, "Syphon Output"));
    ASSERT_TRUE(second && second->tableView.lock());
    for (const bool on : {true, false}) {
        clickOnBox(*window, *output, row);
        EXPECT_EQ(KXTapSend::findTapNamed("Main Output")->enableSyphon(), on);
        for (const Ref<SyphonOutput>& each : {output, second}) {
            Ref<KXNSTableView> t = each->tableView.lock();
            const long column = t->columnWithIdentifier("enable");
            EXPECT_EQ(t->dataSourceValueForColumnRow(t->tableColumns()[size_t(column)].get(), row).toInt(-1),
                      on ? 1 : 0);
        }
    }

    // A folder that cannot be made: the first page, saying why.
    const std::filesystem::path file = dir / "a-file";
    std::ofstream(file) << "x";
    ::setenv("JEXO_FRAMESHARING_DIR", (file / "frames").c_str(), 1);
    auto none = std::dynamic_pointer_cast<SyphonOutput>(newPluginFromThePluginsTab(*c, "Syphon Output"));
    ASSERT_TRUE(none);
    Ref<DragTabWindow> noneWindow = shownWindow(*app, none);
    ASSERT_TRUE(noneWindow);
    Ref<KXNSTabView> nonePages = none->snowTabView.lock();
    ASSERT_TRUE(nonePages);
    EXPECT_EQ(nonePages->selectedTabViewIndex(), 0);
    std::string said;
    for (const auto& v : nonePages->selectedTabViewItem()->view()->subviews())
        if (auto label = std::dynamic_pointer_cast<ui::TextField>(v); label && label->window() == noneWindow.get())
            said += label->stringValue() + " ";
    EXPECT_NE(said.find("Frame sharing is not available"), std::string::npos) << said;
    EXPECT_FALSE(none->tableView.lock()->window()) << "the tap table shows without frame sharing";

    ::setenv("JEXO_FRAMESHARING_DIR", dir.c_str(), 1);
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
    std::filesystem::remove_all(dir);
}

TEST(PluginWindowsStartXvfbTest, TheInspectButtonOpensEachPanelsOptions) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::pair<const char*, const char*> kinds[] = {{"DMX Fixtures", "DMX Fixtures Inspector"},
                                                         {"OSCQuery Client", "OSCQuery Client Options"},
                                                         {"Control Surface", "Control Surface Options"}};
    for (const auto& [kind, options] : kinds) {
        SCOPED_TRACE(kind);
        Ref<KXPlugin> plugin = newPluginFromThePluginsTab(*c, kind);
        Ref<DragTabWindow> window = shownWindow(*app, plugin);
        ASSERT_TRUE(window);
        // The empty panel's hint: text in the panel's view of items.
        Ref<UIBuilderView> items = findSubview<UIBuilderView>(plugin->contentView());
        ASSERT_TRUE(items);
        EXPECT_GT(darkPixels(items), 20) << "the empty panel says nothing";
        Ref<DragTabWindowContentView> content = window->dragTabContentView()->selfRef<DragTabWindowContentView>();
        content->updateSpritesIfNeeded();
        ASSERT_TRUE(content->inspectSprite() && !content->inspectSprite()->hidden());
        clickSprite(*window, *content, *content->inspectSprite());
        Ref<InspectorObject> inspector = workspaceInspectorNamed(*app, *c, options);
        ASSERT_TRUE(inspector) << "no " << options << " in the workspace inspector";

        // The fixtures' plus button adds a placement of fixtures.
        if (auto fixtures = std::dynamic_pointer_cast<DMXFixturesPlugin>(plugin)) {
            auto panel = std::dynamic_pointer_cast<DMXFixturesControllerInspector>(inspector);
            ASSERT_TRUE(panel && panel->universesPlusMinusBar());
            const Ref<DMXFixtureDefinition>& definition = fixtures->fixturesController()->definition();
            const size_t before = definition->universeLayouts().size();
            const Ref<BottomBarPlusMinusSprocket>& bar = panel->universesPlusMinusBar();
            bar->updateSpritesIfNeeded();
            const gfx::Rect plus = bar->newButton()->rect();
            ASSERT_TRUE(bar->spriteManager()->localMouseDown({plus.midX(), plus.midY()}, 0));
            bar->spriteManager()->localMouseUp({plus.midX(), plus.midY()});
            EXPECT_EQ(definition->universeLayouts().size(), before + 1);
        }
    }
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
