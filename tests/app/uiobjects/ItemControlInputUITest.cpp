// What reaches an item control from outside: data-source drags (decoded as property lists
// only and checked value by value), the drop gate and where a drop lands, the drag-source
// mark, and key input (every key names one node below /Key, presses and releases become
// true and false there, key learning, Esc deferred to the next main-loop turn).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/support/TestEnvironment.h"

using gfx::Rect;

namespace {
// Puts a fresh 200 by 20 control showing its own slider into a window for each test. The tests
// call the control's drag methods and the static key handler directly, with no drag session or
// focused view between, and read the outcome from the slider's receiver and sender arrays.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = ui::Application::sharedApplication();
        window = ui::Window::initWithContentRect(Rect(50, 50, 400, 300), ui::kTitledWindowMask);
        window->setContentView(ui::View::make());
        slider = SliderUIObject::make();
        control = KXUIObjectControl::makeControl(Rect(0, 0, 200, 20));
        control->showModel(slider);
        window->contentView()->addSubview(control);
        // Runs whatever showing the model and joining the window queued, so that a test starts
        // with no block pending.
        dispatch::drainMainQueue();
    }
    void TearDown() override {
        window->close();
        // The main queue outlives the fixture: a block left by closing the window would otherwise
        // run during the next test.
        dispatch::drainMainQueue();
    }
    // Builds a drag with a pasteboard of its own, so two drags don't share data. The default point
    // (150, 10) lies in the right part of the 200 by 20 control, at mid height; with no preset
    // buttons laid out, that is background.
    static ui::DraggingInfo dragOf(const Value::Data& data, const char* type, gfx::Point at = {150, 10}) {
        auto pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->declareTypes({type});
        pb->setData(data, type);
        ui::DraggingInfo info;
        info.pasteboard = pb;
        info.locationInWindow = at;
        return info;
    }
    // A value that can't be archived becomes empty data here, not an error.
    static Value::Data archived(const Value& v) { return keyedarchive::archive(v).value_or(Value::Data{}); }
    static Value receiverSnap(const std::string& src) { return Value::dictionary({{"src", src}}); }

    Ref<ui::Application> app;
    Ref<ui::Window> window;
    Ref<SliderUIObject> slider;
    Ref<KXUIObjectControl> control;
};

