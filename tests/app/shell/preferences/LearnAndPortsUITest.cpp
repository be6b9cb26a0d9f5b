// Dedicated MIDI and OSC sources learnt from the next incoming message, renamed and removed;
// OSC port numbers and dedicated keys as they are typed into the tables.

#include <thread>

#include "app/control/ground/ControlNotifications.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/net/Sockets.h"
#include "tests/app/shell/preferences/PrefsTestSupport.h"

namespace {

using LearnTest = PrefsFixture;

// The join makes the order of two calls in a row certain and lets the lambda capture by reference,
// since this frame outlives the thread. The calling thread is blocked meanwhile, so when the main
// thread calls, whatever the post queues for it is still waiting on return.
void postFromThread(const char* name, const Ref<OSCNode>& node) {
    std::thread([&] { controlnotes::postDetect(name, node); }).join();
}

TEST_F(LearnTest, MIDILearnTakesTheFirstMessageOnTheMainThread) {
    auto midi = pane<J5MIDIPrefsController>(kMIDI);
    midi->createNewPressed(nullptr);
    // Two receive threads report before the main thread runs: nothing changes on theirs.
    auto first = space->findNodeForAddress("/MIDI/Pad/ch. 1/cc/7", true);
    auto second = space->findNodeForAddress("/MIDI/Pad/ch. 2/note/60", true);
    postFromThread(KXMIDIDetectNotification, first);
    postFromThread(KXMIDIDetectNotification, second);
    // The main queue has not run since the two posts. An entry here would mean that a receive
    // thread had changed the dictionary itself.
    EXPECT_TRUE(midiManager->dedicatedSourcesDict().empty());
    EXPECT_TRUE(space->findNodeForAddress("/MIDI/Pad/ch. 1/cc/7"));

    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !midiManager->dedicatedSourcesDict().empty(); }, 5));
    // The predicate is never true, so the queue runs for the whole tenth of a second. The second
    // report gets its chance to be handled, and the single entry below then means it was ignored,
    // not that it was still waiting.
    dispatch::runMainQueueUntil([] { return false; }, 0.1);
    const Value::Dictionary dict = midiManager->dedicatedSourcesDict();
    ASSERT_EQ(dict.size(), 1u);
    // The key is the source address without its "/MIDI" part: "/MIDI/Pad/ch. 1/cc/7" is kept as
    // "/Pad/ch. 1/cc/7". The value is the name the node has under "/Dedicated MIDI".
    EXPECT_EQ(dict.begin()->first, "/Pad/ch. 1/cc/7");
    EXPECT_EQ(dict.begin()->second, Value("Ded. MIDI 2"));
    // The comparison is with the node created above, so learning has to move that very node and
    // not make another at the new address. The node that lost keeps its place.
    EXPECT_EQ(space->findNodeForAddress("/Dedicated MIDI/Ded. MIDI 2"), first);
    EXPECT_EQ(space->findNodeForAddress("/MIDI/Pad/ch. 2/note/60"), second);
    EXPECT_FALSE(midi->dedicated->learning());
    EXPECT_EQ(afterRestart("_MIDIDedicatedDict"), Value(dict));

    // Renaming, then removing, moves the node with the name and back home.
    midi->dedicated->editName(0, "Fader");
    EXPECT_EQ(space->findNodeForAddress("/Dedicated MIDI/Fader"), first);
    // An empty name is refused and the row keeps "Fader".
    midi->dedicated->editName(0, "");
    EXPECT_EQ(midi->dedicated->rows()[0].publishedName, "Fader");
    midi->dedicated->deleteRow(0);
    EXPECT_EQ(space->findNodeForAddress("/MIDI/Pad/ch. 1/cc/7"), first);
    EXPECT_TRUE(midiManager->dedicatedSourcesDict().empty());
}

TEST_F(LearnTest, ClosingTheWindowCancelsAPendingLearn) {
    auto osc = pane<J5OSCPrefsController>(kOSC);
    osc->createNewDedicatedPressed(nullptr);
    EXPECT_TRUE(prefs->windowShouldClose(prefs->window().get()));
    postFromThread(KXOSCDetectNotification, space->findNodeForAddress("/OSC/late", true));
    // Nothing is expected to happen, so there is no condition to wait for. The queue runs for the
    // full 0.2 seconds to give a learn that was still pending time to show itself.
    dispatch::runMainQueueUntil([] { return false; }, 0.2);
    EXPECT_TRUE(oscManager->dedicatedSourcesDict().empty());
}

