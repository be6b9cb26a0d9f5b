// Plug-in windows that offer a start: the frame-sharing output lists the taps with a check box
// each from its first showing; the DMX fixtures, OSCQuery client and control surface windows,
// empty at first, say to inspect them, and their inspect buttons open their options in the
// workspace inspector, where the DMX fixtures' plus button adds a placement of fixtures.

#include <gtest/gtest.h>

#include "app/devices/DMXFixtureDefinition.h"
#include "app/devices/DMXFixturesController.h"
#include "app/devices/DMXFixturesInspectors.h"
#include "app/devices/DMXFixturesPlugin.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/plugins/framesharing/SyphonOutput.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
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

// Pixels much darker than the panel's grey: text drawn on it.
int darkPixels(const Ref<ui::View>& view) {
    Ref<ui::Image> shot = view->grab();
    int dark = 0;
    for (int y = 0; shot && y < shot->height(); ++y)
        for (int x = 0; x < shot->width(); ++x) dark += (shot->rgbaAt(x, y) >> 24) < 0x40;
    return dark;
}
}  // namespace

TEST(PluginWindowsStartXvfbTest, TheFrameSharingOutputListsTheTapsAtOnce) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(newLayerFromTheLayersTab(*app, *c));
    auto output = std::dynamic_pointer_cast<SyphonOutput>(newPluginFromThePluginsTab(*c, "Syphon Output"));
    ASSERT_TRUE(output);
    Ref<DragTabWindow> window = shownWindow(*app, output);
    ASSERT_TRUE(window);
    std::vector<std::string> boxes;
    Ref<ui::Button> mainOutput;
    for (const auto& sub : output->contentView()->subviews())
        if (auto b = std::dynamic_pointer_cast<ui::Button>(sub)) {
            boxes.push_back(b->title());
            if (b->title() == "Main Output") mainOutput = b;
        }
    EXPECT_EQ(boxes, output->tapNames());
    ASSERT_TRUE(mainOutput) << "no check box for Main Output";
    mainOutput->performClick();  // a native widget: synthetic mouse events do not reach it
    EXPECT_TRUE(KXTapSend::findTapNamed("Main Output")->enableSyphon());
    mainOutput->performClick();
    EXPECT_FALSE(KXTapSend::findTapNamed("Main Output")->enableSyphon());
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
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
            ASSERT_TRUE(panel && panel->universesPlus());
            const Ref<DMXFixtureDefinition>& definition = fixtures->fixturesController()->definition();
            const size_t before = definition->universeLayouts().size();
            panel->universesPlus()->performClick();
            EXPECT_EQ(definition->universeLayouts().size(), before + 1);
        }
    }
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