// A data-source drag is a dictionary from receiver class name to that receiver's snapshot, and a
// slider looks for the FloatNodeReceiver entry. The rows go wrong one level at a time: the outer
// value, the class key, the snapshot, then the type of its "src".
TEST_F(InputTest, DataSourceDragsAreCheckedValueByValue) {
    struct Case {
        const char* name;
        Value::Data data;
        unsigned expected;
    };
    const std::string bytes = "not an archive";
    // One usable entry is enough: "decimal and boolean" gives 1 although the boolean entry alone
    // gives 0. Keep the order when adding rows, as the drop after the loop picks its row by index.
    const Case cases[] = {
        {"a decimal source", archived(Value::dictionary({{"FloatNodeReceiver", receiverSnap("/DS/a")}})), 1},
        {"decimal and boolean",
         archived(Value::dictionary(
             {{"BoolNodeReceiver", receiverSnap("/DS/a")}, {"FloatNodeReceiver", receiverSnap("/DS/a")}})),
         1},
        {"only a boolean source", archived(Value::dictionary({{"BoolNodeReceiver", receiverSnap("/DS/a")}})), 0},
        {"the index key names no class", archived(Value::dictionary({{"IndexNodeReceiver", receiverSnap("/DS/a")}})),
         0},
        {"an unknown kind", archived(Value::dictionary({{"NSObject", receiverSnap("/DS/a")}})), 0},
        {"a snapshot that is no dictionary", archived(Value::dictionary({{"FloatNodeReceiver", Value("src")}})), 0},
        {"a source that is no string",
         archived(Value::dictionary({{"FloatNodeReceiver", Value::dictionary({{"src", 5}})}})), 0},
        {"an empty dictionary", archived(Value::dictionary()), 0},
        {"an array", archived(Value(Value::Array{Value("FloatNodeReceiver")})), 0},
        {"bytes that are no archive", Value::Data(bytes.begin(), bytes.end()), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(control->draggingEntered(dragOf(c.data, kKXDataSourceDragType)), c.expected) << c.name;
        // The answer to the drag and the control's drop-target mark must agree, and leaving must
        // clear the mark whether or not the drag was accepted.
        EXPECT_EQ(control->targetOfDataSourceDrop(), c.expected == 1) << c.name;
        control->draggingExited();
        EXPECT_FALSE(control->targetOfDataSourceDrop());
    }
    // A refused drop changes nothing.
    control->concludeDragOperation(dragOf(cases[5].data, kKXDataSourceDragType));
    // Row 5 has the right key, FloatNodeReceiver, but a plain string as its snapshot. The drop is
    // concluded without a preceding draggingEntered, so concludeDragOperation has to check the
    // data itself and can't lean on an earlier refusal.
    EXPECT_EQ(slider->receiverArray()->count(), 0u);
}

// Drag data written by another program (Python's plistlib, as a keyed archive with its UIDs):
// a plain receiver snapshot is taken; one archived as an object of another class, or with a
// source that is no string, is refused and changes nothing.
TEST_F(InputTest, DragDataWrittenByAnotherProgramIsCheckedTheSameWay) {
    // The UIDs are indexes into the objects list: 1 is the outer dictionary, 2 its key, 3 the
    // inner dictionary, 4 and 5 the "src" key and its value, 6 and 7 the two class records. So
    // drag(6, ...) archives the inner object as an NSDictionary, while drag(7, ...) gives the same
    // content the class NSURL. Inserting an object shifts the indexes after it.
    const std::string script = R"(
import plistlib, sys
from plistlib import UID
def drag(inner_class, src):
    objects = ["$null",
               {"NS.keys": [UID(2)], "NS.objects": [UID(3)], "$class": UID(6)},
               "FloatNodeReceiver",
               {"NS.keys": [UID(4)], "NS.objects": [UID(5)], "$class": UID(inner_class)},
               "src", src,
               {"$classname": "NSDictionary", "$classes": ["NSDictionary", "NSObject"]},
               {"$classname": "NSURL", "$classes": ["NSURL", "NSObject"]}]
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID(1)},
                           "$objects": objects}, fmt=plistlib.FMT_BINARY)
for path, data in zip(sys.argv[1:], [drag(6, "/DS/py"), drag(7, "/DS/py"), drag(6, 5)]):
    open(path, "wb").write(data)
)";
    const std::string folder = testenv::makeTempFolder("dragdata");
    // Same order as the script's three drag() calls and as the expected answers below; the script
    // pairs paths with data by position.
    const std::string names[] = {folder + "/plain", folder + "/foreign", folder + "/number"};
    { std::ofstream(folder + "/make.py") << script; }
    // The script's stream was a temporary, closed at the end of its statement, so the file is
    // complete before python3 opens it. The quotes keep a folder name with spaces in one argument.
    const std::string command =
        "python3 '" + folder + "/make.py' '" + names[0] + "' '" + names[1] + "' '" + names[2] + "'";
    // Stops here if python3 is absent or the script fails; the reads below would otherwise yield
    // empty data and the two refusals would prove nothing.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Stream-buffer iterators copy the bytes unchanged; formatted extraction would skip bytes that
    // look like white space in the binary property list.
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Value::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const unsigned expected[] = {1, 0, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(control->draggingEntered(dragOf(read(names[i]), kKXDataSourceDragType)), expected[i]) << names[i];
        control->draggingExited();
    }
    // The refused drops come first, while the array is still empty, so a count of 0 shows that
    // neither added anything. The plain drop after them must then bring it to exactly 1.
    for (int i : {1, 2}) control->concludeDragOperation(dragOf(read(names[i]), kKXDataSourceDragType));
    EXPECT_EQ(slider->receiverArray()->count(), 0u);
    control->concludeDragOperation(dragOf(read(names[0]), kKXDataSourceDragType));
    ASSERT_EQ(slider->receiverArray()->count(), 1u);
    EXPECT_EQ(slider->receiverArray()->lockFirstObject()->srcString(), "/DS/py");
}

