// The OSCQuery client plug-in against our own OSCQuery server on 127.0.0.1: the kinds of control
// its options pane makes for every value type, what a tick sends, what the remote streams back,
// and the server's tree changing under the panel.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "app/control/mirror/J5OSCNode.h"
#include "app/control/mirror/ValueRefItemTypes.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/ColorItemInspector.h"
#include "app/elements/inspectors/MBGInspector.h"
#include "app/elements/inspectors/MSGInspector.h"
#include "app/elements/inspectors/PUBInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/elements/inspectors/TextItemInspector.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/oscquery/KXOSCQueryRemoteServers.h"
#include "app/oscquery/client/OSCQClientItem.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "app/oscquery/client/OSCQueryClientViewInspector.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "tests/app/oscquery/OSCQueryTestRemote.h"
#include "tests/support/ThrowingNodeDelegate.h"

namespace {
using oscqtest::Remote;
using K = UIBuilder::Kind;

// Waiting goes through the main queue: blocks posted there run while the condition is polled, so a
// condition that depends on main-queue work can come true. A wait that only slept on the test's
// thread would starve such work until it timed out. The flood test keeps a separate wait because
// it has to count the blocks itself.
bool waitFor(const std::function<bool()>& done, double seconds = 20) {
    return dispatch::runMainQueueUntil(done, seconds);
}

// The result is an array with one dictionary, which describes a node of one value: range({{"MIN",
// 0}, {"MAX", 128}}) gives [{MIN: 0, MAX: 128}]. A node of several values needs one dictionary per
// value, so the tests write those arrays out.
Value range(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value d = Value::dictionary();
    for (const auto& [k, v] : entries) d.set(k, v);
    return Value::array({d});
}

// SetUp makes the chain the client hangs on (OSC manager, remote servers, server list) but no
// client, because the tests differ in when the client may appear. A test adds its remote first and
// then makes the client, mostly through makeClient.
class OSCQueryClientPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        J5OSCManager::Options mo;
        mo.bindAddress = net::kLoopback;
        // The base follows the process id, so test programs running side by side normally start at
        // different ports. The result stays within 30000..49999, which fits uint16_t: process 1234
        // gives 1234 * 17 = 20978, modulo 20000 is 978, so its base is 30978.
        mo.oscQueryInPortBase = uint16_t(30000 + (getpid() * 17) % 20000);
        oscManager = J5OSCManager::make(OSCAddressSpace::make(), mo);
        KXOSCQueryRemoteServer::Options o;
        o.timeoutMs = 2000;
        remotes = KXOSCQueryRemoteServers::make(o);
        list = J5OSCQueryManager::make(oscManager, [] { return std::vector<std::string>{}; });
    }
    void TearDown() override {
        // A test that ends before it made a client leaves this null. The client goes first, while
        // the list and the managers it was built on still exist.
        if (client) client->prepareToBeDeleted();
        client.reset();
        // Blocks the client left on the main queue run here, before the servers and the list are
        // shut down beneath them.
        dispatch::drainMainQueue();
        remotes->prepareToBeDeleted();
        list->prepareToBeDeleted();
        oscManager->prepareToBeDeleted();
    }
    // ASSERT_TRUE leaves only the function it stands in, so this helper has to return void and a
    // caller carries on after a failure here. The two waits follow the path of a new server: first
    // its preparation ends, then the list has taken it in.
    void addAndSettle(uint16_t port) {
        ASSERT_TRUE(remotes->addServerWithAddress("127.0.0.1", port));
        remotes->waitUntilPrepared();
        list->waitUntilSettled();
    }
    // A client on the remote, its port ready, with controls for the given addresses' values.
    void makeClient(Remote& remote, const std::vector<std::string>& addresses) {
        addAndSettle(remote.port());
        client = OSCQueryClient::make(list);
        // The list has settled by now, so the new client must have its server at once. The output
        // port comes later and is the one thing waited for.
        ASSERT_TRUE(client->server());
        ASSERT_TRUE(waitFor([&] { return bool(client->server()->outPort()); }));
        // Each address gets a control for its value 0 only. A further value of the same node, such
        // as the second one of /mix, needs its own add() with an index.
        for (const std::string& a : addresses) ASSERT_TRUE(add(a)) << a;
    }
    // Goes straight to the client's view, past the options pane. The control's key is the address,
    // an underscore and the index: add("/mix", 1) makes "/mix_1". An empty result means that no
    // control was made, as for a key already in use.
    std::optional<std::string> add(const std::string& address, int32_t index = 0) {
        auto ref = J5OSCNodeValueRef::createWithAddress(address, index);
        return client->clientView()->createElementForNodeValueRef(*ref);
    }
    Ref<J5OSCNodeValue> mirrored(const std::string& address) {
        auto node = std::dynamic_pointer_cast<J5OSCNode>(client->server()->addressSpace()->findNodeForAddress(address));
        return node ? node->nodeValue() : nullptr;
    }
    // A running total for the remote's input port. Tests read it before and after a step and
    // compare, so earlier traffic does not matter.
    long received(Remote& remote) { return remote.manager->oscQueryInPort()->receivedMessages(); }

    // Each object below is built from the ones above it. Members are destroyed in reverse order,
    // so the client's reference is dropped first and the OSC manager's last.
    Ref<J5OSCManager> oscManager;
    Ref<KXOSCQueryRemoteServers> remotes;
    Ref<J5OSCQueryManager> list;
    Ref<OSCQueryClient> client;
};
}  // namespace

