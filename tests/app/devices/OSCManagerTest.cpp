/*
 * Sends OSC to a J5OSCManager, either as datagrams to its loopback input port or as messages
 * handed straight to receivedOSCMessage, and checks the nodes, delegates, counters and log lines
 * that result. A datagram is decoded, held if its bundle's time tag lies ahead, and then
 * dispatched to a node: plain addresses land under /OSC, where a node is made if needed, while
 * /JEXO and /OSCQUERY addresses keep their own roots. The input reads on its own thread, so tests
 * that use the socket wait for a condition before they check, whereas direct calls can be checked
 * at once. Delegates have to be attached before the message is sent, since they record only what
 * arrives later.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "DevicesTestSupport.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/devices/J5OSCManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/OSCPacket.h"

namespace {
// Gives each test an address space, a manager over it and one open input on loopback.
// OSCTimeTagTest reuses all of it and replaces only the clock.
class OSCManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        space = OSCAddressSpace::make();
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortBase = devtest::freeUDPPort();
        // The virtual call works because SetUp runs after construction; from a constructor it
        // would miss the derived fixture's clock.
        o.clock = clock();
        manager = J5OSCManager::make(space, o);
        // Another process can take the free port between finding it and binding it, so a failed
        // attempt is repeated with a new port, up to 20 times.
        for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "test");
        ASSERT_TRUE(input);
    }
    // Runs before any fixture member is destroyed, so the clock, which reads a member of the
    // derived fixture, is still valid while the manager shuts down.
    void TearDown() override { manager->prepareToBeDeleted(); }
    // What bundles' time tags are read against (none: the system clock).
    virtual J5OSCInPort::Clock clock() { return nullptr; }
    // Runs the oscsend command line tool, which must be installed. The arguments pass through a
    // shell unquoted. A failed ASSERT leaves only this helper, not the calling test.
    void oscsend(const std::string& args) {
        const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " " + args;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    Ref<OSCAddressSpace> space;
    Ref<J5OSCManager> manager;
    Ref<J5OSCInPort> input;
};

// One message with one float, not wrapped in a bundle, so it carries no time tag.
std::vector<uint8_t> encoded(const std::string& address, float v) {
    auto m = OSCMessage::createWithAddress(address);
    m->addFloat(v);
    return oscpacket::encodeMessage(*m);
}
}  // namespace

TEST_F(OSCManagerTest, MessagesFromOscsendMoveTheirNodes) {
    auto opacity = space->findNodeForAddress("/OSC/layer/1/opacity", true);
    auto recorder = std::make_shared<devtest::Recorder>();
    opacity->addDelegate(recorder);
    oscsend("/layer/1/opacity f 0.25");
    ASSERT_TRUE(devtest::waitFor([&] { return recorder->count() == 1; }));
    EXPECT_FLOAT_EQ(recorder->last()->value()->floatValue(), 0.25f);
    EXPECT_EQ(recorder->last()->txAddress(), net::kLoopback);

    // Every type oscsend can write arrives with its type and value.
    oscsend("/types ihfdsScTFNIm 7 -9000000000 1.5 2.25 text sym x 00904064");
    // This can still be null, because the datagram may not have arrived. The wait below looks the
    // node up again on each pass.
    auto types = space->findNodeForAddress("/OSC/types");
    ASSERT_TRUE(devtest::waitFor(
        [&] { return types = space->findNodeForAddress("/OSC/types"), types && types->lastReceivedMessage(); }));
    auto msg = types->lastReceivedMessage();
    ASSERT_EQ(msg->valueCount(), 12);
    EXPECT_EQ(msg->valueAtIndex(0)->intValue(), 7);
    // This value does not fit in 32 bits, so it would show a cut to int.
    EXPECT_EQ(msg->valueAtIndex(1)->longLongValue(), -9000000000ll);
    EXPECT_FLOAT_EQ(msg->valueAtIndex(2)->floatValue(), 1.5f);
    EXPECT_DOUBLE_EQ(msg->valueAtIndex(3)->doubleValue(), 2.25);
    EXPECT_EQ(msg->valueAtIndex(4)->stringValue(), "text");
    EXPECT_EQ(msg->valueAtIndex(5)->stringValue(), "sym");
    EXPECT_EQ(msg->valueAtIndex(6)->charValue(), 'x');
    EXPECT_TRUE(msg->valueAtIndex(7)->boolValue());
    EXPECT_FALSE(msg->valueAtIndex(8)->boolValue());
    EXPECT_EQ(msg->valueAtIndex(9)->type(), OSCValueType::Nil);
    EXPECT_EQ(msg->valueAtIndex(10)->type(), OSCValueType::Infinity);
    EXPECT_EQ(msg->valueAtIndex(11)->midiValue(), (OSCMIDIValue{0x00, 0x90, 0x40, 0x64}));
}

TEST_F(OSCManagerTest, RawBundlesWithTimeTagsAndTheThreeRoads) {
    space->findNodeForAddress("/JEXO/x", true);
    manager->oscQueryAddressSpace()->findNodeForAddress("/OSCQUERY/s/v", true);
    // The four take different ways: /a/b gets a new node under /OSC, /JEXO/x reaches the node made
    // above, the third goes to the OSCQuery address space, and /JEXO/absent names no node and must
    // not create one.
    std::vector<std::vector<uint8_t>> elements = {encoded("/a/b", 0.5f), encoded("/JEXO/x", 0.75f),
                                                  encoded("/OSCQUERY/s/v", 1.0f), encoded("/JEXO/absent", 1.0f)};
    ASSERT_TRUE(devtest::sendUDP(input->port(), oscpacket::encodeBundle(elements, oscpacket::kImmediately)));
    // The message without a node counts as received too, hence 4 and not 3.
    ASSERT_TRUE(devtest::waitFor([&] { return input->receivedMessages() == 4; }));
    EXPECT_TRUE(space->findNodeForAddress("/OSC/a/b"));
    EXPECT_FLOAT_EQ(space->findNodeForAddress("/JEXO/x")->lastReceivedValue()->floatValue(), 0.75f);
    EXPECT_TRUE(manager->oscQueryAddressSpace()->findNodeForAddress("/OSCQUERY/s/v")->lastReceivedValue());
    EXPECT_FALSE(space->findNodeForAddress("/JEXO/absent"));
}

namespace {
// A manager whose inputs read bundles' time tags against a clock the test moves.
class OSCTimeTagTest : public OSCManagerTest {
protected:
    J5OSCInPort::Clock clock() override {
        return [this] { return now.load(); };
    }
    // The bundle of one float message at the time tag.
    bool sendAt(const std::string& address, float v, uint64_t tag) {
        return devtest::sendUDP(input->port(), oscpacket::encodeBundle({encoded(address, v)}, tag));
    }
    // A time tag relative to the test's clock, not to real time; negative seconds give a tag
    // already past.
    uint64_t in(double seconds) const { return oscpacket::timeTagFromSeconds(now.load() + seconds); }
    // Looks up without creating, so a node found here was made by the dispatch. It tells nothing
    // about an address whose node the test made itself.
    bool arrived(const std::string& address) { return space->findNodeForAddress("/OSC" + address) != nullptr; }
    // Atomic because the input's thread reads it while the test moves it. It starts at the real
    // time and then stands still until a test changes it.
    std::atomic<double> now{oscpacket::nowInTimeTagSeconds()};
};
}  // namespace

TEST_F(OSCTimeTagTest, BundlesAreDispatchedAtTheirTimeTags) {
    // The clock does not run, so this message stays 0.2 s ahead however long the waits below take.
    ASSERT_TRUE(sendAt("/ahead", 1, in(0.2)));
    ASSERT_TRUE(sendAt("/now", 1, oscpacket::kImmediately));
    ASSERT_TRUE(sendAt("/past", 1, in(-5)));
    ASSERT_TRUE(devtest::waitFor([&] { return arrived("/now") && arrived("/past"); }, 10000))
        << "due tags wait for nothing";
    ASSERT_TRUE(devtest::waitFor([&] { return input->pendingMessages() == 1; }, 10000));
    EXPECT_FALSE(arrived("/ahead")) << "dispatched before its time";
    // 0.25 s takes the clock past the tag at 0.2 s.
    now = now + 0.25;
    EXPECT_TRUE(devtest::waitFor([&] { return arrived("/ahead"); }, 10000)) << "not dispatched when its time came";
    EXPECT_EQ(input->pendingMessages(), 0u);

    // Equal tags keep their order; a nested bundle's own tag counts.
    auto first = space->findNodeForAddress("/OSC/order", true);
    auto recorder = std::make_shared<devtest::Recorder>();
    first->addDelegate(recorder);
    // The outer bundle is due at 1 s and the nested one at 2 s. Moving the clock by 1.5 s must
    // release messages 1 and 2 but not 3, and one more second, 2.5 s in all, releases the last.
    const uint64_t at = in(1);
    ASSERT_TRUE(devtest::sendUDP(
        input->port(),
        oscpacket::encodeBundle(
            {encoded("/order", 1), encoded("/order", 2), oscpacket::encodeBundle({encoded("/order", 3)}, in(2))}, at)));
    ASSERT_TRUE(devtest::waitFor([&] { return input->pendingMessages() == 3; }, 10000));
    now = now + 1.5;
    ASSERT_TRUE(devtest::waitFor([&] { return recorder->count() == 2; }, 10000));
    EXPECT_FLOAT_EQ(recorder->last()->value()->floatValue(), 2.0f);
    now = now + 1;
    ASSERT_TRUE(devtest::waitFor([&] { return recorder->count() == 3; }, 10000));
    EXPECT_FLOAT_EQ(recorder->last()->value()->floatValue(), 3.0f);
}

TEST_F(OSCTimeTagTest, FarFutureTagsAreHeldBoundedlyAndTheQueueIsCapped) {
    logging::Capture log;
    // The seconds half of this tag is at its maximum, far beyond the longest hold.
    ASSERT_TRUE(sendAt("/far", 1, 0xFFFFFFFF00000000ull));
    ASSERT_TRUE(devtest::waitFor([&] { return input->pendingMessages() == 1; }, 10000));
    EXPECT_TRUE(log.contains("held 60 s"));
    // One second past the limit, so the message is due by the limit and not by its own tag.
    now = now + J5OSCInPort::kMaxHoldSeconds + 1;
    EXPECT_TRUE(devtest::waitFor([&] { return arrived("/far"); }, 10000)) << "a far tag is held 60 s at most";
}

TEST_F(OSCTimeTagTest, EachSenderHoldsItsShareOfTheQueue) {
    // Sockets of the test on 127.0.0.1 to 127.0.0.5, each a sender of its own.
    std::vector<net::UDPSocket> senders;
    for (uint32_t a = 1; a <= 5; ++a) {
        auto s = net::UDPSocket::bind(net::kLoopback - 1 + a, 0);
        ASSERT_TRUE(s) << a;
        senders.push_back(std::move(*s));
    }
    long sent = 0;
    // Sends one bundle and waits until the input has counted its messages, so the kernel's queue
    // cannot overflow and blur the numbers. Held and dropped messages count as received too, and
    // the total runs over all senders, so the caller must pass the exact number of messages.
    const auto send = [&](size_t sender, const std::vector<uint8_t>& bundle, long messages) {
        sent += messages;
        return senders[sender].sendTo({net::kLoopback, input->port()}, bundle.data(), bundle.size()) &&
               devtest::waitFor([&] { return input->receivedMessages() == sent; }, 10000);
    };
    logging::Capture log;
    // 127.0.0.1 sends more held messages than the port keeps: its share is held, the rest
    // dropped and counted.
    std::vector<std::vector<uint8_t>> elements;
    for (int i = 0; i < 100; ++i) elements.push_back(encoded("/q", float(i)));
    // The tag is fixed here at 10 s ahead. The test moves the clock by 2.1 s twice, 4.2 s in all,
    // so no flood message ever falls due.
    const std::vector<uint8_t> flood = oscpacket::encodeBundle(elements, in(10));
    // The division rounds down, but ten extra bundles of 100 still put the total more than 900
    // messages over the port's bound.
    const size_t floods = J5OSCInPort::kMaxPendingMessages / 100 + 10;
    for (size_t i = 0; i < floods; ++i) ASSERT_TRUE(send(0, flood, 100)) << i;
    EXPECT_EQ(input->pendingMessages(), J5OSCInPort::kMaxPendingPerSender);
    // Each message refused from a bundle counts as one drop, so the number is all messages sent
    // less the share that was held.
    EXPECT_EQ(input->droppedPackets(), long(floods * 100 - J5OSCInPort::kMaxPendingPerSender));
    EXPECT_TRUE(log.contains("wait for their time tags (1024 from 127.0.0.1:"));
    // While it keeps its share full, a bundle 2 s ahead from 127.0.0.2 is held and arrives.
    ASSERT_TRUE(send(0, flood, 100));
    ASSERT_TRUE(send(1, oscpacket::encodeBundle({encoded("/other", 1)}, in(2)), 1));
    ASSERT_TRUE(send(0, flood, 100));
    // Past the tag at 2 s but well short of the flood's, so /other alone may arrive.
    now = now + 2.1;
    EXPECT_TRUE(devtest::waitFor([&] { return arrived("/other"); }, 10000)) << "another sender's bundle was dropped";
    EXPECT_FALSE(arrived("/q")) << "held before its time";
    // Four flooding senders together hold the port's bound at most, and a fifth still gets
    // room: the shares shrink as senders come.
    for (size_t sender = 1; sender < 4; ++sender)
        for (size_t i = 0; i < floods; ++i) ASSERT_TRUE(send(sender, flood, 100)) << sender << " " << i;
    EXPECT_EQ(input->pendingMessages(), J5OSCInPort::kMaxPendingMessages);
    ASSERT_TRUE(send(4, oscpacket::encodeBundle({encoded("/fifth", 1)}, in(2)), 1));
    for (size_t sender = 0; sender < 4; ++sender) ASSERT_TRUE(send(sender, flood, 100)) << sender;
    // The total is still exactly at the bound although the fifth sender's message is among those
    // held, so it took the place of a message held for one of the others.
    EXPECT_EQ(input->pendingMessages(), J5OSCInPort::kMaxPendingMessages);
    now = now + 2.1;
    EXPECT_TRUE(devtest::waitFor([&] { return arrived("/fifth"); }, 10000)) << "the fifth sender's bundle was dropped";
    EXPECT_FALSE(arrived("/q")) << "held before its time";
    // A latecomer that floods in turn must not push the total over the bound either.
    for (size_t i = 0; i < floods; ++i) ASSERT_TRUE(send(4, flood, 100)) << i;
    EXPECT_EQ(input->pendingMessages(), J5OSCInPort::kMaxPendingMessages);
}

TEST_F(OSCManagerTest, BadDatagramsAreDroppedAndThePortGoesOn) {
    std::vector<uint8_t> oversized = encoded("/big", 1);
    // The message at the front is well formed; it is the size, 4 bytes over the limit, that must
    // get it refused.
    oversized.resize(J5OSCInPort::kMaxDatagram + 4, 0);
    const std::vector<std::vector<uint8_t>> bad = {
        {'/', 'a', 0},                                                                  // not a multiple of 4
        {'/', 'a', 0, 0, ',', 'q', 0, 0},                                               // unknown tag
        {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x7F, 0, 0, 0},  // element past the end
        oversized,
    };
    for (const auto& b : bad) ASSERT_TRUE(devtest::sendUDP(input->port(), b));
    // Sent last: the socket hands datagrams over in the order they came, so once this one has its
    // node the four bad ones have been dealt with.
    ASSERT_TRUE(devtest::sendUDP(input->port(), encoded("/after", 1)));
    ASSERT_TRUE(devtest::waitFor([&] { return space->findNodeForAddress("/OSC/after") != nullptr; }));
    EXPECT_EQ(input->droppedPackets(), 4);
    EXPECT_FALSE(space->findNodeForAddress("/OSC/big"));
}

TEST_F(OSCManagerTest, BlobsWithBadLengthsAreLoggedAndChangeNothing) {
    logging::Capture log;
    // Builds a message to /bad with one blob whose stated length need not agree with the bytes
    // that follow it.
    auto blobWithLength = [](uint32_t length, size_t bytesThere) {
        std::vector<uint8_t> b = {'/', 'b', 'a', 'd', 0, 0, 0, 0, ',', 'b', 0, 0};
        // OSC integers go high byte first, so a length of 9 becomes 0, 0, 0, 9.
        for (int i = 3; i >= 0; --i) b.push_back(uint8_t(length >> (8 * i)));
        b.insert(b.end(), bytesThere, 0x55);
        return b;
    };
    const std::vector<std::vector<uint8_t>> bad = {
        blobWithLength(9, 8),            // past the packet
        blobWithLength(0xFFFFFFFF, 4),   // negative
        blobWithLength(0x7FFFFFFF, 16),  // huge
    };
    for (const auto& b : bad) ASSERT_TRUE(devtest::sendUDP(input->port(), b));
    ASSERT_TRUE(devtest::sendUDP(input->port(), encoded("/after", 1)));
    // The message is counted once it has been dispatched, after its node exists.
    ASSERT_TRUE(devtest::waitFor(
        [&] { return space->findNodeForAddress("/OSC/after") != nullptr && input->receivedMessages() > 0; }));
    EXPECT_EQ(input->droppedPackets(), 3);
    // Only /after counts as received; a malformed packet is counted as dropped and not as a
    // message.
    EXPECT_EQ(input->receivedMessages(), 1);
    EXPECT_FALSE(space->findNodeForAddress("/OSC/bad"));
    EXPECT_TRUE(log.contains("dropped a malformed packet from 127.0.0.1"));
}

TEST_F(OSCManagerTest, NetworkInputCreatesBoundedNodesAndPatternsStayLinear) {
    // Fifty more new addresses than the budget allows, handed straight to the manager so that no
    // datagram can be lost on the way.
    for (long i = 0; i < J5OSCManager::kMaxNetworkNodes + 50; ++i) {
        auto m = OSCMessage::createWithAddress("/n" + std::to_string(i));
        m->addInt(1);
        manager->receivedOSCMessage(m);
    }
    EXPECT_LE(manager->networkCreatedNodes(), J5OSCManager::kMaxNetworkNodes);
    // Past the budget the oldest unbound nodes make room for the newest.
    EXPECT_TRUE(space->findNodeForAddress("/OSC/n" + std::to_string(J5OSCManager::kMaxNetworkNodes + 10)));
    EXPECT_FALSE(space->findNodeForAddress("/OSC/n0"));

    std::string deep;
    // Forty levels is deeper than input from the network may create, so no node may appear.
    for (int i = 0; i < 40; ++i) deep += "/d";
    auto m = OSCMessage::createWithAddress(deep);
    m->addInt(1);
    manager->receivedOSCMessage(m);
    EXPECT_FALSE(space->findNodeForAddress("/OSC" + deep));

    // A pattern that backtracking matchers take exponential time on.
    manager->setOSCRegexEnabled(true);
    // The name is all a's and the pattern ends in b, so it cannot match. The matcher has to find
    // that out without trying every way of sharing the a's among thirty stars.
    space->findNodeForAddress("/OSC/" + std::string(60, 'a'), true);
    std::string pattern = "/";
    for (int i = 0; i < 30; ++i) pattern += "*a";
    pattern += "b";
    auto p = OSCMessage::createWithAddress(pattern);
    p->addInt(1);
    int nonDetects = 0;
    // The observer captures a local variable by reference, so it must be removed before the test
    // returns.
    auto token = NotificationCenter::defaultCenter().addObserver(KXOSCNonDetectNotification, nullptr,
                                                                 [&](const Notification&) { ++nonDetects; });
    manager->receivedOSCMessage(p);
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(nonDetects, 1);
}

TEST_F(OSCManagerTest, EachSenderHasANodeBudgetAndItsOldestUnboundNodesGo) {
    // Messages made here with sender addresses of a documentation range; nothing is sent.
    const uint32_t controller = 0xC0000201, flooder = 0xC0000202;
    auto send = [&](uint32_t from, const std::string& address) {
        auto m = OSCMessage::createWithAddress(address);
        m->addInt(1);
        m->setTxAddress(from, 9000);
        manager->receivedOSCMessage(m);
    };
    send(controller, "/fader/1");
    auto fader = space->findNodeForAddress("/OSC/fader/1");
    ASSERT_TRUE(fader);
    auto recorder = std::make_shared<devtest::Recorder>();
    // The delegate makes this node a bound one, which the budget must not free. /fader/2 gets none
    // and serves as the counterpart.
    fader->addDelegate(recorder);

    logging::Capture log;
    const long budget = J5OSCManager::kMaxNetworkNodes;
    // With 500 addresses over the budget, the numbers from 0 up are the oldest and have to go,
    // while the last, budget + 499, must stay.
    for (long i = 0; i < budget + 500; ++i) send(flooder, "/flood/" + std::to_string(i));
    EXPECT_TRUE(space->findNodeForAddress("/OSC/flood/" + std::to_string(budget + 499))) << "the newest got no node";
    EXPECT_FALSE(space->findNodeForAddress("/OSC/flood/0")) << "the oldest was not freed";
    EXPECT_TRUE(log.contains("OSC input from 192.0.2.2")) << "no log line";
    // Another sender's new addresses still get nodes and can be learned.
    send(controller, "/fader/2");
    EXPECT_TRUE(space->findNodeForAddress("/OSC/fader/2"));

    // A sender past its own budget loses its oldest unbound nodes, never a bound one.
    for (long i = 0; i < budget + 10; ++i) send(controller, "/more/" + std::to_string(i));
    // Compares with the node found at the start, so one that was freed and made again would not
    // pass.
    EXPECT_EQ(space->findNodeForAddress("/OSC/fader/1"), fader);
    EXPECT_TRUE(space->findNodeForAddress("/OSC/more/" + std::to_string(budget + 9)));
    EXPECT_FALSE(space->findNodeForAddress("/OSC/fader/2"));
    EXPECT_LE(manager->networkCreatedNodes(), J5OSCManager::kMaxNetworkNodesInAll);
    send(controller, "/fader/1");
    // One and not two, because the first /fader/1 came before the recorder was attached.
    EXPECT_EQ(recorder->count(), 1u);
}

TEST_F(OSCManagerTest, WildcardWorkIsBoundedAndShedInputIsLogged) {
    // /OSC/g0../g99, each with n0../n99: 10 100 nodes a pattern may have to test.
    std::vector<std::shared_ptr<devtest::Recorder>> recorders;
    // Recorders are appended in this order, so the one for /gG/nN sits at G * 100 + N: 202 is
    // /g2/n2 and 303 is /g3/n3.
    for (int g = 0; g < 100; ++g) {
        for (int n = 0; n < 100; ++n) {
            auto node = space->findNodeForAddress("/OSC/g" + std::to_string(g) + "/n" + std::to_string(n), true);
            recorders.push_back(std::make_shared<devtest::Recorder>());
            node->addDelegate(recorders.back());
        }
    }
    auto delivered = [&] {
        size_t sum = 0;
        for (auto& r : recorders) sum += r->count();
        return sum;
    };
    auto send = [&](const std::string& address) {
        auto m = OSCMessage::createWithAddress(address);
        m->addInt(1);
        manager->receivedOSCMessage(m);
    };
    manager->setOSCRegexEnabled(true);
    send("/g7/n?");
    // The ? stands for exactly one character, so n0 to n9 match and n10 to n99 do not.
    EXPECT_EQ(delivered(), 10u);
    send("/g*/n3");
    // Each of the 100 groups has one n3, which adds 100 to the 10 from before.
    EXPECT_EQ(delivered(), 110u);
    logging::Capture log;
    send("/*/*");  // one message testing every node: past the bound of one message
    EXPECT_EQ(delivered(), 110u) << "a message past the bound was matched in full";
    EXPECT_TRUE(log.contains("OSC input shed")) << "no log line";  // (at most one a second)
    // A stream of patterns costing ten times a second's budget: the rest is shed, plain
    // addresses still arrive.
    J5OSCManager::Options o;
    // No attempts means no OSCQuery input port; this manager gets its messages by direct calls
    // only.
    o.oscQueryInPortAttempts = 0;
    o.patternTestsPerSecond = 20000;
    auto budgeted = J5OSCManager::make(space, o);
    budgeted->setOSCRegexEnabled(true);
    const size_t before = delivered();
    // Each pattern has at least the 100 nodes of g1 to test, so 2000 messages need 200 000 tests
    // against 20 000 allowed in a second.
    for (int i = 0; i < 2000; ++i) {
        auto m = OSCMessage::createWithAddress("/g1/*");
        m->addInt(1);
        budgeted->receivedOSCMessage(m);
    }
    send("/g2/n2");
    // Half of the full 200 000 deliveries leaves room for a slow machine, on which the loop lasts
    // longer than a second and the budget is filled again.
    EXPECT_LT(delivered() - before, 2000u * 100u / 2) << "nothing was shed";
    EXPECT_EQ(recorders[202]->count(), 1u);
    // The flood came from one sender; another sender's wildcard message in the same second
    // is still matched.
    auto other = OSCMessage::createWithAddress("/g3/n?");
    other->addInt(1);
    other->setTxAddress(0x7F000002, 9000);
    const size_t g3 = recorders[303]->count();
    budgeted->receivedOSCMessage(other);
    EXPECT_EQ(recorders[303]->count(), g3 + 1) << "one sender's flood starved another";
    budgeted->prepareToBeDeleted();
}