TEST_F(InputTest, DropGateAndWhereADropLands) {
    // Both kinds are offered under different paths, so the path a receiver ends up with tells
    // which entry was taken.
    const Value::Data data = archived(Value::dictionary(
        {{"BoolNodeReceiver", receiverSnap("/DS/bool")}, {"FloatNodeReceiver", receiverSnap("/DS/float")}}));
    struct Gate {
        const char* name;
        std::function<void()> set, reset;
    };
    // The gates are closed one at a time and reopened before the next, so a refusal can be put
    // down to the gate named in the row.
    const Gate gates[] = {
        {"disabled", [&] { slider->setEnabled(false); }, [&] { slider->setEnabled(true); }},
        {"its own drag", [&] { slider->setActingAsDSDragSource(true); },
         [&] { slider->setActingAsDSDragSource(false); }},
        {"click inspection off", [&] { control->setPreventClickInspect(true); },
         [&] { control->setPreventClickInspect(false); }},
    };
    // Entering, updating and concluding are asked separately because a gate can close while a drag
    // is already over the control; a check at entry alone would still let the drop through.
    for (const Gate& g : gates) {
        g.set();
        EXPECT_EQ(control->draggingEntered(dragOf(data, kKXDataSourceDragType)), 0u) << g.name;
        EXPECT_EQ(control->draggingUpdated(dragOf(data, kKXDataSourceDragType)), 0u) << g.name;
        control->concludeDragOperation(dragOf(data, kKXDataSourceDragType));
        EXPECT_EQ(slider->receiverArray()->count(), 0u) << g.name;
        g.reset();
    }

    // On the background the model takes its own kind's entry ...
    control->concludeDragOperation(dragOf(data, kKXDataSourceDragType));
    ASSERT_EQ(slider->receiverArray()->count(), 1u);
    EXPECT_EQ(slider->receiverArray()->lockFirstObject()->srcString(), "/DS/float");

    // ... on a preset button the preset takes its trigger's.
    auto preset = slider->createNewPreset();
    // The queue runs before the button is looked up, so that the control can take up the new
    // preset. The assertion below keeps a missing sprite from being dereferenced.
    dispatch::drainMainQueue();
    Ref<KXSprite> button = control->presetSpriteFor(preset.get());
    ASSERT_TRUE(button);
    // The sprite's centre can serve as a window location because the control sits at the content
    // view's origin and, being wider than tall, is not drawn turned. Moving or reshaping the
    // control in SetUp would call for a conversion here.
    const gfx::Rect r = button->rect();
    control->concludeDragOperation(
        dragOf(data, kKXDataSourceDragType, {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}));
    EXPECT_EQ(preset->nodeReceiver()->srcString(), "/DS/bool");
    // Still the one receiver from the background drop: the preset took this drop alone, and the
    // slider didn't take it as well.
    EXPECT_EQ(slider->receiverArray()->count(), 1u);
}

TEST_F(InputTest, ADragThatNeverBeganLeavesNoSourceMark) {
    slider->setDSDragSourceSnapshot(receiverSnap("/Slider/out"), "FloatNodeReceiver");
    ASSERT_FALSE(control->dataSourceDragData().empty());
    // Shows that the drag data is complete and decodes to one entry, so the failure below comes
    // from the absent window and not from empty data.
    EXPECT_EQ(KXUIObjectControl::decodeDataSourceDrag(control->dataSourceDragData())->size(), 1u);
    control->removeFromSuperview();  // no window: the drag cannot begin
    logging::Capture log;
    control->beginDataSourceDrag();
    EXPECT_TRUE(log.contains("\t\terr: dragging session nil in "));
    // A mark left set would close the "its own drag" gate, and the slider would go on refusing
    // data-source drops after a drag that never started.
    EXPECT_FALSE(slider->actingAsDSDragSource());
    // So the item still takes drops.
    window->contentView()->addSubview(control);
    const Value::Data data = archived(Value::dictionary({{"FloatNodeReceiver", receiverSnap("/DS/a")}}));
    EXPECT_EQ(control->draggingEntered(dragOf(data, kKXDataSourceDragType)), 1u);
}

// Stands in for a remote OSCQuery server. A test fills its address space with the nodes it needs
// and installs a finder that returns it under the name "remote"; the loopback port keeps what is
// sent off the network.
class FakeServer : public J5OSCQueryServerProtocol {
public:
    std::string fullName() const override { return "remote"; }
    Ref<J5OSCAddressSpace> addressSpace() const override { return space; }
    Ref<OSCOutPort> outPort() const override { return port; }
    Ref<J5OSCAddressSpace> space = J5OSCAddressSpace::make();
    // The browser test expects this 9100 back as outputPort() of the sender a drop makes.
    Ref<OSCOutPort> port = LoopbackOSCOutPort::make("Remote", "127.0.0.1", 9100);
};

