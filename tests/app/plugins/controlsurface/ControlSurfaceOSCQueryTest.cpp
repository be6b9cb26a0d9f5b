// A control surface's OSCQuery side through the application's OSCQuery server: nodes with
// types and ranges that follow the items, the switch and renames; values from clients setting
// the items (NaN, infinity, text and argument-less messages refused); and, end to end, curl
// reading the namespace while a Python websockets client listens, sends and hears the value.
// And every payload an OSC sender can repeat at will sent to every receiver kind at once (plain
// receivers, a pop-up's index, position and name, a colour swatch, text, each surface item):
// the launch's log grows a little, and the counts are said.

#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>

#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/popup/PopUpElement.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/oscquery/ControlSurfaceNotices.h"
#include "app/oscquery/KXOSCQueryServer.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/net/NetAddress.h"
#include "platform/net/OSCPacket.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/LogFloodRig.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
// Polls every 2 ms until done() holds or ms milliseconds have passed. The call after the loop
// gives the condition one last chance, so something that came true during the final sleep still
// counts as a success. done() runs on the calling thread.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Runs a shell command and returns what it wrote to standard output, up to end of file. A failed
// start yields an empty string and the exit status is dropped, so callers judge the text itself.
// Meant for text: each chunk is appended as a C string, which ends at a NUL byte. pclose, as the
// pointer's deleter, waits for the command to end.
std::string run(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::array<char, 4096> buf;
    while (p && fgets(buf.data(), buf.size(), p.get())) out += buf.data();
    return out;
}

// Two lowercase digits for each byte, the high half first, which is the form Python's bytes.hex()
// prints: 0x2f has 2 in its upper bits and 15 in its lower ones and gives "2f". The WebSocket test
// compares the two as strings.
std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 15];
    }
    return out;
}

// Gives each test its own OSC manager and OSCQuery server on the loopback address, on top of the
// plugin list of PluginsFixture. Both are installed as the application's main ones for the length
// of the test, so global state is changed in SetUp and has to be put back in TearDown.
class ControlSurfaceOSCQueryTest : public PluginsFixture {
protected:
    // The order matters: the server is made on the manager, and the two become the main ones after
    // the server has started. The notices are installed last, before a test adds its first
    // surface.
    void SetUp() override {
        PluginsFixture::SetUp();
        J5OSCManager::Options mo;
        mo.bindAddress = net::kLoopback;
        // The process id spreads test processes that run side by side over different ports.
        // Process 1234 gives 13574, so base 33574 here, and 20978 % 20000 = 978, so base 40978 for
        // the server below. The two ranges, 20000 to 39999 and 40000 to 59999, do not overlap and
        // fit in 16 bits.
        mo.oscQueryInPortBase = uint16_t(20000 + (getpid() * 11) % 20000);
        // mainSpace is read here and nowhere later, so a derived fixture has to set it in its
        // constructor; GoogleTest constructs the fixture before it calls SetUp.
        manager = J5OSCManager::make(mainSpace ? OSCAddressSpace::mainAddressSpace() : OSCAddressSpace::make(), mo);
        KXOSCQueryServer::Options so;
        so.bindAddress = net::kLoopback;
        so.portBase = uint16_t(40000 + (getpid() * 17) % 20000);
        server = KXOSCQueryServer::make(manager, so);
        ASSERT_TRUE(server->start());
        J5OSCManager::setMainManager(manager);
        KXOSCQueryServer::setMainServer(server);
        oscquery::installControlSurfaceNotices();
        // Built after start(), from the port the server reports, since the options gave it just a
        // base to begin from.
        base = "http://127.0.0.1:" + std::to_string(server->webServerPort());
        // A second between any two refusals: each is logged.
        logging::RepeatedLines::setClock(
            [n = std::make_shared<std::atomic<int>>(0), start = std::chrono::steady_clock::now()] {
                // Every reading of the clock moves it on by one second: the first gives start + 1
                // s, the second start + 2 s, however little real time has passed. The counter is
                // shared so that copies of the lambda advance the same one, and atomic so that
                // threads may read the clock at once.
                return start + std::chrono::seconds(++*n);
            });
    }
    // Undoes SetUp. The plugins go first, while the main server and manager are still set, as
    // surfaces take their nodes away when they are deleted. The main pointers are cleared before
    // the objects behind them are shut down, and the server goes before the manager it was made
    // on.
    void TearDown() override {
        logging::RepeatedLines::setClock(nullptr);
        PluginsFixture::TearDown();
        // These three are static members and would outlive the fixture, so they are emptied before
        // the next test's SetUp installs the notices anew.
        ControlSurface::oscQueryNotice.reset();
        ControlSurface::oscQueryAddressSpace.reset();
        ControlSurface::oscQueryStream.reset();
        KXOSCQueryServer::setMainServer(nullptr);
        J5OSCManager::setMainManager(nullptr);
        server->prepareToBeDeleted();
        manager->prepareToBeDeleted();
    }
    // The first surface of a test appears under "/OSCQUERY/Control_Surface_1", a path the tests
    // spell out, so they call this once. The result is null if the list hands back nothing or a
    // plugin of another type.
    Ref<ControlSurface> addSurface() {
        return std::dynamic_pointer_cast<ControlSurface>(list_->createPluginWithName("Control Surface"));
    }
    // Looks in the manager's OSCQuery space, which is apart from the main address space unless
    // mainSpace is set. Null means that there is no node at the path, and several tests rely on
    // that to show that a node is gone.
    Ref<OSCNode> queryNode(const std::string& path) const {
        return manager->oscQueryAddressSpace()->findNodeForAddress(path);
    }
    // A client's message as the server hands it on.
    void send(const std::string& path, const std::function<void(OSCMessage&)>& fill) const {
        // fill adds the arguments; one that does nothing leaves a message without any. The message
        // goes straight into the address space on the calling thread, with no socket between, so
        // the tests look at the items right after the call without waiting.
        Ref<OSCMessage> m = OSCMessage::createWithAddress(path);
        fill(*m);
        manager->oscQueryAddressSpace()->dispatchMessage(m);
    }
    Ref<J5OSCManager> manager;
    Ref<KXOSCQueryServer> server;
    std::string base;
    bool mainSpace = false;  // the manager's space is the main one (plain receivers see it)
};

// A node delegate that counts the messages its node passes on. A test can tell from it whether a
// node was kept or replaced, because a new node would not have this delegate.
struct Counter : OSCNodeDelegateProtocol {
    std::atomic<int> count{0};
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override { ++count; }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};
}  // namespace

