/*
 * Exercises receivers that listen to a path in the main address space, from reading the path
 * through binding, delivery, echo and learning to teardown. A test makes a receiver, then acts
 * from outside by creating, renaming or deleting the node, dispatching a message or posting a
 * detect notification, and reads the outcome from a delegate, a fake output or the receiver
 * itself. The address space, receiver registry, echo outputs, detect starter and hardware-learn
 * flag are shared by the tests, so paths come from uniquePath where nodes are made, and a flag or
 * hook that was set is put back. Several tests run on more than one thread and check locking and
 * object lifetime as well as results.
 */
#include <gtest/gtest.h>

#include <malloc.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "app/control/ground/ControlNotifications.h"
#include "app/control/ground/HardwareLearn.h"
#include "platform/basics/FinalTeardown.h"
#include "tests/app/control/ControlTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace controltest;

namespace {
const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

// Counts each kind of delegate call and ignores the arguments, so a test can check exact numbers
// of calls. The counters are atomic because a message is delivered on whichever thread dispatches
// it.
class BaseDelegate : public Object, public KXNodeReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<BaseDelegate> make() { return makeObject<BaseDelegate>(); }
    void receiverEnableFlagChanged(const Ref<OSCNode>&) override { enableChanges++; }
    void receivedOSCMessage(const Ref<OSCMessage>&, KXNodeReceiver*) override { messages++; }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override { renames++; }
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override { deletions++; }
    std::atomic<int> enableChanges{0}, messages{0}, renames{0}, deletions{0};
};

// Installs a set of fake outputs as the shared echo outputs for the length of one test. googletest
// builds a new fixture for each test, so messages recorded in one test are not counted in the
// next.
class KXNodeReceiverEcho : public ::testing::Test {
protected:
    void SetUp() override { EchoOutputs::setShared(outputs); }
    // Without this the shared slot would keep the fake outputs of a finished test, and receivers
    // made by later tests could echo into them.
    void TearDown() override { EchoOutputs::setShared(nullptr); }
    std::shared_ptr<FakeEchoOutputs> outputs = std::make_shared<FakeEchoOutputs>();
};
}  // namespace

TEST(KXNodeReceiver, SourcePathsAreClassifiedAndMIDIPathsNormalised) {
    // One path with everything the receiver should read from it. The channel is zero-based, so
    // "ch. 3" gives 2, and midiSrcType is a MIDI status byte without its channel, such as 176 for
    // a control change or 144 for a note.
    struct Case {
        const char* path;
        int64_t srcType;
        int32_t midiSrcType, channel, number;
        const char* stored;
        const char* oscSrc;
    };
    // MIDI paths are stored in one spelling: "/midi/CH. 03/Ctrl [007]" loses its odd case and
    // leading zeros and becomes "/MIDI/ch. 3/ctrl [7]". "OSC//a/" gains the leading slash and
    // loses the empty parts, and its OSC address is what follows "/OSC". A bad channel drops the
    // whole path to type 1, while a bad number, as in "ch. 2/ctrl [300]", keeps type 2 and channel
    // 1 but leaves the MIDI type at 0.
    const Case cases[] = {
        {"/MIDI/ch. 3/ctrl [7]", 2, 176, 2, 7, "/MIDI/ch. 3/ctrl [7]", ""},
        {"/midi/CH. 03/Ctrl [007]", 2, 176, 2, 7, "/MIDI/ch. 3/ctrl [7]", ""},
        {"/MIDI/ch. 16/note [60]", 2, 144, 15, 60, "/MIDI/ch. 16/note [60]", ""},
        {"/MIDI/ch. 1/pitch wheel", 2, 224, 0, 0, "/MIDI/ch. 1/pitch wheel", ""},
        {"/MIDI/ch. 1/channel pressure", 2, 0, 0, 0, "/MIDI/ch. 1/channel pressure", ""},
        {"/MIDI/IAC Bus/MTC", 2, 241, 0, 0, "/MIDI/IAC Bus/MTC", ""},
        {"/MIDI/ch. 1", 1, 0, 0, 0, "/MIDI/ch. 1", ""},
        {"/Mouse/X", 1, 0, 0, 0, "/Mouse/X", ""},
        {"/OSC/layer/1/opacity", 4, 0, 0, 0, "/OSC/layer/1/opacity", "/layer/1/opacity"},
        {"/key/Return", 8, 0, 0, 0, "/key/Return", ""},
        {"/DMX/0/0/12", 16, 0, 0, 0, "/DMX/0/0/12", ""},
        {"OSC//a/", 4, 0, 0, 0, "/OSC/a", "/a"},
        // Only channels 1-16 and numbers 0-127 count as MIDI.
        {"/MIDI/ch. 0/ctrl [7]", 1, 0, 0, 0, "/MIDI/ch. 0/ctrl [7]", ""},
        {"/MIDI/ch. 17/ctrl [7]", 1, 0, 0, 0, "/MIDI/ch. 17/ctrl [7]", ""},
        {"/MIDI/ch. 2/ctrl [300]", 2, 0, 1, 0, "/MIDI/ch. 2/ctrl [300]", ""},
        {"/MIDI/ch. 2/note [128]", 2, 0, 1, 0, "/MIDI/ch. 2/note [128]", ""},
        {"/MIDI/ch. 1 2/ctrl [7]", 1, 0, 0, 0, "/MIDI/ch. 1 2/ctrl [7]", ""},
    };
    for (const auto& c : cases) {
        // The receivers are made switched off, since the path is read without any node.
        auto r = KXNodeReceiver::createWithSrc(c.path, false);
        EXPECT_EQ(r->srcType(), c.srcType) << c.path;
        EXPECT_EQ(r->midiSrcType(), c.midiSrcType) << c.path;
        EXPECT_EQ(r->midiChannel(), c.channel) << c.path;
        EXPECT_EQ(r->midiSrcNum(), c.number) << c.path;
        EXPECT_EQ(r->srcString(), c.stored) << c.path;
        EXPECT_EQ(r->oscSrcString(), c.oscSrc) << c.path;
    }
    auto r = KXNodeReceiver::createWithSrc("/Mouse/X", false);
    // A path with no part between its slashes is ignored, so the receiver keeps the source it had.
    for (const char* ignored : {"", "/", "///"}) {
        r->setSrcString(ignored);
        EXPECT_EQ(r->srcString(), "/Mouse/X") << "ignored path: '" << ignored << "'";
    }
}