TEST_F(InputTest, OSCSendDragsOfValuesTheModelCanSend) {
    // The shared outputs and the finder below are process-wide, so both are put back at the end of
    // the test.
    SenderOutputs::setShared(std::make_shared<LoopbackSenderOutputs>());
    auto server = std::make_shared<FakeServer>();
    // Only the first element names std::pair; the list's element type is deduced from it and the
    // braced ones convert. A type string has one letter per value, so "/pair" with "ff" holds two
    // floats.
    for (const auto& [path, type] : {std::pair{"/float", "f"}, {"/bool", "T"}, {"/pair", "ff"}, {"/text", "s"}})
        server->space->populateWithOSCQueryJSON(Value::dictionary({{"FULL_PATH", path}, {"TYPE", type}}));
    // The finder keeps its own reference to the server until it is reset. A name other than
    // "remote" finds nothing, which is what the "gone" row relies on.
    oscqueryservers::finder.install([server](const std::string& name) -> Ref<J5OSCQueryServerProtocol> {
        return name == "remote" ? server : nullptr;
    });
    // "a" is the node's address and "i" the index of the dragged value within that node; the
    // server's name is added around them.
    auto drag = [](const std::string& server, const std::string& path, int index) {
        return oscsenddrag::dataForDragDict(
            oscsenddrag::valueDragDict(Value::dictionary({{"a", path}, {"i", index}}), server));
    };
    struct Case {
        const char* name;
        Value::Data data;
        unsigned expected;
        const char* log;
    };
    const std::string bytes = "garbage";
    // Both "/pair" rows are refused, but for different reasons that only the log tells apart:
    // index 0 belongs to a node that needs a list, index 1 is not the first value.
    const Case cases[] = {
        {"a float value", drag("remote", "/float", 0), 1, nullptr},
        {"a boolean value", drag("remote", "/bool", 0), 0, nullptr},
        {"a string value the slider cannot send", drag("remote", "/text", 0), 0, nullptr},
        {"a value of a list", drag("remote", "/pair", 0), 0, "dragged node value requires a list"},
        {"not the first value", drag("remote", "/pair", 1), 0, "dragged node value isn't the first item"},
        {"an unknown server", drag("gone", "/float", 0), 0, nullptr},
        {"an unknown node", drag("remote", "/none", 0), 0, nullptr},
        {"no property list", Value::Data(bytes.begin(), bytes.end()), 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture per row, so a message logged for an earlier row can't satisfy a later one.
        logging::Capture log;
        EXPECT_EQ(control->draggingEntered(dragOf(c.data, kKXOSCSendDragValueType)), c.expected) << c.name;
        EXPECT_EQ(control->targetOfOSCSendDrop(), c.expected == 1) << c.name;
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.name;
        }
        control->draggingExited();
    }
    // Row 0 is the accepted float; its drop must leave one sender, of the OSC kind, that writes to
    // the remote node's own address.
    control->concludeDragOperation(dragOf(cases[0].data, kKXOSCSendDragValueType));
    ASSERT_EQ(slider->senderArray()->count(), 1u);
    ASSERT_TRUE(slider->senderArray()->lockFirstObject()->oscSender());
    EXPECT_EQ(slider->senderArray()->lockFirstObject()->oscSender()->msgAddress(), "/float");
    oscqueryservers::finder.reset();
    SenderOutputs::setShared(nullptr);
}