// Follows one surface through its life: items described, one changed, one added and removed, the
// surface renamed, switched off and on, and deleted. After each step the nodes are looked up again
// by path.
TEST_F(ControlSurfaceOSCQueryTest, NodesFollowTheItemsTheSwitchAndRenames) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    // The kind doubles as the item's key, so the last part of each node's path is the kind's name.
    for (const char* kind : {"Slider", "Button", "PopUpElement", "StringElement", "PositionElement"})
        ASSERT_TRUE(canvas->createItemOfKind(kind, kind));
    struct Case {
        const char* key;
        const char* tags;
        const char* description;
        Value range;
    } cases[] = {
        {"Slider", "f", "Slider Slider", Value::array({Value::dictionary({{"MIN", 0.0}, {"MAX", 1.0}})})},
        {"Button", "i", "Toggle Button", Value::array({Value::dictionary({{"MIN", 0}, {"MAX", 1}})})},
        {"PopUpElement", "i", "Pop-Up Button -", Value::array({Value::dictionary({{"MIN", 0}, {"MAX", 0}})})},
        {"StringElement", "s", "String StringElement", Value()},
        {"PositionElement", "ff", "2d Position PositionElement",
         Value::array(
             {Value::dictionary({{"MIN", 0.0}, {"MAX", 1.0}}), Value::dictionary({{"MIN", 0.0}, {"MAX", 1.0}})})},
    };
    // The pop-up has no entries yet, which is why its range is 0 to 0. The text item has no range
    // at all, and the position has one entry in its range for each of its two floats.
    for (const Case& c : cases) {
        auto node = queryNode(std::string("/OSCQUERY/Control_Surface_1/") + c.key);
        ASSERT_TRUE(node) << c.key;
        EXPECT_EQ(node->typeTagString(), c.tags) << c.key;
        EXPECT_EQ(node->oscDescription(), c.description) << c.key;
        EXPECT_EQ(node->range(), c.range) << c.key;
    }
    // A toggle made momentary is described again as an event that only ever sends 1.
    canvas->setButtonToggle("Button", false);
    // Looked up afresh, so the check holds whether the change altered the node or put another in
    // its place.
    auto event = queryNode("/OSCQUERY/Control_Surface_1/Button");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->oscDescription(), "Event Button");
    EXPECT_EQ(event->range(), Value::array({Value::dictionary({{"MIN", 1}, {"MAX", 1}})}));
    // The delegate sits on the slider's node before a second item is added. Adding "more" updates
    // the surface's nodes; had that rebuilt the slider's node, the delegate would be lost and the
    // count below would stay at 0.
    auto bound = std::make_shared<Counter>();
    queryNode("/OSCQUERY/Control_Surface_1/Slider")->addDelegate(bound);
    canvas->createItemOfKind("Slider", "more");
    canvas->sliderForKey("Slider")->setDoubleValue(0.25);
    // One pass by hand in place of the periodic publishing, so the count of messages is exact: a
    // single new value, 0.25, makes one message.
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(bound->count.load(), 1) << "an unchanged item keeps its node";
    EXPECT_FLOAT_EQ(queryNode("/OSCQUERY/Control_Surface_1/Slider")->lastReceivedValue()->floatValue(), 0.25f);

    // Renaming moves the whole subtree: nothing may be left under the old name, and the items must
    // be found under the new one.
    s->setPluginName("Lights");
    EXPECT_FALSE(queryNode("/OSCQUERY/Control_Surface_1"));
    EXPECT_TRUE(queryNode("/OSCQUERY/Lights/Slider"));
    canvas->deleteItem("more");
    EXPECT_FALSE(queryNode("/OSCQUERY/Lights/more"));
    canvas->sliderForKey("Slider")->setDoubleValue(0.75);
    ControlSurface::publishCallbackForAll();
    // Two in all, one from each pass. The delegate was added before the rename, so the count also
    // shows that the slider's node itself was moved and not made again, and that adding and
    // deleting "more" sent nothing on it.
    EXPECT_EQ(bound->count.load(), 2);
    EXPECT_EQ(queryNode("/OSCQUERY/Lights/Slider")->lastReceivedMessage()->address(), "/OSCQUERY/Lights/Slider")
        << "sent under the new name";
    s->setOSCQueryEnableState(false);
    EXPECT_FALSE(queryNode("/OSCQUERY/Lights"));
    // A changed value and a pass while the switch is off: publishing must not bring the nodes back
    // by itself.
    canvas->sliderForKey("Slider")->setDoubleValue(0.5);
    ControlSurface::publishCallbackForAll();
    EXPECT_FALSE(queryNode("/OSCQUERY/Lights")) << "nothing is published while the switch is off";
    s->setOSCQueryEnableState(true);
    EXPECT_TRUE(queryNode("/OSCQUERY/Lights/Slider"));
    // The switch is on again at this point, so it is the deletion that takes the nodes away.
    s->prepareToBeDeleted();
    EXPECT_FALSE(queryNode("/OSCQUERY/Lights"));
}

