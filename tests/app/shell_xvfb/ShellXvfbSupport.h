#pragma once
// Driving the shell's windows in the xvfb tests: clicks as synthetic mouse events, and a launched
// application with an empty canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/assets/AssetMgrVidFX.h"
#include "app/effects/core/VidFXChain.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabViewControllerInspector.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/library/items/KXFile.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/CompositeeTab.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/panels/LayerSrcTab.h"
#include "app/shell/preferences/J5ColorPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace shellxvfb {
// A left click (or a double click) at a point of a view in its window.
inline void click(ui::Window& window, const ui::View& view, gfx::Point inView, int count = 1) {
    const gfx::Point at = view.convertPointToView(inView, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, count));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, count));
}

// Presses an item button whose action runs on the main thread and runs the loop until the
// main queue has passed the press.
inline bool pressOnMain(ui::Application& app, ButtonUIObjectControl& button) {
    button.performClick();
    auto passed = std::make_shared<std::atomic<bool>>(false);
    dispatch::main()->async([passed] { passed->store(true); });
    return app.runUntil([&] { return passed->load(); }, 10);
}

inline void clickSprite(ui::Window& window, const ui::View& view, const KXSprite& sprite) {
    click(window, view, {sprite.rect().midX(), sprite.rect().midY()});
}

// A right click at a point of the window: the titles of the top level of the menu it opened,
// from which `choose` picks an item (none when it answers nullptr or is not given).
inline std::vector<std::string> rightClickMenu(ui::Window& window, gfx::Point inWindow,
                                               const std::function<Ref<ui::MenuItem>(ui::Menu&)>& choose = nullptr) {
    std::vector<std::string> titles;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (long i = 0; menu.itemAtIndex(i); ++i) titles.push_back(menu.itemAtIndex(i)->title());
        return choose ? choose(menu) : nullptr;
    });
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, inWindow));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, inWindow));
    ui::Menu::setTestHandler(nullptr);
    return titles;
}

// The item of that title in the submenu of "Use Data Source" (a node of the address space).
inline Ref<ui::MenuItem> dataSourceItem(ui::Menu& menu, const std::string& title) {
    Ref<ui::MenuItem> use = menu.itemWithTitle("Use Data Source");
    return use && use->submenu() ? use->submenu()->itemWithTitle(title) : nullptr;
}

// File > title (a separator, and the test told, when there is none).
inline Ref<ui::MenuItem> fileMenuItem(AppController& c, const std::string& title) {
    Ref<ui::MenuItem> file = c.menu()->itemWithTitle("File");
    Ref<ui::MenuItem> item = file && file->submenu() ? file->submenu()->itemWithTitle(title) : nullptr;
    if (!item) ADD_FAILURE() << "no File > " << title;
    return item ? item : ui::MenuItem::separatorItem();
}

// File > title with its file panel answering path.
inline void fileMenuThroughPanel(AppController& c, const std::string& title, const std::string& path) {
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{path}; });
    fileMenuItem(c, title)->performAction();
    ui::SavePanel::setTestHandler({});
}

// The application launched, without the layers an earlier test left (which is no unsaved
// change), once the effect scan the launch started has put its list in place.
inline Ref<AppController> launchWithNoLayers() {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    canvascontrol::deleteAllLayers();
    if (Ref<AssetMgrVidFX> effects = AssetMgrVidFX::existingInstance()) {
        EXPECT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return effects->scanned(); }, 60))
            << "the effect scan never ended";
    }
    ProjectFileManager::mainInstance()->markSaved();
    return c;
}