// A value dragged out of the browser (its drag of a value reference) onto a button: the types the
// button sends are taken and make its first sender an OSC sender to the remote address.
TEST_F(InputTest, BrowserValueDropsOnAButtonMakeItsOSCSender) {
    SenderOutputs::setShared(std::make_shared<LoopbackSenderOutputs>());
    auto server = std::make_shared<FakeServer>();
    // RANGE is an array with one entry per value of the node, hence the single dictionary inside
    // it.
    auto range = Value::array({Value::dictionary({{"MIN", 0}, {"MAX", 10}})});
    for (const auto& [path, type] :
         {std::pair{"/int", "i"}, {"/float", "f"}, {"/impulse", "I"}, {"/nil", "N"}, {"/bool", "T"}, {"/text", "s"}})
        server->space->populateWithOSCQueryJSON(
            Value::dictionary({{"FULL_PATH", path}, {"TYPE", type}, {"RANGE", range}}));
    oscqueryservers::finder.install([server](const std::string& name) -> Ref<J5OSCQueryServerProtocol> {
        return name == "remote" ? server : nullptr;
    });
    auto button = ButtonUIObject::make();
    // From here the control shows the button in place of the fixture's slider, so the drops below
    // land on the button.
    control->showModel(button);
    dispatch::drainMainQueue();
    struct Case {
        const char* path;
        bool accepted;
        int32_t senderType;
        int64_t momentary;  // -1: not a momentary sender
    };
    // The accepted rows drop onto the same button in turn, so each has to change over the sender
    // the previous one left: "/float" must find one sender and turn it from type 2 to 4.
    // "/impulse" and "/nil" share type 32 and differ only in the momentary type, 1 against 0.
    const Case cases[] = {
        {"/int", true, 2, -1}, {"/float", true, 4, -1}, {"/impulse", true, 32, 1},
        {"/nil", true, 32, 0}, {"/bool", false, 0, -1}, {"/text", false, 0, -1},
    };
    for (const Case& c : cases) {
        // The data comes from the snapshot of a real value reference, so this also checks that
        // what the reference writes is what the drop reads.
        const Value::Data data = oscsenddrag::dataForDragDict(
            oscsenddrag::valueDragDict(J5OSCNodeValueRef::createWithAddress(c.path)->createSnapshot(), "remote"));
        EXPECT_EQ(control->draggingEntered(dragOf(data, kKXOSCSendDragValueType)), c.accepted ? 1u : 0u) << c.path;
        control->draggingExited();
        if (!c.accepted) continue;
        control->concludeDragOperation(dragOf(data, kKXOSCSendDragValueType));
        ASSERT_EQ(button->senderArray()->count(), 1u) << c.path << ": the first sender, never a second";
        auto sender = button->senderArray()->lockFirstObject();
        EXPECT_EQ(sender->dataSenderType(), 2) << c.path;
        auto osc = sender->oscSender();
        ASSERT_TRUE(osc) << c.path;
        EXPECT_EQ(osc->msgAddress(), c.path);
        EXPECT_EQ(osc->outputPort(), 9100) << c.path;
        EXPECT_EQ(osc->senderType(), c.senderType) << c.path;
        if (c.momentary >= 0) {
            EXPECT_EQ(osc->momentarySenderType(), c.momentary) << c.path;
        }
        // The node's RANGE of 0 to 10 must arrive as the integer sender's low and high values.
        if (c.senderType == 2) {
            EXPECT_EQ(std::pair(osc->lowIntVal(), osc->highIntVal()), std::pair(0, 10));
        }
    }
    oscqueryservers::finder.reset();
    SenderOutputs::setShared(nullptr);
}