// One pass: every kind, used once, sends the value it has then on its node (its cells' for a
// slider grid, its parts' for a colour wheel with its bits set) and on its OSCQuery node.
TEST_F(ControlSurfaceOSCQueryTest, APassSendsEachItemsValueOnItsNodeAndItsOSCQueryNode) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    // Used by both pop-up kinds. A new menu is empty, so it gets its entries first; index 2 is the
    // last of the three, "c".
    const auto choose = [&](const std::string& key) {
        Ref<PopUpButtonUIObject> menu = canvas->menuForKey(key);
        menu->addItemsWithTitles({"a", "b", "c"});
        menu->selectItemAtIndex(2, true);
    };
    // One row for each item kind: what to do to the item, then the messages expected on its
    // ordinary nodes and on its OSCQuery node. The two can differ in type, as for a button, which
    // sends a true on one and the integer 1 on the other.
    struct Case {
        const char* kind;
        std::function<void(const std::string&)> use;
        std::vector<std::pair<std::string, std::string>> sent;  // node below the item's, message
        const char* answered;                                   // on the OSCQuery node
    };
    const Case cases[] = {
        {"Slider",
         [&](const std::string& k) { canvas->sliderForKey(k)->setDoubleValue(0.5); },
         {{"", ",f 0.5"}},
         ",f 0.5"},
        {"Button",
         [&](const std::string& k) { canvas->buttonForKey(k)->setBoolValueAndOutput(true, true); },
         {{"", ",T true"}},
         ",i 1"},
        {"PopUpButton", choose, {{"", ",i 2"}}, ",i 2"},
        {"PopUpElement", choose, {{"", ",i 2"}}, ",i 2"},
        {"ColorElementHSV",
         [&](const std::string& k) {
             // The publish type has to be set for the parts to be sent too. In the expected text
             // red 1 is FF, green 0 is 00, blue 0.5 is 127.5 of 255, rounded up to 80, and the
             // last FF is alpha.
             canvas->setColorPublishType(k, ControlSurfaceView::kPublishRGB);
             canvas->setValueForKey(CIValue(CIColor::colorWithRed(1, 0, 0.5, 1)), k);
         },
         {{"", ",r #FF0080FF"}, {"/R", ",f 1"}, {"/G", ",f 0"}, {"/B", ",f 0.5"}, {"/A", ",f 1"}},
         ",r #FF0080FF"},
        {"StringElement",
         [&](const std::string& k) {
             // Setting the string does not stand for typing on its own; textFieldUsed() then
             // reports the field as used, so it has to come second.
             Ref<StringElement> text = canvas->stringElementForKey(k);
             text->textField()->setStringValue("typed");
             text->textFieldUsed();
         },
         {{"", ",s typed"}},
         ",s typed"},
        {"PositionElement",
         [&](const std::string& k) {
             // Both coordinates arrive in one call, and the item publishes them on two ordinary
             // nodes, X and Y, but as a single message with two floats over OSCQuery.
             canvas->positionElementForKey(k)->positionUIUpdated({0.25, 0.75});
         },
         {{"/X", ",f 0.25"}, {"/Y", ",f 0.75"}},
         ",ff 0.25 0.75"},
        {"MultiButtonElement",
         [&](const std::string& k) {
             // Changes the OSCQuery side alone. The ordinary node still sends a normalised
             // position: button 3 of the grid's four is 3 / 3 = 1, while the OSCQuery node sends
             // the index 3.
             canvas->setPublishTypeOSCQ(k, ControlSurfaceView::kPublishIndex);
             std::dynamic_pointer_cast<MultiButtonElement>(canvas->elementForKey(k))->mbg()->selectButtonAtIndex(3);
         },
         {{"", ",f 1"}},
         ",i 3"},
        {"MultiSliderElement",
         [&](const std::string& k) {
             // An ASSERT in a lambda leaves just the lambda; the test goes on and fails later at
             // the comparison of the messages.
             ASSERT_TRUE(canvas->setSliderGridRange(k, 0, 10));
             canvas->setPublishNormalizedOSCQ(k, false);
             // Slider 1 is the cell "1_0". With the range 0 to 10 its 0.25 is sent as 2.5 over
             // OSCQuery, and the untouched cells at 0.5 as 5. The ordinary cell nodes keep sending
             // 0.25 and 0.5.
             std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey(k))
                 ->msg()
                 ->sliderAt(1)
                 ->setDoubleValue(0.25);
         },
         {{"/0_0", ",f 0.5"}, {"/1_0", ",f 0.25"}},
         ",ffff 5 2.5 5 5"},
    };
    for (const Case& c : cases) ASSERT_TRUE(canvas->createItemOfKind(c.kind, c.kind));
    canvas->syncQueryNodes(false);
    // All items are used before the single pass, so a kind that took two passes to send its value
    // would fail.
    for (const Case& c : cases) c.use(c.kind);
    ControlSurface::publishCallbackForAll();
    for (const Case& c : cases) {
        const std::string path = "/Control_Surface_1/" + std::string(c.kind);
        // A row lists the ordinary nodes that are checked, with "" for the item's own. The
        // position has no such entry, as its value is looked for on /X and /Y.
        for (const auto& [below, sent] : c.sent) {
            // The ordinary nodes are in the main address space, the OSCQuery ones below in the
            // manager's own, hence the two ways of looking up.
            Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path + below);
            ASSERT_TRUE(node && node->lastReceivedMessage()) << path + below;
            // The whole description is compared, so address, type tag and value are checked
            // together, as in "<OSCMessage /Control_Surface_1/PositionElement/X ,f 0.25>".
            EXPECT_EQ(node->lastReceivedMessage()->description(), "<OSCMessage " + path + below + " " + sent + ">");
        }
        Ref<OSCNode> node = queryNode("/OSCQUERY" + path);
        ASSERT_TRUE(node && node->lastReceivedMessage()) << c.kind;
        EXPECT_EQ(node->lastReceivedMessage()->description(), "<OSCMessage /OSCQUERY" + path + " " + c.answered + ">");
    }
}

// A pop-up publishing its title over OSCQuery sends the chosen item's title, the empty string
// with none chosen; a stand-alone pop-up button and a pop-up element alike.
TEST_F(ControlSurfaceOSCQueryTest, APopUpPublishingItsTitleSendsTheChosenTitleOrTheEmptyString) {
    const Ref<ControlSurfaceView>& canvas = addSurface()->controlSurfaceView();
    for (const std::string kind : {"PopUpButton", "PopUpElement"}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(canvas->createItemOfKind(kind, kind));
        canvas->setMenuPublishTypeOSCQ(kind, ControlSurfaceView::kMenuOSCQTitle);
        const std::string path = "/OSCQUERY/Control_Surface_1/" + kind;
        // Runs a pass and returns the last text on the node. No node, no message, more than one
        // value or another type give nullopt, which is not equal to "", so an empty title that was
        // sent is told apart from nothing having been sent.
        const auto answered = [&]() -> std::optional<std::string> {
            ControlSurface::publishCallbackForAll();
            Ref<OSCNode> node = queryNode(path);
            Ref<OSCMessage> m = node ? node->lastReceivedMessage() : nullptr;
            if (!m || m->valueCount() != 1 || m->value()->type() != OSCValueType::String) return std::nullopt;
            return m->value()->stringValue();
        };
        EXPECT_EQ(answered(), "") << "nothing chosen";
        Ref<PopUpButtonUIObject> menu = canvas->menuForKey(kind);
        menu->addItemsWithTitles({"low", "high"});
        // Index 1 is the second entry, "high". The node must send that title and not the number.
        menu->selectItemAtIndex(1, true);
        EXPECT_EQ(answered(), "high");
    }
}

