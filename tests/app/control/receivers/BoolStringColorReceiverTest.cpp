#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "tests/app/control/ControlTestSupport.h"

using namespace controltest;

namespace {
const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

// Records a boolean receiver's calls as letters: T toggle, N no action, 1/0 value.
class BoolRecorder : public Object, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<BoolRecorder> make() { return makeObject<BoolRecorder>(); }
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string& path) override {
        return path.find("refused") == std::string::npos;
    }
    // E stands for an enable notice. It shares the string with the value letters, so a test can
    // check whether a value came before or after the notice.
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override { calls += "E"; }
    void boolReceiverValueReceived(BoolNodeReceiver*, bool v) override { calls += v ? "1" : "0"; }
    void boolReceiverToggleReceived(BoolNodeReceiver*) override { calls += "T"; }
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) override { calls += "N"; }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    std::string calls;
};

class Recorder : public Object, public StringReceiverDelegateProtocol, public ColorReceiverDelegateProtocol {
public:
    bool stringReceiverIsPathSafe(StringNodeReceiver*, const std::string&) override { return true; }
    void stringReceiverEnableFlagChanged(StringNodeReceiver*) override {}
    void stringReceiverValueReceived(StringNodeReceiver*, const std::string& v) override { strings.push_back(v); }
    bool colorReceiverIsPathSafe(ColorNodeReceiver*, const std::string&) override { return true; }
    void colorReceiverEnableFlagChanged(ColorNodeReceiver*) override {}
    void colorReceiverValueReceived(ColorNodeReceiver*, const OSCColor& v) override { colors.push_back(v); }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    std::vector<std::string> strings;
    std::vector<OSCColor> colors;
};

// Every output label leads to the same recording port and the MIDI lookups find nothing, so an
// echo sent by label ends up in port->sent.
struct Echoes : EchoOutputs {
    std::string defaultEchoDestNameForSrcNamed(const std::string&) override { return ""; }
    Ref<MIDIEchoDestination> findDestNodeNamed(const std::string&) override { return nullptr; }
    Ref<MIDIEchoDestination> findDestNodeWithFullName(const std::string&) override { return nullptr; }
    std::string defaultEchoLabelForRawAddress(uint32_t, uint16_t) override { return ""; }
    Ref<OSCOutPort> findOutputWithLabel(const std::string&) override { return port; }
    Ref<RecordingOSCOut> port = RecordingOSCOut::make("Echo");
};
}  // namespace

// In value mode each usable input either changes the value and calls the delegate, or repeats it
// and resends the echo, so calls and resends add up to the inputs. The value starts as false:
// inverted, 1, 1, 0 become false, false, true, which gives one call and two resends. The threshold
// itself counts as on at 1 but not at 0. A message with a single value is read whatever the list
// index, so 0.7 is taken with index 1, while index 5 of two values gives nothing.
TEST(BoolNodeReceiver, TogglesValuesLatchAndThreshold) {
    struct Case {
        const char* what;
        std::function<void(BoolNodeReceiver&)> setup;
        std::vector<std::vector<OSCValue>> inputs;
        const char* calls;
        // Echo messages the port records while the inputs run, not counting those from the setup.
        int resends;
    };
    const Case cases[] = {
        {"defaults fire on the first rise", nullptr, {{f(0)}, {f(0.5)}, {f(0.5)}, {f(0)}}, "NTNN", 0},
        {"latch off fires on every rise", [](auto& r) { r.setLatchFlag(false); }, {{f(0.5)}, {f(0.5)}}, "TT", 0},
        {"fall only",
         [](auto& r) { r.setTriggerOnRiseFlag(false), r.setTriggerOnFallFlag(true); },
         {{f(0.5)}, {f(0)}},
         "NT",
         0},
        {"value mode", [](auto& r) { r.setToggleOnInputFlag(false); }, {{f(1)}, {f(1)}, {f(0)}}, "10", 1},
        {"value mode inverted",
         [](auto& r) { r.setToggleOnInputFlag(false), r.setInvertFlag(true); },
         {{f(1)}, {f(1)}, {f(0)}},
         "1",
         2},
        {"threshold 0 means any positive value",
         [](auto& r) { r.setToggleOnInputFlag(false), r.setThresh(0); },
         {{f(0)}, {f(0.0001)}},
         "1",
         1},
        {"threshold 1", [](auto& r) { r.setToggleOnInputFlag(false), r.setThresh(1); }, {{f(0.999)}, {f(1)}}, "1", 1},
        {"list index of an OSC message",
         [](auto& r) { r.setToggleOnInputFlag(false), r.setListItemIndex(1); },
         {{f(0), f(1)}, {f(0.7)}, {f(0), f(1)}},
         "1",
         2},
        {"list index past the values", [](auto& r) { r.setListItemIndex(5); }, {{f(0), f(1)}}, "", 0},
        {"values that are not numbers",
         nullptr,
         {{OSCValue::createWithString("on")}, {OSCValue::createWithNil()}, {}, {d(std::nan(""))}},
         "N",
         0},
    };
    auto echoes = std::make_shared<Echoes>();
    // The shared outputs are global to the process. They are set before the receivers look up
    // their echo port and taken out after the loop, so later tests don't echo into this port.
    EchoOutputs::setShared(echoes);
    for (const auto& c : cases) {
        std::string path = uniquePath("/OSC/bool");
        auto rec = BoolRecorder::make();
        auto r = BoolNodeReceiver::createWithSrc(path, true);
        r->setDelegate(rec);
        r->setEchoOutPortName("Echo");
        r->setEchoEnabled(true);
        // Gives the receiver an echo value that it can send again. The port and the recorder are
        // cleared right after, so that only traffic caused by the inputs is counted.
        r->echoBoolVal(true);
        echoes->port->sent.clear();
        rec->calls.clear();
        if (c.setup) c.setup(*r);
        for (const auto& values : c.inputs) {
            auto msg = OSCMessage::createWithAddress(path);
            for (const auto& v : values) msg->addValue(v);
            space()->dispatchMessage(msg);
        }
        EXPECT_EQ(rec->calls, c.calls) << c.what;
        EXPECT_EQ(echoes->port->sent.size(), static_cast<size_t>(c.resends)) << c.what;
    }
    EchoOutputs::setShared(nullptr);

    auto r = BoolNodeReceiver::createWithSrc("/Mouse/X", false);
    // The threshold is clamped to 0 through 1, not refused: 1.5 becomes 1 and -0.2 becomes 0.
    r->setThresh(1.5);
    EXPECT_EQ(r->thresh(), 1);
    r->setThresh(-0.2);
    EXPECT_EQ(r->thresh(), 0);
}