// The Inspector window opened from Windows > Inspector and shown (nullptr, and the test told,
// when it does not show).
inline Ref<ui::Window> openInspectorWindow(AppController& c) {
    Ref<ui::MenuItem> windows = c.menu()->itemWithTitle("Windows");
    Ref<ui::Window> window = c.inspectorWindow();
    if (!windows || !windows->submenu() || !window) {
        ADD_FAILURE() << "no Windows menu or no Inspector window";
        return nullptr;
    }
    if (!window->isVisible()) windows->submenu()->itemWithTitle("Inspector")->performAction();
    if (!ui::Application::sharedApplication()->runUntil([&] { return window->isVisible() && window->isExposed(); },
                                                        10)) {
        ADD_FAILURE() << "the Inspector window did not show";
        return nullptr;
    }
    return window;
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
// The layer and its panels (false, and the test told, when a step fails).
inline bool makeTestPatternLayer(AppController& c, CompositionTab& tab) {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    Ref<ui::MenuItem> output = c.menu()->itemWithTitle("Output");
    Ref<ui::MenuItem> pattern =
        output && output->submenu() ? output->submenu()->itemWithTitle("New Test Pattern Layer") : nullptr;
    if (!canvas || !pattern || !pattern->isEnabled()) {
        ADD_FAILURE() << "no canvas or no enabled Output > New Test Pattern Layer";
        return false;
    }
    canvas->deleteAllLayers();
    pattern->performAction();
    tab.layer = canvas->layerArray()->lockObjectAtIndex(0);
    tab.panels = tab.layer ? LayerPanels::existingPanelsForLayer(tab.layer.get()) : nullptr;
    tab.window = tab.panels ? tab.panels->compositeeTab()->dragTabWindow() : nullptr;
    if (!tab.window) ADD_FAILURE() << "the new layer has no panels window";
    return tab.window != nullptr;
}
inline CompositionTab openCompositionTabOfANewTestPattern(AppController& c) {
    CompositionTab tab;
    if (!makeTestPatternLayer(c, tab)) return tab;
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
// The same for the layer's effects tab (its window exposed; no view).
inline CompositionTab openEffectsTabOfANewTestPattern(AppController& c) {
    CompositionTab tab;
    if (!makeTestPatternLayer(c, tab)) return tab;
    tab.window = tab.panels->fxTab()->dragTabWindow();
    const bool shown =
        tab.window && ui::Application::sharedApplication()->runUntil(
                          [&] {
                              clickSprite(*tab.window, *tab.window->tabView(), *tab.panels->fxTab()->tabSprite());
                              return tab.window->selectedController() == tab.panels->fxTab() && tab.window->isExposed();
                          },
                          20);
    if (!shown) ADD_FAILURE() << "the effects tab did not show";
    return tab;
}
// Chooses the effect titled so from an effects tab's list shown in the window (false, and the
// test told, when the list is not there or has no such item).
inline bool chooseFromEffectList(const LayerFXTab& tab, const Ref<ui::Window>& window, const std::string& title) {
    const Ref<ui::PopUpButton>& list = tab.effectListPopUpButton;
    if (!list || list->window() != window.get()) {
        ADD_FAILURE() << "the effects list is not in the window";
        return false;
    }
    const std::vector<std::string> titles = list->itemTitles();
    const auto found = std::find(titles.begin(), titles.end(), title);
    if (found == titles.end()) {
        ADD_FAILURE() << "no " << title << " in the effects list";
        return false;
    }
    list->noteActivated(int(found - titles.begin()));
    return true;
}
// Chooses group > title from the asset menu of an effects tab shown in its window, by clicks on
// its pop-up until the layer's chain holds one more effect: that effect (null, and the test
// told, when it never comes).
inline Ref<VidFXObject> chooseFromEffectMenu(const CompositionTab& tab, const std::string& group,
                                             const std::string& title) {
    Ref<PopUpButtonUIObjectControl> assets = tab.panels->fxTab()->assetPopUpControl;
    const Ref<VidFXChain>& chain = tab.layer->fxController()->chain();
    if (!assets || !chain) {
        ADD_FAILURE() << "no effect menu or chain";
        return nullptr;
    }
    const int32_t before = chain->count();
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> item = menu.itemWithTitle(group);
        return item && item->submenu() ? item->submenu()->itemWithTitle(title) : nullptr;
    });
    const bool added = ui::Application::sharedApplication()->runUntil(
        [&] {
            click(*tab.window, *assets, {assets->bounds().width() / 3, assets->bounds().height() / 2});
            return chain->count() == before + 1;
        },
        20);
    ui::Menu::setTestHandler(nullptr);
    if (!added) ADD_FAILURE() << "the effect menu added no " << title;
    return added ? std::dynamic_pointer_cast<VidFXObject>(chain->itemArray()->lockObjectAtIndex(before)) : nullptr;
}
// Windows > Workspace Inspector with the tab of that identifier selected: its view (null, and
// the test told, when a step fails).
inline Ref<ui::View> openWorkspaceTab(AppController& c, const std::string& identifier) {
    Ref<ui::MenuItem> windows = c.menu()->itemWithTitle("Windows");
    Ref<ui::MenuItem> item =
        windows && windows->submenu() ? windows->submenu()->itemWithTitle("Workspace Inspector") : nullptr;
    if (!item) {
        ADD_FAILURE() << "no Windows > Workspace Inspector";
        return nullptr;
    }
    // The item toggles the window: one a restored window set shows already is brought to the
    // front instead, as a click on it would.
    if (Ref<ui::Window> window = c.workspaceWindow(); window && window->isVisible())
        window->makeKeyAndOrderFront();
    else
        item->performAction();
    Ref<WorkspaceInspector> inspector = WorkspaceInspector::mainInstance();
    if (!inspector || !inspector->tabView()) {
        ADD_FAILURE() << "the workspace inspector has no tabs";
        return nullptr;
    }
    const auto& items = inspector->tabView()->tabViewItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->identifier() == identifier) {
            inspector->tabView()->selectTabViewItemAtIndex(long(i));
            return items[i]->view();
        }
    ADD_FAILURE() << "no " << identifier << " tab";
    return nullptr;
}

