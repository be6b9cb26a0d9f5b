/*
 * Exercises KXUIObject as a control model: delivering its action, matching receivers to saved
 * sources, tracking its views, storing presets and building OSC senders from a drop. The fixture
 * supplies one fake target and one action counter that the items made by its helper share. Button
 * and slider models stand in where a test needs a real value to read or set. Main-queue deliveries
 * arrive only while a test pumps the queue, so those tests bang or set first, pump, then check.
 * The OSC tests install process-wide fakes and take them out again at the end.
 */
#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
using namespace uitest;

class KXUIObjectTest : public ::testing::Test {
protected:
    // The fixture holds this reference for the whole test body, so the target stays alive whether
    // or not an item retains it.
    void SetUp() override { target = FakeView::make(); }
    // Makes an item that is ready to fire. Several items from one test feed the same counter, so a
    // count is a total across them.
    Ref<KXUIObject> item() {
        auto i = KXUIObject::make();
        i->setTarget(target);
        i->setAction(actions.fn());
        return i;
    }
    // Lists receiver sources in array order, which the tests compare exactly because loading a
    // snapshot must also restore the order.
    std::vector<std::string> sources(const Ref<KXUIObject>& i) {
        std::vector<std::string> out;
        i->receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { out.push_back(r->srcString()); });
        return out;
    }
    Ref<Object> target;
    ActionCounter actions;
};

TEST_F(KXUIObjectTest, BangNeedsTargetActionAndEnabled) {
    auto i = item();
    i->bang();
    EXPECT_EQ(actions.count, 1);
    // Each of the next three bangs lacks just one condition: enabled, then action, then target.
    // The previous one is restored before the next is removed, so a count still at 1 proves that
    // each condition blocks by itself.
    i->setEnabled(false);
    i->bang();
    i->setEnabled(true);
    i->setAction(nullptr);
    i->bang();
    i->setAction(actions.fn());
    i->setTarget(nullptr);
    i->bang();
    EXPECT_EQ(actions.count, 1);

    i->setTarget(target);
    i->setTriggerOnMain(true);
    i->bang();
    EXPECT_EQ(actions.count, 1);  // the caller returns first
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return actions.count == 2; }, 5));
    // A delivery pending when the item goes away does nothing.
    i->bang();
    i->prepareToBeDeleted();
    // The predicate never becomes true, so this pumps for the full 0.05 seconds and gives the
    // pending delivery its chance to run. The result is ignored because a timeout is expected.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    EXPECT_EQ(actions.count, 2);
}

TEST_F(KXUIObjectTest, ReceiversAreReusedBySource) {
    auto i = item();
    auto first = i->createNewReceiver();
    auto second = i->createNewReceiver();
    // New receivers go in at the front, so the later one has index 0. Both start disabled and with
    // no source chosen.
    EXPECT_EQ(i->receiverArray()->lockObjectAtIndex(0), second);
    EXPECT_EQ(sources(i), (std::vector<std::string>{kNoSrcChosen, kNoSrcChosen}));
    EXPECT_FALSE(first->enabled());

    i->deleteAllReceivers();
    auto q = i->createNewReceiver();
    q->setSrcString("/OSC/Q");
    auto r = i->createNewReceiver();
    r->setSrcString("/OSC/R");
    // Builds the snapshot shape the loader reads: a "rcvrs" array holding one dictionary per
    // receiver, each with its "src".
    auto rcvrs = [](std::initializer_list<const char*> srcs) {
        Value a = Value::array();
        for (const char* s : srcs) a.push_back(Value::dictionary({{"src", s}}));
        return Value::dictionary({{"rcvrs", a}});
    };
    i->loadLocalSnapshot(rcvrs({"/OSC/P", "/OSC/Q"}));
    EXPECT_EQ(sources(i), (std::vector<std::string>{"/OSC/P", "/OSC/Q"}));
    // The array held R then Q before the load. Q is matched by source and keeps its object while
    // moving to index 1, P gets a new receiver, and R, which the snapshot doesn't name, is
    // deleted.
    EXPECT_EQ(i->receiverArray()->lockObjectAtIndex(1), q);
    EXPECT_TRUE(r->objectDeleted());
    i->loadLocalSnapshot(rcvrs({"/OSC/Q", "/OSC/Q"}));
    EXPECT_EQ(sources(i), (std::vector<std::string>{"/OSC/Q", "/OSC/Q"}));
    // An existing receiver can satisfy only one entry. The first "/OSC/Q" takes q and the
    // duplicate gets a receiver of its own, so two entries never share an object.
    EXPECT_EQ(i->receiverArray()->lockObjectAtIndex(0), q);
    // An empty source is saved as no source at all: it loads as no receiver, so a save loads back the same.
    i->loadLocalSnapshot(rcvrs({"/OSC/Q", ""}));
    EXPECT_EQ(sources(i), (std::vector<std::string>{"/OSC/Q"}));
    const Value saved = i->createLocalSnapshot();
    i->loadLocalSnapshot(saved);
    EXPECT_EQ(i->createLocalSnapshot(), saved);
    // A snapshot without the "rcvrs" key clears the receivers; it does not leave the current ones
    // in place.
    i->loadLocalSnapshot(Value::dictionary());
    EXPECT_EQ(i->receiverArray()->count(), 0u);
}