TEST_F(OSCManagerTest, TheOSCQueryInputPortSearchIsBounded) {
    std::vector<net::UDPSocket> taken;
    uint16_t base = 0;
    // Looks for two neighbouring ports that can both be bound. Each try first lets go of the
    // sockets of the last one, and the sockets in the vector keep the final pair occupied for the
    // rest of the test.
    for (int attempt = 0; attempt < 50 && taken.size() < 2; ++attempt) {
        taken.clear();
        base = devtest::freeUDPPort();
        for (uint16_t p = base; p < base + 2; ++p)
            if (auto s = net::UDPSocket::bind(net::kLoopback, p)) taken.push_back(std::move(*s));
    }
    ASSERT_EQ(taken.size(), 2u);
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = base;
    // Three attempts cover base, base + 1 and base + 2, and the first two are taken.
    o.oscQueryInPortAttempts = 3;
    auto next = J5OSCManager::make(OSCAddressSpace::make(), o);
    // Some other process may hold base + 2, so having no port is accepted here; a port that was
    // opened must be that one.
    if (next->oscQueryInPort()) {
        EXPECT_EQ(next->oscQueryInPort()->port(), base + 2);
    }
    next->prepareToBeDeleted();
    // Two attempts cover only the taken ports, so the search must give up and leave the manager
    // without a port.
    o.oscQueryInPortAttempts = 2;
    auto none = J5OSCManager::make(OSCAddressSpace::make(), o);
    EXPECT_FALSE(none->oscQueryInPort());
    none->prepareToBeDeleted();
}