// The workspace inspector's "Plugins" tab, selected.
inline Ref<ProjPluginsView> openPluginsTab(AppController& c) {
    Ref<ProjPluginsView> section = std::dynamic_pointer_cast<ProjPluginsView>(openWorkspaceTab(c, "Plugins"));
    if (!section) ADD_FAILURE() << "the Plugins tab shows no plug-in list";
    return section;
}

// Chooses the entry of that title in the Plugins tab's new-plug-in menu; false when it has none.
inline bool chooseNewPlugin(ProjPluginsView& section, const std::string& title) {
    const Ref<ui::PopUpButton>& menu = section.newPluginMenu();
    const auto titles = menu->itemTitles();
    const auto entry = std::find(titles.begin(), titles.end(), title);
    if (entry == titles.end()) return false;
    menu->noteActivated(int(entry - titles.begin()));
    return true;
}

// Windows > Workspace Inspector, the Plugins tab and its new-plug-in menu's entry of that title:
// the plug-in it made (nullptr, and the test told, when a step fails).
inline Ref<KXPlugin> newPluginFromThePluginsTab(AppController& c, const std::string& title) {
    Ref<ProjPluginsView> section = openPluginsTab(c);
    if (!section) return nullptr;
    const auto plugins = ProjPlugins::singleton()->pluginArray();
    std::set<KXPlugin*> before;
    for (auto& p : plugins->lockCreateArrayCopy()) before.insert(p.get());
    if (!chooseNewPlugin(*section, title)) {
        ADD_FAILURE() << "no \"" << title << "\" in the new-plug-in menu";
        return nullptr;
    }
    for (auto& p : plugins->lockCreateArrayCopy())
        if (!before.count(p.get())) return p;
    ADD_FAILURE() << "\"" << title << "\" made no plug-in";
    return nullptr;
}
// JEXO5 > Preferences..., the colour pane on the section of that title: its editor, shown in
// the window (null, and the test told, when a step fails).
// JEXO5 > Preferences... with the pane of that index shown (null, and the test told, when the
// window does not show).
template <class Pane>
Ref<Pane> openPreferencesPane(AppController& c, long index) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    c.menu()->itemWithTitle("JEXO5")->submenu()->itemWithTitle("Preferences...")->performAction();
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    if (!prefs || !prefs->window() || !app->runUntil([&] { return prefs->window()->isVisible(); }, 10)) {
        ADD_FAILURE() << "no preferences window";
        return nullptr;
    }
    prefs->displayPrefsForIndex(index);
    return std::dynamic_pointer_cast<Pane>(prefs->paneForIndex(index));
}