TEST_F(KXUIObjectTest, SourceMaskAndVisibility) {
    auto i = item();
    auto midi = i->createNewReceiver();
    midi->setSrcString("/MIDI/ch. 1/ctrl [7]");
    auto dmx = i->createNewReceiver();
    dmx->setSrcString("/DMX/0/0/12");
    // With no enabled receiver the mask is -1, not 0, so callers must test for -1 before looking
    // at bits.
    EXPECT_EQ(i->enabledReceiverSrcMask(), -1);
    EXPECT_FALSE(i->usingAReceiver());
    midi->setEnabled(true);
    dmx->setEnabled(true);
    // 18 is 16 + 2: two bits set, with two receivers enabled on different kinds of source.
    EXPECT_EQ(i->enabledReceiverSrcMask(), 18);

    auto view = FakeView::make();
    i->addView(view);
    EXPECT_EQ(view->myObject(), i);
    EXPECT_FALSE(i->skipReceivedValBecauseNotVisible());
    i->setIgnoreReceiversIfNotVisible(true);
    EXPECT_FALSE(i->skipReceivedValBecauseNotVisible());
    // An empty visible rectangle counts as not visible. The skip needs both this and the ignore
    // flag, as the two checks above show: neither the default flag nor a visible view causes it.
    view->visible = gfx::Rect{{0, 0}, {0, 0}};
    EXPECT_TRUE(i->skipReceivedValBecauseNotVisible());
    view->mouseDown = true;
    EXPECT_TRUE(i->skipReceivedValBecauseMouseDown());

    // A view shown by another model leaves it first.
    auto other = item();
    other->addView(view);
    EXPECT_EQ(view->myObject(), other);
    EXPECT_EQ(i->viewArray()->lockCreateArrayCopyFromObjects().size(), 0u);
}

TEST_F(KXUIObjectTest, PresetsAndSnapshots) {
    auto i = item();
    // An item in its default state saves as an empty dictionary, so settings appear in a snapshot
    // only once they differ.
    EXPECT_EQ(i->createSnapshot(), Value::dictionary());
    EXPECT_EQ(i->getUniquePresetName(), "1");
    for (const char* name : {"1", "2", "4"}) i->createNewPreset()->setPresetName(name);
    // The lowest free number is chosen, not the count plus one: with 1, 2 and 4 taken the answer
    // is 3.
    EXPECT_EQ(i->getUniquePresetName(), "3");
    std::string two = "2";
    EXPECT_FALSE(i->isThisPresetNameUnique(&two));
    // A null name is reported as not unique, the same answer as for a name already in use.
    EXPECT_FALSE(i->isThisPresetNameUnique(nullptr));
    i->setShowPresetButtons(false);
    Value snap = i->createSnapshot();
    EXPECT_EQ(snap["showPrsts"], Value(false));
    EXPECT_EQ(snap["prsts"].size(), 3u);

    auto copy = item();
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->createSnapshot(), snap);

    auto locked = item();
    locked->createNewPreset();
    // Disallowing presets freezes the list against creating, loading and deleting all, so the one
    // preset made beforehand survives the three in the snapshot. Deleting by index still works.
    locked->setAllowPresets(false);
    EXPECT_FALSE(locked->createNewPreset());
    locked->loadSnapshot(snap);
    EXPECT_EQ(locked->presetArrayCount(), 1);
    locked->deleteAllPresets();
    EXPECT_EQ(locked->presetArrayCount(), 1);
    locked->deletePresetAtIndex(0);
    EXPECT_EQ(locked->presetArrayCount(), 0);
    locked->prepareToBeDeleted();
    // After teardown the preset count is -1, which tells a deleted item from one with no presets
    // (0). Received values are skipped from then on.
    EXPECT_EQ(locked->presetArrayCount(), -1);
    EXPECT_EQ(locked->enabledReceiverSrcMask(), -1);
    EXPECT_TRUE(locked->skipReceivedValBecauseMouseDownOrNotVisible());

    logging::Capture log;
    i->dataSourceDropHappened(Value::dictionary());
    EXPECT_TRUE(log.contains("ERR: -[KXUIObject dataSourceDropHappened:]"));
}

