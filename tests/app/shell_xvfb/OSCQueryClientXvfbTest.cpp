// The OSCQuery client on a real X server against another program: a Python peer serving an
// OSCQuery namespace of every kind of value on 127.0.0.1, with oscdump on the OSC port it
// announces. The peer is added by host and port; "OSCQuery Client" is made from the Plugins tab's
// new-plug-in menu; its window's inspect action shows "OSCQuery Client Options", whose server
// pop-up picks the peer and whose outline's add button on the peer's node puts one control of
// each kind into the window; a
// slider dragged with the mouse reaches oscdump, and a value the peer streams moves its slider;
// a control's row and a Shift-click on a slider show its "OSCQuery Slider" pane, whose label and
// "Normalised" switch act on it; presses on a multi-slider, the colour wheel, the position pad
// and the pop-up element show their panes, whose publish choices act on the send nodes (typed
// nodes; the wheel and a fader drag out their own nodes); a control row dragged above another
// moves it in the window;
// the preset strip recalls the panel.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "app/control/mirror/ValueRefItemTypes.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/color/ColorWheelControl.h"
#include "app/elements/position/PositionUI.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/oscquery/J5OSCQueryManager.h"
#include "app/oscquery/KXOSCQueryRemoteServers.h"
#include "app/oscquery/client/OSCQClientItem.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "app/oscquery/client/OSCQueryClientViewInspector.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/net/Sockets.h"
#include "tests/app/oscquery/OSCQueryTestRemote.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
using oscqtest::Child;

constexpr const char* kPeer = R"(import asyncio, json, struct, sys, websockets
from http import HTTPStatus
def node(path, type, rng=None):
    n = {"FULL_PATH": path, "TYPE": type, "ACCESS": 3}
    if rng: n["RANGE"] = rng
    return n
unit = {"MIN": 0, "MAX": 1}
values = {
    "level": node("/peer/level", "f", [unit]), "stream": node("/peer/stream", "f", [unit]),
    "menu": node("/peer/menu", "i", [{"MIN": 0, "MAX": 3}]), "on": node("/peer/on", "T"),
    "gain": node("/peer/gain", "f", [{"MIN": 0, "MAX": 10}]),
    "name": node("/peer/name", "s"), "tint": node("/peer/tint", "r"), "bang": node("/peer/bang", "N"),
    "pos": node("/peer/pos", "ff", [{"MAX": 640}, {"MAX": 480}]), "faders": node("/peer/faders", "fff"),
    "pads": node("/peer/pads", "II"), "switches": node("/peer/switches", "iii", [unit, unit, unit])}
tree = {"FULL_PATH": "/", "CONTENTS": {"peer": {"FULL_PATH": "/peer", "CONTENTS": values}}}
def osc(address, value):
    pad = lambda b: b + b'\0' * (4 - len(b) % 4)
    return pad(address.encode()) + pad(b',f') + struct.pack('>f', value)
def find(path):
    n = tree
    for part in [p for p in path.split('/') if p]:
        n = n.get("CONTENTS", {}).get(part)
        if n is None: return None
    return n
async def answer(path, headers):
    if headers.get('Upgrade', '').lower() == 'websocket': return None
    if path.endswith('?HOST_INFO'): body = {"NAME": "pypeer", "OSC_PORT": int(sys.argv[1]), "OSC_TRANSPORT": "UDP"}
    else: body = find(path.split('?')[0])
    if body is None: return (HTTPStatus.NOT_FOUND, [], b'')
    data = json.dumps(body).encode()
    return (HTTPStatus.OK, [('Content-Type', 'application/json'), ('Content-Length', str(len(data)))], data)
async def serve(ws, path=None):
    async for text in ws:
        cmd = json.loads(text)
        if cmd.get('COMMAND') == 'LISTEN' and cmd.get('DATA') == '/peer/stream':
            await ws.send(osc('/peer/stream', 0.875))
async def main():
    async with websockets.serve(serve, '127.0.0.1', 0, process_request=answer) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()
asyncio.run(main())
)";