inline Ref<ColorManagerProtocol> openColorSection(AppController& c, const std::string& title) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    constexpr long kColors = 1;
    auto colors = openPreferencesPane<J5ColorPrefsController>(c, kColors);
    if (!colors || !colors->popUpButton) {
        ADD_FAILURE() << "no colour pane";
        return nullptr;
    }
    const auto sections = colors->popUpButton->itemTitles();
    const auto at = std::find(sections.begin(), sections.end(), title);
    if (at == sections.end()) {
        ADD_FAILURE() << "no colour section " << title;
        return nullptr;
    }
    colors->popUpButton->noteActivated(int(at - sections.begin()));
    Ref<ColorManagerProtocol> editor = colors->colorManagerForIndex(long(at - sections.begin()));
    if (!editor || !app->runUntil([&] { return editor->view() && editor->view()->window(); }, 10)) {
        ADD_FAILURE() << "the " << title << " colours are not shown";
        return nullptr;
    }
    return editor;
}

// The colour wells among a view's subviews.
inline int colorWellCount(const ui::View& view) {
    int wells = 0;
    for (const auto& sub : view.subviews()) wells += std::dynamic_pointer_cast<ui::ColorWell>(sub) != nullptr;
    return wells;
}

// An inspector's pane shown in that window: one tick of the inspector timer now, then the timer
// left to place it. (Refreshing the inspector itself on every pass took each membership change
// from the timer, so the chains were never re-laid and a slow tree never showed the pane.)
inline bool shownIn(ui::Application& app, InspectorObject& inspector, const Ref<ui::Window>& window) {
    if (Ref<InspectorChainManager> manager = InspectorChainManager::mainInstance())
        manager->refreshTimerProc();
    else if (inspector.needsRefresh())
        inspector.refresh();
    return app.runUntil(
        [&] {
            const Ref<ui::View> pane = inspector.objectView();
            return pane && pane->window() == window.get();
        },
        10);
}

// A page of a tab view chosen by a click on its tab button, until it shows.
inline bool choosePage(ui::Application& app, const Ref<ui::Window>& window, KXNSTabView& tabs, int page) {
    return app.runUntil(
        [&] {
            if (auto button = tabs.buttonArray()->lockObjectAtIndex(page))
                click(*window, *button, {button->bounds().midX(), button->bounds().midY()});
            return tabs.selectedTabViewIndex() == page;
        },
        10);
}

// "Caption Filter.vuo" in the user folder's "vuoFX" folder: an image filter with the text input
// "caption" (default "hello").
inline void writeCaptionFilter() {
    std::filesystem::create_directories(paths::userFolder() + "/vuoFX");
    std::ofstream(paths::userFolder() + "/vuoFX/Caption Filter.vuo")
        << "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>x|<caption>x\" "
           "_image_type=\"VuoImage\" _caption_type=\"VuoText\" _caption=\"hello\"];\n"
           "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>x\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";
}

// Whether a click at that point of the view reaches it (it may lie in the part of a scrolled
// window that does not show).
inline bool reaches(ui::Window& window, ui::View& view, gfx::Point inView) {
    ui::View* hit = window.contentView()->hitTest(view.convertPointToView(inView, nullptr));
    return hit && (hit == &view || hit->isDescendantOf(&view));
}