// The remote's nodes are read back as rows of the pane's outline, then filtered, turned into
// controls by the pane's own buttons and removed again. Later steps build on the controls that
// earlier ones left, so their order matters.
TEST_F(OSCQueryClientPluginTest, EveryValueGetsItsKindOfControlFromTheOptionsPaneWithUsableRanges) {
    Remote remote("kinds", 1, false);
    // Both bounds of a 32-bit integer are exact in a double, but their distance, 4294967295, does
    // not fit a signed 32-bit integer. A range computed in int32_t would overflow for /k/full.
    const double full32Min = -2147483648.0, full32Max = 2147483647.0;
    // Several ranges sit on an edge. 0..128 holds 129 whole numbers and is still a pop-up.
    // 4294967396 is 2^32 + 100, so cut to 32 bits it would look like a short 0..100. /k/level has
    // only a MIN of 1 and /k/upper only a MAX of 0: filling the gap with a plain 1 or 0 would
    // leave an empty range. Addresses must start with "/k/", since the name is cut out by
    // position.
    struct Case {
        const char* address;
        const char* type;
        Value range;
        const char* kind;  // as the pane shows it
        K builderKind;
    } cases[] = {
        {"/k/menu", "i", range({{"MIN", 0}, {"MAX", 128}}), "Pop-Up Button", K::PopUp},
        {"/k/full", "i", range({{"MIN", full32Min}, {"MAX", full32Max}}), "Slider", K::Slider},
        {"/k/huge", "h", range({{"MIN", 0}, {"MAX", 4294967396.0}}), "Slider", K::Slider},
        {"/k/toggle", "T", Value(), "Toggle", K::Toggle},
        {"/k/level", "f", range({{"MIN", 1}}), "Slider", K::Slider},
        {"/k/upper", "f", range({{"MAX", 0}}), "Slider", K::Slider},
        {"/k/text", "s", Value(), "Text Input", K::String},
        {"/k/colour", "r", Value(), "Color Input", K::Color},
        {"/k/bang", "N", Value(), "Momentary Button", K::Momentary},
        {"/k/pos", "ff", Value::array({Value::dictionary({{"MAX", 640}}), Value::dictionary({{"MAX", 0}})}),
         "2D Position", K::Position},
        {"/k/faders", "fff", Value(), "Multi-Slider", K::SliderGrid},
        {"/k/pads", "II", Value(), "Multi-Momentary", K::ButtonGrid},
        {"/k/switches", "iii",
         Value::array({Value::dictionary({{"MIN", 0}, {"MAX", 1}}), Value::dictionary({{"MIN", 0}, {"MAX", 1}}),
                       Value::dictionary({{"MIN", 0}, {"MAX", 1}})}),
         "Multi-Toggle", K::ButtonGrid},
    };
    // The nodes exist before makeClient lists the server, so no path-added notice is needed for
    // them.
    for (const Case& c : cases) remote.add(c.address, c.type, c.range);
    // A value two levels down tells the button rule apart from "anything below": /deep/er has a
    // child with a value, while /deep has only /deep/er, which holds none itself.
    remote.add("/deep/er/x", "f", Value());
    // No addresses are passed, so every control of this test has to come from the pane's add
    // button.
    makeClient(remote, {});
    // The counter is static and may not start at zero, so the later check compares with this
    // reading: an unchanged count means that no control was made off the main thread in between.
    const uint64_t offMain = UIBuilder::controlsMadeOffMainThread();

    // The pane's outline: a node of one value is one line "<name> (<kind>)"; a node of several
    // lists its values, the first with the kind and an add button, the rest of its run with the
    // run's kind and no buttons.
    client->setInspected(true);
    // The pane is a shared object that outlives the client, so the test first makes sure that it
    // now shows this client's view.
    auto pane = OSCQueryClientViewInspector::shared();
    ASSERT_EQ(pane->inspectedObject(), client->clientView());
    pane->refresh();
    // Looks the cell up anew on each call. Row numbers hold only until the filter or the tree
    // changes the outline.
    const auto cellAt = [&](long row) { return pane->rowCellForItem(pane->addressSpaceOV()->itemAtRow(row)); };
    // Folds the two visibility flags into one string: "+" for add only, "-" for remove only, "+-"
    // for both and "" for neither. A missing cell gives "no cell", so it cannot pass for a row
    // without buttons.
    const auto buttons = [&](long row) {
        auto cell = cellAt(row);
        return cell ? std::string(cell->addButtonHidden() ? "" : "+") + (cell->removeButtonHidden() ? "" : "-")
                    : std::string("no cell");
    };
    const long k = pane->rowOfAddress("/k");
    ASSERT_GE(k, 0);
    ASSERT_EQ(pane->addressSpaceOV()->levelForRow(k), 0);
    for (const Case& c : cases) {
        const long row = pane->rowOfAddress(c.address);
        ASSERT_GT(row, k) << c.address;
        EXPECT_EQ(pane->addressSpaceOV()->levelForRow(row), 1) << c.address;
        // Drops the three characters of "/k/", so "/k/menu" leaves "menu".
        const std::string name = std::string(c.address).substr(3);
        // The type string has one letter per value: "fff" stands for three values, "T" for one.
        const long values = long(std::string(c.type).size());
        if (values == 1) {
            EXPECT_EQ(cellAt(row)->shownText(), name + " (" + c.kind + ")") << c.address;
            EXPECT_EQ(buttons(row), "+") << c.address;
            continue;
        }
        // A node of several values shows its name, two spaces and its type string, such as "pos
        // ff". The kind moves to the value rows below it.
        EXPECT_EQ(cellAt(row)->shownText(), name + "  " + c.type) << c.address;
        for (long i = 0; i < values; ++i) {
            // Value rows follow their node without a gap: with /k/faders at row r, its values are
            // at r + 1, r + 2 and r + 3. Only the first can start the run's control, so only it
            // has the add button.
            EXPECT_EQ(pane->rowOfAddress(c.address, OSCQueryOVObject::kValueItem, int32_t(i)), row + 1 + i);
            EXPECT_EQ(cellAt(row + 1 + i)->shownText(), c.kind) << c.address << " " << i;
            EXPECT_EQ(buttons(row + 1 + i), i == 0 ? "+" : "") << c.address << " " << i;
        }
    }
    // A node's buttons show when it or its child nodes hold values.
    EXPECT_EQ(buttons(pane->rowOfAddress("/deep")), "");
    EXPECT_EQ(buttons(pane->rowOfAddress("/deep/er")), "+-");

    // Filter words keep the nodes whose address, description or kinds hold any of them, in any
    // case, with their ancestors.
    const auto shownNodes = [&] {
        // Only node rows are gathered, since value rows are a different item type. A set makes the
        // comparison independent of the order of rows.
        std::set<std::string> nodes;
        for (long row = 0; row < pane->addressSpaceOV()->numberOfRows(); ++row)
            if (auto o = std::dynamic_pointer_cast<OSCQueryOVObject>(pane->addressSpaceOV()->itemAtRow(row));
                o && o->type() == OSCQueryOVObject::kNodeItem)
                nodes.insert(o->address());
        return nodes;
    };
    // "slider" is found in both "Slider" and "Multi-Slider", "toggle" in both "Toggle" and
    // "Multi-Toggle". /deep/er/x is kept because a float without a range is a slider too, and it
    // brings its ancestors /deep and /deep/er along.
    pane->setFilter("SLIDER toggle");
    // Setting the filter only marks the pane as stale. The rows change with the refresh that
    // follows, so reading them before it would show the old outline.
    EXPECT_TRUE(pane->needsRefresh());
    pane->refresh();
    EXPECT_EQ(shownNodes(), (std::set<std::string>{"/k", "/k/full", "/k/huge", "/k/level", "/k/upper", "/k/faders",
                                                   "/k/toggle", "/k/switches", "/deep", "/deep/er", "/deep/er/x"}));
    pane->setFilter(" \t ");
    pane->refresh();
    // The 13 cases plus /k, /deep, /deep/er and /deep/er/x make 17 nodes.
    EXPECT_EQ(shownNodes().size(), std::size(cases) + 4) << "blanks are no filter";

    // The hyphen does not split the word. If it did, "multi" would also bring in /k/faders and
    // /k/pads, and "toggle" would bring in /k/toggle.
    pane->setFilter("MULTI-toggle");
    pane->refresh();
    EXPECT_EQ(shownNodes(), (std::set<std::string>{"/k", "/k/switches"}));
    pane->setFilter("");
    pane->refresh();

    // The add button of /k makes a control for every value of the subtree that starts one.
    cellAt(k)->addButtonUsed();
    const Ref<OSCQueryClientView>& view = client->clientView();
    // A control of several values is known by the key of its first one: "/k/faders_0" stands for
    // all three faders. The two grid kinds of buttons share one builder kind, which is why the
    // pane's text was checked separately.
    for (const Case& c : cases) EXPECT_EQ(view->kindForKey(std::string(c.address) + "_0"), c.builderKind) << c.address;
    pane->refresh();
    // The table has one row per control, not per value: 13 rows for the 19 values of the cases.
    EXPECT_EQ(pane->numberOfRowsInTableView(pane->controlTable().get()), long(std::size(cases)));
    EXPECT_EQ(buttons(pane->rowOfAddress("/k/toggle")), "-") << "added: remove only";
    // The row after the node's is the run's first value, which now carries the remove button. The
    // second value has no button before or after the control is made.
    EXPECT_EQ(buttons(pane->rowOfAddress("/k/faders") + 1), "-");
    EXPECT_EQ(buttons(pane->rowOfAddress("/k/faders") + 2), "");
    // Both ends of 0..128 are items, hence 129 and not 128.
    EXPECT_EQ(view->popUpElementForKey("/k/menu_0")->popUpButton()->menuItemCount(), 129);
    EXPECT_EQ(UIBuilder::controlsMadeOffMainThread(), offMain);
    // These are the ranges that are very wide or lack a bound. Whatever bounds are chosen for
    // them, the span must be finite and greater than zero, otherwise a position on the slider has
    // no usable value.
    for (const char* key : {"/k/full_0", "/k/huge_0", "/k/level_0", "/k/upper_0"}) {
        Ref<SliderUIObject> s = view->sliderForKey(key);
        ASSERT_TRUE(s) << key;
        EXPECT_TRUE(std::isfinite(s->minRange()) && std::isfinite(s->maxRange()) && s->maxRange() > s->minRange())
            << key << " " << s->minRange() << "..." << s->maxRange();
        // The ranged value depends on the range, so a bad bound would show up here as infinity or
        // NaN even if the slider itself was made.
        EXPECT_TRUE(std::isfinite(s->rangedValue())) << key;
    }
    EXPECT_EQ(view->positionElementForKey("/k/pos_0")->size(), (gfx::Size{640, 1})) << "a size of 0 is 1";
    EXPECT_EQ(view->normalizedValArrayForKey("/k/faders_0").size(), 3u);

    // Creating a key in use is refused and keeps the control; a row's remove button takes it
    // away, but only while the panel is inspected.
    EXPECT_FALSE(add("/k/toggle"));
    cellAt(pane->rowOfAddress("/k/toggle"))->removeButtonUsed();
    // The key has to be gone from the view at once, before the pane is refreshed. The refresh then
    // only brings the table and the buttons in line.
    EXPECT_FALSE(view->kindForKey("/k/toggle_0"));
    pane->refresh();
    EXPECT_EQ(pane->numberOfRowsInTableView(pane->controlTable().get()), long(std::size(cases) - 1));
    EXPECT_EQ(buttons(pane->rowOfAddress("/k/toggle")), "+");
    // The cell is fetched while the panel is inspected and kept by reference, so its button can
    // still be used after the pane has let the panel go.
    const Ref<OSCQueryClientViewInspRowCell> menu = cellAt(pane->rowOfAddress("/k/menu"));
    client->setInspected(false);
    // Nobody inspects the panel at this point, so the press must do nothing and the pop-up has to
    // survive.
    menu->removeButtonUsed();
    EXPECT_TRUE(view->kindForKey("/k/menu_0"));
    client->setInspected(true);
    pane->refresh();
    // The node's remove button takes the controls of the whole subtree.
    cellAt(pane->rowOfAddress("/k"))->removeButtonUsed();
    // By now only 12 controls were left, the toggle having been removed by itself. The subtree's
    // button has to cope with a node that has no control any more.
    EXPECT_TRUE(view->keys().empty());
    client->setInspected(false);
}

// Follows values both ways: out through a tick to the remote, and in from the remote's stream to
// the slider and its local send node.
TEST_F(OSCQueryClientPluginTest, ATickSendsOneMessagePerChangedNodeAndStreamedValuesDoNotEcho) {
    Remote remote("tick", 2, false);
    remote.add("/count", "i", range({{"MIN", -1000}, {"MAX", 1000}}));
    remote.add("/mix", "fT", Value());
    remote.add("/gain", "f", range({{"MIN", 0}, {"MAX", 1}}));
    makeClient(remote, {"/count", "/mix", "/gain"});
    // makeClient made only the control for value 0 of /mix. This adds the one for its second
    // value, so two controls share one remote node.
    ASSERT_TRUE(add("/mix", 1));
    const Ref<OSCQueryClientView>& view = client->clientView();

    // A slider on an integer value rounds half away from zero.
    view->sliderForKey("/count_0")->setValueWithRangedValue(2.5, true);
    // Both values of one node, moved in one tick: one message carrying both.
    view->sliderForKey("/mix_0")->setValueWithRangedValue(0.25, true);
    view->buttonForKey("/mix_1")->setBoolValueAndOutput(true, true);
    // Read after the controls moved but before the tick, because moving a control only marks it
    // and the tick does the sending.
    const long before = received(remote);
    client->publishCallback();
    // Two messages are due, one for /count and one for /mix. Sending each changed value by itself
    // would make three and would split /mix.
    ASSERT_TRUE(waitFor([&] { return received(remote) >= before + 2; }));
    // The port's count and the nodes' last messages are separate readings, so the arrival at each
    // node is awaited before its message is used.
    ASSERT_TRUE(waitFor([&] { return bool(remote.lastReceived("/count")) && bool(remote.lastReceived("/mix")); }));
    // The slider works with doubles, but the node's type is "i", so the value must leave as an
    // integer.
    EXPECT_EQ(remote.lastReceived("/count")->value()->type(), OSCValueType::Int);
    // 2.5 must arrive as 3. Truncation, or rounding half to even, would give 2.
    EXPECT_EQ(remote.lastReceived("/count")->value()->intValue(), 3);
    Ref<OSCMessage> mix = remote.lastReceived("/mix");
    ASSERT_EQ(mix->valueCount(), 2);
    EXPECT_FLOAT_EQ(mix->valueAtIndex(0)->floatValue(), 0.25f);
    EXPECT_TRUE(mix->valueAtIndex(1)->boolValue());
    view->sliderForKey("/count_0")->setValueWithRangedValue(-2.5, true);
    client->publishCallback();
    // The negative half tells the rounding rules apart: -2.5 must become -3, while floor(x + 0.5)
    // would give -2.
    ASSERT_TRUE(waitFor([&] { return remote.lastReceived("/count")->value()->intValue() == -3; }));

    // Streamed in: the slider moves, its send node hears it, and nothing goes back.
    ASSERT_TRUE(waitFor([&] { return remote.server->wasAskedToListenToAddress("/gain"); }));
    auto m = OSCMessage::createWithAddress("/gain");
    m->addFloat(0.75f);
    // An OSCQuery server streams an address only to clients that asked to listen to it, so the
    // wait for that request comes first. Published earlier, the value could go to nobody and the
    // next wait would time out.
    remote.server->publishValue(m);
    ASSERT_TRUE(waitFor([&] { return std::abs(view->sliderForKey("/gain_0")->rangedValue() - 0.75) < 1e-6; }));
    // The send node is the control's local output. It lives in the main address space, below the
    // plug-in's name and under the control's key: "/<plug-in name>/gain_0".
    auto sendNode = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + client->pluginName() + "/gain_0");
    ASSERT_TRUE(sendNode);
    ASSERT_TRUE(waitFor([&] { return bool(sendNode->lastReceivedMessage()); }));
    EXPECT_FLOAT_EQ(sendNode->lastReceivedMessage()->value()->floatValue(), 0.75f);
    // The first steps of a tick are made by hand here. An echo would show directly as a pending
    // key, which is firmer than waiting for a message that should not come.
    view->collectTriggered();
    EXPECT_TRUE(view->takePendingKeys().empty()) << "a streamed value is not sent back";
}