// The window's inspect action shows the client's options in the workspace window, whose server
// pop-up then binds the client to the server of that full name.
::testing::AssertionResult showOptionsOnServer(ui::Application& app, AppController& c, DragTabWindow& window,
                                               OSCQueryClient& client, const std::string& fullName) {
    window.inspectSelectedController();
    OSCQueryClientViewInspector& options = *OSCQueryClientViewInspector::shared();
    if (!shellxvfb::shownIn(app, options, c.workspaceWindow()))
        return ::testing::AssertionFailure() << "the options do not show";
    const auto titles = options.serverPopUp()->allItemNames();
    const auto entry = std::find(titles.begin(), titles.end(), fullName);
    if (entry == titles.end()) return ::testing::AssertionFailure() << ::testing::PrintToString(titles);
    options.serverPopUp()->selectItemAtIndex(int32_t(entry - titles.begin()));
    if (!app.runUntil([&] { return client.server() && client.server()->fullName() == fullName; }, 10))
        return ::testing::AssertionFailure() << "not bound to " << fullName;
    return ::testing::AssertionSuccess();
}

// Presses the add (or remove) button of a node's outline row with the pointer; false when the
// row, its button or the press on the outline is missing.
bool pressRowButton(ui::Application& app, ui::Window& window, OSCQueryClientViewInspector& options,
                    const std::string& address, bool add) {
    const Ref<KXNSOutlineView>& outline = options.addressSpaceOV();
    long row = -1;
    if (!app.runUntil([&] { return (row = options.rowOfAddress(address)) >= 0; }, 10)) return false;
    outline->scrollRowToVisible(row);
    Ref<OSCQueryClientViewInspRowCell> cell = options.rowCellForItem(outline->itemAtRow(row));
    if (!cell) return false;
    const gfx::Rect frame = outline->frameOfCellAtColumn(0, row);
    const gfx::Rect button = add ? cell->addButtonRect(frame) : cell->removeButtonRect(frame);
    if (button.isEmpty()) return false;
    const gfx::Point at = outline->convertPointToView({button.midX(), button.midY()}, nullptr);
    bool onOutline = false;
    for (ui::View* v = window.contentView()->hitTest(at); v; v = v->superview()) onOutline |= v == outline.get();
    if (!onOutline) return false;
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, 1));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, 1));
    return true;
}

uint16_t freeUDPPort() {
    auto s = net::UDPSocket::bind(net::kLoopback, 0);
    return s ? s->localPort() : 0;
}
}  // namespace