// Turns the wheel over the window's scroll bar (along its right edge), a notch at a time, until
// reached() holds: toward the foot for negative lines, toward the top for positive ones.
inline bool wheelUntil(ui::Window& window, double lines, const std::function<bool()>& reached) {
    for (int i = 0; i < 100 && !reached(); ++i) {
        ui::Event wheel = ui::Event::mouseEvent(ui::EventType::ScrollWheel,
                                                {window.frame().width() - 4, window.frame().height() / 2});
        wheel.deltaY = lines;
        window.sendEvent(wheel);
        ui::Application::sharedApplication()->runUntil([] { return false; }, 0.01);
    }
    return reached();
}

// Scrolls the window until a click at that point of the view reaches it.
inline bool scrollIntoReach(ui::Window& window, ui::View& view, gfx::Point inView) {
    const auto reached = [&] { return reaches(window, view, inView); };
    return wheelUntil(window, -3, reached) || wheelUntil(window, 3, reached);
}

// The first view of that class under a view (depth first) that match accepts.
template <class V>
Ref<V> findSubview(
    const Ref<ui::View>& in, const std::function<bool(V&)>& match = [](V&) { return true; }) {
    for (const auto& sub : in->subviews()) {
        if (auto v = std::dynamic_pointer_cast<V>(sub); v && match(*v)) return v;
        if (auto found = findSubview<V>(sub, match)) return found;
    }
    return nullptr;
}

// A panel's preset strip at work: "+" stores the state in a new preset, change() alters the
// state, and a click on the new preset's cell recalls it; answers whether restored() holds
// after the recall.
inline bool presetStripRecalls(ui::Application& app, ui::Window& window, LocalPresetUIObjectControl& strip,
                               const std::function<void()>& change, const std::function<bool()>& restored) {
    Ref<LocalPresetUIObject> list = strip.list();
    if (!list || strip.window() != &window) return false;
    const size_t before = list->presetNames().size();
    const Ref<ButtonUIObjectControl>& plus = strip.plusButtonControl();
    click(window, *plus, {plus->bounds().midX(), plus->bounds().midY()});
    if (list->presetNames().size() != before + 1) return false;
    change();
    strip.layOutSpritesIfNeeded();
    const std::vector<Ref<KXSprite>> cells = strip.presetSprites();
    if (cells.size() != before + 1 || restored()) return false;
    clickSprite(window, strip, *cells.back());
    return app.runUntil(restored, 10);
}

// A layer made with the Layers tab's plus button (it plays what it is given); null, and the test
// told, when it does not come.
inline Ref<Layer> newLayerFromTheLayersTab(ui::Application& app, AppController& c) {
    openWorkspaceTab(c, "Layers");
    Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
    Ref<ui::Window> window = c.workspaceWindow();
    if (!workspace || !workspace->projLayers() || !window ||
        !app.runUntil([&] { return window->isExposed() && workspace->projLayers()->view()->window() == window.get(); },
                      20)) {
        ADD_FAILURE() << "the Layers tab did not show";
        return nullptr;
    }
    const size_t before = Canvas::mainCanvas()->layerArray()->count();
    const Ref<BottomBarPlusMinus>& bar = workspace->projLayers()->bottomBar();
    bar->updateSprites();
    if (bar->newButton()) clickSprite(*window, *bar, *bar->newButton());
    if (!app.runUntil([&] { return Canvas::mainCanvas()->layerArray()->count() == before + 1; }, 10)) {
        ADD_FAILURE() << "the plus button made no layer";
        return nullptr;
    }
    return Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(before);
}

