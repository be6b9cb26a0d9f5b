// The DMX fixtures plug-in on a real X server: made from the Plugins tab's new-plug-in menu, its
// fixture defined in "DMX Fixtures Inspector" by double clicks on its cells and typed keys (two
// modes and a layout on the second output from channel 100 with 3 fixtures), its window showing
// the preset strip, the modes pop-up and the chosen mode's items. A colour slider dragged and a
// toggle clicked in the window reach every fixture's channels in the ArtDmx packets a Python
// socket on 127.0.0.1 receives (checked field by field against the protocol's layout); the
// preset strip recalls the panel; a mode's minus button removes it. The second test is a new
// user's road, its output too made in the windows; the third goes through the inspector's
// pages and its outline of the modes.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <fstream>

#include "app/devices/DMXFixturesInspectors.h"
#include "app/devices/DMXFixturesPlugin.h"
#include "app/devices/J5DMXManager.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/color/ColorElementViews.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/windows/BottomBarPlusMinusSprocket.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Sockets.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/private/ViewBacking.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/oscquery/OSCQueryTestRemote.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
// Prints, for every ArtDmx packet whose fixture bytes differ from the last one of its universe,
// the header without its sequence and physical bytes, and channels 101 to 112, in hex.
constexpr const char* kReceiver = R"(import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('127.0.0.1', int(sys.argv[1])))
print('ready', flush=True)
last = {}
while True:
    p = s.recv(2048)
    if len(p) < 18 or p[:8] != b'Art-Net\0' or p[8:10] != b'\x00\x50': continue
    line = (p[:12] + p[14:18]).hex() + ' ' + p[18 + 100:18 + 112].hex()
    if line != last.get(p[14:16]):
        print(line, flush=True)
        last[p[14:16]] = line
)";

// A cell edited as a user edits it: a double click on it (the inspectors laid out between the
// two clicks, as their timer does), the text typed into its editor and Return; Escape then leaves
// the cell Return went on to. False, and the test told, when no editor opened.
bool typeIntoCell(ui::Window& window, ui::TableView& table, const char* column, long row, const std::string& text) {
    const long c = table.columnWithIdentifier(column);
    const gfx::Rect cell = table.frameOfCellAtColumn(c, row);
    const gfx::Point inTable{cell.midX(), cell.midY()};
    if (!shellxvfb::scrollIntoReach(window, table, inTable)) {
        ADD_FAILURE() << "the " << column << " cell of row " << row << " is out of reach";
        return false;
    }
    const gfx::Point at = table.convertPointToView(inTable, nullptr);
    const auto press = [&](int count) {
        window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, count));
        window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, count));
    };
    press(1);
    if (Ref<InspectorChainManager> manager = InspectorChainManager::mainInstance()) manager->refreshTimerProc();
    ui::Application::sharedApplication()->processEvents();
    press(2);
    if (table.editedRow() != row || table.editedColumn() != c || !table.currentEditor()) {
        ADD_FAILURE() << "the double click edits no " << column << " cell of row " << row;
        return false;
    }
    // Typed into the cell's editor as the window system delivers keys.
    QWidget* editor = ui::detail::widgetOf(table.currentEditor().get());
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    if (table.currentEditor()) QTest::keyClick(ui::detail::widgetOf(table.currentEditor().get()), Qt::Key_Escape);
    return table.editedRow() == kNotFound;
}

// A click on the window's inspect button: the fixture's inspector shown in the workspace window
// (null, and the test told, when it does not show).
Ref<DMXFixturesControllerInspector> inspectFromTheWindow(AppController& c, DMXFixturesPlugin& plugin) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<DragTabWindow> window = plugin.dragTabWindow();
    DragTabWindowContentView* content = window ? window->dragTabContentView() : nullptr;
    Ref<DMXFixturesControllerInspector> inspector = DMXFixturesControllerInspector::shared();
    if (content && content->inspectSprite()) shellxvfb::clickSprite(*window, *content, *content->inspectSprite());
    if (!app->runUntil([&] { return inspector->inspectedObject() == plugin.fixturesController(); }, 10) ||
        !shellxvfb::shownIn(*app, *inspector, c.workspaceWindow()) ||
        !app->runUntil(
            [&] {
                if (inspector->needsRefresh()) inspector->refresh();
                return inspector->modesOutlineView()->numberOfRows() > 0;
            },
            10)) {
        ADD_FAILURE() << "the inspect button shows no fixture";
        return nullptr;
    }
    return inspector;
}