// Takes one receiver through the whole life of its node, each step starting from the state the
// last one left. Two answers are kept apart throughout: wantsToBeEnabled() is the wish, which
// outlives the node, and enabled() is true only while the receiver is bound.
TEST(KXNodeReceiver, BindingFollowsRenamesDeletionsAndNewNodes) {
    std::string path = uniquePath("/ds");
    auto slider = FakeSlider::make();
    auto r = FloatNodeReceiver::createWithSrc(path, false);
    r->setDelegate(slider);

    r->setEnabled(true);
    EXPECT_FALSE(r->enabled()) << "a data-source path without a node waits";
    EXPECT_TRUE(r->wantsToBeEnabled());
    // The snapshot records the wish, not the binding: it is true here although enabled() is still
    // false.
    EXPECT_TRUE(r->createSnapshot()["wantsEnbl"].toBool());

    // The second argument creates the node when there is none. The announcement runs inside this
    // call, so the receiver is already bound when it returns.
    auto node = space()->findNodeForAddress(path, true);
    EXPECT_TRUE(r->enabled()) << "the new node was announced and the waiting receiver bound";
    EXPECT_EQ(r->srcNode(), node);

    std::thread::id worker;
    // Dispatching from a second thread lets the test tell the delivering thread from its own. The
    // worker id is written before the dispatch and read after the join, so the two accesses cannot
    // race.
    std::thread t([&] {
        worker = std::this_thread::get_id();
        space()->dispatchMessage(message(path, {f(0.25)}));
    });
    t.join();
    ASSERT_EQ(slider->received(), std::vector<double>{0.25});
    EXPECT_EQ(slider->threads[0], worker) << "delivered on the dispatching thread";

    std::string moved = uniquePath("/moved");
    // A bound receiver follows its node: the stored path changes with the rename, the delegate
    // hears the new path once, and messages to the new address arrive without binding again.
    ASSERT_TRUE(space()->renameAddress(path, moved));
    EXPECT_EQ(r->srcString(), moved);
    EXPECT_EQ(r->srcType(), 1);
    EXPECT_EQ(slider->renames, std::vector<std::string>{moved});
    space()->dispatchMessage(message(moved, {f(0.5)}));
    EXPECT_EQ(slider->received().size(), 2u);

    // Setting a null node at an address deletes the node there.
    ASSERT_TRUE(space()->setNode(nullptr, moved));
    EXPECT_FALSE(r->enabled());
    EXPECT_TRUE(r->wantsToBeEnabled()) << "deleted while bound: waits on the same path";
    EXPECT_EQ(r->srcString(), moved);
    EXPECT_EQ(slider->deletions, 1);

    space()->findNodeForAddress(moved, true);
    EXPECT_TRUE(r->enabled()) << "made again: bound again";

    // This time the receiver is switched off before its node goes. There is no wish left to wait
    // on, so the node made next must not bind it.
    r->setEnabled(false);
    space()->setNode(nullptr, moved);
    EXPECT_FALSE(r->wantsToBeEnabled()) << "deleted while disabled: stays off";
    space()->findNodeForAddress(moved, true);
    EXPECT_FALSE(r->enabled());
}