TEST_F(OSCManagerTest, OutputPortsAreReadByOscdump) {
    // The process id keeps test runs that go on at the same time from writing to the same file.
    devtest::OscDump dump(::testing::TempDir() + "/oscdump-" + std::to_string(getpid()) + ".txt");
    const uint16_t port = dump.port();
    ASSERT_TRUE(dump.started());
    auto out = manager->createNewOutputToAddress("127.0.0.1", port, "dump");
    ASSERT_TRUE(out);
    auto msg = OSCMessage::createWithAddress("/FromJEXO/x");
    msg->addInt(3);
    msg->addFloat(0.5f);
    msg->addString("hi");
    msg->addDouble(2.5);
    msg->addBOOL(true);
    // UDP does not tell whether oscdump is listening yet, so the message is repeated until its
    // address shows up in the output.
    const bool seen = dump.sendUntilPrinted([&] { out->sendThisMessage(msg); }, "/FromJEXO/x");
    dump.stop();
    ASSERT_TRUE(seen) << dump.contents();
    const std::string text = dump.contents();
    // The text is checked in two pieces, so the number of decimals printed after 0.5 does not
    // matter.
    EXPECT_NE(text.find("/FromJEXO/x ifsdT 3 0.5"), std::string::npos) << text;
    EXPECT_NE(text.find("\"hi\" 2.5"), std::string::npos) << text;
    EXPECT_EQ(manager->defaultEchoLabelForRawAddress(net::kLoopback, port), "dump");
}

