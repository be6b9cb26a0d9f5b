#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
using namespace uitest;

class KXUIObjectTest : public ::testing::Test {
protected:
    void SetUp() override { target = FakeView::make(); }
    Ref<KXUIObject> item() {
        auto i = KXUIObject::make();
        i->setTarget(target);
        i->setAction(actions.fn());
        return i;
    }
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
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    EXPECT_EQ(actions.count, 2);
}

TEST_F(KXUIObjectTest, ReceiversAreReusedBySource) {
    auto i = item();
    auto first = i->createNewReceiver();
    auto second = i->createNewReceiver();
    EXPECT_EQ(i->receiverArray()->lockObjectAtIndex(0), second);
    EXPECT_EQ(sources(i), (std::vector<std::string>{kNoSrcChosen, kNoSrcChosen}));
    EXPECT_FALSE(first->enabled());

    i->deleteAllReceivers();
    auto q = i->createNewReceiver();
    q->setSrcString("/OSC/Q");
    auto r = i->createNewReceiver();
    r->setSrcString("/OSC/R");
    auto rcvrs = [](std::initializer_list<const char*> srcs) {
        Value a = Value::array();
        for (const char* s : srcs) a.push_back(Value::dictionary({{"src", s}}));
        return Value::dictionary({{"rcvrs", a}});
    };
    i->loadLocalSnapshot(rcvrs({"/OSC/P", "/OSC/Q"}));
    EXPECT_EQ(sources(i), (std::vector<std::string>{"/OSC/P", "/OSC/Q"}));
    EXPECT_EQ(i->receiverArray()->lockObjectAtIndex(1), q);
    EXPECT_TRUE(r->objectDeleted());
    i->loadLocalSnapshot(rcvrs({"/OSC/Q", "/OSC/Q"}));
    EXPECT_EQ(sources(i), (std::vector<std::string>{"/OSC/Q", "/OSC/Q"}));
    EXPECT_EQ(i->receiverArray()->lockObjectAtIndex(0), q);
    // An empty source is saved as no source at all: it loads as no receiver, so a save loads back the same.
    i->loadLocalSnapshot(rcvrs({"/OSC/Q", ""}));
    EXPECT_EQ(sources(i), (std::vector<std::string>{"/OSC/Q"}));
    const Value saved = i->createLocalSnapshot();
    i->loadLocalSnapshot(saved);
    EXPECT_EQ(i->createLocalSnapshot(), saved);
    i->loadLocalSnapshot(Value::dictionary());
    EXPECT_EQ(i->receiverArray()->count(), 0u);
}

TEST_F(KXUIObjectTest, SourceMaskAndVisibility) {
    auto i = item();
    auto midi = i->createNewReceiver();
    midi->setSrcString("/MIDI/ch. 1/ctrl [7]");
    auto dmx = i->createNewReceiver();
    dmx->setSrcString("/DMX/0/0/12");
    EXPECT_EQ(i->enabledReceiverSrcMask(), -1);
    EXPECT_FALSE(i->usingAReceiver());
    midi->setEnabled(true);
    dmx->setEnabled(true);
    EXPECT_EQ(i->enabledReceiverSrcMask(), 18);

    auto view = FakeView::make();
    i->addView(view);
    EXPECT_EQ(view->myObject(), i);
    EXPECT_FALSE(i->skipReceivedValBecauseNotVisible());
    i->setIgnoreReceiversIfNotVisible(true);
    EXPECT_FALSE(i->skipReceivedValBecauseNotVisible());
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
    EXPECT_EQ(i->createSnapshot(), Value::dictionary());
    EXPECT_EQ(i->getUniquePresetName(), "1");
    for (const char* name : {"1", "2", "4"}) i->createNewPreset()->setPresetName(name);
    EXPECT_EQ(i->getUniquePresetName(), "3");
    std::string two = "2";
    EXPECT_FALSE(i->isThisPresetNameUnique(&two));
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
    locked->setAllowPresets(false);
    EXPECT_FALSE(locked->createNewPreset());
    locked->loadSnapshot(snap);
    EXPECT_EQ(locked->presetArrayCount(), 1);
    locked->deleteAllPresets();
    EXPECT_EQ(locked->presetArrayCount(), 1);
    locked->deletePresetAtIndex(0);
    EXPECT_EQ(locked->presetArrayCount(), 0);
    locked->prepareToBeDeleted();
    EXPECT_EQ(locked->presetArrayCount(), -1);
    EXPECT_EQ(locked->enabledReceiverSrcMask(), -1);
    EXPECT_TRUE(locked->skipReceivedValBecauseMouseDownOrNotVisible());

    logging::Capture log;
    i->dataSourceDropHappened(Value::dictionary());
    EXPECT_TRUE(log.contains("ERR: -[KXUIObject dataSourceDropHappened:]"));
}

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
        const char* key = std::string(c.type) == "f" ? "expr" : "lowIntVal";
        EXPECT_FALSE(built.isNull()) << c.type << " " << c.min.toDouble() << " " << c.max.toDouble();
        EXPECT_EQ(built.has(key), c.limits) << c.type << " " << c.min.toDouble() << " " << c.max.toDouble();
        oscqueryservers::finder.reset();
    }
}

}  // namespace