TEST_F(InputTest, KeysNameOneNodeBelowKey) {
    using ui::keycode::Slash;
    struct Case {
        uint16_t code;
        const char* chars;
        uint32_t mods;
        const char* path;
    };
    // Arrows arrive here without characters, so their names must come from the key code. Elsewhere
    // the character decides: the Slash key gives Slash or, shifted, Question, and the keypad's
    // divide key shares Slash's node. Characters with a meaning in OSC address patterns, such as *
    // ? [ { and the comma, are spelled out, while "a" and "A" stay separate nodes.
    const Case cases[] = {
        {ui::keycode::Return, "\r", 0, "/Key/Return"},
        {ui::keycode::Delete, "\x7f", 0, "/Key/Delete"},
        {ui::keycode::Escape, "\x1b", 0, "/Key/Esc"},
        {ui::keycode::LeftArrow, "", 0, "/Key/Left"},
        {ui::keycode::RightArrow, "", 0, "/Key/Right"},
        {ui::keycode::DownArrow, "", 0, "/Key/Down"},
        {ui::keycode::UpArrow, "", 0, "/Key/Up"},
        {Slash, "/", 0, "/Key/Slash"},
        {Slash, "?", ui::kShiftKeyMask, "/Key/Question"},
        {ui::keycode::A, "a", 0, "/Key/a"},
        {ui::keycode::A, "A", ui::kShiftKeyMask, "/Key/A"},
        {ui::keycode::Num8, "*", ui::kShiftKeyMask, "/Key/Asterisk"},
        {ui::keycode::LeftBracket, "[", 0, "/Key/LeftBracket"},
        {ui::keycode::LeftBracket, "{", ui::kShiftKeyMask, "/Key/LeftBrace"},
        {ui::keycode::Comma, ",", 0, "/Key/Comma"},
        {ui::keycode::KeypadDivide, "/", 0, "/Key/Slash"},
        {ui::keycode::Minus, "_", ui::kShiftKeyMask, "/Key/_"},
        {ui::keycode::Space, " ", 0, "/Key/ "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            KXUIObjectControl::keyPathForEvent(ui::Event::keyEvent(ui::EventType::KeyDown, c.code, c.chars, c.mods)),
            c.path)
            << c.chars;
}

TEST_F(InputTest, PressAndReleaseReachOnlyTheirOwnNode) {
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    // Both nodes are created before the press so that a "*" taken as a pattern, or replaced by
    // "_", would have somewhere to arrive; without them the null checks below would prove nothing.
    Ref<OSCNode> underscore = space->findNodeForAddress("/Key/_", true);
    Ref<OSCNode> a = space->findNodeForAddress("/Key/a", true);
    auto press = [](uint16_t code, const char* chars, bool down) {
        KXUIObjectControl::keyPressed(
            ui::Event::keyEvent(down ? ui::EventType::KeyDown : ui::EventType::KeyUp, code, chars));
    };
    press(ui::keycode::Num8, "*", true);  // a pattern character must not fan out or fold into "_"
    EXPECT_EQ(underscore->lastReceivedMessage(), nullptr);
    EXPECT_EQ(a->lastReceivedMessage(), nullptr);
    // Looked up without the create flag, so finding the node shows that the press itself made it.
    Ref<OSCNode> star = space->findNodeForAddress("/Key/Asterisk");
    ASSERT_TRUE(star);
    ASSERT_TRUE(star->lastReceivedMessage());

    auto receiver = BoolNodeReceiver::createWithSrc("/Key/Return", true);
    struct Step {
        bool down;
        bool value;
    };
    // Key repeat sends further presses with no release between. The second must give true again,
    // not toggle the value, and only the release gives false.
    for (const Step& s : {Step{true, true}, Step{true, true}, Step{false, false}}) {  // a repeat, then the release
        press(ui::keycode::Return, "\r", s.down);
        Ref<OSCNode> node = space->findNodeForAddress("/Key/Return");
        ASSERT_TRUE(node);
        EXPECT_EQ(node->lastReceivedMessage()->value()->calculateBoolValue(), s.value);
    }
    receiver->prepareToBeDeleted();
}

TEST_F(InputTest, KeyLearnTakesTheNextKey) {
    // Starts disabled and with a placeholder source, so the checks below show that learning a key
    // sets the address and also switches the receiver on.
    auto receiver = BoolNodeReceiver::createWithSrc("/<No Src Chosen>", false);
    receiver->startKeyDetect();
    KXUIObjectControl::keyPressed(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::F, "f"));
    EXPECT_EQ(receiver->srcString(), "/Key/f");
    EXPECT_TRUE(receiver->enabled());
    receiver->prepareToBeDeleted();
}

TEST_F(InputTest, EscLeavesFullScreenOnTheNextTurn) {
    int leaves = 0;
    // Counts the requests to leave full screen; the hook refers to the local counter, so it has to
    // be removed before the test returns.
    KXUIObjectControl::leaveMainScreenFullscreen.install([&] { ++leaves; });
    KXUIObjectControl::keyPressed(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Escape, "\x1b"));
    EXPECT_EQ(leaves, 0);  // never inside the caller's locks
    // Stands for the next main-loop turn, where the request queued by the key press is carried
    // out.
    dispatch::drainMainQueue();
    EXPECT_EQ(leaves, 1);
    // The release asks as well, so a full press and release of Esc calls the hook twice; the hook
    // has to bear a second call.
    KXUIObjectControl::keyPressed(ui::Event::keyEvent(ui::EventType::KeyUp, ui::keycode::Escape, "\x1b"));
    dispatch::drainMainQueue();
    EXPECT_EQ(leaves, 2);
    KXUIObjectControl::leaveMainScreenFullscreen.reset();
}
}  // namespace
