// No panel a performer maps shows a plain window-system control where an item control belongs:
// the workspace inspector's tabs, a layer's tabs with an effect of every kind in its chain, the
// canvas's tabs and a window of every plug-in kind are opened from the menus, and every plain
// button, pop-up and slider inside them is named. One that is neither a settings field kept
// plain (each listed with its panel and why) nor a fault still open fails the test by its name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/control/inspectors/BoolNodeReceiverInspector.h"
#include "app/control/inspectors/ColorNodeReceiverInspector.h"
#include "app/control/inspectors/FloatNodeReceiverInspector.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/inspectors/StringNodeReceiverInspector.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/elements/inspectors/PUBInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceItemInspector.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "app/plugins/utility/VideoBufferPlugin.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "tests/app/shell_xvfb/PanelSweepXvfbSupport.h"

namespace {
// A plain control kept on purpose: the panel its name starts with, the control's text, and why.
struct Kept {
    const char* panel;
    const char* control;
    const char* why;
};

// Fields that stay plain: they edit lists, assets and views, nobody maps them during a show.
const Kept kPlainSettings[] = {
    {"Workspace 'Assets'", "", "the asset library's editing buttons and its list pop-ups"},
    {"Workspace 'Files'", "button '+'", "the bottom bar's plus that adds a page"},
    {"Workspace 'Files'", "button '-'", "the bottom bar's minus that removes the chosen pages"},
    {"Workspace 'Plugins'", "", "the plug-in list's editing buttons and its new-plug-in menu"},
    {"Workspace 'Presets'", "slider", "the preset list's row height, a view setting"},
    {"Workspace 'Layers'", "button 'Inspect Canvas'", "opens the canvas's panels"},
    {"Layer '", "Effects tab | pop-up", "the effects list that adds an effect to the chain"},
    {"Layer '", "Source tab | button 'Inspect'", "shows the source panel in the User Interface Inspector"},
    {"Canvas Effects tab", "pop-up", "the effects list that adds an effect to the chain"},
    // The composition mode is its model's pop-up control now: the quad presets' list is the tab's only plain pop-up.
    {"Layer '", "Composition tab | pop-up #1", "the quad preset list the Save, Rename, Delete buttons edit"},
    {"Layer '", "Composition tab | button 'Use Quad'",
     "a shortcut for the Size & Position tab's Rectangle / Quad tabs, the item control that holds the choice"},
    {"Layer '", "Composition tab | button 'Save'", "quad preset editing"},
    {"Layer '", "Composition tab | button 'Rename'", "quad preset editing"},
    {"Layer '", "Composition tab | button 'Delete'", "quad preset editing"},
    {"Plug-in 'Media Bin", "button '\u25BE'", "the search field's kind menu"},
    {"Plug-in 'Audio Analysis", "button '+'", "adds a band to the analysis list"},
    {"Plug-in 'Audio Analysis", "button '-'", "removes a band from the analysis list"},
    {"Plug-in 'Audio Analysis", "pop-up",
     "the panel's input, play-through and channel menus, rebuilt from the devices and saved as bare values; "
     "their item pop-ups are the options inspector's"},
    {"Plug-in 'Clock", "button '00:", "the next measure's time, a display a click turns to the time left"},
    // The LFO's panel has no such item controls: adding, duplicating and removing a track are
    // panel actions that ignore their sender, like the curve editor's menu items.
    {"Plug-in 'LFO", "button '+'", "adds a track"},
    {"Plug-in 'LFO", "button 'Dup'", "duplicates the inspected track"},
    {"Plug-in 'LFO", "button '-'", "removes the inspected track"},
    {"Plug-in 'Step Sequencer", "button 'Delete Track'", "removes a track"},
    {"Plug-in 'Step Sequencer", "pop-up #1", "adds a track of the chosen type and goes back to its title"},
    {"Plug-in 'Cue List", "button '+'", "adds a cue"},
    {"Plug-in 'Cue List", "button '\u2212'", "removes a cue"},
    {"Plug-in 'Cue List", "button 'Export\u2026'", "writes the cues to a file"},
    {"Plug-in 'Cue List", "button 'Import\u2026'", "reads cues from a file"},
    // The capture list is a table of inputs with their running switch and status; what a show maps
    // is the selected input's own tab, whose "recordButton" and "stillImageButton" are item controls.
    {"Workspace 'Vid In'", "button 'Record'", "the capture list's shortcut for the selected input's record button"},
    {"Workspace 'Vid In'", "button 'Stop Recording'", "the capture list's record shortcut while recording"},
    {"Workspace 'Vid In'", "button 'Still'", "the capture list's shortcut for the selected input's still button"},
    // The item inspectors' tables: their add, delete, update and Detect buttons and detect pop-ups
    // are item controls, and so are the marks' and the pop-up items' add, delete and space buttons.
    {"Inspector '", "Presets | button 'Buttons'", "a checkbox that mirrors the item's show-preset-buttons flag"},
    {"Inspector '", "button 'Ignore", "a checkbox that mirrors the item's ignore-receivers-if-not-visible flag"},
    {"Inspector '", "Marks | button 'Lock'", "a checkbox that locks the marks of all sliders"},
    {"Inspector '", "Marks | button 'Echo'", "a three-state checkbox, the echo state of all mark receivers"},
    // The receiver inspectors edit one receiver's settings: check boxes, radio rows and the
    // threshold slider. Their item controls are Detect, the detect kind and the echo destination
    // (and the decimal one's chain editor and endless-mode pop-ups, which have descriptions).
    {"Inspector '", "Data Receiver' | button 'Pick a Src'",
     "the source picker, a plain platform pop-up whose menu of the address space exists only between a press and "
     "the choice"},
    {"Inspector 'Boolean Data Receiver'", "slider", "the receiver's threshold, beside its field"},
    {"Inspector '", "Data Receiver' | button", "check boxes and radio rows of the receiver's settings"},
    // Settings of object inspectors, plain as their panes give them.
    {"Inspector 'Video Buffer Options'", "pop-up",
     "the frame-rate and interpolation settings: no item description, not saved, playback reads neither"},
    {"Inspector 'Video Buffer Options'", "button", "the clear-on-record check box, a buffer setting"},
    {"Inspector 'User Interface Inspector'", "button 'Grid Mode'", "a check box of the panel's grid layout"},
    {"Inspector 'DMX Fixtures Inspector'", "button '+'",
     "the modes' and layouts' bottom bars, whose plus adds a mode or a layout (the bar's delegate acts on the press)"},
    {"Inspector 'DMX Fixtures Inspector'", "button '-'",
     "the modes' and layouts' bottom bars, whose minus removes the chosen mode or layout"},
    {"Inspector 'User Interface Inspector'", "button 'Edit Grid'", "a check box of the panel's grid editing"},
    // The slider inspector's own fields: check boxes and a slider of the inspected slider's
    // settings, with no item description (only its curve pop-up is an item control).
    {"Inspector 'Slider Inspector' |", "button 'Lock'", "a check box, the slider's lock against mouse edits"},
    {"Inspector 'Slider Inspector' |", "button 'Echo'", "a three-state check box, the echo of the slider's receivers"},
    {"Inspector 'Slider Inspector' |", "button 'Global smoothing'", "a check box, the global smoothing duration"},
    {"Inspector 'Slider Inspector' |", "slider", "the slider's own smoothing duration, beside its field"},
    // The control-surface items' panes: check boxes and radio choices of what an item publishes.
    {"Inspector 'Ctl. Surf.", "button 'Label'", "a check box, whether the item shows the label its field gives"},
    {"Inspector 'Ctl. Surf.", "button 'Normalized'", "a check box, whether data sources get normalised values"},
    {"Inspector 'Ctl. Surf.", "button 'OSCQuery Normalized'", "a check box, whether OSCQuery gets normalised values"},
    {"Inspector 'Ctl. Surf. Button'", "button 'Toggle'", "a check box, the button's type"},
    {"Inspector 'Ctl. Surf. Button'", "button 'Mutex Group'", "a check box, the toggle's mutex flag"},
    {"Inspector 'Ctl. Surf. Multi-Button'", "button 'Toggle'", "a check box, the grid's toggle mode"},
    {"Inspector 'Ctl. Surf. Multi-Button'", "button 'Mutex'", "a check box, the grid's mutual exclusion"},
    {"Inspector 'Ctl. Surf. Multi-Button'", "pop-up", "the radio choices of what the grid publishes"},
    {"Inspector 'Ctl. Surf. PopUp Button'", "pop-up", "the radio choices of what the pop-up publishes"},
    {"Inspector 'Ctl. Surf. Color Wheel'", "button 'Publish", "the check boxes of the colour's RGB and HSV output"},
    // "Control Surface Options": the add-item menu, the surface's OSCQuery switch (a plain button
    // with no item description) and the selected row's settings; its import and export buttons
    // are item controls.
    {"Inspector 'Control Surface Options'", "pop-up #1", "the add-item menu"},
    {"Inspector 'Control Surface Options'", "button 'OSCQuery' #1", "the surface's OSCQuery switch"},
    {"Inspector 'Control Surface Options'", "button '-'", "removes the selected row's item"},
    {"Inspector 'Control Surface Options'", "button 'Send'", "check boxes: the selected item sends, normalised"},
    {"Inspector 'Control Surface Options'", "button 'Mutex Group'", "the selected toggle's mutex check box"},
    {"Inspector 'Control Surface Options'", "button 'Publish", "the selected colour wheel's RGB and HSV check boxes"},
    {"Inspector 'Control Surface Options'", "pop-up #2", "the selected button grid's publish choice"},
    {"Inspector 'Control Surface Options'", "pop-up #3", "the selected button grid's OSCQuery publish choice"},
    {"Inspector 'Control Surface Options'", "button 'OSCQuery' #2", "whether OSCQuery gets a slider grid normalised"},
    // "Media Bin Options": its check boxes mirror the grid's switches; All On and All Off act on
    // the shown list and are no outlets at all.
    {"Inspector 'Media Bin Options' Menus", "button 'All On'", "sets every shown layer or page active"},
    {"Inspector 'Media Bin Options' Menus", "button 'All Off'", "sets every shown layer or page inactive"},
    {"Inspector 'Media Bin Options' Menus", "button 'Stop on note off'", "a check box of the grid's clip options"},
    {"Inspector 'Media Bin Options' Menus", "button 'Eject on empty clip'", "a check box of the grid's clip options"},
    {"Inspector 'Media Bin Options' Menus", "button 'Add new layers'", "a check box of the grid's clip options"},
    {"Inspector 'Media Bin Options' Menus", "button 'Add new pages'", "a check box of the grid's clip options"},
    {"Inspector 'Media Bin Options' Options", "button", "a check box of the grid's display settings"},
};

// Plain controls where an item control belongs that no branch converts yet: each is a fault
// still open, named here so that the list only shrinks.
const std::vector<Kept> kStillPlain{};

// A control of a panel whose name starts with `panel`: its text holds `control` (any control
// when empty); a control ending in its number names that one only.
bool matches(const Kept& k, const std::string& name) {
    const std::string panel = k.panel, control = k.control;
    if (name.rfind(panel, 0) != 0) return false;
    if (control.empty()) return true;
    const size_t at = name.find(control, panel.size());
    if (at == std::string::npos) return false;
    return !std::isdigit(static_cast<unsigned char>(control.back())) || at + control.size() == name.size();
}

// The plain controls below root (not those that are part of an item control, nor those below
// `skip`), by name.
void plainControls(const std::string& panel, const Ref<ui::View>& root, std::vector<std::string>& names,
                   const ui::View* skip = nullptr) {
    if (!root) return;
    std::map<std::string, int> seen;
    std::function<void(const ui::View&)> walk = [&](const ui::View& view) {
        for (const Ref<ui::View>& sub : view.subviews()) {
            if (sub.get() == skip || dynamic_cast<KXUIObjectControl*>(sub.get())) continue;
            std::string what;
            if (auto* b = dynamic_cast<ui::Button*>(sub.get()))
                what = "button '" + b->title() + "'";
            else if (dynamic_cast<ui::PopUpButton*>(sub.get()))
                what = "pop-up";
            else if (dynamic_cast<ui::Slider*>(sub.get()))
                what = "slider";
            if (!what.empty()) names.push_back(panel + " | " + what + " #" + std::to_string(++seen[what]));
            walk(*sub);
        }
    };
    walk(*root);
}

// The names on neither list, one a line; the faults still open go to `open`.
std::string unlisted(const std::vector<std::string>& names, std::ostringstream& open, int& n) {
    std::ostringstream faults;
    auto listed = [&](const auto& list, const std::string& name) {
        for (const Kept& k : list)
            if (matches(k, name)) return true;
        return false;
    };
    for (const std::string& name : names) {
        if (listed(kPlainSettings, name)) continue;
        if (listed(kStillPlain, name)) {
            open << "\n  " << name;
        } else {
            faults << "\n  " << name;
            ++n;
        }
    }
    return faults.str();
}
// Fails on each name on neither list; prints the faults still open.
void expectOnlyKeptPlain(const std::vector<std::string>& names) {
    std::ostringstream open;
    int n = 0;
    const std::string faults = unlisted(names, open, n);
    std::cout << "still plain:" << open.str() << "\n";
    EXPECT_EQ(n, 0) << n << " plain controls where an item control belongs:" << faults;
}
}  // namespace

