#pragma once
// Driving the shell's windows in the xvfb tests: clicks as synthetic mouse events, and a launched
// application with an empty canvas.

#include <gtest/gtest.h>

#include <set>

#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerPanels.h"
#include "app/shell/preferences/J5ColorPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"

namespace shellxvfb {
// A left click (or a double click) at a point of a view in its window.
inline void click(ui::Window& window, const ui::View& view, gfx::Point inView, int count = 1) {
    const gfx::Point at = view.convertPointToView(inView, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, count));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, count));
}

inline void clickSprite(ui::Window& window, const ui::View& view, const KXSprite& sprite) {
    click(window, view, {sprite.rect().midX(), sprite.rect().midY()});
}

// The application launched, without the layers an earlier test left.
inline Ref<AppController> launchWithNoLayers() {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    canvascontrol::deleteAllLayers();
    return c;
}

// A layer made with Output > New Test Pattern Layer on an empty canvas, its panels' window and
// its composition tab, shown by a click on the tab (empty parts when a step fails, which the
// test is told of).
struct CompositionTab {
    Ref<Layer> layer;
    Ref<LayerPanels> panels;
    Ref<DragTabWindow> window;
    Ref<CompositeeControllerView> view;
};
inline CompositionTab openCompositionTabOfANewTestPattern(AppController& c) {
    CompositionTab tab;
    Ref<Canvas> canvas = Canvas::mainCanvas();
    Ref<ui::MenuItem> output = c.menu()->itemWithTitle("Output");
    Ref<ui::MenuItem> pattern =
        output && output->submenu() ? output->submenu()->itemWithTitle("New Test Pattern Layer") : nullptr;
    if (!canvas || !pattern || !pattern->isEnabled()) {
        ADD_FAILURE() << "no canvas or no enabled Output > New Test Pattern Layer";
        return tab;
    }
    canvas->deleteAllLayers();
    pattern->performAction();
    tab.layer = canvas->layerArray()->lockObjectAtIndex(0);
    tab.panels = tab.layer ? LayerPanels::existingPanelsForLayer(tab.layer.get()) : nullptr;
    tab.window = tab.panels ? tab.panels->compositeeTab()->dragTabWindow() : nullptr;
    if (!tab.window) {
        ADD_FAILURE() << "the new layer has no panels window";
        return tab;
    }
    // The tab strip is laid out on a later turn of the loop: click until the tab is shown.
    const bool shown = ui::Application::sharedApplication()->runUntil(
        [&] {
            clickSprite(*tab.window, *tab.window->tabView(), *tab.panels->compositeeTab()->tabSprite());
            const Ref<CompositeeControllerView> view = tab.panels->compositeeTab()->controllerView();
            return tab.window->selectedController() == tab.panels->compositeeTab() && view &&
                   view->window() == tab.window.get();
        },
        20);
    if (shown)
        tab.view = tab.panels->compositeeTab()->controllerView();
    else
        ADD_FAILURE() << "the composition tab did not show";
    return tab;
}

// Windows > Workspace Inspector, the Plugins tab and its new-plug-in menu's entry of that title:
// the plug-in it made (nullptr, and the test told, when a step fails).
inline Ref<KXPlugin> newPluginFromThePluginsTab(AppController& c, const std::string& title) {
    c.menu()->itemWithTitle("Windows")->submenu()->itemWithTitle("Workspace Inspector")->performAction();
    Ref<WorkspaceInspector> inspector = WorkspaceInspector::mainInstance();
    Ref<ProjPluginsView> section;
    if (inspector && inspector->tabView()) {
        const auto& items = inspector->tabView()->tabViewItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->identifier() == "Plugins") {
                inspector->tabView()->selectTabViewItemAtIndex(long(i));
                section = std::dynamic_pointer_cast<ProjPluginsView>(items[i]->view());
            }
    }
    if (!section) {
        ADD_FAILURE() << "no Plugins tab";
        return nullptr;
    }
    const auto titles = section->newPluginMenu()->itemTitles();
    const auto entry = std::find(titles.begin(), titles.end(), title);
    if (entry == titles.end()) {
        ADD_FAILURE() << "no \"" << title << "\" in the new-plug-in menu";
        return nullptr;
    }
    const auto plugins = ProjPlugins::singleton()->pluginArray();
    std::set<KXPlugin*> before;
    for (auto& p : plugins->lockCreateArrayCopy()) before.insert(p.get());
    section->newPluginMenu()->noteActivated(int(entry - titles.begin()));
    for (auto& p : plugins->lockCreateArrayCopy())
        if (!before.count(p.get())) return p;
    ADD_FAILURE() << "\"" << title << "\" made no plug-in";
    return nullptr;
}

// JEXO5 > Preferences..., the colour pane on the section of that title: its colour editor,
// shown (nullptr, and the test told, when a step fails).
inline Ref<ColorManagerProtocol> openColorPaneSection(AppController& c, const std::string& title) {
    c.menu()->itemWithTitle("JEXO5")->submenu()->itemWithTitle("Preferences...")->performAction();
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    if (!prefs || !prefs->window() || !app->runUntil([&] { return prefs->window()->isVisible(); }, 10)) {
        ADD_FAILURE() << "no preferences window";
        return nullptr;
    }
    constexpr long kColors = 1;
    prefs->displayPrefsForIndex(kColors);
    auto colors = std::dynamic_pointer_cast<J5ColorPrefsController>(prefs->paneForIndex(kColors));
    const auto sections =
        colors && colors->popUpButton ? colors->popUpButton->itemTitles() : std::vector<std::string>{};
    const auto entry = std::find(sections.begin(), sections.end(), title);
    if (entry == sections.end()) {
        ADD_FAILURE() << "no colour section \"" << title << "\"";
        return nullptr;
    }
    colors->popUpButton->noteActivated(int(entry - sections.begin()));
    auto manager = colors->colorManagerForIndex(long(entry - sections.begin()));
    if (!manager || !app->runUntil([&] { return manager->view() && manager->view()->window(); }, 10)) {
        ADD_FAILURE() << "the \"" << title << "\" colour editor did not show";
        return nullptr;
    }
    return manager;
}
}  // namespace shellxvfb