TEST_F(LearnTest, OSCLearnSkipsDedicatedAddressesAndKeysGetOneLeadingSlash) {
    auto osc = pane<J5OSCPrefsController>(kOSC);
    osc->createNewDedicatedPressed(nullptr);
    postFromThread(KXOSCDetectNotification, space->findNodeForAddress("/OSC/fader/1", true));
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !oscManager->dedicatedSourcesDict().empty(); }, 5));
    osc->createNewDedicatedPressed(nullptr);
    // The same address again keeps the learn waiting; a new one ends it.
    auto again = space->findNodeForAddress("/OSC/fader/1", true);
    // The node is handed over directly, without a notification, so the outcome can be checked on
    // the next line without running the queue.
    osc->dedicated->takeDetectedNode(again);
    EXPECT_TRUE(osc->dedicated->learning());
    osc->dedicated->takeDetectedNode(space->findNodeForAddress("/OSC/fader/2", true));
    EXPECT_FALSE(osc->dedicated->learning());
    EXPECT_EQ(oscManager->dedicatedSourcesDict().size(), 2u);

    // Typed keys are put into one form: a missing leading slash is added, a trailing one dropped
    // and doubled ones joined. So "knob/3/" becomes "/knob/3" and "//knob//4" becomes "/knob/4".
    const std::pair<const char*, const char*> typed[] = {{"knob/3/", "/knob/3"}, {"//knob//4", "/knob/4"}};
    for (auto [text, key] : typed) {
        osc->dedicated->editKey(0, text);
        EXPECT_TRUE(oscManager->dedicatedSourcesDict().count(key)) << text;
    }
    // The typed text differs from the other key by its last slash, so the clash only shows once
    // the slashes are put right. Two entries afterwards mean that neither row overwrote the other.
    osc->dedicated->editKey(0, "/fader/2/");  // another row's key: refused
    EXPECT_EQ(oscManager->dedicatedSourcesDict().size(), 2u);
    EXPECT_TRUE(oscManager->dedicatedSourcesDict().count("/knob/4"));
    EXPECT_EQ(afterRestart("OSCDedicatedDict"), Value(oscManager->dedicatedSourcesDict()));
}

TEST_F(LearnTest, PortNumbersOutsideTheRangeAreRefused) {
    auto osc = pane<J5OSCPrefsController>(kOSC);
    // The counts before the additions are the indexes of the new ports, however many were there
    // already.
    const size_t ins = oscManager->inputs().size(), outs = oscManager->outputs().size();
    osc->createNewInPortPressed(nullptr);
    osc->createNewOutPortPressed(nullptr);
    ASSERT_EQ(oscManager->inputs().size(), ins + 1);
    ASSERT_EQ(oscManager->outputs().size(), outs + 1);
    const long in = long(ins), out = long(outs);
    // The number given to a new input port is not assumed, so it is read here and compared later.
    // A new output port is expected to start at 1234.
    const uint16_t inPort = oscManager->inputs()[ins]->port();
    auto inCol = column(osc->inPortTableView, "port");
    auto outCol = column(osc->outPortTableView, "port");
    const Value stored = afterRestart("OSCOutPortArray");
    // Cut to 16 bits, 70000 would turn into 4464 and -1 into 65535, both plausible ports, so the
    // range has to be checked before the number is narrowed. Zero, text after the digits and a
    // fraction are refused as well.
    for (const Value& bad : {Value(int64_t(70000)), Value(int64_t(-1)), Value(int64_t(0)), Value("80x"), Value(12.5)}) {
        osc->setObjectValue(osc->inPortTableView.get(), inCol, in, bad);
        osc->setObjectValue(osc->outPortTableView.get(), outCol, out, bad);
        EXPECT_EQ(oscManager->inputs()[size_t(in)]->port(), inPort) << bad.toString();
        EXPECT_EQ(oscManager->outputs()[size_t(out)]->port(), 1234) << bad.toString();
    }
    EXPECT_EQ(afterRestart("OSCOutPortArray"), stored);
    // The highest port number is accepted, and as text, so the refusal of "80x" above is not a
    // refusal of strings as such.
    osc->setObjectValue(osc->outPortTableView.get(), outCol, out, Value("65535"));
    EXPECT_EQ(oscManager->outputs()[size_t(out)]->port(), 65535);
    osc->setObjectValue(osc->outPortTableView.get(), column(osc->outPortTableView, "address"), out,
                        Value("not an address"));
    EXPECT_EQ(oscManager->outputs()[size_t(out)]->addressString(), "127.0.0.1");
}