class PlainControlsXvfbTest : public ::testing::TestWithParam<int> {};

TEST_P(PlainControlsXvfbTest, EveryPlainControlInThePanelsIsAKeptSettingsField) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();

    const panelsweep::Opened opened = panelsweep::openPanels(*c, GetParam());
    panelsweep::expectOpened(opened, GetParam());
    std::vector<std::string> names;
    panelsweep::forEachPanel(
        [&](const std::string& panel, const Ref<ui::View>& root) { plainControls(panel, root, names); });

    expectOnlyKeptPlain(names);
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

INSTANTIATE_TEST_SUITE_P(Parts, PlainControlsXvfbTest, ::testing::Range(0, panelsweep::kParts),
                         [](const auto& info) { return panelsweep::partName(info.param); });

// The item inspectors' table pages: the slider inspector shown by a click on a layer's Opacity
// slider, and the pop-up inspector, every page of each; and the slider inspector's own fields
// above its pages.
TEST(PlainControlsInspectorsXvfbTest, TheItemInspectorsPagesKeepOnlySettingsFieldsPlain) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view && tab.view->alphaSlider());
    const Ref<SliderUIObjectControl>& opacity = tab.view->alphaSlider();
    Ref<SliderInspector> sliders = SliderInspector::install();
    ASSERT_TRUE(app->runUntil(
        [&] {
            shellxvfb::click(*tab.window, *opacity, {opacity->bounds().midX(), opacity->bounds().midY()});
            return sliders->firstInspectedObject() == opacity->slider();
        },
        10));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *sliders, inspectorWindow));
    Ref<PUBInspector> popUps = PUBInspector::install();
    std::vector<std::string> names;
    for (const std::pair<Ref<InspectorObject>, Ref<KXNSTabView>>& i :
         {std::pair<Ref<InspectorObject>, Ref<KXNSTabView>>{sliders, sliders->tabView}, {popUps, popUps->tabView}}) {
        ASSERT_TRUE(i.second) << i.first->name() << " has no pages";
        for (const Ref<KXNSTabViewItem>& page : i.second->tabViewItems())
            plainControls("Inspector '" + i.first->name() + "' " + page->label(), page->view(), names);
    }
    const size_t pages = names.size();
    plainControls("Inspector '" + sliders->name() + "'", sliders->objectView(), names, sliders->tabView.get());
    EXPECT_GT(names.size(), pages) << "the slider pane's check boxes are seen";

    // A receiver added from the slider's receive table shows the decimal receiver's inspector,
    // whose Edit shows the number-effect chain inspector; the other receiver inspectors as built.
    ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *sliders->tabView, SliderInspector::kReceivers));
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *sliders->valueController->addButton));
    auto receiver = std::dynamic_pointer_cast<FloatNodeReceiver>(opacity->slider()->receiverArray()->lockLastObject());
    ASSERT_TRUE(receiver);
    sliders->valueController->tableView->selectRowIndex(long(opacity->slider()->receiverArray()->lockCount()) - 1);
    sliders->valueController->pushTableSelectionToInspector();
    Ref<FloatNodeReceiverInspector> decimal = FloatNodeReceiverInspector::install();
    ASSERT_TRUE(app->runUntil([&] { return decimal->firstInspectedObject() == receiver; }, 10));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *decimal, inspectorWindow));
    const size_t before = names.size();
    plainControls("Inspector '" + decimal->name() + "'", decimal->objectView(), names);
    EXPECT_GT(names.size(), before) << "the receiver's source picker is seen";
    receiver->setUseNumFX(true);
    auto* edit = dynamic_cast<KXButton*>(decimal->editNumFX.get());
    ASSERT_TRUE(edit);
    edit->performClick();
    Ref<NumFXChainInspector> chains = NumFXChainInspector::install();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *chains, inspectorWindow));
    plainControls("Inspector '" + chains->name() + "'", chains->objectView(), names);
    for (const Ref<InspectorObject>& i : std::initializer_list<Ref<InspectorObject>>{
             BoolNodeReceiverInspector::install(), StringNodeReceiverInspector::install(),
             ColorNodeReceiverInspector::install()}) {
        ASSERT_TRUE(i->objectView()) << i->name();
        plainControls("Inspector '" + i->name() + "'", i->objectView(), names);
    }
    expectOnlyKeptPlain(names);
    NumFXChain::uninspectAll();
    FloatNodeReceiver::uninspectAll();
    SliderUIObject::uninspectAll();
    c->tearDown();
}