// Bad messages come first, all checked against one snapshot of the items, then good ones, many of
// them outside the range so that clamping shows. The refused messages are counted from the log as
// well, since an item left alone does not prove that the sender's mistake was noticed.
TEST_F(ControlSurfaceOSCQueryTest, ClientValuesSetTheItemsAndBadOnesAreRefused) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    for (const char* kind :
         {"Slider", "Button", "PopUpElement", "StringElement", "PositionElement", "MultiSliderElement"})
        ASSERT_TRUE(canvas->createItemOfKind(kind, kind));
    canvas->popUpElementForKey("PopUpElement")->popUpButton()->addItemsWithTitles({"a", "b", "c"});
    // The entries were added on the button itself and not through the canvas, so the nodes are
    // brought up to date by hand before a client's value arrives.
    canvas->syncQueryNodes(false);
    const std::string root = "/OSCQUERY/Control_Surface_1/";
    // Puts the values of all six items in one string. A single comparison then also catches a
    // message for one item that changes another.
    const auto state = [&] {
        std::string out = std::to_string(canvas->sliderForKey("Slider")->doubleValue()) + " " +
                          std::to_string(canvas->buttonForKey("Button")->boolValue()) + " " +
                          std::to_string(canvas->valueForKey("PopUpElement").number()) + " " +
                          canvas->stringElementForKey("StringElement")->currentString().value_or("") + " " +
                          std::to_string(canvas->valueForKey("PositionElement").vector().X()) + "," +
                          std::to_string(canvas->valueForKey("PositionElement").vector().Y());
        for (double cell : canvas->normalizedValArrayForKey("MultiSliderElement")) out += " " + std::to_string(cell);
        return out;
    };
    const std::string before = state();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Has to exist before the first bad message is sent, as the count of refusals below covers the
    // lines logged from here on.
    logging::Capture log;
    for (const char* key :
         {"Slider", "Button", "PopUpElement", "StringElement", "PositionElement", "MultiSliderElement"}) {
        // Four bad messages go to each of the six items: two floats that are not finite, OSC's
        // separate infinity type, which carries no number at all, and a message with no arguments.
        send(root + key, [&](OSCMessage& m) { m.addFloat(nan); });
        send(root + key, [&](OSCMessage& m) { m.addFloat(inf); });
        send(root + key, [&](OSCMessage& m) { m.addValue(OSCValue::createWithInfinity()); });
        send(root + key, [](OSCMessage&) {});
        EXPECT_EQ(state(), before) << key;
    }
    // The first number is good and the second is not. Nothing of the message may be applied:
    // setting X to 0.25 and refusing just Y would show up in the snapshot.
    send(root + "PositionElement", [&](OSCMessage& m) {
        m.addFloat(0.25f);
        m.addFloat(nan);
    });
    send(root + "PositionElement", [](OSCMessage& m) {
        for (float v : {0.75f, 0.25f, 0.5f}) m.addFloat(v);
    });
    // A text is not read as a number, even when it spells one that the slider could take.
    send(root + "Slider", [](OSCMessage& m) { m.addString("0.5"); });
    EXPECT_EQ(state(), before) << "a position takes exactly two values";
    send(root + "PopUpElement", [](OSCMessage& m) { m.addBOOL(true); });
    EXPECT_EQ(state(), before) << "a boolean picks no pop-up entry";
    // Six items times four messages is 24, and the two positions, the slider's text and the
    // pop-up's boolean make 28. Messages without arguments are counted here because send() goes
    // straight to the address space.
    EXPECT_EQ(log.count("refused"), 28u);

    // A text set this way reaches the field's receivers as a typed one does.
    Ref<StringElementTextField> field = canvas->stringElementForKey("StringElement")->textField();
    // A receiver in the field's own list, so that the message the field passes on after a client's
    // text can be read back from it.
    Ref<KXNodeReceiver> echo = field->makeReceiverWithSrc("/OSC/desk/name", true);
    field->receiverArray()->lockAddObject(echo);
    // From here on the messages are accepted. 7 is above the slider's range of 0 to 1 and becomes
    // 1.
    send(root + "Slider", [](OSCMessage& m) { m.addFloat(7.0f); });
    send(root + "Button", [](OSCMessage& m) { m.addInt(1); });
    // Far beyond what an integer can hold, so the clamping to the last index, 2, has to come
    // before the conversion to an index.
    send(root + "PopUpElement", [](OSCMessage& m) { m.addDouble(1e300); });
    send(root + "StringElement", [](OSCMessage& m) { m.addString("hello"); });
    // Each coordinate is clamped on its own: X stays 0.25 and Y goes from -3 to 0.
    send(root + "PositionElement", [](OSCMessage& m) {
        m.addFloat(0.25f);
        m.addFloat(-3.0f);
    });
    EXPECT_DOUBLE_EQ(canvas->sliderForKey("Slider")->doubleValue(), 1.0) << "clamped";
    EXPECT_TRUE(canvas->buttonForKey("Button")->boolValue());
    EXPECT_EQ(canvas->valueForKey("PopUpElement").number(), 2) << "the last entry";
    EXPECT_EQ(canvas->stringElementForKey("StringElement")->currentString(), "hello");
    // A copy is kept in a named variable because the pointer from get_if points into it. get_if
    // gives null when the variant holds something other than a message, which the assertion below
    // checks before anything is read.
    const KXNodeReceiver::EchoMessage echoed = echo->echoMsg();
    const auto* echoedMsg = std::get_if<Ref<OSCMessage>>(&echoed);
    ASSERT_TRUE(echoedMsg && *echoedMsg && (*echoedMsg)->value());
    EXPECT_EQ((*echoedMsg)->value()->stringValue(), "hello");
    EXPECT_FLOAT_EQ(float(canvas->valueForKey("PositionElement").vector().X()), 0.25f);
    EXPECT_FLOAT_EQ(float(canvas->valueForKey("PositionElement").vector().Y()), 0.0f);

    // A colour wheel: an OSC colour or numbers, clamped; a part that is no finite number refused.
    ASSERT_TRUE(canvas->createItemOfKind("ColorElementHSV", "wheel"));
    EXPECT_EQ(queryNode(root + "wheel")->typeTagString(), "r");
    // Reads the wheel as four numbers, so that a comparison covers alpha along with the three
    // colours.
    const auto colour = [&] {
        const CIColor c = canvas->valueForKey("wheel").color();
        return std::vector<double>{c.red(), c.green(), c.blue(), c.alpha()};
    };
    // Parts outside 0 to 1 are brought back into it: 2 becomes 1, -1 becomes 0, and the two at 0.5
    // are kept.
    send(root + "wheel", [](OSCMessage& m) { m.addColor({2, 0.5, -1, 0.5}); });
    EXPECT_EQ(colour(), (std::vector<double>{1, 0.5, 0, 0.5}));
    // Three messages follow that must leave the wheel alone: numbers with a NaN among them, an OSC
    // colour with a NaN part, and a single number, which is too few for a colour.
    send(root + "wheel", [&](OSCMessage& m) {
        m.addFloat(0.25f);
        m.addFloat(nan);
        m.addFloat(0.25f);
    });
    send(root + "wheel", [](OSCMessage& m) { m.addColor({0.1, NAN, 0.1, 1}); });
    send(root + "wheel", [](OSCMessage& m) { m.addFloat(0.25f); });
    EXPECT_EQ(colour(), (std::vector<double>{1, 0.5, 0, 0.5}));
    send(root + "wheel", [](OSCMessage& m) {
        for (float v : {0.25f, 0.5f, 0.75f}) m.addFloat(v);
    });
    EXPECT_EQ(colour(), (std::vector<double>{0.25, 0.5, 0.75, 1})) << "three numbers: opaque";

    // The item's own published value is not applied back to it.
    ControlSurface::publishCallbackForAll();
    // The pass just sent the slider's clamped value, 1, so that is what the node's last message
    // holds. The slider then moves to 0.3 without a pass. Handing the same message object to the
    // node again must not pull it back to 1.
    canvas->sliderForKey("Slider")->setDoubleValue(0.3);
    auto node = queryNode(root + "Slider");
    node->dispatchMessage(node->lastReceivedMessage());
    EXPECT_DOUBLE_EQ(canvas->sliderForKey("Slider")->doubleValue(), 0.3);
}