TEST_F(OSCManagerTest, AFloodOverLoopbackLosesNothing) {
    // 20 000 messages paced at about 20 000 a second. A receiving thread starved by a loaded
    // machine falls behind, and the kernel drops what overruns the socket's queue: the sender
    // holds off while 2 000 are outstanding, well inside that queue.
    constexpr int kCount = 20000;
    constexpr long kOutstanding = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(devtest::sendUDP(input->port(), encoded("/flood", float(i))));
        if (i % 200 == 199) {
            // Message i + 1 is due (i + 1) / 20 ms after the start: 200 at 10 ms, 20 000 at 1000
            // ms. Measuring from the start keeps small delays from adding up.
            std::this_thread::sleep_until(start + std::chrono::milliseconds((i + 1) / 20));
            ASSERT_TRUE(devtest::waitFor([&] { return i + 1 - input->receivedMessages() <= kOutstanding; }, 10000))
                << "sent " << i + 1 << ", received " << input->receivedMessages();
        }
    }
    ASSERT_TRUE(devtest::waitFor([&] { return input->receivedMessages() == kCount; }, 10000))
        << input->receivedMessages();
    // The last value sent is 19 999, which a float holds exactly, so the node must end with the
    // newest message.
    EXPECT_FLOAT_EQ(space->findNodeForAddress("/OSC/flood")->lastReceivedValue()->floatValue(), float(kCount - 1));
}