TEST(BoolNodeReceiver, EnablingReplaysTheNodesLastMessage) {
    for (bool toggle : {false, true}) {
        std::string path = uniquePath("/OSC/replay");
        // No receiver exists yet, so the lookup is told to create the node. The node keeps this
        // message, and that is what enabling replays below.
        space()->findNodeForAddress(path, true)->dispatchMessage(message(path, {f(1)}));
        auto rec = BoolRecorder::make();
        auto r = BoolNodeReceiver::createWithSrc(path, false);
        r->setDelegate(rec);
        r->setToggleOnInputFlag(toggle);
        r->setEnabled(true);
        // The replayed value arrives before the enable notice. With toggling on, the stored 1
        // counts as a rise and gives T; otherwise it is passed on as the value 1.
        EXPECT_EQ(rec->calls, toggle ? "TE" : "1E");
        auto quiet = BoolNodeReceiver::createWithSrc("", false);
        auto quietRec = BoolRecorder::make();
        quiet->setDelegate(quietRec);
        // The snapshot carries the path and the wish to be enabled, so loading it enables the new
        // receiver on the same node. Passing false keeps the replay from the delegate, yet the
        // value is still remembered, so lastValSent() is true.
        quiet->loadSnapshotAndOutput(r->createSnapshot(), false);
        EXPECT_EQ(quietRec->calls, "E") << "a load without output replays silently (E: the echo setting's notice)";
        EXPECT_TRUE(quiet->lastValSent());
    }
}

TEST(BoolNodeReceiver, SnapshotsAndOlderButtons) {
    auto r = BoolNodeReceiver::createWithSrc("/Mouse/X", false);
    EXPECT_EQ(r->createSnapshot(), Value::dictionary({{"src", "/Mouse/X"}}));
    r->setThresh(0.3);
    r->setListItemIndex(2);
    r->setLatchFlag(false);
    r->setToggleOnInputFlag(false);
    r->setTriggerOnRiseFlag(false);
    r->setTriggerOnFallFlag(true);
    r->setInvertFlag(true);
    Value snap = r->createSnapshot();
    auto copy = BoolNodeReceiver::createWithSrc("", false);
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->createSnapshot(), snap);
    // Compared as floats, so that rounding beyond float precision doesn't fail the test.
    EXPECT_FLOAT_EQ(static_cast<float>(copy->thresh()), 0.3f);
    copy->loadSnapshot(Value::dictionary({{"LII", -4}}));
    EXPECT_EQ(copy->listItemIndex(), 2) << "a negative index from a snapshot is refused";
    // The copy had loaded false for both toggling and latching. This snapshot names neither, and
    // both end up true: absent flags go back to their defaults and don't keep the old setting.
    copy->loadSnapshot(Value::dictionary({{"src", "/a"}, {"wantsEnbl", true}}));
    EXPECT_TRUE(copy->defaultState() == false && copy->toggleOnInputFlag() && copy->latchFlag());
    copy->resetToDefault();
    EXPECT_TRUE(copy->defaultState());

    Value old = Value::dictionary(
        {{"triggerMode", 1}, {"syncFlag", true}, {"syncArray", Value::array({"MIDI", "ctrl [12] ch. 3"})}});
    // The channel moves in front of the control name: "ctrl [12] ch. 3" becomes "/MIDI/ch. 3/ctrl
    // [12]".
    EXPECT_EQ(BoolNodeReceiver::_convertB7ButtonSnapDict(old),
              Value::dictionary({{"src", "/MIDI/ch. 3/ctrl [12]"}, {"wantsEnbl", true}, {"tog", true}}));
    Value mouse = Value::dictionary({{"triggerMode", 0}, {"syncArray", Value::array({"Mouse", "X"})}});
    // A mouse source without syncFlag converts to null, not to an empty dictionary, and so does a
    // syncArray that is not an array.
    EXPECT_TRUE(BoolNodeReceiver::_convertB7ButtonSnapDict(mouse).isNull());
    EXPECT_TRUE(BoolNodeReceiver::_convertB7ButtonSnapDict(Value::dictionary({{"syncArray", 1}})).isNull());
}