TEST(OSCQueryClientXvfbTest, AClientOnAPeerShowsEveryKindSendsADraggedSliderAndFollowsTheStream) {
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import websockets' > /dev/null 2>&1"), 0)
        << "Python's websockets is not installed (Debian package python3-websockets)";
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const uint16_t oscPort = freeUDPPort();
    ASSERT_NE(oscPort, 0);
    Child dump({"/usr/bin/oscdump", "-L", std::to_string(oscPort)});
    ASSERT_GT(dump.pid, 0);
    const std::string script = ::testing::TempDir() + "/oscq-xvfb-peer-" + std::to_string(getpid()) + ".py";
    std::ofstream(script) << kPeer;
    Child peer({"/usr/bin/python3", script, std::to_string(oscPort)});
    ASSERT_TRUE(app->runUntil([&] { return peer.read().find('\n') != std::string::npos; }, 20)) << peer.seen;
    const auto port = uint16_t(std::atoi(peer.seen.c_str()));
    ASSERT_GT(port, 0);

    // The peer added by host and port: listed once its tree is mirrored.
    const std::string fullName = "127.0.0.1:" + std::to_string(port) + "-pypeer";
    ASSERT_TRUE(KXOSCQueryRemoteServers::shared()->addServerWithAddress("127.0.0.1", port));
    Ref<J5OSCQueryManager> servers = J5OSCQueryManager::mainManager();
    ASSERT_TRUE(app->runUntil([&] { return bool(servers->findServerWithFullName(fullName)); }, 30));

    auto client =
        std::dynamic_pointer_cast<OSCQueryClient>(shellxvfb::newPluginFromThePluginsTab(*c, "OSCQuery Client"));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->pluginName(), "OSCQuery Client 1");
    Ref<DragTabWindow> window = client->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    Ref<UIBuilderView> panel = shellxvfb::findSubview<UIBuilderView>(client->contentView());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->panel(), client->clientView());

    // The window's inspect action shows the options; the peer is chosen from the server pop-up.
    Ref<OSCQueryClientViewInspector> options = OSCQueryClientViewInspector::shared();
    ASSERT_TRUE(showOptionsOnServer(*app, *c, *window, *client, fullName));
    // The peer's node in the outline, open, with its 12 nodes below; the pointer on its add
    // button puts one control of each kind into the window.
    ASSERT_TRUE(app->runUntil([&] { return options->rowOfAddress("/peer/switches") >= 0; }, 10));
    const Ref<OSCQueryClientView>& view = client->clientView();
    EXPECT_EQ(options->addressSpaceOV()->numberOfRows(), 1 + 12 + 2 + 3 + 2 + 3) << "values of several in rows";
    ASSERT_TRUE(pressRowButton(*app, *c->workspaceWindow(), *options, "/peer", true));
    using K = UIBuilder::Kind;
    const std::vector<std::pair<std::string, K>> kinds{
        {"/peer/bang_0", K::Momentary}, {"/peer/faders_0", K::SliderGrid},   {"/peer/level_0", K::Slider},
        {"/peer/gain_0", K::Slider},    {"/peer/menu_0", K::PopUp},          {"/peer/name_0", K::String},
        {"/peer/on_0", K::Toggle},      {"/peer/pads_0", K::ButtonGrid},     {"/peer/pos_0", K::Position},
        {"/peer/stream_0", K::Slider},  {"/peer/switches_0", K::ButtonGrid}, {"/peer/tint_0", K::Color}};
    for (const auto& [key, kind] : kinds) EXPECT_EQ(view->kindForKey(key), kind) << key;
    ASSERT_TRUE(app->runUntil(
        [&] {
            for (const auto& [key, kind] : kinds)
                if (!panel->controlForKey(key) || panel->controlForKey(key)->window() != window.get()) return false;
            return true;
        },
        10));
    ASSERT_TRUE(
        app->runUntil([&] { return options->numberOfRowsInTableView(options->controlTable().get()) == 12; }, 10));
    // A control's row inspects its control.
    const auto controls = view->keys();
    options->controlTable()->selectRowIndexes(
        {long(std::find(controls.begin(), controls.end(), "/peer/level_0") - controls.begin())}, false);
    options->tableViewSelectionDidChange(options->controlTable().get());
    EXPECT_EQ(SliderUIObject::firstInspectedObject(), view->sliderForKey("/peer/level_0"));
    // ...in its own pane, beside the slider's.
    Ref<OSCQItemInspector> sliderPane = OSCQItemInspector::forItemType(valrefitems::kItemSlider);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *sliderPane, c->workspaceWindow()));
    EXPECT_EQ(sliderPane->inspectedObject(), view->itemForKey("/peer/level_0"));

    // What the peer streams moves its slider, and is not sent back.
    Ref<SliderUIObject> stream = view->sliderForKey("/peer/stream_0");
    ASSERT_TRUE(app->runUntil([&] { return std::abs(stream->rangedValue() - 0.875) < 1e-6; }, 20));

    // The level slider dragged from its left end to its right end: the peer hears it.
    Ref<SliderUIObjectControl> level = panel->sliderForKey("/peer/level_0");
    ASSERT_TRUE(level);
    const double y = level->bounds().height() / 2, w = level->bounds().width();
    const auto at = [&](double x) { return level->convertPointToView({x, y}, nullptr); };
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at(1), 0, 1));
    for (int i = 1; i <= 10; ++i)
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, at(1 + (w - 2) * i / 10), 0, 1));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at(w - 1), 0, 1));
    EXPECT_GT(view->sliderForKey("/peer/level_0")->rangedValue(), 0.9);
    EXPECT_TRUE(app->runUntil([&] { return dump.read().find("/peer/level f") != std::string::npos; }, 20)) << dump.seen;
    EXPECT_EQ(dump.read().find("/peer/stream"), std::string::npos) << dump.seen;

    // A Shift-click on the gain slider in the window shows it in the slider's pane instead.
    Ref<SliderUIObjectControl> gain = panel->sliderForKey("/peer/gain_0");
    ASSERT_TRUE(gain);
    const gfx::Point gainAt =
        gain->convertPointToView({gain->bounds().width() / 2, gain->bounds().height() / 2}, nullptr);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, gainAt, ui::kShiftKeyMask, 1));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, gainAt, ui::kShiftKeyMask, 1));
    Ref<OSCQClientItem> gainItem = view->itemForKey("/peer/gain_0");
    ASSERT_TRUE(app->runUntil([&] { return sliderPane->inspectedObject() == gainItem; }, 10));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *sliderPane, c->workspaceWindow()));
    EXPECT_FALSE(view->sliderForKey("/peer/level_0")->inspected()) << "one client control at a time";
    // Its label names it in the window; "Normalised" off sends the value in its range locally.
    sliderPane->labelToggle()->performClick();
    sliderPane->labelField()->setStringValue("Gain");
    sliderPane->labelItemUsed(sliderPane->labelField().get());
    EXPECT_EQ(view->sliderForKey("/peer/gain_0")->sliderName(), "Gain");
    ASSERT_EQ(sliderPane->normalizeToggle()->state(), ui::ControlState::On);
    sliderPane->normalizeToggle()->performClick();
    EXPECT_FALSE(gainItem->publishNormalized());
    auto gainNode = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(view->sendNodePath("/peer/gain_0"));
    ASSERT_TRUE(gainNode);
    view->sliderForKey("/peer/gain_0")->setValueWithRangedValue(7.5, true);
    EXPECT_TRUE(app->runUntil(
        [&] {
            auto m = gainNode->lastReceivedMessage();
            return m && std::abs(m->value()->floatValue() - 7.5f) < 1e-4f;
        },
        20));
    EXPECT_TRUE(app->runUntil([&] { return dump.read().find("/peer/gain f 7.5") != std::string::npos; }, 20))
        << dump.seen;

    // Presses on the elements in the window show their own panes: a multi-slider's cell, the
    // colour wheel, the position pad and the pop-up element's title strip. Each is moved to the
    // top of the window first, so the press lands on it.
    const auto pointIn = [&](const Ref<ui::View>& v, bool titleStrip) {
        return v->convertPointToView(
            {v->bounds().width() / 2, titleStrip ? v->bounds().height() - 4 : v->bounds().height() / 2}, nullptr);
    };
    const auto hits = [&](const Ref<ui::View>& v, gfx::Point at) {
        for (ui::View* h = window->contentView()->hitTest(at); h; h = h->superview())
            if (h == v.get()) return true;
        return false;
    };
    const auto inside = [&]<class V>(const char* key) -> Ref<ui::View> {
        Ref<ui::View> box = panel->controlForKey(key);
        return box ? shellxvfb::findSubview<V>(box) : nullptr;
    };
    struct Pressed {
        const char* key;
        const char* pane;
        std::function<Ref<ui::View>()> target;
        bool titleStrip;
    } presses[] = {
        {"/peer/faders_0", "OSCQuery Multi-Slider",
         [&] { return inside.operator()<SliderUIObjectControl>("/peer/faders_0"); }, false},
        {"/peer/tint_0", "OSCQuery Color Wheel", [&] { return inside.operator()<ColorWheelControl>("/peer/tint_0"); },
         false},
        {"/peer/pos_0", "OSCQuery Position", [&] { return inside.operator()<PositionUI>("/peer/pos_0"); }, false},
        {"/peer/menu_0", "OSCQuery PopUp Button", [&] { return panel->controlForKey("/peer/menu_0"); }, true},
    };
    const std::vector<std::string> before = view->keys();
    for (const Pressed& p : presses) {
        Ref<OSCQItemInspector> pane = OSCQItemInspector::forItemType(view->itemTypeForKey(p.key));
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->name(), p.pane);
        view->moveItemWithKey(p.key, 0);
        ASSERT_TRUE(app->runUntil(
            [&] {
                Ref<ui::View> t = p.target();
                return t && t->window() == window.get() && hits(t, pointIn(t, p.titleStrip));
            },
            10))
            << p.key;
        const gfx::Point at = pointIn(p.target(), p.titleStrip);
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, 1));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, 1));
        EXPECT_TRUE(app->runUntil([&] { return pane->inspectedObject() == view->itemForKey(p.key); }, 10)) << p.key;
        EXPECT_TRUE(shellxvfb::shownIn(*app, *pane, c->workspaceWindow())) << p.pane;
    }
    for (size_t i = 0; i < before.size(); ++i) view->moveItemWithKey(before[i], i);
    ASSERT_EQ(view->keys(), before);
    // The pop-up's pane publishes its title; the colour's adds R, G, B and A; the multi-slider's
    // fill takes the range's units.
    Ref<OSCQItemInspector> menuPane = OSCQItemInspector::forItemType(view->itemTypeForKey("/peer/menu_0"));
    ASSERT_EQ(menuPane->publishTypeRows().size(), 3u);
    menuPane->publishTypeRows()[2]->performClick();
    auto menuNode = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(view->sendNodePath("/peer/menu_0"));
    ASSERT_TRUE(menuNode && menuNode->lastReceivedMessage());
    EXPECT_EQ(menuNode->lastReceivedMessage()->value()->type(), OSCValueType::String);
    Ref<OSCQItemInspector> tintPane = OSCQItemInspector::forItemType(view->itemTypeForKey("/peer/tint_0"));
    OSCQClientItem::inspectThisObject(view->itemForKey("/peer/tint_0"));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *tintPane, c->workspaceWindow()));
    tintPane->publishRGBButton()->performClick();
    for (const char* part : {"R", "G", "B", "A"})
        EXPECT_TRUE(
            OSCAddressSpace::mainAddressSpace()->findNodeForAddress(view->sendNodePath("/peer/tint_0") + "/" + part))
            << part;
    // Those nodes hold a number each, below a colour; what a drag out of the wheel or of a
    // fader in the window carries is its own node.
    const auto typeOf = [](const std::string& path) {
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path);
        return node ? node->nodeType() : -1;
    };
    const std::string tint = view->sendNodePath("/peer/tint_0");
    EXPECT_EQ(typeOf(tint), kOSCNodeTypeColor);
    for (const char* part : {"R", "G", "B", "A"}) EXPECT_EQ(typeOf(tint + "/" + part), kOSCNodeTypeNumber) << part;
    const auto dragOf = [](const Ref<ui::View>& v) {
        auto control = std::dynamic_pointer_cast<KXUIObjectControl>(v);
        return control ? KXUIObjectControl::decodeDataSourceDrag(control->dataSourceDragData()) : std::nullopt;
    };
    const std::optional<Value> wheelDrag = dragOf(inside.operator()<ColorWheelControl>("/peer/tint_0"));
    ASSERT_TRUE(wheelDrag);
    EXPECT_EQ((*wheelDrag)["ColorNodeReceiver"]["src"], Value(tint));
    const std::optional<Value> faderDrag = dragOf(inside.operator()<SliderUIObjectControl>("/peer/faders_0"));
    ASSERT_TRUE(faderDrag);
    const std::vector<std::string> faders = view->subNodePaths("/peer/faders_0");
    EXPECT_NE(std::find(faders.begin(), faders.end(), (*faderDrag)["FloatNodeReceiver"]["src"].toString()),
              faders.end());
    EXPECT_EQ(typeOf(view->sendNodePath("/peer/faders_0")), kOSCNodeTypeUntyped);

    // The gain control's row dragged above the first row: the window shows it first.
    std::vector<std::string> order = view->keys();
    const long gainRow = long(std::find(order.begin(), order.end(), "/peer/gain_0") - order.begin());
    ASSERT_GT(gainRow, 0);
    Ref<ui::Pasteboard> dragged;
    KXNSTableView::rowDragStarting.install([&](KXNSTableView&, const Ref<ui::Pasteboard>& pb) {
        dragged = pb;
        return true;
    });
    KXNSTableView& table = *options->controlTable();
    table.scrollRowToVisible(gainRow);
    const gfx::Rect r = table.rectOfRow(gainRow);
    const gfx::Point press = table.convertPointToView({r.x() + 60, r.midY()}, nullptr);
    table.mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, press, 0, 1));
    table.mouseDragged(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {press.x, press.y - 12}, 0, 1));
    KXNSTableView::rowDragStarting.reset();
    ASSERT_TRUE(dragged);
    // Which way the window stacks its controls: the first key's above the second's.
    const auto yOf = [&](const std::string& key) {
        auto v = panel->controlForKey(key);
        return v && v->window() == window.get() ? v->convertPointToView({0, 0}, nullptr).y : NAN;
    };
    const double down = yOf(order[1]) - yOf(order[0]);
    ASSERT_NE(down, 0);
    ASSERT_TRUE(options->acceptDrop(*dragged, 0));
    EXPECT_EQ(view->keys().front(), "/peer/gain_0");
    EXPECT_TRUE(app->runUntil([&] { return (yOf(order[0]) - yOf("/peer/gain_0")) * down > 0; }, 10))
        << "the window lays the controls out in the new order";

    // The preset strip stores the panel and recalls it, and the recalled value reaches the peer.
    auto strip = shellxvfb::findSubview<LocalPresetUIObjectControl>(client->contentView());
    ASSERT_TRUE(strip);
    const auto levelOf = [&] {
        Ref<SliderUIObject> s = view->sliderForKey("/peer/level_0");
        return s ? s->rangedValue() : -1.0;
    };
    const size_t sent = dump.read().size();
    EXPECT_TRUE(shellxvfb::presetStripRecalls(
        *app, *window, *strip, [&] { view->sliderForKey("/peer/level_0")->setValueWithRangedValue(0.125, true); },
        [&] { return levelOf() > 0.9; }));
    EXPECT_TRUE(app->runUntil([&] { return dump.read().find("/peer/level f 0.99", sent) != std::string::npos; }, 20))
        << "the recalled value was not sent: " << dump.seen;
    std::remove(script.c_str());
    client->setInspected(false);
}