// Whether the inspector shows the layer's panel tab in the workspace inspector's window (the
// panels' inspectors live in the workspace chain).
inline bool shownInWorkspace(AppController& c, const Ref<InspectorObject>& inspector,
                             const Ref<LayerWinUIController>& tab) {
    auto panel = std::dynamic_pointer_cast<DragTabViewControllerInspector>(inspector);
    Ref<ui::View> container = panel ? panel->containerView() : nullptr;
    return container && tab && inspector->firstInspectedObject() == tab && tab->contentView() &&
           tab->contentView()->superview() == container.get() && container->window() == c.workspaceWindow().get();
}
// Whether the layer's source, effects and composition panels show there.
inline bool layerShownInWorkspace(AppController& c, const Ref<LayerPanels>& panels) {
    return shownInWorkspace(c, LayerSrcControllerInspector::sharedInspector(), panels->srcTab()) &&
           shownInWorkspace(c, LayerFXControllerInspector::sharedInspector(), panels->fxTab()) &&
           shownInWorkspace(c, CompositeeControllerInspector::sharedInspector(), panels->compositeeTab());
}

// The layer's source tab, shown in the workspace window by a click on the layer's row; nullptr
// when it does not show.
inline Ref<FilePlayerSourceView> showSourceTab(ui::Application& app, AppController& c, const Ref<Layer>& layer) {
    Ref<ui::Window> window = c.workspaceWindow();
    const Ref<KXNSOutlineView>& outline = WorkspaceInspector::mainInstance()->projLayers()->outlineView();
    long row = -1;
    if (!app.runUntil([&] { return (row = outline->rowForItem(layer)) >= 0; }, 10)) return nullptr;
    const gfx::Rect r = outline->rectOfRow(row);
    click(*window, *outline, {r.midX(), r.midY()});
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    if (!panels || !app.runUntil([&] { return layerShownInWorkspace(c, panels); }, 10)) return nullptr;
    return findSubview<FilePlayerSourceView>(panels->srcTab()->contentView());
}

// File > New Media Bin: the new bin, its window on screen (null, and the test told, when a step
// fails).
inline Ref<MediaBrowser> newMediaBinFromTheFileMenu(ui::Application& app, AppController& c) {
    Ref<ui::MenuItem> file = c.menu()->itemWithTitle("File");
    Ref<ui::MenuItem> item = file && file->submenu() ? file->submenu()->itemWithTitle("New Media Bin") : nullptr;
    if (!item || !item->isEnabled()) {
        ADD_FAILURE() << "no enabled File > New Media Bin";
        return nullptr;
    }
    item->performAction();
    Ref<MediaBrowser> bin;
    for (const auto& w : DragTabWindow::openWindows())
        if (auto b = std::dynamic_pointer_cast<MediaBrowser>(w->selectedController())) bin = b;
    Ref<DragTabWindow> window = bin ? bin->dragTabWindow() : nullptr;
    if (!window || !app.runUntil([&] { return window->isVisible() && window->isExposed(); }, 10)) {
        ADD_FAILURE() << "no media bin window on screen";
        return nullptr;
    }
    return bin;
}

// A layer from the Layers tab's plus button and File > New Media Bin playing on it, chosen in the
// bin's layer pop-up: false (and the test told) when a step fails.
inline bool newLayerWithABinPlayingOnIt(ui::Application& app, AppController& c, Ref<Layer>& layer,
                                        Ref<MediaBrowser>& bin) {
    layer = newLayerFromTheLayersTab(app, c);
    bin = layer ? newMediaBinFromTheFileMenu(app, c) : nullptr;
    Ref<MediaBrowserTriggerView> grid = bin ? bin->triggerView() : nullptr;
    Ref<KXPopUpButton> layers = grid ? bin->windowPopUp(MediaBrowser::kLayerPopUp) : nullptr;
    if (!layers) return false;
    const std::string name = layer->layerNameString();
    if (!app.runUntil(
            [&] {
                const auto titles = layers->allItemNames();
                return std::find(titles.begin(), titles.end(), name) != titles.end();
            },
            10)) {
        ADD_FAILURE() << "the bin's layer pop-up never lists " << name;
        return false;
    }
    layers->noteActivated(int(layers->indexOfItemWithTitle(name)));
    if (!app.runUntil([&] { return grid->currentLayer() == layer; }, 10)) {
        ADD_FAILURE() << "the bin does not play on " << name;
        return false;
    }
    return true;
}