// The object inspectors plug-ins show when inspected, each plug-in made from the Plugins tab's
// new-plug-in menu: "Clock Settings" (its mode menu was a plain pop-up before) and "Video Buffer
// Options", so that a plain control there fails unless it is listed.
TEST(PlainControlsInspectorsXvfbTest, ThePluginsObjectInspectorsKeepOnlySettingsFieldsPlain) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    std::vector<std::string> names;
    const std::pair<const char*, Ref<InspectorObject>> kinds[] = {
        {"Clock", ClockSettingsInspector::shared()}, {"Video Buffer", VideoBufferPluginInspector::shared()}};
    for (const auto& [kind, inspector] : kinds) {
        SCOPED_TRACE(kind);
        Ref<KXPlugin> plugin = shellxvfb::newPluginFromThePluginsTab(*c, kind);
        ASSERT_TRUE(plugin);
        KXPlugin::inspectThisObject(plugin);
        ASSERT_TRUE(app->runUntil([&] { return inspector->chain() != nullptr && inspector->objectView(); }, 10));
        inspector->refresh();
        plainControls("Inspector '" + inspector->name() + "'", inspector->objectView(), names);
    }
    EXPECT_FALSE(names.empty()) << "the video buffer's options keep plain settings";
    expectOnlyKeptPlain(names);
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