// The outline of the options from the Plugins tab's new "OSCQuery Client" and its window's
// inspect action, against our own OSCQuery server on 127.0.0.1: the nesting of a small tree, a
// node of one value on one line, a filter word keeping the matches and their ancestors, a node
// closed with the pointer staying closed across refreshes and filters, and the add button of a
// node row making controls for its whole subtree.
TEST(OSCQueryClientXvfbTest, TheOptionsOutlineNestsFiltersKeepsClosedNodesAndAddsSubtrees) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    oscqtest::Remote remote("outline", 3, false);
    remote.add("/rig/lamp/level", "f", Value());
    remote.add("/rig/lamp/tint", "r", Value());
    remote.add("/rig/pad", "ff", Value());
    remote.add("/rig/motor/speed", "f", Value());
    remote.add("/fx/mix", "f", Value());
    const std::string fullName = "127.0.0.1:" + std::to_string(remote.port()) + "-outline";
    ASSERT_TRUE(KXOSCQueryRemoteServers::shared()->addServerWithAddress("127.0.0.1", remote.port()));
    ASSERT_TRUE(
        app->runUntil([&] { return bool(J5OSCQueryManager::mainManager()->findServerWithFullName(fullName)); }, 30));

    auto client =
        std::dynamic_pointer_cast<OSCQueryClient>(shellxvfb::newPluginFromThePluginsTab(*c, "OSCQuery Client"));
    ASSERT_TRUE(client);
    Ref<DragTabWindow> window = client->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    Ref<OSCQueryClientViewInspector> options = OSCQueryClientViewInspector::shared();
    ASSERT_TRUE(showOptionsOnServer(*app, *c, *window, *client, fullName));

    // Each row below its parent, one level in; the lamp's level on one line, the pad's two
    // values in rows of their own.
    const Ref<KXNSOutlineView>& outline = options->addressSpaceOV();
    const auto parentRow = [&](long row) {
        for (long r = row - 1; r >= 0; --r)
            if (outline->levelForRow(r) < outline->levelForRow(row)) return r;
        return -1L;
    };
    ASSERT_TRUE(app->runUntil([&] { return options->rowOfAddress("/rig/motor/speed") >= 0; }, 10));
    struct Nesting {
        const char* node;
        const char* parent;  // nullptr: the top
        long level;
    } nesting[] = {{"/rig", nullptr, 0},
                   {"/fx", nullptr, 0},
                   {"/rig/lamp", "/rig", 1},
                   {"/rig/lamp/level", "/rig/lamp", 2},
                   {"/rig/lamp/tint", "/rig/lamp", 2},
                   {"/rig/pad", "/rig", 1},
                   {"/rig/motor", "/rig", 1},
                   {"/rig/motor/speed", "/rig/motor", 2},
                   {"/fx/mix", "/fx", 1}};
    for (const Nesting& n : nesting) {
        const long row = options->rowOfAddress(n.node);
        ASSERT_GE(row, 0) << n.node;
        EXPECT_EQ(outline->levelForRow(row), n.level) << n.node;
        EXPECT_EQ(parentRow(row), n.parent ? options->rowOfAddress(n.parent) : -1L) << n.node;
    }
    const long level = options->rowOfAddress("/rig/lamp/level");
    EXPECT_EQ(options->rowCellForItem(outline->itemAtRow(level))->shownText(), "level (Slider)");
    EXPECT_EQ(options->rowOfAddress("/rig/lamp/level", OSCQueryOVObject::kValueItem), -1) << "one line";
    const long pad = options->rowOfAddress("/rig/pad");
    EXPECT_EQ(options->rowOfAddress("/rig/pad", OSCQueryOVObject::kValueItem, 0), pad + 1);
    EXPECT_EQ(options->rowOfAddress("/rig/pad", OSCQueryOVObject::kValueItem, 1), pad + 2);

    // The motor closed by a press on its triangle stays closed across a refresh and a filter;
    // the other nodes stay open.
    const long motor = options->rowOfAddress("/rig/motor");
    const gfx::Rect triangle = outline->frameOfOutlineCellAtRow(motor);
    shellxvfb::click(*c->workspaceWindow(), *outline, {triangle.midX(), triangle.midY()});
    EXPECT_EQ(options->rowOfAddress("/rig/motor/speed"), -1);
    EXPECT_EQ(options->expandStateForAddress("/rig/motor"), false);
    options->setNeedsRefresh();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *options, c->workspaceWindow()));
    EXPECT_GE(options->rowOfAddress("/rig/motor"), 0);
    EXPECT_EQ(options->rowOfAddress("/rig/motor/speed"), -1) << "closed across the refresh";
    EXPECT_GE(options->rowOfAddress("/rig/lamp/level"), 0);
    EXPECT_GE(options->rowOfAddress("/fx/mix"), 0);

    // A filter word typed into the search field keeps the matches and their ancestors.
    options->filterField()->setStringValue("LEVEL");
    options->filterField()->sendAction();
    ASSERT_TRUE(app->runUntil([&] { return options->rowOfAddress("/fx") < 0; }, 10));
    EXPECT_GE(options->rowOfAddress("/rig"), 0);
    EXPECT_GE(options->rowOfAddress("/rig/lamp"), 0);
    EXPECT_GE(options->rowOfAddress("/rig/lamp/level"), 0);
    for (const char* gone : {"/rig/lamp/tint", "/rig/pad", "/rig/motor", "/fx/mix"})
        EXPECT_EQ(options->rowOfAddress(gone), -1) << gone;
    options->filterField()->setStringValue("motor lamp");
    options->filterField()->sendAction();
    ASSERT_TRUE(app->runUntil([&] { return options->rowOfAddress("/rig/motor") >= 0; }, 10));
    EXPECT_EQ(options->rowOfAddress("/rig/motor/speed"), -1) << "closed under a filter too";
    EXPECT_EQ(options->rowOfAddress("/fx"), -1);

    // The rig's add button, pressed while a filter hides the pad and the motor is closed: a
    // control for every value below the rig, none for the effects.
    ASSERT_TRUE(pressRowButton(*app, *c->workspaceWindow(), *options, "/rig", true));
    const Ref<OSCQueryClientView>& view = client->clientView();
    const std::vector<std::string> keys = view->keys();
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
              (std::set<std::string>{"/rig/lamp/level_0", "/rig/lamp/tint_0", "/rig/pad_0", "/rig/motor/speed_0"}));
    ASSERT_TRUE(
        app->runUntil([&] { return options->numberOfRowsInTableView(options->controlTable().get()) == 4; }, 10));
    // Its remove button takes them away again.
    ASSERT_TRUE(pressRowButton(*app, *c->workspaceWindow(), *options, "/rig", false));
    EXPECT_TRUE(view->keys().empty());

    // Out of the inspector and back: the filter is gone.
    client->setInspected(false);
    ASSERT_TRUE(app->runUntil([&] { return !options->objectView()->window(); }, 10));
    client->setInspected(true);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *options, c->workspaceWindow()));
    EXPECT_EQ(options->filterField()->stringValue(), "");
    EXPECT_FALSE(options->filterWords());
    EXPECT_GE(options->rowOfAddress("/fx/mix"), 0);
    client->setInspected(false);
    ProjPlugins::singleton()->deleteAllPlugins();
}