// A fixtures plug-in from the Plugins tab's new-plug-in menu, its window on screen (null, and
// the test told, when a step fails).
Ref<DMXFixturesPlugin> newFixturesWithItsWindow(AppController& c) {
    auto plugin =
        std::dynamic_pointer_cast<DMXFixturesPlugin>(shellxvfb::newPluginFromThePluginsTab(c, "DMX Fixtures"));
    Ref<DragTabWindow> window = plugin ? plugin->dragTabWindow() : nullptr;
    if (!window || !ui::Application::sharedApplication()->runUntil(
                       [&] { return window->isVisible() && window->isExposed(); }, 10)) {
        ADD_FAILURE() << "no DMX Fixtures window on screen";
        return nullptr;
    }
    return plugin;
}

using Page = DMXFixturesControllerInspector::Page;

// The header every packet of the output on universe 5 carries: "Art-Net", OpArtDmx (low byte
// first), protocol 14, SubUni 5, Net 0, 512 channels (high byte first).
const std::string kHeader = "4172742d4e6574000050000e05000200";
}  // namespace

TEST(DMXFixturesXvfbTest, AFixtureDefinedInTheInspectorIsDrivenFromItsWindow) {
    // Art-Net on a port of its own, its outputs sent to the Python socket's port on 127.0.0.1.
    const uint16_t receiverPort = devtest::freeUDPPort();
    ASSERT_NE(receiverPort, 0);
    const std::string script = ::testing::TempDir() + "/dmxf-xvfb-receiver-" + std::to_string(getpid()) + ".py";
    std::ofstream(script) << kReceiver;
    oscqtest::Child receiver({"/usr/bin/python3", script, std::to_string(receiverPort)});
    ASSERT_TRUE(receiver.waitForText("ready", &receiver.seen));
    UserDefaults::standard().setObject("artNetPort", Value(int(devtest::freeUDPPort())));
    UserDefaults::standard().setObject("artNetTargetPort", Value(int(receiverPort)));
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<J5DMXManager> dmx = J5DMXManager::mainManager();
    ASSERT_TRUE(dmx && dmx->running());
    std::vector<Ref<J5DMXPort>> made = {dmx->createNewDedicatedOutput(), dmx->createNewDedicatedOutput()};
    const Ref<J5DMXPort> output = dmx->dedicatedOutputs().at(1);
    ASSERT_TRUE(output->setUniverse(5));
    // Whether a packet with these fixture bytes came since the receiver had printed `from` characters.
    const auto received = [&](const std::string& bytes, size_t from) {
        return app->runUntil([&] { return receiver.read().find(kHeader + " " + bytes, from) != std::string::npos; },
                             20);
    };

    Ref<DMXFixturesPlugin> plugin = newFixturesWithItsWindow(*c);
    ASSERT_TRUE(plugin);
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(plugin->modesPopUp() && plugin->builderView() && plugin->presetStrip());
    for (const ui::View* v : {(ui::View*)plugin->modesPopUp().get(), (ui::View*)plugin->builderView().get(),
                              (ui::View*)plugin->presetStrip().get()})
        EXPECT_EQ(v->window(), window.get());
    EXPECT_TRUE(plugin->controlViews().empty()) << "the default mode's values get no item";

    // The window's inspect button shows its fixture in the fixtures inspector.
    Ref<DMXFixturesControllerInspector> inspector = inspectFromTheWindow(*c, *plugin);
    ASSERT_TRUE(inspector);
    Ref<ui::Window> workspace = c->workspaceWindow();
    EXPECT_EQ(inspector->channelCountTextField()->stringValue(), "4");

    // Mode 1: an RGB colour and a strobe toggle. Mode 2 (added with +): a blinder toggle.
    const auto& modes = inspector->modesOutlineView();
    ASSERT_TRUE(typeIntoCell(*workspace, *modes, "dataType", 1, "Color"));
    ASSERT_TRUE(typeIntoCell(*workspace, *modes, "name", 1, "Colour"));
    ASSERT_TRUE(typeIntoCell(*workspace, *modes, "dataType", 2, "button"));
    ASSERT_TRUE(typeIntoCell(*workspace, *modes, "name", 2, "Strobe"));
    shellxvfb::clickSprite(*workspace, *inspector->modesPlusMinusBar(), *inspector->modesPlusMinusBar()->newButton());
    ASSERT_EQ(plugin->fixturesController()->modesButton()->allItemNames(),
              (std::vector<std::string>{"Default Mode", "Mode"}));
    ASSERT_TRUE(typeIntoCell(*workspace, *modes, "dataType", 4, "3"));
    ASSERT_TRUE(typeIntoCell(*workspace, *modes, "name", 4, "Blinder"));
    // The layout, on the Universes page: output 1 (the second), channel 100, 3 fixtures, enabled.
    ASSERT_TRUE(shellxvfb::choosePage(*app, workspace, *inspector->tabView(), Page::kUniversesPage));
    const auto& layouts = inspector->universesTable();
    shellxvfb::clickSprite(*workspace, *inspector->universesPlusMinusBar(),
                           *inspector->universesPlusMinusBar()->newButton());
    ASSERT_EQ(layouts->numberOfRows(), 2);
    ASSERT_TRUE(typeIntoCell(*workspace, *layouts, "universeID", 1, "1"));
    ASSERT_TRUE(typeIntoCell(*workspace, *layouts, "startChannel", 1, "100"));
    ASSERT_TRUE(typeIntoCell(*workspace, *layouts, "fixtureCount", 1, "3"));
    ASSERT_TRUE(typeIntoCell(*workspace, *layouts, "enabled", 1, "1"));

    // The window shows mode 1's colour and toggle.
    const Ref<UIBuilder>& builder = plugin->fixturesController()->uiBuilder();
    const Ref<UIBuilderView>& panel = plugin->builderView();
    ASSERT_TRUE(app->runUntil(
        [&] {
            return panel->keys() == std::vector<std::string>{"Colour", "Strobe"} && panel->buttonForKey("Strobe") &&
                   panel->buttonForKey("Strobe")->window() == window.get();
        },
        10));
    EXPECT_EQ(builder->kindForKey("Colour"), UIBuilder::Kind::Color);

    // The colour's red slider dragged from its left end to its right end: red at every fixture.
    auto box = std::dynamic_pointer_cast<ElementBoxView>(panel->controlForKey("Colour"));
    ASSERT_TRUE(box);
    Ref<SliderUIObjectControl> red = colorelementviews::rgbViewsOf(box).sliders[0];
    ASSERT_TRUE(red);
    ASSERT_EQ(red->window(), window.get());
    const double y = red->bounds().height() / 2, w = red->bounds().width();
    const auto at = [&](double x) { return red->convertPointToView({x, y}, nullptr); };
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at(1), 0, 1));
    for (int i = 1; i <= 10; ++i)
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, at(1 + (w - 2) * i / 10), 0, 1));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at(w - 1), 0, 1));
    auto colour = std::dynamic_pointer_cast<ColorElementRGB>(builder->elementForKey("Colour"));
    ASSERT_TRUE(colour);
    ASSERT_GT(colour->color().red, 0.9);
    EXPECT_EQ(colour->color().green, 0);
    char redByte[3];
    std::snprintf(redByte, sizeof redByte, "%02x", int(float(colour->color().red) * 255.0f));
    const auto fixtures = [&](const char* strobe) {
        const std::string one = redByte + std::string("0000") + strobe;
        return one + one + one;
    };
    EXPECT_TRUE(received(fixtures("00"), 0)) << receiver.seen;

    // The strobe clicked on: its channel of every fixture, the colour's bytes kept.
    Ref<ButtonUIObjectControl> strobe = panel->buttonForKey("Strobe");
    shellxvfb::click(*window, *strobe, {strobe->bounds().midX(), strobe->bounds().midY()});
    EXPECT_TRUE(received(fixtures("ff"), 0)) << receiver.seen;

    // The preset strip keeps the panel: the strobe clicked off, the preset recalls it on.
    const auto strobeOn = [&] {
        Ref<ButtonUIObject> b = builder->buttonForKey("Strobe");
        return b && b->boolValue();
    };
    size_t from = receiver.read().size();
    EXPECT_TRUE(shellxvfb::presetStripRecalls(
        *app, *window, *plugin->presetStrip(),
        [&] {
            shellxvfb::click(*window, *strobe, {strobe->bounds().midX(), strobe->bounds().midY()});
            EXPECT_TRUE(received(fixtures("00"), from)) << receiver.seen;
            from = receiver.read().size();
        },
        strobeOn));
    EXPECT_TRUE(received(fixtures("ff"), from)) << "the recalled strobe was not sent: " << receiver.seen;

    // Mode 2 chosen in the modes pop-up: the window shows its one toggle, which drives channel 1
    // (clicked on, then off).
    ui::Menu::setTestHandler([](ui::Menu& menu) { return menu.itemWithTitle("Mode"); });
    const Ref<PopUpButtonUIObjectControl>& modesPopUp = plugin->modesPopUp();
    shellxvfb::click(*window, *modesPopUp, {modesPopUp->bounds().midX(), modesPopUp->bounds().midY()});
    ui::Menu::setTestHandler(nullptr);
    ASSERT_TRUE(app->runUntil(
        [&] { return panel->keys() == std::vector<std::string>{"Blinder"} && panel->buttonForKey("Blinder"); }, 10));
    EXPECT_EQ(plugin->modesPopUp()->window(), window.get());
    Ref<ButtonUIObjectControl> blinder = panel->buttonForKey("Blinder");
    ASSERT_EQ(blinder->window(), window.get());
    for (int i = 0; i < 2; ++i)
        shellxvfb::click(*window, *blinder, {blinder->bounds().midX(), blinder->bounds().midY()});
    EXPECT_FALSE(builder->buttonForKey("Blinder")->boolValue());
    EXPECT_TRUE(received("000000ff000000ff000000ff", 0)) << "the blinder of every fixture: " << receiver.seen;

    // Mode 1's row clicked on the Modes page, its minus button removes it: mode 2 stays shown in
    // the window.
    ASSERT_TRUE(shellxvfb::choosePage(*app, workspace, *inspector->tabView(), Page::kModesPage));
    const gfx::Rect firstMode = modes->frameOfCellAtColumn(modes->columnWithIdentifier("name"), 0);
    shellxvfb::click(*workspace, *modes, {firstMode.midX(), firstMode.midY()});
    ASSERT_EQ(modes->selectedRow(), 0);
    shellxvfb::clickSprite(*workspace, *inspector->modesPlusMinusBar(),
                           *inspector->modesPlusMinusBar()->deleteButton());
    EXPECT_EQ(plugin->fixturesController()->modesButton()->allItemNames(), std::vector<std::string>{"Mode"});
    EXPECT_TRUE(app->runUntil([&] { return panel->keys() == std::vector<std::string>{"Blinder"}; }, 10));
    EXPECT_EQ(plugin->fixturesController()->definition()->selectedMode()->label(), "Mode");

    KXPlugin::uninspectAll();
    plugin->prepareToBeDeleted();
    for (const auto& port : made) dmx->deletePort(port);
    // Its threads end here, not while the process exits (the receive thread would still post
    // the poll replies it hears from itself to observers being destroyed).
    dmx->stop();
    UserDefaults::standard().removeObjectForKey("artNetPort");
    UserDefaults::standard().removeObjectForKey("artNetTargetPort");
    std::remove(script.c_str());
}