// A node's announcement binds the receivers waiting on its path as they stand: after a change
// of path, and among others on the same path that were torn down.
TEST(KXNodeReceiver, AnnouncedNodesBindTheReceiversOfTheirPathAsItStands) {
    const std::string before = uniquePath("/ds/before"), after = uniquePath("/ds/after");
    auto moved = KXNodeReceiver::createWithSrc(before, true);
    moved->setSrcString(after);
    // The node at the old path is announced first. A receiver still listed under the path it was
    // made with would bind here.
    space()->findNodeForAddress(before, true);
    EXPECT_FALSE(moved->enabled()) << "the path it left";
    space()->findNodeForAddress(after, true);
    EXPECT_TRUE(moved->enabled()) << "the path it took";

    const std::string shared = uniquePath("/ds/shared");
    std::vector<Ref<KXNodeReceiver>> crowd;
    for (int i = 0; i < 6; ++i) crowd.push_back(KXNodeReceiver::createWithSrc(shared, true));
    // The first, an inner and the last of the six are torn down, so entries go missing at both
    // ends of the waiting receivers and between them.
    const std::set<int> gone = {0, 2, 5};
    for (int i : gone) crowd[i]->prepareToBeDeleted();
    // Receiver 3 goes to a path whose node already exists and comes back to one that has none. It
    // must end up waiting on the shared path again, not left on the other node.
    crowd[3]->setSrcString(before);
    crowd[3]->setSrcString(shared);
    auto node = space()->findNodeForAddress(shared, true);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(crowd[i]->srcNode(), gone.count(i) ? nullptr : node) << i;
}

// Unlike a data-source path, which waits for someone else to make its node, a path under "/OSC"
// gets its node when the receiver is enabled, so the receiver is bound at once.
TEST(KXNodeReceiver, HardwarePathsCreateTheirNodeAndBaseDelegateHearsEverything) {
    std::string path = uniquePath("/OSC/in");
    auto delegate = BaseDelegate::make();
    auto r = KXNodeReceiver::createWithSrc(path, false);
    r->setDelegate(delegate);
    r->setEnabled(true);
    EXPECT_TRUE(r->enabled());
    ASSERT_TRUE(space()->findNodeForAddress(path));
    EXPECT_EQ(delegate->enableChanges, 1);
    space()->dispatchMessage(message(path, {f(1)}));
    // bang() gives the delegate a message without any dispatch, so the count is two: one from the
    // dispatch above and one from here.
    r->bang();
    EXPECT_EQ(delegate->messages, 2);

    Value snap = r->createSnapshot();
    auto quiet = KXNodeReceiver::createWithSrc("", false);
    auto quietDelegate = BaseDelegate::make();
    quiet->setDelegate(quietDelegate);
    // Loading restores the path and the binding just as setEnabled(true) did for the first
    // receiver, but that call told its delegate once, while this load passes false for output and
    // tells it nothing.
    quiet->loadSnapshotAndOutput(snap, false);
    EXPECT_TRUE(quiet->enabled());
    EXPECT_EQ(quiet->srcString(), path);
    EXPECT_EQ(quietDelegate->enableChanges, 0) << "a load without output makes no delegate call";

    // The test still holds r, so the checks below read a receiver that has been torn down but not
    // freed. Teardown alone must unbind it, switch it off and take it out of the registry.
    r->prepareToBeDeleted();
    space()->dispatchMessage(message(path, {f(1)}));
    EXPECT_EQ(delegate->messages, 2) << "a deleted receiver hears nothing";
    EXPECT_FALSE(r->enabled());
    EXPECT_FALSE(KXNodeReceiver::receiverRegistry()->lockContainsIdenticalPtr(r.get()));
}