// "Media Bin Options", shown by a bin window's inspect button: every tab's page.
TEST(PlainControlsInspectorsXvfbTest, TheMediaBinOptionsPagesKeepOnlySettingsFieldsPlain) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin && bin->dragTabWindow());
    DragTabWindowContentView* content = bin->dragTabWindow()->dragTabContentView();
    ASSERT_TRUE(content && content->inspectSprite());
    shellxvfb::clickSprite(*bin->dragTabWindow(), *content, *content->inspectSprite());
    Ref<MediaBrowserInspector> inspector = MediaBrowserInspector::shared();
    ASSERT_TRUE(app->runUntil([&] { return inspector->grid() == bin->triggerView(); }, 10));
    ASSERT_TRUE(inspector->tabView);
    std::vector<std::string> names;
    for (const Ref<KXNSTabViewItem>& page : inspector->tabView->tabViewItems())
        plainControls("Inspector '" + inspector->name() + "' " + page->label(), page->view(), names);
    ASSERT_GT(names.size(), 4u) << "the pages' check boxes are seen";
    expectOnlyKeptPlain(names);
    KXPlugin::uninspectThisObject(bin);
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

// The panes an inspected control surface shows: "User Interface Inspector", "Control Surface
// Options" and, for an item of every kind made from the latter's add menu, the item's own pane
// that its row opens. The options' import and export buttons were plain buttons before.
TEST(PlainControlsInspectorsXvfbTest, TheControlSurfacePanesKeepOnlySettingsFieldsPlain) {
    using Pane = ControlSurfaceItemInspector::Pane;
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto surface =
        std::dynamic_pointer_cast<ControlSurface>(shellxvfb::newPluginFromThePluginsTab(*c, "Control Surface"));
    ASSERT_TRUE(surface && surface->dragTabWindow());
    ASSERT_TRUE(app->runUntil([&] { return surface->dragTabWindow()->isExposed(); }, 10));
    surface->dragTabWindow()->inspectSelectedController();
    Ref<ControlSurfaceViewInspector> options = ControlSurfaceViewInspector::shared();
    Ref<UIBuilderInspector> layout = UIBuilderInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *layout, c->workspaceWindow()));
    std::vector<std::string> names;
    plainControls("Inspector '" + layout->name() + "'", layout->objectView(), names);
    const Ref<ControlSurfaceView>& canvas = surface->controlSurfaceView();
    const std::vector<std::string> titles = options->addMenu()->itemTitles();
    std::set<std::string> swept;
    for (const std::string& kind : ControlSurfaceViewInspector::addMenuTitles()) {
        SCOPED_TRACE(kind);
        const size_t made = canvas->keys().size();
        options->addMenu()->noteActivated(int(std::find(titles.begin(), titles.end(), kind) - titles.begin()));
        options->refresh();
        ASSERT_EQ(canvas->keys().size(), made + 1);
        options->tableView()->selectRowIndex(long(made));
        for (Pane pane :
             {Pane::Slider, Pane::Button, Pane::PopUp, Pane::ButtonGrid, Pane::SliderGrid, Pane::Position, Pane::Color})
            if (auto i = ControlSurfaceItemInspector::shared(pane); i->key() == canvas->keys().back()) {
                ASSERT_TRUE(shellxvfb::shownIn(*app, *i, c->workspaceWindow()));
                i->refresh();
                plainControls("Inspector '" + i->name() + "'", i->objectView(), names);
                swept.insert(i->name());
            }
    }
    EXPECT_EQ(swept.size(), 7u) << "a pane for every kind but the text field";
    plainControls("Inspector '" + options->name() + "'", options->objectView(), names);
    expectOnlyKeptPlain(names);
    // The import and export buttons take receivers from their right-press menu.
    for (const Ref<KXButton>& b :
         {options->importJSONButton(), options->exportJSONButton(), options->importTouchOSCButton()}) {
        ASSERT_TRUE(b && b->window());
        SCOPED_TRACE(b->title());
        EXPECT_EQ(b->buttonUIObject()->uiItemDescription().rfind(options->uiItemDescription(), 0), 0u);
        const std::vector<std::string> menu = shellxvfb::rightClickMenu(
            *b->window(), b->convertPointToView({b->bounds().midX(), b->bounds().midY()}, nullptr));
        EXPECT_NE(std::find(menu.begin(), menu.end(), "Use Data Source"), menu.end()) << "no item menu";
    }
    ControlSurfaceItemInspector::uninspectCSItems();
    layout->uninspectAll();
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