// Both receivers listen at one path with one delegate, so each message is offered to both and must
// be taken by the matching one alone. The number and the empty message reach neither list, and of
// "x", "y" only the item at index 0 is taken.
TEST(StringAndColorReceivers, TakeOnlyTheirTypeEveryTime) {
    auto rec = std::make_shared<Recorder>();
    std::string path = uniquePath("/OSC/text");
    auto s = StringNodeReceiver::createWithSrc(path, true);
    auto c = ColorNodeReceiver::createWithSrc(path, true);
    s->setDelegate(rec);
    c->setDelegate(rec);
    EXPECT_EQ(s->nodeType(), 3);
    EXPECT_EQ(c->nodeType(), 4);
    auto red = OSCValue::createWithColor({1, 0, 0, 1});
    for (auto values :
         std::vector<std::vector<OSCValue>>{{OSCValue::createWithString("a")},
                                            {OSCValue::createWithString("a")},
                                            {f(0.5)},
                                            {red},
                                            {OSCValue::createWithString("x"), OSCValue::createWithString("y")},
                                            {}}) {
        auto msg = OSCMessage::createWithAddress(path);
        for (const auto& v : values) msg->addValue(v);
        space()->dispatchMessage(msg);
    }
    EXPECT_EQ(rec->strings, (std::vector<std::string>{"a", "a", "x"})) << "every string, repeats too";
    ASSERT_EQ(rec->colors.size(), 1u);
    EXPECT_EQ(rec->colors[0], (OSCColor{1, 0, 0, 1}));

    // Index 1 takes "y" from the pair, and "only" is taken because a single value is read whatever
    // the index. Index 3 lies past the pair and adds nothing, so the three earlier strings grow to
    // five and the last received value stays "only".
    s->setListItemIndex(1);
    space()->dispatchMessage(message(path, {OSCValue::createWithString("x"), OSCValue::createWithString("y")}));
    space()->dispatchMessage(message(path, {OSCValue::createWithString("only")}));
    s->setListItemIndex(3);
    space()->dispatchMessage(message(path, {OSCValue::createWithString("x"), OSCValue::createWithString("y")}));
    EXPECT_EQ(rec->strings.back(), "only");
    EXPECT_EQ(rec->strings.size(), 5u);
    EXPECT_EQ(*s->lastReceivedVal(), "only");

    c->setListItemIndex(2);
    auto copy = ColorNodeReceiver::createWithSrc("", false);
    copy->loadSnapshot(c->createSnapshot());
    EXPECT_EQ(copy->listItemIndex(), 2);
    // Unlike the boolean flags above, the index is not put back to its default by a snapshot that
    // lacks it; resetToDefault() does that.
    copy->loadSnapshot(Value::dictionary({{"src", "/b"}}));
    EXPECT_EQ(copy->listItemIndex(), 2) << "an absent index leaves it";
    copy->loadSnapshot(Value::dictionary({{"LII", -1}}));
    EXPECT_EQ(copy->listItemIndex(), 2) << "a negative one is refused";
    copy->resetToDefault();
    EXPECT_EQ(copy->listItemIndex(), 0);
    EXPECT_TRUE(StringNodeReceiver::_stringNodeArray()->lockContainsIdenticalPtr(s.get()));
    // The test still holds its reference here, so it is prepareToBeDeleted() that takes the
    // receiver out of the shared array, not its destruction.
    s->prepareToBeDeleted();
    EXPECT_FALSE(StringNodeReceiver::_stringNodeArray()->lockContainsIdenticalPtr(s.get()));
}