TEST_F(OSCManagerTest, AStalledInputHoldsABurstAndCountsWhatTheKernelDrops) {
    // Messages of 512 bytes, as a long address and a few values make.
    auto big = OSCMessage::createWithAddress("/x");
    // The address takes 4 bytes, the type tags 4, and 500 characters with their terminator are
    // padded to 504, which makes 512.
    big->addString(std::string(500, 'v'));
    const std::vector<uint8_t> datagram = oscpacket::encodeMessage(*big);
    ASSERT_EQ(datagram.size(), 512u);
    auto stall = std::make_shared<devtest::Stall>();
    // Lets the stalled delegate go when the test ends early, so that a failed ASSERT does not
    // leave the input's thread blocked during TearDown.
    const devtest::StallRelease released{stall};
    space->findNodeForAddress("/OSC/stall", true)->addDelegate(stall);
    auto tail = std::make_shared<devtest::Recorder>();
    space->findNodeForAddress("/OSC/tail", true)->addDelegate(tail);
    ASSERT_TRUE(devtest::sendUDP(input->port(), encoded("/stall", 1)));
    // The flood may start only once the delegate is blocking; before that the input would still be
    // reading and emptying the queue.
    ASSERT_TRUE(stall->waitEntered());
    // 100 ms at 100 000 messages a second wait in the kernel's queue while the input reads
    // nothing; past its room the kernel drops the rest, and the input counts them.
    const long burst = net::UDPSocket::kInputQueueDatagrams, flood = 4 * burst;
    for (long i = 0; i < burst + flood; ++i) ASSERT_TRUE(devtest::sendUDP(input->port(), datagram));
    logging::Capture log;
    stall->release();
    // The kernel tells its count with the next datagram it queues: a tail once the queue has
    // room, then one more that comes after every tail.
    const long tails = devtest::sendUntil(input->port(), encoded("/tail", 1), [&] { return tail->count() > 0; });
    ASSERT_GT(tails, 0);
    // Taken before the second kind of tail goes out, so that the next line can tell a new arrival
    // from the earlier ones.
    const size_t before = tail->count();
    ASSERT_EQ(devtest::sendUntil(input->port(), encoded("/tail", 2), [&] { return tail->count() > before; }), 1);
    // The value 2 belongs to the very last datagram, so once it has arrived the received count is
    // final.
    ASSERT_TRUE(devtest::waitFor([&] { return tail->last()->value()->floatValue() == 2; }, 30000));
    // The sum is the stall message, the burst and flood, the first tails and the closing tail.
    const long received = input->receivedMessages(), sent = 1 + burst + flood + tails + 1;
    // Taking off the stall message and the tails leaves the 512 byte messages that the queue kept
    // while nothing was read.
    EXPECT_GE(received - 1 - long(tail->count()), burst)
        << "the queue did not hold 100 ms at 100 000 messages a second";
    // Every datagram has to be accounted for, either as received or as dropped by the kernel.
    EXPECT_EQ(received + long(input->kernelDrops()), sent) << received;
    EXPECT_GT(input->kernelDrops(), 0u);
    EXPECT_TRUE(log.contains("OSC input " + std::to_string(input->port()) + ": the kernel dropped " +
                             std::to_string(input->kernelDrops()) + " datagrams"));
}