// What a control's send node hands on throws, a standard exception or any other value: the
// pass logs it and ends for that tick; the next pass sends.
TEST_F(OSCQueryClientPluginTest, AThrowInsideThePassEndsThatTicksPassOnly) {
    Remote remote("throws", 9, false);
    remote.add("/gain", "f", range({{"MIN", 0}, {"MAX", 1}}));
    makeClient(remote, {"/gain"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    auto thrower = std::make_shared<testenv::ThrowingNodeDelegate>();
    // The delegate sits on the control's send node, so it is called in the middle of the pass,
    // when the control's value is handed on.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(view->sendNodePath("/gain_0"), true)->addDelegate(thrower);
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "a standard exception" : "an int");
        thrower->arm(standard);
        // Over both rounds the slider takes 0.1, 0.25, 0.2 and 0.75. Each differs from the one
        // before, so each counts as a change and gives the pass something to do.
        view->sliderForKey("/gain_0")->setValueWithRangedValue(standard ? 0.1 : 0.2, true);
        // The capture starts right before the pass and is made anew in each round, so a line
        // logged in the first round cannot satisfy the second.
        logging::Capture log;
        OSCQueryClient::publishCallbackForAll();
        // A standard exception is logged with its own text. An int carries none, so the line ends
        // in "unknown".
        EXPECT_TRUE(log.contains(std::string("err in +[OSCQueryClient publishCallback], caught exception ") +
                                 (standard ? "bad receiver" : "unknown")));
        // The rounds expect different values: the 0.25 still held by the remote from the first
        // round cannot end the second round's wait.
        const float v = standard ? 0.25f : 0.75f;
        view->sliderForKey("/gain_0")->setValueWithRangedValue(v, true);
        OSCQueryClient::publishCallbackForAll();
        // The message is null until the first one arrives, so it is checked before its value is
        // read.
        ASSERT_TRUE(waitFor([&] {
            Ref<OSCMessage> m = remote.lastReceived("/gain");
            return m && std::abs(m->value()->floatValue() - v) < 1e-6;
        }));
    }
    // The main address space lives on after this test, so the delegate is taken off the node
    // again. It is identified by its plain pointer.
    OSCAddressSpace::mainAddressSpace()
        ->findNodeForAddress(view->sendNodePath("/gain_0"))
        ->removeDelegate(thrower.get());
}

// Does the setup by hand, since makeClient would wait for the output port and so skip the very gap
// this test is about.
TEST_F(OSCQueryClientPluginTest, ChangesWaitForTheOutputPortAndForTheServerToComeBack) {
    Remote remote("waits", 3, false);
    remote.add("/gain", "f", Value());
    addAndSettle(remote.port());
    // Made at once after the server is listed: the proxy's output port comes a moment later.
    client = OSCQueryClient::make(list);
    ASSERT_TRUE(add("/gain"));
    const Ref<OSCQueryClientView>& view = client->clientView();
    view->sliderForKey("/gain_0")->setValueWithRangedValue(0.5, true);
    // This tick may run before there is a port. It must leave the change pending and not use it
    // up.
    client->publishCallback();
    ASSERT_TRUE(waitFor([&] { return bool(client->server()->outPort()); }));
    // Nothing was moved since the first tick, so whatever this one sends can only be the change
    // kept from before.
    client->publishCallback();
    ASSERT_TRUE(waitFor([&] { return bool(remote.lastReceived("/gain")); })) << "the change made before was lost";

    // The server goes: the panel keeps its control and the change made meanwhile.
    const std::string fullName = client->server()->fullName();
    // The full name was copied first, because server() turns null once the stop is noticed.
    remote.server->stop();
    ASSERT_TRUE(waitFor([&] { return !client->server(); }));
    // The list lets go of the server on its own thread, maybe after the client heard of it.
    ASSERT_TRUE(waitFor([&] { return remotes->servers().empty(); })) << "the stopped server is still listed";
    // The client keeps the name of the server it wants while it has none. That is how it can take
    // up the same server when it is listed again.
    EXPECT_EQ(client->desiredServerFullName(), fullName);
    EXPECT_TRUE(view->sliderForKey("/gain_0"));
    view->sliderForKey("/gain_0")->setValueWithRangedValue(0.125, true);
    // A tick without any server: the slider's 0.125 has to stay pending until the server is back.
    client->publishCallback();
    ASSERT_TRUE(remote.server->start());
    // The port is read again after the restart. The list was seen empty before this, so the server
    // is added as a new entry and not found as a leftover one.
    addAndSettle(remote.port());
    ASSERT_TRUE(waitFor([&] {
        const Ref<J5OSCQueryServerProxy> shown = client->server();  // one look: the list changes on its thread
        return shown && shown->outPort();
    }));
    ASSERT_TRUE(waitFor([&] { return remote.server->wasAskedToListenToAddress("/gain"); })) << "listening again";
    client->publishCallback();
    // 0.125 is exact in binary, so the comparison can be strict. The remote's last value before
    // the stop was 0.5, which cannot be mistaken for it.
    ASSERT_TRUE(waitFor([&] { return remote.lastReceived("/gain")->value()->floatValue() == 0.125f; }));
}