// What a grid does with a client's numbers depends on its publish type: one value for each cell,
// an index, or a normalised position. The node's types and ranges have to change along with it, so
// they are checked beside the values.
TEST_F(ControlSurfaceOSCQueryTest, GridsTakeClientValuesByTheirPublishType) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("MultiButtonElement", "pads"));
    ASSERT_TRUE(canvas->createItemOfKind("MultiSliderElement", "faders"));
    const std::string root = "/OSCQUERY/Control_Surface_1/";
    // Cell values in the range 0 to 1, whatever display range or publish type is set, which makes
    // the expected lists comparable throughout.
    const auto cells = [&](const char* key) { return canvas->normalizedValArrayForKey(key); };
    // Makes a fill function for send(). An initializer_list does not own its numbers: they live
    // until the end of the full expression that wrote the braces. The result therefore has to be
    // used within the same call, as all uses here do, and not kept in a variable. The same goes
    // for floats below.
    const auto ints = [](std::initializer_list<int> v) {
        return [v](OSCMessage& m) {
            for (int x : v) m.addInt(x);
        };
    };
    const auto floats = [](std::initializer_list<float> v) {
        return [v](OSCMessage& m) {
            for (float x : v) m.addFloat(x);
        };
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto range = [](Value lo, Value hi) { return Value::dictionary({{"MIN", lo}, {"MAX", hi}}); };
    logging::Capture log;

    // Sliders: normalised values from the first, clamped; extra values ignored.
    EXPECT_EQ(queryNode(root + "faders")->typeTagString(), "ffff");
    // Two values for four cells: the first two are set, 2 being clamped to 1, and the others keep
    // the 0.5 they started with.
    send(root + "faders", floats({0.25f, 2.0f}));
    EXPECT_EQ(cells("faders"), (std::vector<double>{0.25, 1, 0.5, 0.5}));
    // The 0.5 in front of the NaN is not applied either, so a message is checked as a whole before
    // a cell is touched.
    send(root + "faders", floats({0.5f, nan}));
    send(root + "faders", [](OSCMessage&) {});
    send(root + "faders", [](OSCMessage& m) { m.addString("0.5"); });
    EXPECT_EQ(cells("faders"), (std::vector<double>{0.25, 1, 0.5, 0.5}));
    // Five values for four cells: the fifth, 0.75, is dropped and the message is still accepted.
    send(root + "faders", floats({0, 0, 0, 0.5f, 0.75f}));
    EXPECT_EQ(cells("faders"), (std::vector<double>{0, 0, 0, 0.5}));
    EXPECT_EQ(queryNode(root + "faders")->range(),
              Value::array({range(0.0, 1.0), range(0.0, 1.0), range(0.0, 1.0), range(0.0, 1.0)}));
    // In the display range: the node's ranges say it, values in and out are in it (clamped).
    ASSERT_TRUE(canvas->setSliderGridRange("faders", -1, 3));
    EXPECT_EQ(queryNode(root + "faders")->range().at(0), range(0.0, 1.0)) << "still normalised";
    // Setting the display range alone left the node at 0 to 1; it is turning off the normalised
    // form that makes the range count for clients.
    canvas->setPublishNormalizedOSCQ("faders", false);
    EXPECT_EQ(queryNode(root + "faders")->range(),
              Value::array({range(-1.0, 3.0), range(-1.0, 3.0), range(-1.0, 3.0), range(-1.0, 3.0)}));
    send(root + "faders", floats({1, 3, -5, nan}));
    EXPECT_EQ(cells("faders"), (std::vector<double>{0, 0, 0, 0.5})) << "a NaN refuses the message";
    // In the range -1 to 3, which is 4 wide, 1 is (1 + 1) / 4 = 0.5 and 3 is 1; -5 is clamped to
    // -1 and so to 0. The fourth cell gets no value and stays at 0.5.
    send(root + "faders", floats({1, 3, -5}));
    EXPECT_EQ(cells("faders"), (std::vector<double>{0.5, 1, 0, 0.5}));
    // Publishes this one item without a pass over the surfaces. The way out is the reverse of the
    // way in: 0.5, 1, 0 and 0.5 become 1, 3, -1 and 1, so the -5 comes back as the clamped -1.
    canvas->queryNodes().publish("faders");
    std::vector<float> out;
    for (long i = 0; i < 4; ++i)
        out.push_back(queryNode(root + "faders")->lastReceivedMessage()->valueAtIndex(i)->floatValue());
    EXPECT_EQ(out, (std::vector<float>{1, 3, -1, 1}));
    canvas->setPublishNormalizedOSCQ("faders", true);
    send(root + "faders", floats({0, 0, 0, 0.5f}));

    // Buttons, one int each (a new grid's form): the integer part above 0 is on.
    auto pads = queryNode(root + "pads");
    EXPECT_EQ(pads->typeTagString(), "iiii");
    EXPECT_EQ(pads->range(), Value::array({range(0, 1), range(0, 1), range(0, 1), range(0, 1)}));
    send(root + "pads", ints({0, 1, 1, 0}));
    EXPECT_EQ(cells("pads"), (std::vector<double>{0, 1, 1, 0}));
    // 0.7 has the integer part 0, so the first button stays off. The next message then turns it on
    // and the second off, and the last two, not mentioned, keep their state.
    send(root + "pads", floats({0.7f}));
    send(root + "pads", ints({1, 0}));
    EXPECT_EQ(cells("pads"), (std::vector<double>{1, 0, 1, 0}));
    send(root + "pads", floats({1, nan}));
    send(root + "pads", [](OSCMessage&) {});
    EXPECT_EQ(cells("pads"), (std::vector<double>{1, 0, 1, 0}));
    Ref<MultiButtonGroup> group = std::dynamic_pointer_cast<MultiButtonElement>(canvas->elementForKey("pads"))->mbg();
    // Buttons 0 and 2 are on when the grid becomes exclusive; the first of them stays on and the
    // other goes off.
    group->setMutexFlag(true);
    EXPECT_EQ(cells("pads"), (std::vector<double>{1, 0, 0, 0}));
    // Values are applied in order, so button 1 comes on and is then replaced by button 2.
    send(root + "pads", ints({0, 1, 1}));
    EXPECT_EQ(cells("pads"), (std::vector<double>{0, 0, 1, 0})) << "exclusive: the last one stays on";

    // An index, clamped to the grid; the node says so.
    canvas->setPublishTypeOSCQ("pads", ControlSurfaceView::kPublishIndex);
    // pads was fetched before the change, so this also shows that the node is described anew in
    // place and that references to it stay good.
    EXPECT_EQ(pads->typeTagString(), "i");
    EXPECT_EQ(pads->range(), Value::array({range(0, 3)}));
    // The four buttons have the indices 0 to 3: 7 is brought down to 3, and -2 in the next message
    // up to 0.
    send(root + "pads", ints({7}));
    EXPECT_EQ(cells("pads"), (std::vector<double>{0, 0, 0, 1}));
    send(root + "pads", ints({-2}));
    EXPECT_EQ(cells("pads"), (std::vector<double>{1, 0, 0, 0}));
    // An index is rounded to the nearest, 1.6 to 2, unlike the values for single buttons, where
    // the fraction is cut off.
    send(root + "pads", [](OSCMessage& m) { m.addDouble(1.6); });
    EXPECT_EQ(group->doubleValue(), 2);
    send(root + "pads", floats({nan}));
    EXPECT_EQ(group->doubleValue(), 2);
    canvas->queryNodes().publish("pads");
    EXPECT_EQ(pads->lastReceivedValue()->intValue(), 2);

    // A normalised position.
    canvas->setPublishTypeOSCQ("pads", ControlSurfaceView::kPublishNormalized);
    EXPECT_EQ(pads->typeTagString(), "f");
    EXPECT_EQ(pads->range(), Value::array({range(0.0, 1.0)}));
    // The position is spread over the indices 0 to 3: 0.3 * 3 = 0.9, which rounds to button 1. The
    // 5 sent next is clamped to 1 and gives button 3, published as 3 / 3 = 1.
    send(root + "pads", floats({0.3f}));
    EXPECT_EQ(group->doubleValue(), 1);
    send(root + "pads", floats({5}));
    EXPECT_EQ(group->doubleValue(), 3);
    canvas->queryNodes().publish("pads");
    EXPECT_FLOAT_EQ(pads->lastReceivedValue()->floatValue(), 1.0f);
    // Other counts: the node is described anew.
    canvas->setPublishTypeOSCQ("pads", ControlSurfaceView::kPublishPerCell);
    // Two columns and one row leave two buttons, so there are two integers in the form with one
    // value per button, and the index range ends at 1.
    group->setButtonCounts({2, 1});
    EXPECT_EQ(pads->typeTagString(), "ii");
    canvas->setPublishTypeOSCQ("pads", ControlSurfaceView::kPublishIndex);
    EXPECT_EQ(pads->range(), Value::array({range(0, 1)}));
    // Four messages to the sliders (two with a NaN, one empty, one text) and three to the buttons
    // (a NaN for a cell, an empty one, a NaN index). Clamped and surplus values are not refusals.
    EXPECT_EQ(log.count("refused"), 7u);
}