// An action delivered on the main queue reads its item when it runs. A quiet set queued before
// it (an inspector's refresh showing the model as it was) must not become what it reads; a
// snapshot loaded meanwhile is still taken, and once the action has run quiet sets apply again.
TEST_F(KXUIObjectTest, AnActionOnTheMainQueueReadsTheItemAsTheUserLeftIt) {
    // Wraps each model in a common read and set so one loop can drive both. The bool passed to set
    // chooses whether the change is output; false makes it a quiet set.
    struct Case {
        const char* what;
        Ref<KXUIObject> item;
        std::function<double()> read;
        std::function<void(double, bool)> set;
    };
    auto toggle = ButtonUIObject::make();
    toggle->setButtonType(ButtonUIObject::kToggle);
    auto slider = SliderUIObject::make();
    const Case cases[] = {
        {"toggle button", toggle, [=] { return toggle->boolValue() ? 1.0 : 0.0; },
         [=](double v, bool output) { toggle->setBoolValueAndOutput(v > 0.5, output); }},
        {"slider", slider, [=] { return slider->outputValue(); },
         [=](double v, bool output) { slider->setDoubleValueAndOutput(v, output, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> read;
        c.item->setTarget(target);
        c.item->setAction([&](const Ref<Object>&, const Ref<Object>&) { read.push_back(c.read()); });
        c.item->setTriggerOnMain(true);
        const Value before = c.item->createSnapshot();
        const double snapped = c.read();
        // Queued ahead of the action, so it runs first once the queue is pumped. If it were
        // applied, the action would read 0 instead of 1.
        dispatch::main()->async([&] { c.set(0, false); });
        c.set(1, true);
        EXPECT_TRUE(c.item->actionAwaitsMain());
        EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return !read.empty(); }, 5));
        // Pumps a little longer so that a second, unwanted delivery would show up as an extra
        // element in read.
        dispatch::runMainQueueUntil([] { return false; }, 0.02);
        EXPECT_EQ(read, std::vector<double>{1}) << "the action read the refresh's value";
        EXPECT_DOUBLE_EQ(c.read(), 1);
        EXPECT_FALSE(c.item->actionAwaitsMain());
        c.set(0, false);
        EXPECT_DOUBLE_EQ(c.read(), 0) << "a quiet set with no action waiting applies";

        c.set(1, true);
        c.item->loadSnapshotAndOutput(before, false);
        EXPECT_DOUBLE_EQ(c.read(), snapped) << "a snapshot loaded while the action waits is taken";
        EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return read.size() == 2; }, 5));
        // The action refers to the loop's local vector, so it is removed before that vector goes
        // out of scope.
        c.item->setAction(nullptr);
    }
}

// Stands in for a remote query server. Both references are null until a test assigns them.
class FakeServer : public J5OSCQueryServerProtocol {
public:
    std::string fullName() const override { return "remote"; }
    Ref<J5OSCAddressSpace> addressSpace() const override { return space; }
    Ref<OSCOutPort> outPort() const override { return port; }
    Ref<J5OSCAddressSpace> space;
    Ref<OSCOutPort> port;
};