TEST_F(KXNodeReceiverEcho, EchoMessagesByKindAndValue) {
    struct Case {
        const char* path;
        int op;  // 0 normalised, 1 non-normalised, 2 boolean
        double value;
        uint8_t status, data2;
    };
    // A normalised value is clamped to 0..1, multiplied by 127 and cut to a whole number: 0.5
    // gives 63.5, sent as 63, while 1.5 gives 127 and NaN gives 0. A note does not scale: 0 sends
    // status 128 and 0.3 sends 144 with 127. A non-normalised value is clamped to 0..127 and cut,
    // so 64.9 gives 64. A false boolean on a note keeps status 144 with 0, where a normalised 0
    // would change the status to 128.
    const Case cases[] = {
        {"/MIDI/ch. 2/ctrl [7]", 0, 0.5, 176, 63},  {"/MIDI/ch. 2/ctrl [7]", 0, 1.0, 176, 127},
        {"/MIDI/ch. 2/ctrl [7]", 0, 1.5, 176, 127}, {"/MIDI/ch. 2/ctrl [7]", 0, std::nan(""), 176, 0},
        {"/MIDI/ch. 2/note [9]", 0, 0.0, 128, 0},   {"/MIDI/ch. 2/note [9]", 0, 0.3, 144, 127},
        {"/MIDI/ch. 2/ctrl [7]", 1, 200, 176, 127}, {"/MIDI/ch. 2/ctrl [7]", 1, -5, 176, 0},
        {"/MIDI/ch. 2/ctrl [7]", 1, 64.9, 176, 64}, {"/MIDI/ch. 2/note [9]", 2, 0, 144, 0},
        {"/MIDI/ch. 2/ctrl [7]", 2, 1, 176, 127},
    };
    for (const auto& c : cases) {
        auto r = KXNodeReceiver::createWithSrc(c.path, true);
        if (c.op == 0) r->echoNormalizedDouble(c.value);
        if (c.op == 1) r->echoNonNormalizedDouble(c.value);
        if (c.op == 2) r->echoBoolVal(c.value != 0);
        // The receiver keeps the last echo it built, so the check reads it from there and needs
        // nothing to have been sent.
        auto echo = r->echoMsg();
        auto* m = std::get_if<MIDIEchoMessage>(&echo);
        ASSERT_TRUE(m) << c.path << " " << c.value;
        EXPECT_EQ(m->status, c.status) << c.path << " " << c.value;
        // Both paths in the table name channel 2, which is 1 counted from zero.
        EXPECT_EQ(m->channel, 1);
        EXPECT_EQ(m->data2, c.data2) << c.path << " " << c.value;
    }
    auto ctrl = KXNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [3]", true);
    // A number goes first so that there is a MIDI echo to keep. The text after it must leave that
    // message in place and not clear it.
    ctrl->echoNormalizedDouble(0.5);
    ctrl->echoStringVal("text");
    EXPECT_TRUE(std::holds_alternative<MIDIEchoMessage>(ctrl->echoMsg())) << "strings do not echo to MIDI";
    // This path names a channel but no kind of message known to the receiver, so no echo can be
    // built and the variant stays empty.
    auto other = KXNodeReceiver::createWithSrc("/MIDI/ch. 1/aftertouch", true);
    other->echoNormalizedDouble(0.5);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(other->echoMsg()));
    // The echo goes to the path without its "/OSC" part, and a colour is sent as one colour value,
    // not as four numbers.
    auto osc = KXNodeReceiver::createWithSrc("/OSC/echo/target", true);
    osc->echoColorVals(1, 0, 0, 1);
    auto echo = osc->echoMsg();
    auto* m = std::get_if<Ref<OSCMessage>>(&echo);
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)->address(), "/echo/target");
    EXPECT_EQ((*m)->value()->type(), OSCValueType::Color);
}