// The same path as for a real client: HTTP for reading the namespace, a WebSocket for listening
// and sending. The script runs beside the test, and the two wait for each other by way of the
// slider's value and the message published back.
TEST_F(ControlSurfaceOSCQueryTest, CurlReadsTheNamespaceAndAWebSocketClientSetsAndHearsAValue) {
    // A machine without the Python module fails the test with a hint instead of passing over it.
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import websockets' > /dev/null 2>&1"), 0)
        << "Python's websockets is not installed (Debian package python3-websockets)";
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("Slider", "gain"));
    ASSERT_TRUE(canvas->createItemOfKind("Button", "go"));

    const std::string json = run("curl -s --max-time 10 " + base + "/OSCQUERY/Control_Surface_1");
    // Text that does not parse becomes an empty Value, so the assertion on the next line fails and
    // prints what curl returned.
    const Value tree = oscqueryjson::valueFromString(json).value_or(Value());
    ASSERT_TRUE(tree.isDictionary()) << json;
    // A reference into tree, which therefore has to stay alive and unchanged as long as gain is
    // used.
    const Value& gain = tree["CONTENTS"]["gain"];
    EXPECT_EQ(gain["FULL_PATH"].asString(), "/OSCQUERY/Control_Surface_1/gain");
    EXPECT_EQ(gain["TYPE"].asString(), "f");
    EXPECT_EQ(gain["DESCRIPTION"].asString(), "Slider gain");
    EXPECT_EQ(gain["RANGE"], Value::array({Value::dictionary({{"MIN", 0.0}, {"MAX", 1.0}})})) << json;
    EXPECT_EQ(tree["CONTENTS"]["go"]["TYPE"].asString(), "i");
    // Items just added carry their value, as loaded ones do, and every node its access (before:
    // neither, though HOST_INFO lists both).
    ASSERT_TRUE(gain["VALUE"].isArray()) << json;
    // The value travels as a 32-bit float while the slider holds a double, hence the tolerance.
    EXPECT_NEAR(gain["VALUE"].at(0).toDouble(), canvas->sliderForKey("gain")->doubleValue(), 1e-6);
    EXPECT_EQ(tree["CONTENTS"]["go"]["VALUE"], Value::array({0})) << json;
    // In OSCQuery 3 stands for readable and writable. The surface's own node is a mere container
    // with no value, so it says 0.
    EXPECT_EQ(gain["ACCESS"], Value(3)) << json;
    EXPECT_EQ(tree["ACCESS"], Value(0)) << json;

    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's script.
    const std::string script = ::testing::TempDir() + "/cs-oscq-" + std::to_string(getpid()) + ".py";
    {
        // The stream lives in a block of its own, so the file is flushed and closed before Python
        // opens it.
        std::ofstream f(script);
        // The client asks to listen first, then sends the three bad messages and the good 0.8
        // last, and waits up to 60 s for one frame. pad() follows OSC's rule that a string ends in
        // at least one NUL and fills a multiple of four bytes: the 32 characters of PATH get four
        // more, the tag ",f" gets two.
        f << R"(import asyncio, struct, sys, websockets
PATH = '/OSCQUERY/Control_Surface_1/gain'
def pad(b):
    return b + b'\0' * (4 - len(b) % 4)
def osc(tags, payload):
    return pad(PATH.encode()) + pad((',' + tags).encode()) + payload
async def main(port):
    async with websockets.connect('ws://127.0.0.1:%d/' % port, ping_interval=None) as ws:
        await ws.send('{"COMMAND":"LISTEN","DATA":"%s"}' % PATH)
        await ws.send(osc('f', struct.pack('>f', float('nan'))))
        await ws.send(osc('f', struct.pack('>f', float('inf'))))
        await ws.send(osc('', b''))
        await ws.send(osc('f', struct.pack('>f', 0.8)))
        frame = await asyncio.wait_for(ws.recv(), 60)
        print('got', frame.hex() if isinstance(frame, bytes) else frame)
asyncio.run(main(int(sys.argv[1])))
)";
    }
    // Created before the script starts, so that its first refused message cannot slip past the
    // count.
    logging::Capture log;
    // popen returns at once and leaves the script running while the test goes on. Its error output
    // is joined to the normal one, so a Python traceback turns up in the comparison of out below.
    std::unique_ptr<FILE, int (*)(FILE*)> python(
        popen(("/usr/bin/python3 " + script + " " + std::to_string(server->webServerPort()) + " 2>&1").c_str(), "r"),
        pclose);
    ASSERT_TRUE(python);
    const auto near = [&](double v) { return std::abs(canvas->sliderForKey("gain")->doubleValue() - v) < 1e-6; };
    // The good value was sent last on the one connection, so once it has arrived the messages
    // before it have been dealt with and the refusals can be counted.
    ASSERT_TRUE(waitFor([&] { return near(0.8); })) << "the client's value did not arrive";
    // NaN and infinity, in the order sent; the OSC manager drops the argument-less message.
    EXPECT_EQ(log.count("refused"), 2u);
    ASSERT_TRUE(server->wasAskedToListenToAddress("/OSCQUERY/Control_Surface_1/gain"));
    // The client is now waiting for a frame; this pass sends it the slider's new value. Without it
    // the script would sit out its 60 seconds and the read loop below with it.
    ControlSurface::publishCallbackForAll();
    std::string out;
    std::array<char, 4096> buf;
    while (fgets(buf.data(), buf.size(), python.get())) out += buf.data();
    // Closing the pipe waits for Python to exit, and the script file is removed after that. The
    // loop above has read to end of file, so no output is lost.
    python.reset();
    std::remove(script.c_str());
    // The expected frame is the ordinary OSC encoding of the slider's value under the node's
    // address, with the double narrowed to a float as the node sends it.
    Ref<OSCMessage> expected = OSCMessage::createWithAddress("/OSCQUERY/Control_Surface_1/gain");
    expected->addFloat(float(canvas->sliderForKey("gain")->doubleValue()));
    EXPECT_EQ(out, "got " + hex(oscpacket::encodeMessage(*expected)) + "\n");
    // A query for a single attribute of a single node. The address is quoted because the shell
    // would take the question mark for a wildcard.
    const Value value =
        oscqueryjson::valueFromString(run("curl -s --max-time 10 '" + base + "/OSCQUERY/Control_Surface_1/gain?VALUE'"))
            .value_or(Value());
    EXPECT_NEAR(value["VALUE"].at(0).toDouble(), 0.8, 1e-6);
}