TEST_F(KXUIObjectTest, OSCSendDropConfiguresTheFirstSender) {
    SenderOutputs::setShared(std::make_shared<LoopbackSenderOutputs>());
    auto server = std::make_shared<FakeServer>();
    server->space = J5OSCAddressSpace::make();
    server->port = LoopbackOSCOutPort::make("Remote", "127.0.0.1", 9100);
    server->space->populateWithOSCQueryJSON(
        Value::dictionary({{"FULL_PATH", "/level"},
                           {"TYPE", "f"},
                           {"RANGE", Value::array({Value::dictionary({{"MIN", 0}, {"MAX", 10}})})}}));
    oscqueryservers::finder.install([server](const std::string& name) -> Ref<J5OSCQueryServerProtocol> {
        return name == "remote" ? server : nullptr;
    });
    auto s = SliderUIObject::make();
    s->createNewSender();
    // Two senders exist so the test can show that a drop configures index 0, leaves the other
    // untouched and adds none.
    s->createNewSender();
    Value drop =
        Value::dictionary({{"serverName", "remote"}, {"snap", Value::dictionary({{"a", "/level"}, {"i", 0}})}});
    s->oscSendDropHappened(drop);
    auto first = s->senderArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(first->oscSender());
    EXPECT_EQ(first->oscSender()->senderType(), 4);
    EXPECT_TRUE(first->oscSender()->normalizeFlag());
    EXPECT_EQ(first->oscSender()->msgAddress(), "/level");
    Value built = KXUIObject::senderSnapshotForOSCSendDrop(drop);
    // The remote range 0 to 10 becomes a scale and an offset applied to the normalized value: 0.5
    // gives 0.5 * 10 + 0 = 5.
    EXPECT_EQ(built["expr"], Value("($VAL * 10.000000) + 0.000000"));
    EXPECT_EQ(built["exprF"], Value(true));
    EXPECT_EQ(built["outputPort"], Value(9100));
    EXPECT_EQ(s->senderArray()->lockObjectAtIndex(1)->dataSenderType(), 0);
    // An unknown server changes nothing.
    s->oscSendDropHappened(Value::dictionary({{"serverName", "gone"}, {"snap", drop["snap"]}}));
    EXPECT_EQ(s->senderArray()->count(), 2u);
    oscqueryservers::finder.reset();
    SenderOutputs::setShared(nullptr);
}

// A usable range needs finite limits with min strictly below max, so 5 to 5 is refused like 10 to
// 0.
TEST_F(KXUIObjectTest, OSCSendDropsUseRemoteLimitsOnlyWhenFiniteAndOrdered) {
    struct Case {
        const char* type;
        Value min, max;
        bool limits;
    };
    const Case cases[] = {
        {"f", Value(0), Value(10), true},   {"f", Value(5), Value(5), false},        {"f", Value(10), Value(0), false},
        {"f", Value(NAN), Value(1), false}, {"f", Value(0), Value(INFINITY), false}, {"i", Value(0), Value(127), true},
        {"i", Value(10), Value(0), false},
    };
    for (const Case& c : cases) {
        auto server = std::make_shared<FakeServer>();
        server->space = J5OSCAddressSpace::make();
        server->port = LoopbackOSCOutPort::make("Remote", "127.0.0.1", 9100);
        server->space->populateWithOSCQueryJSON(
            Value::dictionary({{"FULL_PATH", "/level"},
                               {"TYPE", c.type},
                               {"RANGE", Value::array({Value::dictionary({{"MIN", c.min}, {"MAX", c.max}})})}}));
        oscqueryservers::finder.install(
            [server](const std::string&) -> Ref<J5OSCQueryServerProtocol> { return server; });
        const Value built = KXUIObject::senderSnapshotForOSCSendDrop(
            Value::dictionary({{"serverName", "remote"}, {"snap", Value::dictionary({{"a", "/level"}, {"i", 0}})}}));
        // The limits show up under a different key per type: an expression for floats, a low
        // integer value for ints. Converting to std::string compares the text, not the pointers.
        const char* key = std::string(c.type) == "f" ? "expr" : "lowIntVal";
        // Refused limits don't refuse the drop: a sender snapshot is still built, just without
        // them.
        EXPECT_FALSE(built.isNull()) << c.type << " " << c.min.toDouble() << " " << c.max.toDouble();
        EXPECT_EQ(built.has(key), c.limits) << c.type << " " << c.min.toDouble() << " " << c.max.toDouble();
        oscqueryservers::finder.reset();
    }
}

}  // namespace