// The road through the windows alone, as a new user takes it: the plug-in from the Plugins tab;
// the window's inspect button (the layout's Port cell tells that output 0 does not exist);
// JEXO5 > Preferences..., the Lighting pane's Add under the outputs; a double click on an
// element's Type cell and the type's name typed; the description's row chosen (its Interpolate
// and Format pop-ups offer their entries); the item the type made, clicked in the fixture's
// window, reaches the first channel of both fixtures (4 channels each) in an ArtDmx packet that a
// socket of this test receives on 127.0.0.1.
TEST(DMXFixturesXvfbTest, AFixtureIsMadeAndDrivenThroughTheWindowsAlone) {
    std::optional<net::UDPSocket> receiver = net::UDPSocket::bind(net::kLoopback, 0);
    ASSERT_TRUE(receiver);
    UserDefaults::standard().setObject("artNetPort", Value(int(devtest::freeUDPPort())));
    UserDefaults::standard().setObject("artNetTargetPort", Value(int(receiver->localPort())));
    UserDefaults::standard().setObject("artNetTargetAddress", Value("127.0.0.1"));  // never broadcast
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<J5DMXManager> dmx = J5DMXManager::mainManager();
    ASSERT_TRUE(dmx && dmx->running());
    while (!dmx->dedicatedOutputs().empty()) dmx->deletePort(dmx->dedicatedOutputs().back());

    // The plug-in, its window, and its inspect button: the fixture shows in the workspace window.
    Ref<DMXFixturesPlugin> plugin = newFixturesWithItsWindow(*c);
    ASSERT_TRUE(plugin);
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    Ref<DMXFixturesControllerInspector> inspector = inspectFromTheWindow(*c, *plugin);
    ASSERT_TRUE(inspector);
    Ref<ui::Window> workspace = c->workspaceWindow();

    // Its layout is on output 0, which does not exist yet: the Port cell says so.
    const Ref<ui::TableView>& layouts = inspector->universesTable();
    const auto portCell = [&] {
        return layouts->dataSourceValueForColumnRow(layouts->tableColumnWithIdentifier("universeID").get(), 0)
            .toString();
    };
    // The cell names the list that feeds it (it read "0 (no output)", and the pane's two lists
    // had no labels and two "Add" buttons).
    EXPECT_EQ(portCell(), "0 (no output: Preferences ▸ DMX ▸ Add Output)");

    // Preferences > DMX: the lists are labelled, and "Add Output" makes the first output.
    constexpr long kLightingPane = 2;
    ASSERT_TRUE(shellxvfb::openPreferencesPane<PrefsPane>(*c, kLightingPane));
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    const Ref<ui::View> pane = prefs->viewForIndex(kLightingPane);
    for (const char* title : {"Inputs", "Outputs"})
        EXPECT_TRUE(shellxvfb::findSubview<ui::TextField>(pane, [title](ui::TextField& f) {
            return f.stringValue() == title && !f.isHiddenOrHasHiddenAncestor();
        })) << title;
    EXPECT_FALSE(shellxvfb::findSubview<ui::Button>(pane, [](ui::Button& b) { return b.title() == "Add"; }));
    Ref<ui::Button> addOutput =
        shellxvfb::findSubview<ui::Button>(pane, [](ui::Button& b) { return b.title() == "Add Output"; });
    ASSERT_TRUE(addOutput && addOutput->window() == prefs->window().get());
    addOutput->performClick();  // a platform button: the window system's click
    ASSERT_EQ(dmx->dedicatedOutputs().size(), 1u);
    const uint16_t address = dmx->dedicatedOutputs().front()->portAddress();
    EXPECT_EQ(portCell(), "0");

    // A double click on Element 1's Type cell edits it; "Button" typed and Return make it one.
    const Ref<ui::TableView>& modes = inspector->modesOutlineView();
    ASSERT_EQ(modes->numberOfRows(), 5);
    ASSERT_TRUE(typeIntoCell(*workspace, *modes, "dataType", 1, "Button"));
    const long typeColumn = modes->columnWithIdentifier("dataType");
    const Ref<DMXFixtureMode> mode = plugin->fixturesController()->definition()->selectedMode();
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->channelDescriptions().at(0)->dataType(), dmxfixture::kButton);
    EXPECT_EQ(modes->dataSourceValueForColumnRow(modes->tableColumns()[size_t(typeColumn)].get(), 1).toString(),
              "Button");

    // The row chosen: "DMX Channel Description" shows its two pop-ups, each with its entries.
    Ref<DMXChannelDescriptionInspector> description = DMXChannelDescriptionInspector::shared();
    const gfx::Rect name = modes->frameOfCellAtColumn(modes->columnWithIdentifier("name"), 1);
    shellxvfb::click(*workspace, *modes, {name.midX(), name.midY()}, 1);
    ASSERT_TRUE(app->runUntil([&] { return description->inspectedObject() == mode->channelDescriptions().at(0); }, 10));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *description, workspace));
    const std::pair<Ref<PopUpButtonUIObjectControl>, const char*> popUps[] = {{description->interpolatePopUp(), "None"},
                                                                              {description->formatPopUp(), "8-bit"}};
    for (const auto& [popUp, entry] : popUps) {
        ASSERT_TRUE(popUp && popUp->popUp());
        EXPECT_EQ(popUp->window(), workspace.get());
        // A click opens its menu: the entries, the chosen one checked.
        std::vector<std::string> offered;
        ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
            for (const Ref<ui::MenuItem>& item : menu.items())
                offered.push_back(item->title() + (item->state() == ui::ControlState::On ? " *" : ""));
            return nullptr;
        });
        shellxvfb::click(*workspace, *popUp, {popUp->bounds().midX(), popUp->bounds().midY()});
        ui::Menu::setTestHandler(nullptr);
        EXPECT_EQ(offered, std::vector<std::string>{entry + std::string(" *")});
    }

    // The fixture's window shows the new item; clicked on, it writes 255 at both fixtures.
    const Ref<UIBuilderView>& panel = plugin->builderView();
    ASSERT_TRUE(app->runUntil(
        [&] {
            Ref<ButtonUIObjectControl> b = panel->buttonForKey("Element 1");
            return b && b->window() == window.get() && !b->bounds().isEmpty();
        },
        10))
        << "no item in the fixture's window";
    Ref<ButtonUIObjectControl> button = panel->buttonForKey("Element 1");
    shellxvfb::click(*window, *button, {button->bounds().midX(), button->bounds().midY()});
    std::vector<uint8_t> packet(1024);
    const std::vector<uint8_t> header = devtest::artDmx(0, {});
    bool sent = false;
    ASSERT_TRUE(app->runUntil(
        [&] {
            for (long n; !sent && (n = receiver->receive(packet.data(), packet.size(), nullptr, 0)) > 0;)
                sent = n == 18 + 512 && std::equal(header.begin(), header.begin() + 12, packet.begin()) &&
                       packet[14] == (address & 0xff) && packet[15] == (address >> 8) && packet[18] == 0xff &&
                       packet[19] == 0 && packet[22] == 0xff && packet[23] == 0;
            return sent;
        },
        20))
        << "no ArtDmx packet with both fixtures' button";

    KXPlugin::uninspectAll();
    plugin->prepareToBeDeleted();
    while (!dmx->dedicatedOutputs().empty()) dmx->deletePort(dmx->dedicatedOutputs().back());
    dmx->stop();
    UserDefaults::standard().removeObjectForKey("artNetPort");
    UserDefaults::standard().removeObjectForKey("artNetTargetPort");
    UserDefaults::standard().removeObjectForKey("artNetTargetAddress");
}