// Sends over UDP, so the socket, the decoding and the log limits all take part, which send() would
// bypass. One message is looked at closely first, then the flood is judged by the growth of the
// log file.
TEST_F(ControlSurfaceOSCQueryTest, AFloodOfWrongTypesOverUDPGrowsTheLogALittle) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("Slider", "gain"));
    // A known value that no message here carries; it must still be there after the flood.
    canvas->sliderForKey("gain")->setDoubleValue(0.25);
    const Ref<J5OSCInPort> input = manager->oscQueryInPort();
    ASSERT_TRUE(input);
    const std::string path = "/OSCQUERY/Control_Surface_1/gain";
    {
        // A text from liblo's oscsend: refused and said, with its sender.
        logging::Capture log;
        // A separate program sends this, so its exit status says just that it was sent. The packet
        // arrives later on another path, and the test has to wait for the log line.
        ASSERT_EQ(devtest::oscsend(input->port(), path, "s", "loud"), 0);
        ASSERT_TRUE(waitFor([&] { return log.contains("refused"); }));
        EXPECT_TRUE(log.contains(" loud> for \"gain\" from 127.0.0.1:")) << log.lines().back();
    }
    // Encodes a message with a single text. The flood uses two different texts so that its lines
    // are not all the same.
    const auto text = [&](const std::string& value) {
        Ref<OSCMessage> m = OSCMessage::createWithAddress(path);
        m->addString(value);
        return oscpacket::encodeMessage(*m);
    };
    logflood::Rig rig(input);
    ASSERT_TRUE(rig.redirected());
    // 10 s of 10 000 wrong types a second, each a kilobyte long.
    ASSERT_TRUE(rig.send({text(std::string(1000, 'a')), text(std::string(1000, 'b'))}, 100000));
    // Read before the extra line is written, so that line is not part of the growth.
    const size_t grown = rig.grownBytes();
    KXLog("a line after the flood");
    // The limit is 64 * 1024 = 65536 bytes. Quoting all 100000 texts of 1000 bytes in full would
    // come to some 100 million.
    EXPECT_LE(grown, size_t(64) << 10);
    // Shows that logging goes on after the flood: holding back repeated lines must not swallow an
    // unrelated one.
    EXPECT_TRUE(rig.fileHas("a line after the flood"));
    EXPECT_TRUE(rig.fileHas("more like it left out")) << "the count is said";
    EXPECT_TRUE(rig.fileHas(" bytes) for \"gain\" from 127.0.0.1:")) << "the message is quoted capped";
    // None of the texts has reached the slider.
    EXPECT_DOUBLE_EQ(canvas->sliderForKey("gain")->doubleValue(), 0.25);
    std::printf("log grew %zu bytes for 100000 refusals\n", grown);
}

namespace {
// Takes whatever the plain receivers hand over.
class Sink : public Object,
             public FloatReceiverDelegateProtocol,
             public BoolReceiverDelegateProtocol,
             public StringReceiverDelegateProtocol {
public:
    // Accepts any path, as do the two other path checks below, so the delegate does not stand in
    // the way of the test's own addresses. The value callbacks do nothing: what counts is the log,
    // not the values.
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double) override {}
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override {}
    void boolReceiverValueReceived(BoolNodeReceiver*, bool) override {}
    void boolReceiverToggleReceived(BoolNodeReceiver*) override {}
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) override {}
    bool stringReceiverIsPathSafe(StringNodeReceiver*, const std::string&) override { return true; }
    void stringReceiverEnableFlagChanged(StringNodeReceiver*) override {}
    void stringReceiverValueReceived(StringNodeReceiver*, const std::string&) override {}
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
};