// Follows one echo from a port that is known by name but absent to the moment that port appears.
// The order matters: the message with a sender address has to arrive before echo is switched on,
// because the port is chosen from that address.
TEST_F(KXNodeReceiverEcho, EchoDestinationsResolveFromTheLastMessageAndSendWhenResolved) {
    std::string path = uniquePath("/OSC/echo");
    auto r = FloatNodeReceiver::createWithSrc(path, true);
    auto slider = FakeSlider::make();
    r->setDelegate(slider);
    // With the output absent the receiver can still name its port, which is what separates
    // echoOutPortName() from hasEchoOutPort() below.
    outputs->oscPresent = false;
    auto msg = message(path, {f(0.2)});
    msg->setTxAddress(0x7F000001, 7000);
    space()->dispatchMessage(msg);
    r->setEchoEnabled(true);
    EXPECT_EQ(r->echoOutPortName(), "Port A") << "chosen from the sender of the last message";
    EXPECT_FALSE(r->hasEchoOutPort());
    r->echoNormalizedDouble(0.7);
    EXPECT_TRUE(outputs->osc->sent.empty()) << "kept, not sent, while unresolved";

    // The two notifications enclose the change of outputs, one before and one after. On the second
    // the receiver looks for its port again and sends the value it kept, so the 0.7 goes out
    // without another echo call.
    KXNodeReceiver::sendOSCOutputsAboutToChangeNotification();
    outputs->oscPresent = true;
    KXNodeReceiver::sendOSCOutputsChangedNotification();
    ASSERT_EQ(outputs->osc->sent.size(), 1u) << "sent once when the output appears";
    EXPECT_FLOAT_EQ(outputs->osc->sent[0]->value()->floatValue(), 0.7f);
    // Once the port is resolved, an echo is sent as it is made, which brings the count from one to
    // two.
    r->echoNormalizedDouble(0.1);
    EXPECT_EQ(outputs->osc->sent.size(), 2u);

    auto legacy = KXNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [1]", false);
    // The short name "Out" is matched to the full port name "Dev Out" on loading, and the receiver
    // reports the full name from then on.
    legacy->loadSnapshot(Value::dictionary({{"src", "/MIDI/ch. 1/ctrl [1]"}, {"echNm", "Out"}}));
    EXPECT_EQ(legacy->echoOutPortName(), "Dev Out") << "the short name of an older snapshot";

    auto closed = KXNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [2]", true);
    // Disallowing echo comes first, and the two setters after it then have no effect: the name
    // stays empty, the flag stays off and the snapshot has no "echo" entry.
    closed->setEchoAllowed(false);
    closed->setEchoOutPortName("Dev Out");
    closed->setEchoEnabled(true);
    EXPECT_EQ(closed->echoOutPortName(), "");
    EXPECT_FALSE(closed->echoEnabled());
    EXPECT_FALSE(closed->createSnapshot().has("echo"));
}

TEST(KXNodeReceiver, EachDetectChoiceLearnsFromItsOwnSource) {
    // The pop-up's choices in item order, the learning state each starts and a source it
    // learns from.
    struct Case {
        ReceiverDetectKind kind;
        int32_t state;
        const char* notification;
    };
    // The row for All uses the key notification only as a sample, since that choice listens to
    // every source. The rows are in the order of the titles.
    const Case cases[] = {
        {ReceiverDetectKind::All, 0, KXKeyDetectNotification},
        {ReceiverDetectKind::MIDI, 1, KXMIDIDetectNotification},
        {ReceiverDetectKind::OSC, 2, KXOSCDetectNotification},
        {ReceiverDetectKind::DMX, 5, KXDMXDetectedNotification},
        {ReceiverDetectKind::Key, 3, KXKeyDetectNotification},
        {ReceiverDetectKind::Button, 4, KXButtonDetectNotification},
    };
    // A choice added to the pop-up without a row here makes the two counts differ and fails the
    // test.
    EXPECT_EQ(std::size(kReceiverDetectKindTitles), std::size(cases));
    int dmxStarts = 0;
    // Counts how often DMX detection is started. One start after the whole loop means that the DMX
    // choice starts it and All does not.
    KXNodeReceiver::dmxDetectStarter.install([&] { ++dmxStarts; });
    for (const Case& c : cases) {
        SCOPED_TRACE(kReceiverDetectKindTitles[int(c.kind)]);
        const std::string path = uniquePath("/MIDI/choice");
        auto node = space()->findNodeForAddress(path, true);
        auto r = KXNodeReceiver::createWithSrc(kNoSrcChosen, false);
        r->startDetect(c.kind);
        EXPECT_EQ(r->detectState(), c.state);
        EXPECT_TRUE(r->detectFlag());
        // All has no foreign source to refuse, so the check for being ignored applies to the other
        // choices only.
        if (c.kind != ReceiverDetectKind::All) {
            const std::string before = r->srcString();
            const bool midi = c.notification == std::string(KXMIDIDetectNotification);
            // Sends a notification the choice does not listen to: OSC for the MIDI choice and MIDI
            // for the rest.
            controlnotes::postDetect(midi ? KXOSCDetectNotification : KXMIDIDetectNotification, node);
            EXPECT_EQ(r->srcString(), before) << "another source is not learned";
        }
        // The node lies under "/MIDI" in every row, even for keys and DMX. The kind of
        // notification decides whether the receiver learns, and the node only supplies the path.
        controlnotes::postDetect(c.notification, node);
        EXPECT_EQ(r->srcString(), path);
    }
    EXPECT_EQ(dmxStarts, 1);
    // The starter is static and captures the local counter by reference, so it has to be removed
    // before the test returns.
    KXNodeReceiver::dmxDetectStarter.reset();

    auto r = KXNodeReceiver::createWithSrc(kNoSrcChosen, false);
    r->startDetect(ReceiverDetectKind(-1));  // nothing chosen in the pop-up
    EXPECT_FALSE(r->detectFlag());
}