// Runs a rename, a removal and a return through one panel and checks after each which keys moved.
// At the end it checks that no message went out for any of it.
TEST_F(OSCQueryClientPluginTest, TreeChangesTouchOnlyTheirControlsAndSendNothing) {
    // Built without the third argument, the remote already has /synth/freq, /synth2/freq, /x and
    // /y. Only /synth/cutoff is added here.
    Remote remote("tree");
    remote.add("/synth/cutoff", "f", Value());
    makeClient(remote, {"/synth/freq", "/synth2/freq", "/synth/cutoff", "/x", "/y"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    const uint64_t offMain = UIBuilder::controlsMadeOffMainThread();
    // Held to compare identity later: the same object must still serve /x_0 after all the changes,
    // not merely an equal one.
    const Ref<SliderUIObject> kept = view->sliderForKey("/x_0");
    // Taken after the controls exist, so anything counted beyond this comes from the tree changes
    // below.
    const long before = received(remote);

    // A rename moves the renamed subtree's keys only.
    remote.manager->oscQueryAddressSpace()->renameAddress("/synth", "/lead");
    // Changing the server's tree and telling its clients are separate steps. The tree changes
    // first, so a client that reads it on this notice finds the new state.
    remote.server->sendPathRenamedToClients("/synth", "/lead");
    ASSERT_TRUE(waitFor([&] { return view->kindForKey("/lead/freq_0").has_value(); }));
    // Once one key of the subtree has moved, the others are checked without a wait: the rename has
    // to move them together.
    EXPECT_TRUE(view->kindForKey("/lead/cutoff_0"));
    EXPECT_FALSE(view->kindForKey("/synth/freq_0"));
    // "/synth2/freq" begins with the text "/synth" but is not below it. Matching by text alone
    // would turn it into "/lead2/freq".
    EXPECT_TRUE(view->kindForKey("/synth2/freq_0")) << "a sibling sharing the prefix keeps its key";

    // A removed path takes its control away (held); its return brings it back; the others stay.
    remote.manager->oscQueryAddressSpace()->setNode(nullptr, "/lead/cutoff");
    remote.server->sendPathRemovedToClients("/lead/cutoff");
    ASSERT_TRUE(waitFor([&] { return !view->kindForKey("/lead/cutoff_0"); }));
    // Falls between the removal and the return on purpose. The server still has /y, so bringing
    // back held controls must not bring this one back as well.
    view->removeElementForKey("/y_0");
    remote.add("/lead/cutoff", "f", Value());
    remote.server->sendPathAddedToClients("/lead/cutoff");
    ASSERT_TRUE(waitFor([&] { return view->kindForKey("/lead/cutoff_0").has_value(); }));
    // Compares the pointers, so a control rebuilt with the same key and value would fail.
    EXPECT_EQ(view->sliderForKey("/x_0"), kept) << "an untouched control is not rebuilt";
    EXPECT_FALSE(view->kindForKey("/y_0")) << "a control the user removed stays removed";
    EXPECT_EQ(UIBuilder::controlsMadeOffMainThread(), offMain);

    // None of it reached the remote.
    client->publishCallback();
    dispatch::drainMainQueue();
    EXPECT_EQ(received(remote), before);
}

namespace {
// Counts what a proxy tells its delegates, on the proxy's queue.
struct TreeCounts : J5OSCQueryServerDelegate {
    // Atomic because the proxy's queue counts while the test's thread reads.
    std::atomic<long> renamed{0}, changed{0};
    void queryServerAddressSpaceRenamed(const std::string&, const std::string&) override { ++renamed; }
    void queryServerAddressSpaceChanged(const Ref<J5OSCQueryServerProxy>&) override { ++changed; }
};
}  // namespace

// Measures cost, not only the result: 20 000 tree notices must be gathered into few main-queue
// blocks, and a rename the panel cares about must still get through after them.
TEST_F(OSCQueryClientPluginTest, AFloodOfRenamesAndRemovalsIsTakenInAFewMainQueueBlocks) {
    Remote remote("flood", 8);
    makeClient(remote, {"/synth/freq", "/x"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    auto counts = std::make_shared<TreeCounts>();
    client->server()->addDelegate(counts);
    // Clears what the setup posted, so the count starts with the flood.
    dispatch::drainMainQueue();
    // Waits without draining the main queue (so what a round posts is counted).
    const auto waitUndrained = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asks once more after the loop, so a condition that came true just as the time ran out
        // still counts.
        return done();
    };
    // 10 000 renames and 10 000 removals of paths the panel does not show, in rounds the
    // server's queue for the client holds; the main queue is drained after each, and its
    // blocks counted.
    size_t blocks = 0;
    // 20 rounds of 500 make 10 000 renames and as many removals.
    const long rounds = 20, perRound = 500;
    for (long r = 0; r < rounds; ++r) {
        for (long i = 0; i < perRound; ++i) {
            // Numbers run on across the rounds, so no path comes twice: round 1 starts at 500.
            const std::string n = std::to_string(r * perRound + i);
            remote.server->sendPathRenamedToClients("/a" + n, "/b" + n);
            // The removal names the path the rename just produced, so each pair is a consistent
            // history of one node.
            remote.server->sendPathRemovedToClients("/b" + n);
        }
        // Only renames are awaited, because each of them is told one by one. Removals may be
        // gathered into fewer notices, so their count cannot mark the end of a round.
        ASSERT_TRUE(waitUndrained([&] { return counts->renamed == (r + 1) * perRound; })) << counts->renamed;
        // A block may post further blocks while it runs, so draining repeats until a pass runs
        // none.
        for (size_t ran; (ran = dispatch::drainMainQueue()) > 0;) blocks += ran;
    }
    // The last, a rename the panel follows.
    remote.manager->oscQueryAddressSpace()->renameAddress("/synth", "/lead");
    remote.server->sendPathRenamedToClients("/synth", "/lead");
    // The extra one is the rename of /synth, on top of the 10 000 of the flood.
    ASSERT_TRUE(waitUndrained([&] { return counts->renamed == rounds * perRound + 1; }));
    client->server()->waitForFetches();
    std::printf("%zu main-queue blocks for %ld renames and removals\n", blocks, 2 * rounds * perRound);
    // This wait runs the main queue itself, so the blocks it runs are not in the count, which
    // covers the flood alone.
    EXPECT_TRUE(waitFor([&] { return view->kindForKey("/lead/freq_0").has_value(); }));
    EXPECT_TRUE(view->kindForKey("/x_0"));
    // The limit leaves 50 blocks per round on average. One block for each rename would come to 10
    // 000.
    EXPECT_LE(blocks, size_t(1000)) << "one block per rename";
    // 200 notices for 10 000 removals means that at least 50 on average share one.
    EXPECT_LE(counts->changed.load(), 200) << "each removal told on its own";
    client->server()->removeDelegate(counts.get());
}

// First the layout of the snapshot is checked, then it is loaded back with a damaged list of
// names, and last the merging of two such lists.
TEST_F(OSCQueryClientPluginTest, SnapshotsKeepTheServerThePanelAndDropDuplicateKeys) {
    Remote remote("snap", 4);
    makeClient(remote, {"/x", "/synth/on"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    view->sliderForKey("/x_0")->setValueWithRangedValue(0.25, true);
    // The snapshot has three parts: the name of the wanted server, the panel's state with the
    // controls' keys in order, and the local presets.
    Value snap = client->createSnapshot();
    EXPECT_EQ(snap["desiredFullName"], Value(client->server()->fullName()));
    EXPECT_EQ(snap["state"]["nodeNames"], Value::array({"/x_0", "/synth/on_0"}));
    ASSERT_TRUE(snap["lclPrsts"].isDictionary());

    Value state = snap["state"];
    // Apart from the two real keys, the list holds a duplicate, a well-formed name the server
    // lacks, a string that is no key and a number. Each must be handled without losing the entries
    // after it.
    state.set("nodeNames", Value::array({"/x_0", "/x_0", "/nowhere_0", "bad", 7, "/synth/on_0"}));
    snap.set("state", state);
    client->loadSnapshot(snap);
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"/x_0", "/synth/on_0"}));
    // The value was set before the snapshot and comes back with it, although the list of names was
    // edited in between.
    EXPECT_DOUBLE_EQ(view->sliderForKey("/x_0")->rangedValue(), 0.25);
    // /nowhere_0 keeps its place between its neighbours, so it can come back there if the server
    // gets it. The duplicate, "bad" and 7 are gone for good.
    EXPECT_EQ(view->serverDisappearedSnapshot()["nodeNames"], Value::array({"/x_0", "/nowhere_0", "/synth/on_0"}))
        << "a name the server lacks is held";

    // The merged list holds each name once and respects the order of both lists. Here /a_0 stays
    // ahead of /b_0 though the second list lacks it. In the next check /b_0, known only to the
    // second list, goes before /a_0 as it does there.
    EXPECT_EQ(OSCQueryClientView::mergeNodeNames(Value::array({"/a_0", "/b_0"}), Value::array({"/b_0"})),
              Value::array({"/a_0", "/b_0"}));
    EXPECT_EQ(OSCQueryClientView::mergeNodeNames(Value::array({"/a_0"}), Value::array({"/b_0", "/a_0"})),
              Value::array({"/b_0", "/a_0"}));
}

// One client goes through selection, labels, the normalised switch, snapshots and dragging. The
// panes are shared by item type, so much of the test is about which item a pane holds at the time
// it is used.
TEST_F(OSCQueryClientPluginTest, EachControlHasItsOwnPaneWithItsLabelAndTheSlidersNormalisedSwitch) {
    Remote remote("panes", 5, false);
    // The span is 200, which makes the later numbers easy to follow: 70 lies (70 - 20) / 200 =
    // 0.25 of the way up.
    remote.add("/synth/freq", "f", range({{"MIN", 20}, {"MAX", 220}}));
    remote.add("/synth/gate", "N", Value());
    remote.add("/synth/name", "s", Value());
    makeClient(remote, {"/synth/freq", "/synth/gate", "/synth/name"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    // The panes of sliders and buttons, as the shell has them.
    SliderInspector::install();
    ButtonInspector::install();
    client->setInspected(true);
    auto options = OSCQueryClientViewInspector::shared();
    options->refresh();
    Ref<OSCQItemInspector> sliderPane = OSCQItemInspector::forItemType(valrefitems::kItemSlider);
    Ref<OSCQItemInspector> buttonPane = OSCQItemInspector::forItemType(valrefitems::kItemMomentaryButton);
    Ref<OSCQItemInspector> stringPane = OSCQItemInspector::forItemType(valrefitems::kItemTextInput);
    ASSERT_TRUE(sliderPane && buttonPane && stringPane);
    EXPECT_EQ(sliderPane->name(), "OSCQuery Slider");
    EXPECT_EQ(buttonPane->name(), "OSCQuery Button");
    EXPECT_EQ(stringPane->name(), "OSCQuery String");
    Ref<SliderUIObject> freq = view->sliderForKey("/synth/freq_0");
    Ref<OSCQClientItem> freqItem = view->itemForKey("/synth/freq_0");
    ASSERT_TRUE(freq && freqItem);
    EXPECT_EQ(freq->sliderName(), "freq") << "a control shows its node's name";

    // A control's row inspects it in its own pane, and its slider or button in theirs; another
    // row lets the first go; no row lets them all go.
    const auto select = [&](long row) {
        // A negative row stands for no selection. The change notice is called by hand after the
        // selection is set, with the table as its sender.
        options->controlTable()->selectRowIndexes(row < 0 ? std::set<long>{} : std::set<long>{row}, false);
        options->tableViewSelectionDidChange(options->controlTable().get());
    };
    // Rows follow the order in which the controls were made: 0 is freq, 1 is gate, 2 is name.
    select(0);
    EXPECT_EQ(sliderPane->inspectedObject(), freqItem);
    EXPECT_TRUE(freq->inspected());
    select(1);
    EXPECT_FALSE(sliderPane->inspectedObject());
    EXPECT_FALSE(freq->inspected()) << "the slider leaves with its control";
    // Each kind has its own pane, so moving on takes two effects: the old pane is emptied and the
    // new one filled.
    EXPECT_EQ(buttonPane->inspectedObject(), view->itemForKey("/synth/gate_0"));
    select(2);
    EXPECT_EQ(stringPane->inspectedObject(), view->itemForKey("/synth/name_0"));
    EXPECT_FALSE(buttonPane->inspectedObject());
    select(-1);
    EXPECT_FALSE(stringPane->inspectedObject());
    // A click on the slider itself (its model inspected) brings its pane.
    SliderUIObject::inspectThisObject(freq);
    EXPECT_EQ(sliderPane->inspectedObject(), freqItem);
    // The pane has just changed its item, so it is refreshed before its switches and fields are
    // used.
    sliderPane->refresh();

    // The label: switched on, it names the slider; the field edits it; off, the name is back.
    sliderPane->labelToggle()->performClick();
    EXPECT_TRUE(freqItem->useLabel());
    EXPECT_TRUE(sliderPane->labelField()->isEnabled());
    sliderPane->labelField()->setStringValue("Cutoff");
    // Setting the field's text alone changes nothing in the control. This call stands for the user
    // finishing the edit and applies it.
    sliderPane->labelItemUsed(sliderPane->labelField().get());
    EXPECT_EQ(freq->sliderName(), "Cutoff");
    // The string element's label is its element's.
    OSCQClientItem::inspectThisObject(view->itemForKey("/synth/name_0"));
    stringPane->labelToggle()->performClick();
    stringPane->labelField()->setStringValue("Patch");
    stringPane->labelItemUsed(stringPane->labelField().get());
    EXPECT_EQ(view->stringElementForKey("/synth/name_0")->title(), "Patch");

    // "Normalised" (on by default): the send node gets 0..1, else the value in the range.
    freq->setValueWithRangedValue(70, false);
    // Publishes to the local send node and reads the value back from there. -1 means that nothing
    // arrived. It lies outside both 0..1 and 20..220, so it cannot pass for a real result.
    const auto sent = [&] {
        view->publishVal("/synth/freq_0");
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(view->sendNodePath("/synth/freq_0"));
        return node && node->lastReceivedMessage() ? node->lastReceivedMessage()->value()->floatValue() : -1.0f;
    };
    // (70 - 20) / (220 - 20) = 0.25.
    EXPECT_FLOAT_EQ(sent(), 0.25f);
    // The string control was the last one inspected, so the slider has to be inspected again
    // before its pane's switch can act on it.
    SliderUIObject::inspectThisObject(freq);
    sliderPane->refresh();
    ASSERT_TRUE(sliderPane->normalizeToggle());
    EXPECT_EQ(sliderPane->normalizeToggle()->state(), ui::ControlState::On);
    sliderPane->normalizeToggle()->performClick();
    EXPECT_FALSE(freqItem->publishNormalized());
    // The slider was not moved. The same position now goes out as 70, its value in the range.
    EXPECT_FLOAT_EQ(sent(), 70.0f);

    // Both are kept by the panel's snapshot, and a snapshot without a label turns it off.
    const Value snap = view->createLocalPresetSnapshot();
    EXPECT_EQ(snap["uiBuilder"]["items"]["/synth/freq_0"]["label"], Value("Cutoff"));
    // Only the names are loaded, no settings of the items. The controls stay, but label and
    // normalised switch must fall back to their defaults and not keep what was set before.
    view->loadLocalPresetSnapshot(Value::dictionary({{"nodeNames", snap["nodeNames"]}}));
    // Items and sliders are looked up by key again after each load and not reused from before it.
    freqItem = view->itemForKey("/synth/freq_0");
    EXPECT_TRUE(freqItem->publishNormalized());
    EXPECT_EQ(view->sliderForKey("/synth/freq_0")->sliderName(), "freq");
    view->loadLocalPresetSnapshot(snap);
    freqItem = view->itemForKey("/synth/freq_0");
    freq = view->sliderForKey("/synth/freq_0");
    EXPECT_FALSE(freqItem->publishNormalized());
    EXPECT_TRUE(freqItem->useLabel());
    EXPECT_EQ(freq->sliderName(), "Cutoff");
    EXPECT_EQ(view->stringElementForKey("/synth/name_0")->title(), "Patch");

    // Dragged as a data source, a control offers its send node; a receiver of its own send node
    // (or below it) is refused, any other taken.
    const std::string own = view->sendNodePath("/synth/freq_0");
    EXPECT_EQ(freq->dsDragSourceSnapshotsDict()["FloatNodeReceiver"]["src"], Value(own));
    EXPECT_TRUE(freq->dsDragSourceSnapshotsDict()["IndexNodeReceiver"].isDictionary()) << "not normalised";
    // The expected value is built from the receiver's own generic snapshot with the source filled
    // in, so the check follows that snapshot if it changes.
    EXPECT_EQ(view->buttonForKey("/synth/gate_0")->dsDragSourceSnapshotsDict()["BoolNodeReceiver"], [&] {
        Value b = BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot();
        b.set("src", view->sendNodePath("/synth/gate_0"));
        return b;
    }());
    Ref<KXNodeReceiver> receiver = freq->createNewReceiver();
    ASSERT_TRUE(receiver);
    // The second path lies below the send node. A receiver on either would feed the control its
    // own output.
    for (const std::string& refused : {own, own + "/x"}) {
        receiver->setSrcString(refused);
        EXPECT_NE(receiver->srcString(), refused);
    }
    // The counterpart to the refusals: an unrelated address must be taken, otherwise a receiver
    // that refused everything would pass.
    receiver->setSrcString("/elsewhere/level");
    EXPECT_EQ(receiver->srcString(), "/elsewhere/level");

    // Removing the inspected control lets its pane go.
    OSCQClientItem::inspectThisObject(freqItem);
    view->removeElementForKey("/synth/freq_0");
    EXPECT_FALSE(sliderPane->inspectedObject());
    // The panes are shared beyond this test, so none may keep holding an item of a client that is
    // about to go.
    OSCQueryClient::uninspectOSCQClientItems();
    for (const auto& pane : OSCQItemInspector::all()) EXPECT_FALSE(pane->inspectedObject()) << pane->name();
    client->setInspected(false);
}

TEST_F(OSCQueryClientPluginTest, ARowDraggedAboveAnotherMovesItsControlThere) {
    Remote remote("order", 6);
    makeClient(remote, {"/x", "/y", "/synth/freq", "/synth/on"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    client->setInspected(true);
    auto options = OSCQueryClientViewInspector::shared();
    options->refresh();
    // Runs a whole drag over a pasteboard of its own, so nothing is left over from the drag
    // before. "to" is the gap above that row, not the row number the control ends up with. False
    // means that either side refused.
    const auto drag = [&](long from, long to) {
        auto pb = ui::Pasteboard::pasteboardWithUniqueName();
        if (!options->writeRowsToPasteboard({from}, *pb)) return false;
        return options->acceptDrop(*pb, to);
    };
    // Row 0 dropped in the gap before row 3 lands at row 2; a drop onto its own place is refused.
    ASSERT_TRUE(drag(0, 3));
    // Taking /x_0 out of row 0 moves the others up by one, so the gap before old row 3 becomes row
    // 2.
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"/y_0", "/synth/freq_0", "/x_0", "/synth/on_0"}));
    // The selection follows the dragged control to its new row.
    EXPECT_EQ(options->controlTable()->selectedRow(), 2);
    EXPECT_EQ(options->objectValueForTableColumn(options->controlTable().get(),
                                                 options->controlTable()->tableColumnWithIdentifier("name").get(), 2),
              Value("/x_0"));
    ASSERT_TRUE(drag(3, 0));
    // Upwards nothing shifts below the target, so row 3 dropped in gap 0 lands at row 0.
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"/synth/on_0", "/y_0", "/synth/freq_0", "/x_0"}));
    // Gaps 1 and 2 both touch row 1, so neither drop would change the order.
    EXPECT_FALSE(drag(1, 1));
    EXPECT_FALSE(drag(1, 2)) << "just below itself is its own place";
    // There are four controls, so row 7 does not exist.
    EXPECT_FALSE(drag(7, 0));
    auto foreign = ui::Pasteboard::pasteboardWithUniqueName();
    // The pasteboard has the right type but data the pane did not write. The type alone must not
    // be enough to accept a drop.
    foreign->setData(Value::Data{'x'}, OSCQueryClientViewInspector::kControlDragType);
    EXPECT_FALSE(options->acceptDrop(*foreign, 0));
    // The order is the panel's: its snapshot keeps it.
    EXPECT_EQ(view->createLocalPresetSnapshot()["nodeNames"],
              Value::array({"/synth/on_0", "/y_0", "/synth/freq_0", "/x_0"}));
    client->setInspected(false);
}