// An output port's edit is announced to the port users, about to change and changed, outputs
// first; an input port's edit is not.
TEST_F(LearnTest, OutputPortEditsPostFourNoticesAndInputEditsNone) {
    auto osc = pane<J5OSCPrefsController>(kOSC);
    osc->createNewInPortPressed(nullptr);
    osc->createNewOutPortPressed(nullptr);
    std::vector<std::string> posted;
    std::vector<NotificationToken> tokens;
    // Each observer captures its name by value because the loop variable changes, and the list by
    // reference so that all four add to one sequence in order of arrival.
    for (const char* name : {"OSCOutPortsAboutToChangeNotification", "OSCInPortsAboutToChangeNotification",
                             "OSCOutPortsChangedNotification", "OSCInPortsChangedNotification"})
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&posted, name](const Notification&) { posted.push_back(name); }));
    osc->setObjectValue(osc->inPortTableView.get(), column(osc->inPortTableView, "label"),
                        long(oscManager->inputs().size() - 1), Value("in"));
    EXPECT_TRUE(posted.empty());
    osc->setObjectValue(osc->outPortTableView.get(), column(osc->outPortTableView, "label"),
                        long(oscManager->outputs().size() - 1), Value("out"));
    // Comparing the whole vector checks the order and also that each notice came exactly once.
    EXPECT_EQ(posted,
              (std::vector<std::string>{"OSCOutPortsAboutToChangeNotification", "OSCInPortsAboutToChangeNotification",
                                        "OSCOutPortsChangedNotification", "OSCInPortsChangedNotification"}));
    // The observers hold a reference to the local list, so they must be gone before the test
    // returns.
    for (auto& t : tokens) NotificationCenter::defaultCenter().removeObserver(t);
}

// A stored input port that another socket holds: one log line, the OSC pane names it as not
// open, and the setting survives the next save.
TEST_F(LearnTest, AnInputPortHeldElsewhereIsLoggedShownAndKept) {
    // Port 0 lets the system pick a free port. The socket stays bound while the ports are loaded,
    // which is what makes the stored port impossible to open.
    std::optional<net::UDPSocket> holder = net::UDPSocket::bind(net::kLoopback, 0);
    ASSERT_TRUE(holder);
    const uint16_t held = holder->localPort();
    UserDefaults::standard().setObject(
        "OSCInPortSnapshotArray2",
        Value::array({Value::dictionary({{"portLabel", Value("held")}, {"port", Value(int(held))}})}));
    // The capture has to exist before the load, since the line it looks for is logged there.
    logging::Capture log;
    oscManager->loadPortsFromDefaults();
    ASSERT_EQ(oscManager->inputs().size(), 1u);
    // A port that cannot be opened still becomes an entry in the list with its number. That is
    // what lets the pane name it and the next save write it back.
    EXPECT_FALSE(oscManager->inputs()[0]->isOpen());
    EXPECT_EQ(oscManager->inputs()[0]->port(), held);
    EXPECT_TRUE(log.contains("OSC input port " + std::to_string(held) + " (held) is not open"));
    auto osc = pane<J5OSCPrefsController>(kOSC);
    dispatch::drainMainQueue();
    EXPECT_NE(osc->inPortStatusField->stringValue().find(std::to_string(held)), std::string::npos)
        << osc->inPortStatusField->stringValue();
    oscManager->savePortsToDefaults();
    const Value kept = afterRestart("OSCInPortSnapshotArray2");
    ASSERT_TRUE(kept.isArray() && kept.asArray().size() == 1u);
    EXPECT_EQ(kept.asArray()[0]["port"].toInt(), held);

    // Once the port is free again, retyping it opens it and the status line empties.
    holder.reset();
    // The number typed is the one the port already has. An edit that changes nothing must
    // therefore still try to open a closed port.
    osc->setObjectValue(osc->inPortTableView.get(), column(osc->inPortTableView, "port"), 0, Value(int64_t(held)));
    dispatch::drainMainQueue();
    ASSERT_EQ(oscManager->inputs().size(), 1u);
    EXPECT_TRUE(oscManager->inputs()[0]->isOpen());
    EXPECT_EQ(oscManager->inputs()[0]->portLabel(), "held");
    EXPECT_EQ(osc->inPortStatusField->stringValue(), "");
    // The stored list is removed so that a later load does not find this port.
    UserDefaults::standard().removeObjectForKey("OSCInPortSnapshotArray2");
}

TEST_F(LearnTest, StatusTextListsTheServerAddresses) {
    // When the server is not running the address list and the port play no part in the text.
    EXPECT_EQ(J5OSCPrefsController::statusText(false, {"127.0.0.1"}, 5678), "Not Running.");
    EXPECT_EQ(J5OSCPrefsController::statusText(true, {"127.0.0.1"}, 5678),
              "Server Address:\n\nhttp://127.0.0.1:5678\n\n\nInteractive HTML Interface:\n\n"
              "http://127.0.0.1:5678/index.html?HTML\n");
    EXPECT_EQ(J5OSCPrefsController::statusText(true, {}, 1), "Server Address:\n\n\n\nInteractive HTML Interface:\n\n");
    // Finding the text at position 0 tests how it begins: two addresses turn the heading into the
    // plural.
    EXPECT_EQ(J5OSCPrefsController::statusText(true, {"a", "b"}, 1).rfind("Server Addresses:", 0), 0u);
}

}  // namespace