// Outside hardware-learn mode the first event sets the source, enables the receiver and ends the
// learning. In that mode learning stays on, and each event replaces the source before it.
TEST(KXNodeReceiver, LearningTakesOneEventUnlessInHardwareLearnMode) {
    std::string first = uniquePath("/MIDI/learn"), second = uniquePath("/MIDI/learn");
    auto n1 = space()->findNodeForAddress(first, true);
    auto n2 = space()->findNodeForAddress(second, true);
    auto r = KXNodeReceiver::createWithSrc(kNoSrcChosen, false);

    r->startMIDIDetect();
    EXPECT_EQ(r->detectState(), 1);
    // Posting from another thread and joining it shows that the learn is complete when the post
    // returns, whichever thread the event came from.
    std::thread t([&] { controlnotes::postDetect(KXMIDIDetectNotification, n1); });
    t.join();
    EXPECT_EQ(r->srcString(), first);
    EXPECT_TRUE(r->enabled());
    EXPECT_FALSE(r->detectFlag()) << "one event outside hardware-learn mode";
    controlnotes::postDetect(KXMIDIDetectNotification, n2);
    EXPECT_EQ(r->srcString(), first);

    hardwarelearn::setHardwareLearnFlag(true);
    r->startAllDetects();
    // Two events of different kinds arrive in a row. The receiver takes n2 and then n1, and is
    // still learning afterwards.
    controlnotes::postDetect(KXOSCDetectNotification, n2);
    controlnotes::postDetect(KXKeyDetectNotification, n1);
    EXPECT_EQ(r->srcString(), first) << "the last event wins";
    EXPECT_TRUE(r->detectFlag());
    hardwarelearn::setHardwareLearnFlag(false);
    EXPECT_FALSE(r->detectFlag()) << "leaving hardware-learn mode stops every receiver's learning";
}

TEST(KXNodeReceiver, ASourceSetEndsAWaitingLearnAndEachChangeIsPosted) {
    const std::string picked = uniquePath("/MIDI/picked"), later = uniquePath("/MIDI/later");
    auto node = space()->findNodeForAddress(later, true);
    auto r = KXNodeReceiver::createWithSrc(kNoSrcChosen, false);
    int posted = 0;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(kReceiverDetectChangedNotification, r,
                                                                              [&](const Notification&) { ++posted; });

    r->startOSCDetect();
    EXPECT_TRUE(r->detectWaiting());
    EXPECT_EQ(posted, 1);
    // Setting the source stores the path and ends the learn together, and posts a single change:
    // the count goes from 1 to 2.
    r->setSrcString(picked);
    EXPECT_FALSE(r->detectFlag()) << "a source set by hand ends the learn";
    EXPECT_EQ(posted, 2);
    controlnotes::postDetect(KXOSCDetectNotification, node);
    EXPECT_EQ(r->srcString(), picked) << "a later message keeps the source set by hand";

    // Hardware-learn mode's learning goes on, and is not a waiting learn.
    hardwarelearn::setHardwareLearnFlag(true);
    r->startAllDetects();
    EXPECT_FALSE(r->detectWaiting());
    // The same two steps as above now end the other way: the source set by hand does not stop the
    // learning, so the event after it replaces that source.
    r->setSrcString(picked);
    EXPECT_TRUE(r->detectFlag());
    controlnotes::postDetect(KXOSCDetectNotification, node);
    EXPECT_EQ(r->srcString(), later);
    hardwarelearn::setHardwareLearnFlag(false);
    EXPECT_FALSE(r->detectFlag());
}