// For each kind of element the pane's choice of form is switched and the local nodes are read.
// Settings left by one part are what the snapshot part checks later, so changing a step may shift
// the expected values there.
TEST_F(OSCQueryClientPluginTest, ElementPanesChooseHowTheirValuesArePublishedAndPressesBringThem) {
    Remote remote("elements", 7, false);
    remote.add("/e/wave", "s",
               Value::array({Value::dictionary({{"VALS", Value::array({"sine", "saw tooth", "tri"})}})}));
    remote.add("/e/tint", "r", Value());
    remote.add("/e/pos", "ff", Value::array({Value::dictionary({{"MAX", 200}}), Value::dictionary({{"MAX", 100}})}));
    const Value tenth = Value::dictionary({{"MIN", 0}, {"MAX", 10}});
    remote.add("/e/faders", "ffff", Value::array({tenth, tenth, tenth, tenth}));
    const Value unit = Value::dictionary({{"MIN", 0}, {"MAX", 1}});
    remote.add("/e/pads", "iiii", Value::array({unit, unit, unit, unit}));
    remote.add("/e/name", "s", Value());
    makeClient(remote, {"/e/wave", "/e/tint", "/e/pos", "/e/faders", "/e/pads", "/e/name"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    // The inner controls' inspectors, as the shell has them.
    PUBInspector::install();
    ColorWheelInspector::install();
    MSGInspector::install();
    MBGInspector::install();
    TextItemInspector::install();
    Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    // Nothing is returned when the node, its message or the message's value is missing, so callers
    // assert on the result before they read it.
    const auto last = [&](const std::string& path) -> std::optional<OSCValue> {
        auto node = space->findNodeForAddress(path);
        auto m = node ? node->lastReceivedMessage() : nullptr;
        return m && m->value() ? std::optional<OSCValue>(*m->value()) : std::nullopt;
    };
    const auto exists = [&](const std::string& path) { return bool(space->findNodeForAddress(path)); };
    // The pane is chosen by the item's type, then given the item and refreshed, in this order.
    // Elements of one type share a pane, so it shows this key only until the next inspection.
    const auto paneOf = [&](const std::string& key) {
        Ref<OSCQItemInspector> pane = OSCQItemInspector::forItemType(view->itemTypeForKey(key));
        OSCQClientItem::inspectThisObject(view->itemForKey(key));
        pane->refresh();
        return pane;
    };

    // Pop-up: the index, one on/off node per item (also for a title the path changes), the title.
    const std::string wave = view->sendNodePath("/e/wave_0");
    Ref<OSCQItemInspector> popUpPane = paneOf("/e/wave_0");
    // The rows stand for publish types 0, 1 and 2: the index, one on/off node per item, and the
    // title.
    ASSERT_EQ(popUpPane->publishTypeRows().size(), 3u);
    EXPECT_EQ(popUpPane->publishTypeRows()[0]->state(), ui::ControlState::On);
    view->popUpElementForKey("/e/wave_0")->popUpButton()->selectItemAtIndex(1, false);
    // The item was selected without output, so the value reaches the send node only through this
    // call.
    view->publishVal("/e/wave_0");
    ASSERT_TRUE(last(wave));
    EXPECT_EQ(last(wave)->intValue(), 1);
    // Dragged as a data source, the index form offers its send node; the others no number.
    Ref<PopUpButtonUIObject> waveModel = view->popUpElementForKey("/e/wave_0")->popUpButton();
    EXPECT_EQ(waveModel->dsDragSourceSnapshotsDict()["IndexNodeReceiver"]["src"], Value(wave));
    popUpPane->publishTypeRows()[1]->performClick();
    EXPECT_FALSE(waveModel->dsDragSourceSnapshotsDict()["FloatNodeReceiver"].isDictionary());
    const std::vector<std::string> items = view->subNodePaths("/e/wave_0");
    ASSERT_EQ(items.size(), 3u);
    // No publish was called since the click on row 1. Switching the form has to fill the new nodes
    // by itself.
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_TRUE(last(items[i])) << items[i];
        EXPECT_EQ(last(items[i])->boolValue(), i == 1) << items[i];
    }
    popUpPane->publishTypeRows()[2]->performClick();
    for (const std::string& p : items) EXPECT_FALSE(exists(p)) << p << " left with its publish type";
    // The title goes out as it is, space included. Only the paths are changed to suit an address.
    EXPECT_EQ(last(wave)->stringValue(), "saw tooth");

    // Colour: the RGB and HSV switches add their nodes; A stays while either is on.
    const std::string tint = view->sendNodePath("/e/tint_0");
    Ref<OSCQItemInspector> colourPane = paneOf("/e/tint_0");
    ASSERT_TRUE(colourPane->publishRGBButton() && colourPane->publishHSVButton());
    auto wheel = std::dynamic_pointer_cast<ColorElementHSV>(view->elementForKey("/e/tint_0"));
    ASSERT_TRUE(wheel);
    // With the largest part at 1 and the smallest at 0, saturation and value are both 1. The hue
    // is taken from the wheel itself further down.
    wheel->setRawRGBColor(1, 0.5, 0, 0.25, false);
    colourPane->publishRGBButton()->performClick();
    colourPane->publishHSVButton()->performClick();
    // The two switches add up: RGB counts 1 and HSV counts 2, so both give 3. After RGB is
    // switched off, 2 remains, which the snapshot check expects.
    EXPECT_EQ(view->itemForKey("/e/tint_0")->publishType(), 3);
    const std::map<std::string, float> parts{
        {"R", 1}, {"G", 0.5f}, {"B", 0}, {"A", 0.25f}, {"H", float(wheel->getColorComponents()[0])},
        {"S", 1}, {"V", 1}};
    for (const auto& [name, want] : parts) {
        ASSERT_TRUE(last(tint + "/" + name)) << name;
        EXPECT_NEAR(last(tint + "/" + name)->floatValue(), want, 1e-4) << name;
    }
    // Alpha belongs to both forms, so switching one off may remove only that form's three nodes.
    colourPane->publishRGBButton()->performClick();
    for (const char* gone : {"R", "G", "B"}) EXPECT_FALSE(exists(tint + "/" + gone)) << gone;
    for (const char* kept : {"H", "S", "V", "A"}) EXPECT_TRUE(exists(tint + "/" + kept)) << kept;

    // Position and multi-slider: one node per axis and per slider, normalised or in the range.
    const std::string pos = view->sendNodePath("/e/pos_0"), faders = view->sendNodePath("/e/faders_0");
    // The area is 200 by 100, so (50, 25) is 0.25 on both axes. The equal shares come from
    // different pixels.
    view->positionElementForKey("/e/pos_0")->setPointInPixels({50, 25});
    auto grid = std::dynamic_pointer_cast<MultiSliderElement>(view->elementForKey("/e/faders_0"));
    ASSERT_TRUE(grid);
    // Each slider gets a different value, 1 to 4 of 0..10, so values that land in the wrong cell's
    // node would be noticed.
    for (long i = 0; i < 4; ++i) grid->msg()->sliderAt(i)->setValueWithRangedValue(double(i + 1), false);
    // "<column>,<row>", its comma sanitised for the path.
    const std::vector<std::string> cells{faders + "/0_0", faders + "/1_0", faders + "/0_1", faders + "/1_1"};
    EXPECT_EQ(view->subNodePaths("/e/faders_0"), cells);
    struct Run {
        const char* key;
        std::vector<std::string> nodes;
        std::vector<float> normalised, ranged;
    } runs[] = {
        {"/e/pos_0", {pos + "/X", pos + "/Y"}, {0.25f, 0.25f}, {50, 25}},
        {"/e/faders_0", cells, {0.1f, 0.2f, 0.3f, 0.4f}, {1, 2, 3, 4}},
    };
    for (const Run& r : runs) {
        Ref<OSCQItemInspector> pane = paneOf(r.key);
        ASSERT_TRUE(pane->normalizeToggle()) << r.key;
        EXPECT_EQ(pane->normalizeToggle()->state(), ui::ControlState::On) << r.key;
        // The first pass reads the normalised form as it stands, the second clicks the switch and
        // reads the ranged one. "Normalised" is therefore off afterwards for both elements, and
        // the fill field and the snapshot checks rely on that.
        for (const auto& [toggle, want] : {std::pair{false, r.normalised}, std::pair{true, r.ranged}}) {
            if (toggle) pane->normalizeToggle()->performClick();
            view->publishVal(r.key);
            for (size_t i = 0; i < r.nodes.size(); ++i) {
                ASSERT_TRUE(last(r.nodes[i])) << r.nodes[i];
                EXPECT_NEAR(last(r.nodes[i])->floatValue(), want[i], 1e-4) << r.nodes[i];
            }
        }
    }
    // The fill field takes the range's units, as a number or an expression; other text is refused.
    Ref<OSCQItemInspector> fadersPane = paneOf("/e/faders_0");
    ASSERT_TRUE(fadersPane->fillValueField());
    // Over 0..10, "5" is stored as 0.5 and "$MAX / 4" is 2.5, stored as 0.25. "loud" gives no
    // number, so the 0.25 from before stays.
    for (const auto& [text, fill] : {std::pair{"5", 0.5}, std::pair{"$MAX / 4", 0.25}, std::pair{"loud", 0.25}}) {
        fadersPane->fillValueField()->setStringValue(text);
        fadersPane->fillValueFieldUsed();
        EXPECT_DOUBLE_EQ(grid->msg()->fillValue(), fill) << text;
    }
    fadersPane->refresh();
    // The field is rewritten from the stored fill, 0.25 of 10, which also replaces the refused
    // text.
    EXPECT_EQ(fadersPane->fillValueField()->stringValue(), "2.5");

    // Multi-button: one on/off node per button, or the (normalised) index on its send node.
    const std::string pads = view->sendNodePath("/e/pads_0");
    auto buttons = std::dynamic_pointer_cast<MultiButtonElement>(view->elementForKey("/e/pads_0"));
    ASSERT_TRUE(buttons);
    // Buttons 1 and 3 are on, without output, so the nodes can get these states only from the
    // publishing below.
    for (long i = 0; i < 4; ++i) buttons->mbg()->buttonAt(i)->setBoolValueAndOutput(i % 2 == 1, false);
    Ref<OSCQItemInspector> padsPane = paneOf("/e/pads_0");
    ASSERT_EQ(padsPane->publishTypeRows().size(), 3u);
    padsPane->publishTypeRows()[2]->performClick();
    const std::vector<std::string> padNodes = view->subNodePaths("/e/pads_0");
    ASSERT_EQ(padNodes.size(), 4u);
    for (size_t i = 0; i < padNodes.size(); ++i) {
        ASSERT_TRUE(last(padNodes[i])) << padNodes[i];
        EXPECT_EQ(last(padNodes[i])->boolValue(), i % 2 == 1) << padNodes[i];
    }
    padsPane->publishTypeRows()[1]->performClick();
    for (const std::string& p : padNodes) EXPECT_FALSE(exists(p)) << p;
    ASSERT_TRUE(last(pads));
    // Compared with the group's own value, so the check holds in whatever scale the group gives
    // its index.
    EXPECT_FLOAT_EQ(last(pads)->floatValue(), float(buttons->mbg()->doubleValue()));

    // The panel's snapshot keeps each element's settings.
    const Value snap = view->createLocalPresetSnapshot();
    // Loading the names alone resets every setting. Without this step the next load could do
    // nothing and the checks after it would still pass.
    view->loadLocalPresetSnapshot(Value::dictionary({{"nodeNames", snap["nodeNames"]}}));
    EXPECT_EQ(view->itemForKey("/e/wave_0")->publishType(), 0);
    view->loadLocalPresetSnapshot(snap);
    // These are the forms last chosen above: the title for the pop-up, HSV alone for the colour,
    // the index for the buttons.
    EXPECT_EQ(view->itemForKey("/e/wave_0")->publishType(), 2);
    EXPECT_EQ(view->itemForKey("/e/tint_0")->publishType(), 2);
    EXPECT_EQ(view->itemForKey("/e/pads_0")->publishType(), 1);
    EXPECT_FALSE(view->itemForKey("/e/pos_0")->publishNormalized());
    EXPECT_FALSE(view->itemForKey("/e/faders_0")->publishNormalized());
    EXPECT_DOUBLE_EQ(view->itemForKey("/e/faders_0")->fillValue(), 0.25);
    EXPECT_TRUE(exists(view->sendNodePath("/e/tint_0") + "/H"));

    // Inspecting an element's inner control, or pressing its box, brings the element's pane;
    // Shift on a press lets it go again.
    OSCQueryClient::uninspectOSCQClientItems();
    // The elements are fetched again after the two loads. The table below captures these variables
    // by reference, so they must be current before it is used.
    grid = std::dynamic_pointer_cast<MultiSliderElement>(view->elementForKey("/e/faders_0"));
    buttons = std::dynamic_pointer_cast<MultiButtonElement>(view->elementForKey("/e/pads_0"));
    struct Press {
        const char* key;
        std::function<void()> inspectInner;
    } presses[] = {
        {"/e/wave_0",
         [&] { PopUpButtonUIObject::inspectThisObject(view->popUpElementForKey("/e/wave_0")->popUpButton()); }},
        {"/e/tint_0",
         [&] {
             ColorWheel::inspectThisObject(
                 std::dynamic_pointer_cast<ColorElementHSV>(view->elementForKey("/e/tint_0"))->colorUI());
         }},
        {"/e/faders_0",
         [&] {
             if (grid) grid->pressed(false);
         }},
        {"/e/pads_0",
         [&] {
             if (buttons) buttons->pressed(false);
         }},
        {"/e/pos_0",
         [&] {
             view->positionElementForKey("/e/pos_0")->positionUIUpdated({0.5, 0.5});
         }},
        {"/e/name_0",
         [&] { StringElementTextField::inspectThisObject(view->stringElementForKey("/e/name_0")->textField()); }},
    };
    // Each round tests two ways to the same pane. The pane is emptied between them, so the press
    // on the box has to bring the item by itself.
    for (const Press& p : presses) {
        Ref<OSCQItemInspector> pane = OSCQItemInspector::forItemType(view->itemTypeForKey(p.key));
        p.inspectInner();
        EXPECT_EQ(pane->inspectedObject(), view->itemForKey(p.key)) << p.key;
        OSCQueryClient::uninspectOSCQClientItems();
        // The view keeps the kinds apart in its look-ups, so they are tried in turn until one
        // knows the key.
        Ref<ElementBox> box = view->elementForKey(p.key);
        if (!box) box = view->popUpElementForKey(p.key);
        if (!box) box = view->positionElementForKey(p.key);
        if (!box) box = view->stringElementForKey(p.key);
        ASSERT_TRUE(box) << p.key;
        EXPECT_TRUE(box->boxPressed(false));
        EXPECT_EQ(pane->inspectedObject(), view->itemForKey(p.key)) << p.key;
        box->boxPressed(true);
        EXPECT_FALSE(pane->inspectedObject()) << p.key << ": Shift lets it go";
    }
    OSCQueryClient::uninspectOSCQClientItems();
}

TEST_F(OSCQueryClientPluginTest, SendNodesHaveTheirTypesAndWheelsAndGridCellsDragOutTheirNodes) {
    Remote remote("typed", 7, false);
    remote.add("/t/level", "f", Value());
    remote.add("/t/name", "s", Value());
    remote.add("/t/wave", "s", Value::array({Value::dictionary({{"VALS", Value::array({"sine", "saw", "tri"})}})}));
    remote.add("/t/tint", "r", Value());
    remote.add("/t/pos", "ff", Value());
    const Value tenth = Value::dictionary({{"MIN", 0}, {"MAX", 10}});
    remote.add("/t/faders", "ffff", Value::array({tenth, tenth, tenth, tenth}));
    const Value unit = Value::dictionary({{"MIN", 0}, {"MAX", 1}});
    remote.add("/t/pads", "iiii", Value::array({unit, unit, unit, unit}));
    makeClient(remote, {"/t/level", "/t/name", "/t/wave", "/t/tint", "/t/pos", "/t/faders", "/t/pads"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    // A missing node gives -1, so a lost send node shows up as a wrong type and does not crash the
    // test.
    const auto typeAt = [&](const std::string& path) {
        auto node = space->findNodeForAddress(path);
        return node ? node->nodeType() : -1;
    };

    // The send node holds one number, a string, a colour or an X/Y pair, or nothing of its own
    // when the values go into sub-nodes, each of which holds one number.
    struct Form {
        // One row is one publish type of one control, with the type of its send node and the
        // number of its sub-nodes. The colour with both forms has seven: R, G, B, A, H, S and V.
        const char* key;
        int32_t publishType, sendNodeType;
        size_t subNodes;
    } forms[] = {
        {"/t/level_0", 0, kOSCNodeTypeNumber, 0},   {"/t/name_0", 0, kOSCNodeTypeString, 0},
        {"/t/wave_0", 1, kOSCNodeTypeUntyped, 3},   {"/t/wave_0", 2, kOSCNodeTypeNumber, 0},
        {"/t/wave_0", 0, kOSCNodeTypeNumber, 0},    {"/t/tint_0", 0, kOSCNodeTypeColor, 0},
        {"/t/tint_0", 3, kOSCNodeTypeColor, 7},     {"/t/pos_0", 0, kOSCNodeType2DPoint, 2},
        {"/t/faders_0", 0, kOSCNodeTypeUntyped, 4}, {"/t/pads_0", 2, kOSCNodeTypeUntyped, 4},
        {"/t/pads_0", 1, kOSCNodeTypeNumber, 0},
    };
    // The rows are applied in order, and the last form of a key stays in force. The buttons end in
    // the index form, which the drag checks below depend on.
    for (const Form& f : forms) {
        ASSERT_TRUE(view->itemForKey(f.key)->setPublishType(f.publishType)) << f.key;
        const std::string at = std::string(f.key) + " as " + std::to_string(f.publishType);
        EXPECT_EQ(typeAt(view->sendNodePath(f.key)), f.sendNodeType) << at;
        const std::vector<std::string> below = view->subNodePaths(f.key);
        EXPECT_EQ(below.size(), f.subNodes) << at;
        for (const std::string& p : below) EXPECT_EQ(typeAt(p), kOSCNodeTypeNumber) << p;
    }

    // Dragged out as data sources: the wheel its colour, a grid's cells their own nodes, a
    // multi-button's cells its send node unless it publishes one node per button.
    const std::string tint = view->sendNodePath("/t/tint_0");
    auto wheel = std::dynamic_pointer_cast<ColorElementHSV>(view->elementForKey("/t/tint_0"));
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->colorUI()->dsDragSourceSnapshotsDict()["ColorNodeReceiver"]["src"], Value(tint));
    auto faders = std::dynamic_pointer_cast<MultiSliderElement>(view->elementForKey("/t/faders_0"));
    auto pads = std::dynamic_pointer_cast<MultiButtonElement>(view->elementForKey("/t/pads_0"));
    ASSERT_TRUE(faders && pads);
    // Lists the offered source of each cell in cell order. The cells are copied out first, so the
    // group's list is not locked while they are asked. A cell without a source gives an empty
    // string, which keeps the positions aligned.
    const auto sourcesOf = [](const Ref<CellGroup>& group) {
        std::vector<std::string> out;
        for (const Ref<KXUIObject>& cell : group->cells()->lockCreateArrayCopy()) {
            const Value d = cell->dsDragSourceSnapshotsDict();
            const Value src = d["FloatNodeReceiver"]["src"];
            EXPECT_EQ(d["BoolNodeReceiver"]["src"], src);
            out.push_back(src.isString() ? src.asString() : std::string());
        }
        return out;
    };
    const std::string padsNode = view->sendNodePath("/t/pads_0");
    EXPECT_EQ(sourcesOf(faders->msg()), view->subNodePaths("/t/faders_0"));
    EXPECT_EQ(sourcesOf(pads->mbg()), std::vector<std::string>(4, padsNode)) << "the index form";
    // Switching the form on the item has to reach cells that already exist: each must now offer
    // its own node and no longer the shared one.
    view->itemForKey("/t/pads_0")->setPublishType(2);
    EXPECT_EQ(sourcesOf(pads->mbg()), view->subNodePaths("/t/pads_0"));
    // A grid of other counts offers its new cells' nodes.
    faders->msg()->setSliderCounts({4, 1});
    // The nodes of the new cells are read only after the main queue has run.
    dispatch::drainMainQueue();
    const std::vector<std::string> row = view->subNodePaths("/t/faders_0");
    ASSERT_EQ(row.size(), 4u);
    // With 4 columns and 1 row the last cell is column 3, row 0. In the 2 by 2 grid before it was
    // "1_1".
    EXPECT_EQ(row[3], view->sendNodePath("/t/faders_0") + "/3_0");
    EXPECT_EQ(sourcesOf(faders->msg()), row);
    for (const std::string& p : row) EXPECT_EQ(typeAt(p), kOSCNodeTypeNumber) << p;

    // A new range moves the values in it: with "Normalised" off the multi-slider goes out again
    // (to its sub-nodes and the remote); normalised values did not change, so with it on nothing.
    for (long i = 0; i < 4; ++i) faders->msg()->sliderAt(i)->setValueWithRangedValue(double(i + 1), false);
    view->collectTriggered();
    // Empties the pending set after the sliders were moved, so a key found later must come from
    // the step under test.
    view->takePendingKeys();
    Ref<OSCQClientItem> item = view->itemForKey("/t/faders_0");
    for (const bool normalised : {true, false}) {
        item->setPublishNormalized(normalised);
        view->collectTriggered();
        // The normalised switch may itself mark the control, so that is cleared too before the
        // range changes.
        view->takePendingKeys();
        // The two rounds use different limits, 20 and then 100, so each call is a real change of
        // range and must report one.
        EXPECT_TRUE(view->setMultiSliderRange("/t/faders_0", 0, normalised ? 20 : 100));
        view->collectTriggered();
        EXPECT_EQ(view->takePendingKeys().count("/t/faders_0"), normalised ? 0u : 1u) << normalised;
    }
    // 0..100 is already in force from the second round.
    EXPECT_FALSE(view->setMultiSliderRange("/t/faders_0", 0, 100)) << "no change";
    EXPECT_FALSE(view->setMultiSliderRange("/t/faders_0", 0, std::nan(""))) << "not finite";
    EXPECT_FALSE(view->setMultiSliderRange("/t/level_0", 0, 5)) << "no multi-slider";
    view->publishVal("/t/faders_0");
    auto last = space->findNodeForAddress(row[1])->lastReceivedMessage();
    ASSERT_TRUE(last && last->value());
    // Slider 1 stood at 2 of 0..10, which is 0.2. A new range keeps the position and not the
    // number, so it now reads 20.
    EXPECT_NEAR(last->value()->floatValue(), 20, 1e-4) << "0.2 of 0..100";

    // Renamed, the client's nodes move below its new name, and its controls publish and drag
    // out from there.
    client->setPluginName("renamedClient");
    const std::string moved = view->sendNodePath("/t/faders_0");
    // rfind with position 0 tests for a prefix: the path must begin with the new name, not just
    // contain it.
    ASSERT_EQ(moved.rfind("/renamedClient/", 0), 0u) << moved;
    const std::vector<std::string> movedCells = view->subNodePaths("/t/faders_0");
    ASSERT_EQ(movedCells.size(), 4u);
    EXPECT_EQ(movedCells[1], moved + "/1_0");
    // The cells were built under the old name. They must offer the new paths without being rebuilt
    // by a change of counts.
    EXPECT_EQ(sourcesOf(faders->msg()), movedCells);
    EXPECT_EQ(wheel->colorUI()->dsDragSourceSnapshotsDict()["ColorNodeReceiver"]["src"],
              Value(view->sendNodePath("/t/tint_0")));
    EXPECT_EQ(typeAt(view->sendNodePath("/t/tint_0")), kOSCNodeTypeColor);
    // A fresh value proves that publishing goes to the moved node. The 20 from before could have
    // been carried over by the move.
    faders->msg()->sliderAt(1)->setValueWithRangedValue(30, false);
    view->publishVal("/t/faders_0");
    last = space->findNodeForAddress(movedCells[1])->lastReceivedMessage();
    ASSERT_TRUE(last && last->value());
    EXPECT_NEAR(last->value()->floatValue(), 30, 1e-4);
}

// A receiver of a control bound to the control's own send node (or below it, or to a longer name
// with the same beginning) would loop every value through the publish: every kind refuses it
// with the feedback line; a 2-D position's slider refuses only its own axis's node.
TEST_F(OSCQueryClientPluginTest, AReceiverOnAControlsOwnSendNodeIsRefused) {
    Remote remote("loops", 7, false);
    const Value unit = Value::dictionary({{"MIN", 0}, {"MAX", 1}});
    remote.add("/l/level", "f", Value());
    remote.add("/l/on", "T", Value());
    remote.add("/l/wave", "s", Value::array({Value::dictionary({{"VALS", Value::array({"sine", "saw"})}})}));
    remote.add("/l/name", "s", Value());
    remote.add("/l/tint", "r", Value());
    remote.add("/l/faders", "ffff", Value());
    remote.add("/l/pads", "iiii", Value::array({unit, unit, unit, unit}));
    remote.add("/l/pos", "ff", Value());
    makeClient(remote, {"/l/level", "/l/on", "/l/wave", "/l/name", "/l/tint", "/l/faders", "/l/pads", "/l/pos"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    const auto element = [&](const std::string& k) { return view->elementForKey(k); };
    struct Case {
        const char* key;
        // A function and not a receiver, so each row makes its own fresh one inside the loop.
        std::function<Ref<KXNodeReceiver>()> receiver;
        std::string own;  // "" for the send node itself
    } cases[] = {
        {"/l/level_0", [&] { return view->sliderForKey("/l/level_0")->createNewReceiver(); }, ""},
        {"/l/on_0", [&] { return view->buttonForKey("/l/on_0")->createNewReceiver(); }, ""},
        {"/l/wave_0", [&] { return view->popUpElementForKey("/l/wave_0")->popUpButton()->createNewReceiver(); }, ""},
        {"/l/name_0", [&] { return view->stringElementForKey("/l/name_0")->textField()->createNewReceiver(); }, ""},
        {"/l/tint_0",
         [&] {
             return std::dynamic_pointer_cast<ColorElementHSV>(element("/l/tint_0"))->colorUI()->createNewReceiver();
         },
         ""},
        {"/l/faders_0",
         [&] {
             return std::dynamic_pointer_cast<MultiSliderElement>(element("/l/faders_0"))->msg()->createNewReceiver();
         },
         ""},
        {"/l/pads_0",
         [&] {
             return std::dynamic_pointer_cast<MultiButtonElement>(element("/l/pads_0"))->mbg()->createNewReceiver();
         },
         ""},
        {"/l/pos_0", [&] { return view->positionElementForKey("/l/pos_0")->xSlider()->createNewReceiver(); }, "/X"},
        {"/l/pos_0", [&] { return view->positionElementForKey("/l/pos_0")->ySlider()->createNewReceiver(); }, "/Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + c.own);
        Ref<KXNodeReceiver> r = c.receiver();
        ASSERT_TRUE(r);
        const std::string own = view->sendNodePath(c.key) + c.own;
        // For /l/level_0 these are its send node, "/0_0" below it, and the same path with "more"
        // attached, which is a different node with the same beginning.
        for (const std::string& path : {own, own + "/0_0", own + "more"}) {
            // A new capture for each path, so a line logged for one refusal cannot vouch for the
            // next.
            logging::Capture log;
            r->setSrcString(path);
            EXPECT_NE(r->srcString(), path);
            // The position's axes refuse without a word.
            if (c.own.empty()) {
                EXPECT_TRUE(log.contains("err: detected feedback loop, preventing receiver sync in"));
            }
        }
        std::vector<std::string> fine{"/OSC/desk/fader"};
        // An axis may listen to its neighbour: the X slider takes the node of Y. A check on the
        // shared path above both would wrongly refuse this.
        if (!c.own.empty()) fine.push_back(view->sendNodePath(c.key) + (c.own == "/X" ? "/Y" : "/X"));
        for (const std::string& path : fine) {
            r->setSrcString(path);
            EXPECT_EQ(r->srcString(), path);
        }
    }
}

// What the remote streams reaches a grid as button states through its group (the index of the
// last button turned on is what its send node gets); nothing of it is queued for the remote.
TEST_F(OSCQueryClientPluginTest, AStreamedRunReachesTheGridThroughItsGroup) {
    Remote remote("streams", 7, false);
    const Value unit = Value::dictionary({{"MIN", 0}, {"MAX", 1}});
    remote.add("/s/pads", "iiii", Value::array({unit, unit, unit, unit}));
    makeClient(remote, {"/s/pads"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    auto pads = std::dynamic_pointer_cast<MultiButtonElement>(view->elementForKey("/s/pads_0"));
    ASSERT_TRUE(pads);
    // In the index form the send node holds a single number, which is what the check further down
    // reads.
    ASSERT_TRUE(view->itemForKey("/s/pads_0")->setPublishType(1));
    ASSERT_TRUE(waitFor([&] { return remote.server->wasAskedToListenToAddress("/s/pads"); }));

    auto run = OSCMessage::createWithAddress("/s/pads");
    for (int32_t v : {0, 1, 0, 1}) run->addInt(v);
    remote.server->publishValue(run);
    // Button 3 takes the last value of the run, so the wait ends on it before all four are
    // compared.
    ASSERT_TRUE(waitFor([&] { return pads->mbg()->buttonAt(3)->boolValue(); }));
    for (long i = 0; i < 4; ++i) EXPECT_EQ(pads->mbg()->buttonAt(i)->boolValue(), i % 2 == 1) << i;
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(view->sendNodePath("/s/pads_0"));
    ASSERT_TRUE(node);
    ASSERT_TRUE(waitFor([&] { return node->lastReceivedMessage() && node->lastReceivedMessage()->value(); }));
    // Buttons 1 and 3 are on. The later one wins, so the node gets 3.
    EXPECT_FLOAT_EQ(node->lastReceivedMessage()->value()->floatValue(), 3.0f) << "the last button turned on";
    view->collectTriggered();
    EXPECT_TRUE(view->takePendingKeys().empty()) << "a streamed value is not sent back";
}

// A streamed text becomes the field's string, which its receivers echo as they do a typed one;
// nothing of it is queued for the remote.
TEST_F(OSCQueryClientPluginTest, AStreamedTextReachesTheFieldsOutputs) {
    Remote remote("texts", 7, false);
    remote.add("/s/name", "s", Value());
    makeClient(remote, {"/s/name"});
    const Ref<OSCQueryClientView>& view = client->clientView();
    Ref<StringElement> name = view->stringElementForKey("/s/name_0");
    ASSERT_TRUE(name);
    Ref<KXNodeReceiver> echo = name->textField()->makeReceiverWithSrc("/OSC/desk/name", true);
    ASSERT_TRUE(echo);
    // The receiver joins the field before anything is streamed, so it is in place when the text
    // comes.
    name->textField()->receiverArray()->lockAddObject(echo);
    ASSERT_TRUE(waitFor([&] { return remote.server->wasAskedToListenToAddress("/s/name"); }));

    auto text = OSCMessage::createWithAddress("/s/name");
    text->addString("hello");
    remote.server->publishValue(text);
    ASSERT_TRUE(waitFor([&] { return name->currentString() == "hello"; }));
    // The echo is awaited separately from the field's own text, since it may come after it. The
    // message is a variant: the local copy keeps it alive while it is examined, and any other form
    // than an OSC message counts as not there yet.
    EXPECT_TRUE(waitFor([&] {
        const KXNodeReceiver::EchoMessage msg = echo->echoMsg();
        const auto* m = std::get_if<Ref<OSCMessage>>(&msg);
        return m && *m && (*m)->value() && (*m)->value()->stringValue() == "hello";
    }));
    view->collectTriggered();
    EXPECT_TRUE(view->takePendingKeys().empty()) << "a streamed value is not sent back";
}
