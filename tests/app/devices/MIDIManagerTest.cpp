/*
 * Checks how the MIDI manager turns raw bytes into values on address space nodes, and how outgoing
 * messages become bytes. The fixture gives the manager an in-memory backend and an address space
 * of its own; bytes injected at the source "Pad" are read back as node values, and sent bytes are
 * read from the backend's record. The manager owns the backend, so the pointer kept by the tests
 * is good only while the manager lives. Several tests also touch process-wide state, such as the
 * user defaults, the 14-bit setting and the shared outputs, which outlasts the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "DevicesTestSupport.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/control/senders/MIDISender.h"
#include "app/devices/DeviceOutputs.h"
#include "app/devices/J5MIDIManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/LoopbackMIDIBackend.h"

namespace {
class MIDIManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto b = std::make_unique<midi::LoopbackMIDIBackend>();
        // The plain pointer must be taken before the move below hands the backend to the manager.
        backend = b.get();
        // Source and destination are added before the manager is made, so it finds them when it
        // starts. They share a name because the default echo destination is looked up by the
        // source's name.
        backend->addSource({"Pad", "Pad", "Pad"});
        backend->addDestination({"Pad", "Pad", "Pad"});
        space = OSCAddressSpace::make();
        manager = J5MIDIManager::make(std::move(b), space);
    }
    void TearDown() override { manager->prepareToBeDeleted(); }
    // Answers -1 when the node does not exist or has received nothing. The values expected here
    // are 0 or more, so a missing value cannot pass for a real 0.
    double lastValue(const std::string& path) {
        auto node = space->findNodeForAddress(path);
        if (!node || !node->lastReceivedValue()) return -1;
        return node->lastReceivedValue()->calculateDoubleValue();
    }
    midi::LoopbackMIDIBackend* backend = nullptr;
    Ref<OSCAddressSpace> space;
    Ref<J5MIDIManager> manager;
};
}  // namespace

TEST_F(MIDIManagerTest, EveryKindReachesItsNode) {
    std::vector<Ref<OSCNode>> detected;
    // A detection must name the very node that received the value, not just one with the same
    // address.
    auto token = NotificationCenter::defaultCenter().addObserver(
        KXMIDIDetectNotification, nullptr,
        [&](const Notification& n) { detected.push_back(controlnotes::detectedNode(n)); });
    backend->inject("Pad", {0x90, 60, 127});
    auto note = space->findNodeForAddress("/MIDI/ch. 1/note [60]");
    ASSERT_TRUE(note);
    EXPECT_DOUBLE_EQ(lastValue("/MIDI/ch. 1/note [60]"), 1.0);
    EXPECT_EQ(note->lastReceivedMessage()->msgInfo(), "Pad");
    ASSERT_EQ(detected.size(), 1u);
    EXPECT_EQ(detected[0], note);

    // Channel messages carry the channel in the low four bits, counted from 0, so 0xB2 lands on
    // ch. 3. Clock, start, stop and song position have no channel and go under the source's name.
    // Song position comes low half first: 1 + (1 << 7) = 129.
    const struct {
        std::vector<uint8_t> bytes;
        const char* path;
        double value;
    } cases[] = {
        {{0x80, 60, 64}, "/MIDI/ch. 1/note [60]", 0},
        {{0xB2, 7, 127}, "/MIDI/ch. 3/ctrl [7]", 1.0},
        {{0xB2, 39, 0}, "/MIDI/ch. 3/ctrl [39]", 0},  // the fine half of a 14-bit controller
        {{0xCF, 127}, "/MIDI/ch. 16/pgm.chg.", 1.0},
        {{0xE0, 0x7F, 0x7F}, "/MIDI/ch. 1/pitch wheel", 1.0},
        {{0xD0, 0}, "/MIDI/ch. 1/channel pressure", 0},
        {{0xF8}, "/MIDI/Pad/clock", 1},
        {{0xFA}, "/MIDI/Pad/start", 1},
        {{0xFC}, "/MIDI/Pad/stop", 1},
        {{0xF2, 1, 1}, "/MIDI/Pad/songpos", 129},
    };
    // The cases follow the note struck above, so the 0 for note 60 proves that the release, even
    // with velocity 64, replaced the earlier 1.0.
    for (const auto& c : cases) {
        backend->inject("Pad", c.bytes);
        EXPECT_DOUBLE_EQ(lastValue(c.path), c.value) << c.path;
    }
    // Timecode: a whole set of quarter frames for 00:00:10:00 at 30 fps.
    const int nibbles[8] = {0, 0, 10, 0, 0, 0, 0, 3 << 1};
    for (int i = 0; i < 8; ++i) backend->inject("Pad", {0xF1, uint8_t((i << 4) | nibbles[i])});
    // Sending a full set takes two frames, so the time it carries is two frames old when the last
    // piece arrives, and 2 / 30 is added.
    EXPECT_DOUBLE_EQ(lastValue("/MIDI/Pad/MTC"), 10 + 2 / 30.0);
    NotificationCenter::defaultCenter().removeObserver(token);
}

// The fine half of a controller below 32 arrives as that number plus 32, so 39 completes 7. Coarse
// 100 and fine 16 give 12816 of 16383, about 0.782.
TEST_F(MIDIManagerTest, FourteenBitControllersJoinTheirHalvesWhileTheSettingIsOn) {
    KXMIDIFourteenBitCCs = true;
    backend->inject("Pad", {0xB0, 7, 100});  // coarse: the fine half reads as 0
    EXPECT_DOUBLE_EQ(lastValue("/MIDI/ch. 1/ctrl [7]"), (100 << 7) / 16383.0);
    backend->inject("Pad", {0xB0, 39, 16});  // fine half of controller 7
    EXPECT_DOUBLE_EQ(lastValue("/MIDI/ch. 1/ctrl [7]"), ((100 << 7) | 16) / 16383.0);
    EXPECT_FALSE(space->findNodeForAddress("/MIDI/ch. 1/ctrl [39]"));
    // No coarse half came on this channel, so it counts as 0 and the value is 127 of 16383.
    // Channel 1's coarse 100 must not leak in.
    backend->inject("Pad", {0xB1, 39, 127});  // another channel has its own coarse halves
    EXPECT_DOUBLE_EQ(lastValue("/MIDI/ch. 2/ctrl [7]"), 127 / 16383.0);
    backend->inject("Pad", {0xB0, 64, 127});  // controllers from 64 stay 7-bit
    EXPECT_DOUBLE_EQ(lastValue("/MIDI/ch. 1/ctrl [64]"), 1.0);
    // With the setting off, 39 is a controller of its own again and 7 keeps the last value it had.
    KXMIDIFourteenBitCCs = false;
    backend->inject("Pad", {0xB0, 39, 127});
    EXPECT_DOUBLE_EQ(lastValue("/MIDI/ch. 1/ctrl [39]"), 1.0);
    EXPECT_DOUBLE_EQ(lastValue("/MIDI/ch. 1/ctrl [7]"), ((100 << 7) | 16) / 16383.0);
}

TEST_F(MIDIManagerTest, DedicatedInputReachesOnlyItsNode) {
    // The key is the usual address without its /MIDI part, and the value is the name of the node
    // under /Dedicated MIDI that takes over.
    manager->setDedicatedSourcesDict({{"/ch. 1/ctrl [1]", Value("Ded. MIDI 2")}});
    auto dedicated = space->findNodeForAddress("/Dedicated MIDI/Ded. MIDI 2", true);
    int dedicatedNotes = 0, detects = 0;
    auto t1 = NotificationCenter::defaultCenter().addObserver(KXMIDIDedicatedNotification, nullptr,
                                                              [&](const Notification&) { ++dedicatedNotes; });
    auto t2 = NotificationCenter::defaultCenter().addObserver(KXMIDIDetectNotification, nullptr,
                                                              [&](const Notification&) { ++detects; });
    backend->inject("Pad", {0xB0, 1, 127});
    EXPECT_DOUBLE_EQ(lastValue("/Dedicated MIDI/Ded. MIDI 2"), 1.0);
    // A dedicated input must not create its ordinary node, and it posts the dedicated notification
    // instead of the detection.
    EXPECT_FALSE(space->findNodeForAddress("/MIDI/ch. 1/ctrl [1]"));
    EXPECT_EQ(dedicatedNotes, 1);
    EXPECT_EQ(detects, 0);
    EXPECT_EQ(manager->getUniqueDedicatedName(), "Ded. MIDI 3");
    NotificationCenter::defaultCenter().removeObserver(t1);
    NotificationCenter::defaultCenter().removeObserver(t2);
}

TEST_F(MIDIManagerTest, NoteNamesAndEchoDestination) {
    // The octave is the note divided by 12, less 2: 60 / 12 - 2 = 3 gives C3, while 127 gives
    // octave 8 with remainder 7, a G.
    const std::pair<int, const char*> names[] = {{0, "C-2"}, {12, "C-1"}, {24, "C0"},
                                                 {35, "B0"}, {60, "C3"},  {127, "G8"}};
    for (auto [n, name] : names) EXPECT_EQ(J5MIDIManager::naturalNameForMIDINoteValue(n), name);
    EXPECT_EQ(manager->defaultEchoDestNameForSrcNamed("Pad"), "Pad");
    EXPECT_EQ(manager->defaultEchoDestNameForSrcNamed(""), "");
}

namespace {
// Leaves the poll from inside its own callback, which changes the manager's set of pollers while
// that set is being served. The counter is atomic because the callback may run on another thread
// than the test reading it.
class SelfRemovingPoller : public Object, public MIDIPollable {
public:
    void bang() override {
        ++bangs;
        if (auto m = manager.lock()) m->unregisterForPoll(this);
    }
    // Weak, so that a registered poller does not keep the manager alive.
    WeakRef<J5MIDIManager> manager;
    std::atomic<int> bangs{0};
};
}  // namespace

TEST_F(MIDIManagerTest, APollerMayUnregisterItselfFromItsBang) {
    auto poller = makeObject<SelfRemovingPoller>();
    poller->manager = manager;
    NotificationCenter::defaultCenter().post(KXMIDIRegisterForPollNotification, poller);
    ASSERT_TRUE(devtest::waitFor([&] { return poller->bangs.load() >= 1; }));
    // Leaves time for further polls; the count staying at 1 shows that the removal took effect at
    // once.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(poller->bangs.load(), 1);
}

// Listeners must hear that a change is coming before they hear that it is done, and by then the
// new destination can be found.
TEST_F(MIDIManagerTest, SetupChangesAreBracketed) {
    std::vector<std::string> seen;
    auto t1 = NotificationCenter::defaultCenter().addObserver(KXMIDISetupAboutToChangeNotification, nullptr,
                                                              [&](const Notification& n) { seen.push_back(n.name); });
    auto t2 = NotificationCenter::defaultCenter().addObserver(JEXO5MIDISetupChangedNotification, nullptr,
                                                              [&](const Notification& n) { seen.push_back(n.name); });
    backend->addDestination({"Synth", "Synth", "Synth"});
    EXPECT_EQ(seen,
              (std::vector<std::string>{KXMIDISetupAboutToChangeNotification, JEXO5MIDISetupChangedNotification}));
    EXPECT_TRUE(manager->findDestNodeWithFullName("Synth"));
    NotificationCenter::defaultCenter().removeObserver(t1);
    NotificationCenter::defaultCenter().removeObserver(t2);
}

TEST_F(MIDIManagerTest, SendersEmitMaskedBytesToTheDestinationAndTheVirtualPort) {
    auto outputs = devices::DeviceOutputs::make(manager, nullptr, nullptr);
    SenderOutputs::setShared(outputs);
    auto dests = outputs->midiDestinations();
    ASSERT_EQ(dests.size(), 1u);
    // Each number is cut to its field: channel 20 & 0x0F = 4 gives 0x94, 200 becomes 72 and 300
    // becomes 44.
    dests[0]->sendMsg(KXMIDIMessage::createFromVals(0x90, 20, 200, 300));
    // Channel kept to 4 bits, data bytes to 7: no byte can pose as a status.
    EXPECT_EQ(backend->sentTo("Pad"), (std::vector<uint8_t>{0x94, 200 & 0x7F, 300 & 0x7F}));

    backend->clearSent();
    auto sender = MIDISender::make();
    sender->setSenderType(4);
    sender->setCtrl(7);
    sender->switchToOutPortAtIndex(0);
    // The second message repeats the first and is dropped, while the changed value 65 goes out.
    // Both ports therefore hold two messages, not three.
    sender->sendMIDI(KXMIDIMessage::createFromVals(0xB0, 0, 7, 64), false);
    sender->sendMIDI(KXMIDIMessage::createFromVals(0xB0, 0, 7, 64), false);
    sender->sendMIDI(KXMIDIMessage::createFromVals(0xB0, 0, 7, 65), false);
    EXPECT_EQ(backend->sentTo("Pad"), (std::vector<uint8_t>{0xB0, 7, 64, 0xB0, 7, 65}));
    EXPECT_EQ(backend->sentTo(J5MIDIManager::sendingNodeName()), backend->sentTo("Pad"));
    sender->prepareToBeDeleted();
    SenderOutputs::setShared(nullptr);
}

TEST_F(MIDIManagerTest, LegacyDedicationsCountChannelsFromOne) {
    auto& d = UserDefaults::standard();
    // The current dictionary is removed so that loading turns to the one under the older key,
    // whose channels count from 0.
    d.removeObjectForKey("_MIDIDedicatedDict");
    d.setObject("MIDIDedicatedDict", Value::dictionary({{"/ch. 0/note [60]", Value("Ded. MIDI 2")}}));
    manager->loadDedicatedFromDefaults();
    const auto dict = manager->dedicatedSourcesDict();
    ASSERT_EQ(dict.size(), 1u);
    EXPECT_EQ(dict.begin()->first, "/ch. 1/note [60]");
    backend->inject("Pad", {0x90, 60, 127});
    EXPECT_DOUBLE_EQ(lastValue("/Dedicated MIDI/Ded. MIDI 2"), 1.0);
    d.removeObjectForKey("MIDIDedicatedDict");
}

// Keys a hand-edited defaults file may hold load at every launch: a number past any channel
// keeps its key, a long key is read in one pass.
TEST_F(MIDIManagerTest, LegacyDedicationKeysOfAnyLengthOrNumberLoad) {
    const std::string letters(100000, 'a');
    // The number before the second slash goes up by one if the result still fits a 32-bit int:
    // 2147483646 becomes 2147483647, which itself can go no higher and stays. A part without a
    // number is left alone.
    const std::pair<std::string, std::string> cases[] = {
        {"Ch 99999999999999999999/Note", "Ch 99999999999999999999/Note"},
        {"/ch. 2147483647/note [60]", "/ch. 2147483647/note [60]"},
        {"/ch. 2147483646/note [60]", "/ch. 2147483647/note [60]"},
        {"/" + letters + " 0/note", "/" + letters + " 1/note"},
        {"/" + letters + "/note", "/" + letters + "/note"},
    };
    auto& d = UserDefaults::standard();
    d.removeObjectForKey("_MIDIDedicatedDict");
    for (const auto& [key, loaded] : cases) {
        // Shows just the start of the key, since two of them are over 100000 characters long.
        SCOPED_TRACE(key.substr(0, 40));
        d.setObject("MIDIDedicatedDict", Value::dictionary({{key, Value(1)}}));
        manager->loadDedicatedFromDefaults();
        const auto dict = manager->dedicatedSourcesDict();
        ASSERT_EQ(dict.size(), 1u);
        EXPECT_EQ(dict.begin()->first, loaded);
        // Clears what may be stored under the current key, so the next case is again loaded from
        // the older one.
        d.removeObjectForKey("_MIDIDedicatedDict");
    }
    d.removeObjectForKey("MIDIDedicatedDict");
}