// The main address space under the manager, for receivers bound to "/OSC" paths.
class OSCLogSweepTest : public ControlSurfaceOSCQueryTest {
protected:
    // Set in the constructor because SetUp reads the flag when it makes the manager; a later
    // change would have no effect.
    OSCLogSweepTest() { mainSpace = true; }
};
}  // namespace

// Builds one receiver of each kind, then the payloads, then a packet for every pair of the two,
// and floods the input port with them. A receiver or payload added here is covered with no other
// change, since the packets come from the two lists.
TEST_F(OSCLogSweepTest, EveryPayloadToEveryReceiverKindGrowsTheLogALittle) {
    std::vector<std::string> paths;
    auto sink = std::make_shared<Sink>();
    // Binds a receiver and notes the address that reaches it. The two differ: the source string
    // has "/OSC" in front, which the address in the message leaves out, so "/OSC/sweep/float" is
    // reached by "/sweep/float".
    const auto bind = [&](const Ref<KXNodeReceiver>& r, const std::string& name) {
        r->setSrcString("/OSC/sweep/" + name);
        r->setEnabled(true);
        paths.push_back("/sweep/" + name);
    };
    // Made with an empty source and given its delegate first; the path comes last, through bind().
    auto number = FloatNodeReceiver::createWithSrc("", true);
    number->setDelegate(sink);
    bind(number, "float");
    auto toggle = BoolNodeReceiver::createWithSrc("", true);
    toggle->setToggleOnInputFlag(false);
    toggle->setDelegate(sink);
    bind(toggle, "bool");
    auto text = StringNodeReceiver::createWithSrc("", true);
    text->setDelegate(sink);
    bind(text, "text");
    // One menu supplies three receivers, which take an entry by index, by position and by name.
    // With three entries, the huge numbers among the payloads lie far outside its indices.
    Ref<PopUpButtonUIObject> menu = PopUpButtonUIObject::make();
    menu->addItemsWithTitles({"a", "b", "c"});
    bind(menu->indexReceiver(), "index");
    bind(menu->floatPosReceiver(), "position");
    bind(menu->itemNameReceiver(), "name");
    Ref<ColorElementRGB> colour = ColorElementRGB::make();
    bind(colour->colorUI()->createNewReceiver(), "colour");

    auto surface = addSurface();
    ASSERT_TRUE(surface);
    const Ref<ControlSurfaceView>& canvas = surface->controlSurfaceView();
    for (const char* kind : {"Slider", "Button", "PopUpButton", "PopUpElement", "ColorElementHSV", "StringElement",
                             "PositionElement", "MultiButtonElement", "MultiSliderElement"}) {
        ASSERT_TRUE(canvas->createItemOfKind(kind, kind)) << kind;
        // These nine go by their OSCQuery nodes. With the seven receivers bound above, that makes
        // 16 addresses.
        paths.push_back("/OSCQUERY/Control_Surface_1/" + std::string(kind));
    }

    // Wrong types, values that are not finite, finite ones far beyond any range or integer type, a
    // message with no arguments, and a text and a blob of 3000 bytes that a log line must not
    // quote in full.
    const std::vector<std::function<void(OSCMessage&)>> payloads = {
        [](OSCMessage& m) { m.addString("wrong"); },
        [](OSCMessage& m) { m.addFloat(std::numeric_limits<float>::quiet_NaN()); },
        [](OSCMessage& m) { m.addFloat(std::numeric_limits<float>::infinity()); },
        [](OSCMessage& m) { m.addDouble(-std::numeric_limits<double>::infinity()); },
        [](OSCMessage& m) { m.addValue(OSCValue::createWithInfinity()); },
        [](OSCMessage& m) { m.addFloat(1e30f); },
        [](OSCMessage& m) { m.addFloat(-1e30f); },
        [](OSCMessage& m) { m.addInt(std::numeric_limits<int32_t>::max()); },
        [](OSCMessage& m) { m.addDouble(1e300); },
        [](OSCMessage& m) { m.addLongLong(std::numeric_limits<int64_t>::max()); },
        [](OSCMessage&) {},
        [](OSCMessage& m) { m.addString(std::string(3000, 'x')); },
        [](OSCMessage& m) { m.addValue(OSCValue::createWithBlob(std::vector<uint8_t>(3000, 0x55))); },
    };
    // 13 payloads times 16 addresses are 208 packets, encoded ahead of the flood. The addresses
    // change fastest, so 207 other messages lie between two equal ones, and a check against just
    // the previous log line would not hold them back. 100000 messages go through the list about
    // 480 times.
    std::vector<std::vector<uint8_t>> packets;
    for (const auto& fill : payloads)
        for (const std::string& path : paths) {
            Ref<OSCMessage> m = OSCMessage::createWithAddress(path);
            fill(*m);
            packets.push_back(oscpacket::encodeMessage(*m));
        }
    const Ref<J5OSCInPort> input = manager->oscQueryInPort();
    ASSERT_TRUE(input);
    logflood::Rig rig(input);
    ASSERT_TRUE(rig.redirected());
    // 10 s of 10 000 messages a second, each payload to each receiver in turn.
    ASSERT_TRUE(rig.send(packets, 100000));
    const size_t grown = rig.grownBytes();
    KXLog("a line after the sweep");
    // The same 64 KiB as for a single receiver, though 16 of them are now refusing or clamping at
    // once.
    EXPECT_LE(grown, size_t(64) << 10);
    EXPECT_TRUE(rig.fileHas("a line after the sweep"));
    EXPECT_TRUE(rig.fileHas("left out")) << "the counts are said";
    std::printf("log grew %zu bytes for 100000 messages of %zu kinds to %zu receivers\n", grown, payloads.size(),
                paths.size());
    // Runs what the flood has left on the main queue while the receivers, the menu and the colour
    // still exist; they are taken down right after.
    dispatch::drainMainQueue();
    // The three plain receivers belong to the test and are shut down one by one. The conversions
    // give the list a single element type, which the loop needs. The menu's receivers are left to
    // the menu, shut down next.
    for (const Ref<KXNodeReceiver>& r :
         {Ref<KXNodeReceiver>(number), Ref<KXNodeReceiver>(toggle), Ref<KXNodeReceiver>(text)})
        r->prepareToBeDeleted();
    menu->prepareToBeDeleted();
    colour->prepareToBeDeleted();
}