// The fixtures inspector's pages and outline, from the window's inspect button: the default
// mode closes and opens at its triangle; a colour typed into a description's Type cell widens it
// and drops the descriptions that start past N; a description chosen in the outline leaves its
// inspector when the Universes or the Fixture page is chosen; a channel count typed on the
// Fixture page turns every map into that many elements and rebuilds the panel.
TEST(DMXFixturesXvfbTest, TheInspectorOutlinesTheModesOnItsPages) {
    UserDefaults::standard().setObject("artNetPort", Value(int(devtest::freeUDPPort())));
    UserDefaults::standard().setObject("artNetTargetPort", Value(int(devtest::freeUDPPort())));
    UserDefaults::standard().setObject("artNetTargetAddress", Value("127.0.0.1"));  // never broadcast
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<DMXFixturesPlugin> plugin = newFixturesWithItsWindow(*c);
    ASSERT_TRUE(plugin);
    Ref<DMXFixturesControllerInspector> inspector = inspectFromTheWindow(*c, *plugin);
    ASSERT_TRUE(inspector);
    Ref<ui::Window> workspace = c->workspaceWindow();
    KXNSTabView& tabs = *inspector->tabView();
    ASSERT_EQ(tabs.window(), workspace.get());
    EXPECT_EQ(tabs.uiItemDescription(), inspector->uiItemDescription() + ", Tab View");
    const Ref<KXNSOutlineView>& modes = inspector->modesOutlineView();
    ASSERT_EQ(tabs.selectedTabViewIndex(), int(Page::kModesPage));
    ASSERT_EQ(modes->window(), workspace.get());
    EXPECT_EQ(inspector->channelCountTextField()->stringValue(), "4");

    // The rows as the outline draws them: the name indented by its level, the width, the repeats.
    const auto shown = [&] {
        std::vector<std::string> rows;
        KXNSTableView& table = *modes;
        for (long r = 0; r < modes->numberOfRows(); ++r) {
            std::string row(size_t(2 * modes->levelForRow(r)), ' ');
            for (const char* column : {"name", "range", "repeats"})
                row += table.dataSourceValueForColumnRow(table.tableColumnWithIdentifier(column).get(), r).toString() +
                       "|";
            rows.push_back(row);
        }
        return rows;
    };
    const std::vector<std::string> fourElements = {"Default Mode|||", "  Element 1|1|1|", "  Element 2|1|1|",
                                                   "  Element 3|1|1|", "  Element 4|1|1|"};
    EXPECT_EQ(shown(), fourElements);
    const auto triangle = [&] {
        const gfx::Rect square = modes->frameOfOutlineCellAtRow(0);
        const gfx::Point at{square.midX(), square.midY()};
        ASSERT_TRUE(shellxvfb::scrollIntoReach(*workspace, *modes, at));
        shellxvfb::click(*workspace, *modes, at);
    };
    triangle();
    EXPECT_EQ(shown(), std::vector<std::string>{"Default Mode|||"});
    triangle();
    EXPECT_EQ(shown(), fourElements);

    // Element 1 an RGB colour, three channels from 0: Element 2 starts at 3, Element 3 at 4 = N.
    ASSERT_TRUE(typeIntoCell(*workspace, *modes, "dataType", 1, "5"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Default Mode|||", "  Element 1|3|1|", "  Element 2|1|1|"}));
    const Ref<UIBuilderView>& panel = plugin->builderView();
    EXPECT_TRUE(app->runUntil([&] { return panel->keys() == std::vector<std::string>{"Element 1"}; }, 10));

    // A description clicked, then another page chosen.
    Ref<DMXChannelDescriptionInspector> description = DMXChannelDescriptionInspector::shared();
    for (const auto& [page, row] : {std::pair{Page::kUniversesPage, 1L}, std::pair{Page::kFixturePage, 2L}}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(shellxvfb::choosePage(*app, workspace, tabs, Page::kModesPage));
        const gfx::Rect name = modes->frameOfCellAtColumn(modes->columnWithIdentifier("name"), row);
        shellxvfb::click(*workspace, *modes, {name.midX(), name.midY()});
        ASSERT_TRUE(app->runUntil([&] { return description->inspectedObject() == modes->itemAtRow(row); }, 10));
        ASSERT_TRUE(shellxvfb::choosePage(*app, workspace, tabs, page));
        EXPECT_FALSE(description->inspectedObject()) << "the description stays inspected";
        EXPECT_FALSE(modes->window()) << "the outline shows on another page";
    }

    // The Fixture page shows: 2 typed into its channel count and Return.
    const Ref<ui::TextField>& channels = inspector->channelCountTextField();
    ASSERT_EQ(channels->window(), workspace.get());
    auto* edit = static_cast<QLineEdit*>(ui::detail::widgetOf(channels.get()));
    edit->selectAll();
    QTest::keyClicks(edit, "2");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(plugin->fixturesController()->numberOfChannels(), 2);
    ASSERT_TRUE(shellxvfb::choosePage(*app, workspace, tabs, Page::kModesPage));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Default Mode|||", "  Element 1|1|1|", "  Element 2|1|1|"}));
    EXPECT_EQ(plugin->fixturesController()->definition()->fixtureModes().at(0)->channelDescriptions().size(), 2u);
    EXPECT_TRUE(app->runUntil([&] { return panel->keys().empty(); }, 10)) << "the colour's item stays";

    KXPlugin::uninspectAll();
    plugin->prepareToBeDeleted();
    if (Ref<J5DMXManager> dmx = J5DMXManager::mainManager()) dmx->stop();
    UserDefaults::standard().removeObjectForKey("artNetPort");
    UserDefaults::standard().removeObjectForKey("artNetTargetPort");
    UserDefaults::standard().removeObjectForKey("artNetTargetAddress");
}
