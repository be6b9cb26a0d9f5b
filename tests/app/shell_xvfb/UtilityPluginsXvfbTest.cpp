// The small plug-ins on a real X server: the Plugins tab's new-plug-in menu makes a sticky note,
// a message display and a performance display, each in its own window: the note shows its text
// on the theme's grey, the message display lists a message that liblo's oscsend sent to
// 127.0.0.1, and the performance display draws a graph row for the canvas and for a test
// pattern layer.

#include <gtest/gtest.h>

#include "app/devices/J5OSCManager.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/utility/CommDisplay.h"
#include "app/plugins/utility/Performance.h"
#include "app/plugins/utility/PerformanceGraphView.h"
#include "app/plugins/utility/StickyPlugin.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
// The screen pixel at a point of a view (0xRRGGBB).
uint32_t screenPixel(const ui::View& view, gfx::Point inView) {
    const gfx::Point inWindow = view.convertPointToView(inView, nullptr);
    const gfx::Rect onScreen = view.window()->convertRectToScreen(gfx::Rect(inWindow.x, inWindow.y, 1, 1));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const std::vector<uint32_t> px =
        xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.origin.y - 1), 1, 1);
    return px.empty() ? 0xFFFFFFFF : px[0] & 0xFFFFFF;
}

bool near(uint32_t rgb, int r, int g, int b, int tolerance = 16) {
    return std::abs(int(rgb >> 16 & 0xFF) - r) <= tolerance && std::abs(int(rgb >> 8 & 0xFF) - g) <= tolerance &&
           std::abs(int(rgb & 0xFF) - b) <= tolerance;
}

// Makes a plug-in from the tab's new-plug-in menu and waits for its window on screen.
template <class T>
Ref<T> makeFromMenu(ProjPluginsView& section, const std::string& type) {
    const Ref<ui::PopUpButton>& menu = section.newPluginMenu();
    const auto titles = menu->itemTitles();
    auto item = std::find(titles.begin(), titles.end(), type);
    if (item == titles.end()) {
        ADD_FAILURE() << type << " is not in the new-plug-in menu";
        return nullptr;
    }
    menu->noteActivated(int(item - titles.begin()));
    Ref<T> made;
    for (const auto& plugin : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        if (auto p = std::dynamic_pointer_cast<T>(plugin)) made = p;
    Ref<DragTabWindow> window = made ? made->dragTabWindow() : nullptr;
    if (!window) {
        ADD_FAILURE() << type << " has no window";
        return nullptr;
    }
    if (!ui::Application::sharedApplication()->runUntil(
            [&] { return window->isVisible() && window->isExposed() && window->selectedController() == made; }, 10))
        ADD_FAILURE() << type << "'s window is not on screen";
    return made;
}
}  // namespace

TEST(UtilityPluginsXvfbTest, EachSmallPlugInOpensItsWindowFromTheMenu) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);

    // The sticky note: typed text on the theme's grey (0.552941 → 141).
    Ref<StickyPlugin> sticky = makeFromMenu<StickyPlugin>(*section, "Sticky");
    ASSERT_TRUE(sticky);
    Ref<ui::TextView> note = sticky->textView();
    ASSERT_TRUE(note && note->window() == sticky->dragTabWindow().get());
    note->setString("Encore: track 9");
    note->setNeedsDisplay(true);
    EXPECT_TRUE(app->runUntil(
        [&] {
            return near(screenPixel(*note, {note->bounds().maxX() - 20, 10}), 141, 141, 141);
        },
        10))
        << std::hex << screenPixel(*note, {note->bounds().maxX() - 20, 10});
    EXPECT_EQ(sticky->createSnapshot()["isEditable"].toBool(false), true);
    KXPlugin::inspectThisObject(sticky);
    Ref<StickyPluginOptionsInspector> stickyInspector = StickyPluginOptionsInspector::shared();
    EXPECT_TRUE(app->runUntil(
        [&] { return stickyInspector->chain() != nullptr && stickyInspector->titleText() == "(Sticky 1)"; }, 10));

    // The message display: OSC picked from its window's pop-up, a message from oscsend listed.
    Ref<CommDisplay> display = makeFromMenu<CommDisplay>(*section, "Comm Display");
    ASSERT_TRUE(display);
    const auto kinds = display->typePopUpButton()->itemTitles();
    auto osc = std::find(kinds.begin(), kinds.end(), "OSC");
    ASSERT_NE(osc, kinds.end());
    display->typePopUpButton()->noteActivated(int(osc - kinds.begin()));
    EXPECT_EQ(display->kind(), CommDisplay::Kind::OSC);
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "utility");
    ASSERT_TRUE(input);
    ASSERT_EQ(devtest::oscsend(input->port(), "/utility/hello", "f", "0.5"), 0);
    EXPECT_TRUE(app->runUntil([&] { return display->shownText() == "0.5 : /utility/hello\n"; }, 20))
        << display->shownText();
    EXPECT_EQ(display->contentsField()->window(), display->dragTabWindow().get());
    manager->prepareToBeDeleted();

    // The performance display: a row with a graph for the canvas and for a new test pattern.
    Ref<Canvas> canvas = Canvas::mainCanvas();
    ASSERT_TRUE(canvas);
    Ref<ui::MenuItem> pattern = c->menu()->itemWithTitle("Output")->submenu()->itemWithTitle("New Test Pattern Layer");
    ASSERT_TRUE(pattern && pattern->isEnabled());
    pattern->performAction();
    Ref<Layer> layer = canvas->layerArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(layer && layer->layerName());
    const std::string layerName = *layer->layerName();
    Ref<Performance> perf = makeFromMenu<Performance>(*section, "Performance");
    ASSERT_TRUE(perf);
    Ref<PerformanceGraphView> graphs = perf->graphView();
    ASSERT_TRUE(graphs && graphs->window() == perf->dragTabWindow().get());
    const std::vector<std::string> rows{"Canvas", layerName};
    ASSERT_TRUE(
        app->runUntil([&] { return graphs->rowKeys() == rows && perf->historyFor(layerName).size() >= 3; }, 20));
    for (const std::string& key : rows) {
        SCOPED_TRACE(key);
        // The newest bar is drawn green or red, over the row's grey.
        EXPECT_TRUE(app->runUntil(
            [&] {
                graphs->setNeedsDisplay(true);
                const gfx::Rect bar = graphs->newestBarRect(key);
                const uint32_t px = screenPixel(*graphs, {bar.midX(), bar.minY() + 0.5});
                return near(px, 25, 204, 51, 40) || near(px, 230, 25, 25, 40);
            },
            20));
    }
    c->tearDown();
}