TEST(KXNodeReceiver, CallsDuringBroadcastsMayMakeAndDeleteReceivers) {
    // A delegate that, when its receiver binds, deletes another receiver and makes new ones:
    // the broadcast that binds it must not hold the registry lock while calling.
    class Churner : public Object, public KXNodeReceiverDelegateProtocol {
    public:
        void receiverEnableFlagChanged(const Ref<OSCNode>&) override {
            // The victim waits on the same path as the receiver being bound, so it is torn down in
            // the middle of the broadcast that concerns them both.
            if (victim) victim->prepareToBeDeleted();
            // Making a receiver adds it to the registry, which would block or upset the walk if
            // the broadcast still held the lock or relied on a fixed list.
            made.push_back(KXNodeReceiver::createWithSrc(uniquePath("/ds/made"), true));
        }
        void receivedOSCMessage(const Ref<OSCMessage>&, KXNodeReceiver*) override {}
        void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
        void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
        Ref<KXNodeReceiver> victim;
        std::vector<Ref<KXNodeReceiver>> made;
    };
    std::string path = uniquePath("/ds/churn");
    auto churner = std::make_shared<Churner>();
    auto r = KXNodeReceiver::createWithSrc(path, true);
    r->setDelegate(churner);
    // The victim must be in place before the node is announced, since the delegate reads it during
    // that call.
    churner->victim = KXNodeReceiver::createWithSrc(path, true);
    space()->findNodeForAddress(path, true);
    EXPECT_TRUE(r->enabled());
    EXPECT_TRUE(churner->victim->objectDeleted());
    EXPECT_EQ(churner->made.size(), 1u);
    // A different broadcast has to get through the registry too, now that receivers have joined
    // and left during the last one.
    KXNodeReceiver::sendMIDISetupChangedNotification();
}

// Four threads deliver to the node while this one renames it and rebinds the receiver. How many
// messages arrive depends on timing and is not checked; the test looks only at the state left at
// the end.
TEST(KXNodeReceiver, ConcurrentDispatchWhileTheNodeIsRenamedAndRebound) {
    std::string path = uniquePath("/OSC/busy");
    auto slider = FakeSlider::make();
    auto r = FloatNodeReceiver::createWithSrc(path, true);
    r->setDelegate(slider);
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            for (int k = 0; !stop && k < 100000; ++k) {
                // The lookup may find nothing between a rename and the next binding, hence the
                // null check. Messages go straight to the node found, so their fixed address need
                // not match its present path.
                if (auto node = space()->findNodeForAddress(r->srcString()))
                    node->dispatchMessage(message(path, {f(0.3)}));
            }
        });
    }
    std::string other = uniquePath("/OSC/busy");
    // The rename alternates every round and the new source repeats every three, so the two drift
    // apart: round 1 uses path for both, while round 2 renames to other and then sets path. Round
    // 199 ends on path.
    for (int k = 0; k < 200; ++k) {
        space()->renameAddress(r->srcString(), k % 2 ? path : other);
        r->setEnabled(false);
        r->setEnabled(true);
        r->setSrcString(k % 3 ? path : other);
    }
    stop = true;
    for (auto& s : senders) s.join();
    EXPECT_TRUE(r->enabled());
    // Exactly one entry means that none of the 200 rounds left an old binding behind or added a
    // second one.
    EXPECT_EQ(r->srcNode()->delegateCount(), 1u);
}

// Receivers bind to one node on two threads and are dropped without being torn down first.
// Binding looks at the node's other delegates; a receiver dropped meanwhile on the other thread
// is then held only by that look, and its teardown unbinds it from the same node.
TEST(KXNodeReceiver, ReceiversDroppedWhileOthersBindOnAnotherThreadUnbind) {
    std::string path = uniquePath("/OSC/crowd");
    auto node = space()->findNodeForAddress(path, true);
    // A deadlock would otherwise hang the whole run; the time limit turns it into a failure with
    // this message.
    testenv::finishWithin(std::chrono::seconds(60), "binding released a dropped receiver under a lock", [&] {
        auto churn = [&] {
            for (int k = 0; k < 5000; ++k) {
                // The receiver is dropped at the end of each round with no call to
                // prepareToBeDeleted(), so its release alone has to unbind it.
                auto r = FloatNodeReceiver::createWithSrc(path, true);
                EXPECT_EQ(r->srcNode(), node);
            }
        };
        std::thread other(churn);
        churn();
        other.join();
    });
    // Both threads together made 10000 receivers on this node, and none may remain among its
    // delegates.
    EXPECT_EQ(node->delegateCount(), 0u);
}