TEST_F(OSCManagerTest, SavedDedicationsMoveNodesAndTakeTheirInput) {
    auto& d = UserDefaults::standard();
    // The key is the address as it comes from the network, without the /OSC root, and the value is
    // the name of the dedicated node it is tied to.
    d.setObject("OSCDedicatedDict", Value::dictionary({{"/1/fader", Value("Ded. OSC 2")}}));
    auto fader = space->findNodeForAddress("/OSC/1/fader", true);
    auto recorder = std::make_shared<devtest::Recorder>();
    fader->addDelegate(recorder);
    manager->loadDedicatedFromDefaults();
    // Loading moves the existing node instead of making another, so the delegate attached before
    // stays with it.
    EXPECT_EQ(fader->fullName(), "/Dedicated OSC/Ded. OSC 2");
    int detects = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(KXOSCDetectNotification, nullptr,
                                                                 [&](const Notification&) { ++detects; });
    auto m = OSCMessage::createWithAddress("/1/fader");
    m->addFloat(0.5f);
    manager->receivedOSCMessage(m);
    manager->setOSCRegexEnabled(true);
    auto wild = OSCMessage::createWithAddress("/1/fader");  // an exact key; wildcards only matter with patterns
    wild->addFloat(0.25f);
    manager->receivedOSCMessage(wild);
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(recorder->count(), 2u);
    // Input for a dedicated node must reach its delegate, but must not be announced as a newly
    // detected address.
    EXPECT_EQ(detects, 0);
    // Number 2 is in use by the saved dedication, so the next name offered is number 3.
    EXPECT_EQ(manager->getUniqueDedicatedName(), "Ded. OSC 3");
    // Loading an empty dictionary undoes the dedication and puts the node back at its old address.
    d.setObject("OSCDedicatedDict", Value::dictionary({}));
    manager->loadDedicatedFromDefaults();
    EXPECT_EQ(fader->fullName(), "/OSC/1/fader");
    // The standard defaults are shared by the whole process, so the key must go or later tests
    // would load it.
    d.removeObjectForKey("OSCDedicatedDict");
}