// Files dropped from a file manager onto a media bin's grid; false when the grid refuses them.
inline bool dropOnGrid(MediaBrowserTriggerView& grid, const std::vector<std::string>& paths) {
    Ref<ui::Pasteboard> drag = ui::Pasteboard::pasteboardWithUniqueName();
    drag->writeFilePaths(paths);
    ui::DraggingInfo info;
    info.pasteboard = drag;
    if (grid.draggingEntered(info) == ui::kDragOperationNone || !grid.performDragOperation(info)) return false;
    grid.concludeDragOperation(info);
    return true;
}

// Files dropped on the grid, and a click on the first clip's cell once it shows: false (and the
// test told) when a step fails.
inline bool dropAndClickTheFirstClip(ui::Application& app, MediaBrowser& bin, const std::vector<std::string>& paths) {
    Ref<MediaBrowserTriggerView> grid = bin.triggerView();
    if (!grid || !dropOnGrid(*grid, paths)) {
        ADD_FAILURE() << "the grid takes no drop";
        return false;
    }
    if (!app.runUntil([&] { return !grid->nonEmptyClips().empty(); }, 20)) {
        ADD_FAILURE() << "no clip from the drop";
        return false;
    }
    // The page holds the clip before the grid reloads what it shows; a click on the cell before
    // that finds the empty cell it drew, as a user's would.
    Ref<KXSprite> cell;
    const bool shown = app.runUntil(
        [&] {
            grid->resizeView();
            for (const Ref<KXSprite>& s : grid->spriteManager()->spriteArray()->lockCreateArrayCopy())
                if (s->userInfo().toInt(-1) == 0) {
                    auto file = std::dynamic_pointer_cast<KXFile>(s->NRUserInfo());
                    if (file && !file->isEmptyFile()) cell = s;
                }
            return cell != nullptr;
        },
        20);
    if (!shown) {
        ADD_FAILURE() << "the first cell never showed the dropped clip";
        return false;
    }
    clickSprite(*bin.dragTabWindow(), *grid, *cell);
    return true;
}

// Shift-clicks at that point of a control until the inspector shows `object`; false when it
// does not.
inline bool shiftClickUntilInspected(ui::Application& app, ui::Window& window, ui::View& control, gfx::Point inView,
                                     InspectorObject& inspector, const Ref<Object>& object) {
    return app.runUntil(
        [&] {
            const gfx::Point at = control.convertPointToView(inView, nullptr);
            window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, ui::kShiftKeyMask, 1));
            window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, ui::kShiftKeyMask, 1));
            return inspector.firstInspectedObject() == object;
        },
        10);
}

// File > Open Recent's first entry, which must be the project of that title (followed by its
// folder while an earlier project of that name is listed too): false (and the test told) when it
// is not there.
inline bool openTheFirstRecentProject(AppController& c, const std::string& title) {
    Ref<ui::MenuItem> file = c.menu()->itemWithTitle("File");
    Ref<ui::MenuItem> recent = file && file->submenu() ? file->submenu()->itemWithTitle("Open Recent") : nullptr;
    if (!recent || !recent->submenu()) {
        ADD_FAILURE() << "no File > Open Recent";
        return false;
    }
    c.menuWillOpen(recent->submenu().get());
    const auto names = [&](const std::string& entry) {
        return entry == title || entry.rfind(title + " \u2014 ", 0) == 0;
    };
    if (recent->submenu()->items().empty() || !names(recent->submenu()->items().front()->title())) {
        ADD_FAILURE() << "the first recent project is not " << title;
        return false;
    }
    recent->submenu()->items().front()->performAction();
    return true;
}

}  // namespace shellxvfb