// A core that walks its own receivers in the order they were made reads ahead along a steady
// stride into the receivers made after them, which another thread may be writing: receivers
// made in a row lie at no one stride (no two steps from one to the next are the same), and each
// keeps its kind's alignment.
TEST(KXNodeReceiver, ReceiversMadeInARowLieAtNoOneStride) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator lays blocks out in size classes of its own";
#endif
    struct Kind {
        std::function<Ref<KXNodeReceiver>(const std::string&)> make;
        size_t alignment;
    };
    const Kind kinds[] = {
        {[](const std::string& path) { return KXNodeReceiver::createWithSrc(path, true); }, alignof(KXNodeReceiver)},
        {[](const std::string& path) -> Ref<KXNodeReceiver> { return FloatNodeReceiver::createWithSrc(path, true); },
         alignof(FloatNodeReceiver)},
    };
    for (size_t kind = 0; kind < std::size(kinds); ++kind) {
        constexpr int kReceivers = 47;
        std::vector<Ref<KXNodeReceiver>> receivers;
        // Keeping all the receivers alive stops the allocator from reusing a block within the row,
        // so each address is new.
        for (int i = 0; i < kReceivers; ++i) receivers.push_back(kinds[kind].make(uniquePath("/OSC/row")));
        std::string steps;
        int repeated = 0;
        std::vector<intptr_t> step;
        for (size_t i = 0; i < receivers.size(); ++i) {
            const auto at = reinterpret_cast<intptr_t>(receivers[i].get());
            EXPECT_EQ(uintptr_t(at) % kinds[kind].alignment, 0u) << "kind " << kind << ", receiver " << i;
            if (i == 0) continue;
            step.push_back(at - reinterpret_cast<intptr_t>(receivers[i - 1].get()));
            const size_t n = step.size();
            // A step counts as repeated when it equals the two before it: 400, 400, 432 adds
            // nothing, while 400, 400, 400 adds one.
            const bool same = n >= 3 && step[n - 1] == step[n - 2] && step[n - 2] == step[n - 3];
            repeated += same;
            steps += (same ? " *" : " ") + std::to_string(step.back());
        }
        EXPECT_EQ(repeated, 0) << "kind " << kind
                               << ", steps from one receiver to the next (* the same as the two before):" << steps;
    }
}

TEST(KXNodeReceiver, ReceiversTornDownAtTheQuitLeaveTheRegistryWithoutAWalk) {
    const Ref<MutNRLockArray<KXNodeReceiver>>& registry = KXNodeReceiver::receiverRegistry();
    std::vector<Ref<KXNodeReceiver>> made;
    // Enough that leaving one by one would purge the registry on the way.
    const size_t count = 3 * registry->lockCount() + 300;
    // With 100 receivers already registered this makes 3 * 100 + 300 = 600, so those torn down
    // below far outnumber the ones that stay.
    for (size_t i = 0; i < count; ++i) made.push_back(KXNodeReceiver::createWithSrc(uniquePath("/ds/quit"), true));
    // One still held when the quit ends, as an object another one keeps may be.
    Ref<KXNodeReceiver> held = made.back();
    // Taken under the lock after the last receiver has joined, so any difference later comes from
    // the teardown and not from making them.
    const size_t visits = registry->writeLocked([&] { return registry->holderVisits(); });
    {
        basics::FinalTeardown quit;
        for (const Ref<KXNodeReceiver>& r : made) r->prepareToBeDeleted();
        // Drops every receiver but the one also kept in held, while the quit is still in force.
        made.clear();
        EXPECT_EQ(registry->writeLocked([&] { return registry->holderVisits(); }), visits)
            << "no purge walks the registry while the quit tears receivers down";
    }
    // The last receiver is released after the quit object has gone, so its memory is freed under
    // the ordinary rules although it was torn down during the quit.
    held.reset();
    // Receivers made afterwards, at addresses the gone ones may have had, join and leave as usual.
    for (int i = 0; i < 50; ++i) {
        Ref<KXNodeReceiver> r = KXNodeReceiver::createWithSrc(uniquePath("/ds/after"), true);
        EXPECT_TRUE(registry->lockContainsIdenticalPtr(r.get()));
        r->prepareToBeDeleted();
        EXPECT_FALSE(registry->lockContainsIdenticalPtr(r.get()));
    }
}
