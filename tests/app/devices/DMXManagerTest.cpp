#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "DevicesTestSupport.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/devices/DeviceOutputs.h"
#include "app/devices/J5DMXManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/net/ArtNet.h"

namespace {
using devtest::artDmx;

class DMXManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture = net::UDPSocket::bind(net::kLoopback, 0);
        ASSERT_TRUE(capture);
        space = OSCAddressSpace::make();
        J5DMXManager::Options o;
        o.bindAddress = net::kLoopback;
        o.port = 0;
        o.targetAddress = net::kLoopback;
        o.targetPort = capture->localPort();
        manager = J5DMXManager::make(space, o);
        ASSERT_TRUE(manager->running());
    }
    void TearDown() override { manager->prepareToBeDeleted(); }
    double value(const std::string& path) {
        auto n = space->findNodeForAddress(path);
        return n && n->lastReceivedValue() ? n->lastReceivedValue()->calculateDoubleValue() : -1;
    }
    std::optional<net::UDPSocket> capture;
    Ref<OSCAddressSpace> space;
    Ref<J5DMXManager> manager;
};
}  // namespace

TEST_F(DMXManagerTest, ArtNetPacketsReachTheChannelNodes) {
    auto in = manager->createNewDedicatedInput();
    ASSERT_TRUE(in->setUniverse(1));
    ASSERT_TRUE(in->setBitDepthFlag(3, 1));  // channels 3 and 4 carry one 16-bit value
    std::mutex detectedLock;
    std::vector<Ref<OSCNode>> detected;  // posted on the receive thread
    auto token =
        NotificationCenter::defaultCenter().addObserver(KXDMXDetectedNotification, nullptr, [&](const Notification& n) {
            std::lock_guard lk(detectedLock);
            detected.push_back(controlnotes::detectedNode(n));
        });
    std::vector<uint8_t> data(512, 0);
    data[0] = 255;
    data[1] = 51;
    data[2] = 0x80;
    data[3] = 0x00;
    ASSERT_TRUE(devtest::sendUDP(manager->localPort(), artDmx(0x02, data)));  // another universe: ignored
    ASSERT_TRUE(devtest::sendUDP(manager->localPort(), artDmx(0x01, data)));
    ASSERT_TRUE(devtest::waitFor([&] { return value("/DMX/1/1") >= 0; }));
    EXPECT_DOUBLE_EQ(value("/DMX/1/1"), 1.0);
    EXPECT_DOUBLE_EQ(value("/DMX/1/2"), 0.2);
    EXPECT_DOUBLE_EQ(value("/DMX/1/3"), 0x8000 / 65535.0);
    EXPECT_TRUE(space->findNodeForAddress("/DMX/1/3")->hiddenInMenu());
    // The detect notice follows the values of the same packet.
    ASSERT_TRUE(devtest::waitFor([&] {
        std::lock_guard lk(detectedLock);
        return !detected.empty();
    }));
    {
        std::lock_guard lk(detectedLock);
        EXPECT_EQ(detected[0]->fullName(), "/DMX/1/1");
    }

    // Malformed packets change nothing.
    std::vector<uint8_t> zero(512, 0);
    auto lying = artDmx(0x01, zero);
    lying.resize(100);
    ASSERT_TRUE(devtest::sendUDP(manager->localPort(), lying));
    auto badId = artDmx(0x01, zero);
    badId[0] = 'X';
    ASSERT_TRUE(devtest::sendUDP(manager->localPort(), badId));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_DOUBLE_EQ(value("/DMX/1/1"), 1.0);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DMXManagerTest, OutputsGoOutAsArtDmxAndNeverPastChannel512) {
    auto out = manager->createNewDedicatedOutput();
    ASSERT_TRUE(out->setSubNet(1));
    ASSERT_TRUE(out->setUniverse(2));
    auto outputs = devices::DeviceOutputs::make(nullptr, nullptr, manager);
    auto dmx = outputs->dmxDedicatedOutputs();
    ASSERT_EQ(dmx.size(), 1u);
    dmx[0]->writeChannels(1, {10, 20});
    dmx[0]->writeChannels(511, {0xAA, 0xBB, 0xCC});
    std::vector<uint8_t> packet(1024);
    long n = -1;
    // The new port is announced (ArtPollReply) before its data goes out.
    ASSERT_TRUE(devtest::waitFor([&] {
        n = capture->receive(packet.data(), packet.size(), nullptr, 50);
        return n > 0 && artnet::opCode(packet.data(), size_t(n)) == artnet::kOpDmx;
    }));
    ASSERT_EQ(n, 18 + 512);
    const uint8_t header[] = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14};
    EXPECT_EQ(std::memcmp(packet.data(), header, sizeof header), 0);
    EXPECT_EQ(packet[14], 0x12);  // sub-net 1, universe 2
    EXPECT_EQ(packet[15], 0);
    EXPECT_EQ(packet[16], 0x02);
    EXPECT_EQ(packet[17], 0x00);
    EXPECT_EQ(packet[18], 10);
    EXPECT_EQ(packet[19], 20);
    EXPECT_EQ(packet[18 + 510], 0xAA);
    EXPECT_EQ(packet[18 + 511], 0xBB);
    // Unchanged ports are not sent again (an announcement may still come by).
    for (long got; (got = capture->receive(packet.data(), packet.size(), nullptr, 100)) > 0;)
        EXPECT_NE(artnet::opCode(packet.data(), size_t(got)), artnet::kOpDmx) << "data sent again";
}

TEST_F(DMXManagerTest, ChannelNamesAndAddressesAreValidated) {
    auto in = manager->createNewDedicatedInput();
    auto other = manager->createNewDedicatedInput();
    EXPECT_TRUE(manager->setChannelName(in, 5, "Dimmer"));
    EXPECT_TRUE(space->findNodeForAddress("/Dedicated DMX/Dimmer"));
    EXPECT_EQ(manager->channelName(in, 5), "Dimmer");
    for (const char* bad : {"a/b", "x*", "{a,b}", "q?", "[1]"})
        EXPECT_FALSE(manager->setChannelName(in, 6, bad)) << bad;
    EXPECT_FALSE(manager->setChannelName(other, 1, "Dimmer"));  // in use
    EXPECT_TRUE(manager->setChannelName(in, 5, ""));
    EXPECT_TRUE(space->findNodeForAddress("/DMX/1/5"));
    EXPECT_FALSE(space->findNodeForAddress("/Dedicated DMX/Dimmer"));
    for (long bad : {-1L, 16L, 300L}) {
        EXPECT_FALSE(in->setUniverse(bad));
        EXPECT_FALSE(in->setSubNet(bad));
    }
    EXPECT_FALSE(in->setBitDepthFlag(1, 3));
    EXPECT_EQ(in->universe(), 0);
}

TEST_F(DMXManagerTest, ASnapshotLoadSwapsPortsBetweenSetupNotifications) {
    auto in = manager->createNewDedicatedInput();
    in->setUniverse(4);
    manager->setChannelName(in, 2, "Pan");
    in->setBitDepthFlag(2, 1);
    manager->createNewDedicatedOutput()->setUniverse(7);
    const Value snap = manager->createSnapshot();

    std::vector<std::pair<std::string, size_t>> seen;
    auto note = [&](const Notification& n) { seen.emplace_back(n.name, manager->dedicatedInputs().size()); };
    auto t1 = NotificationCenter::defaultCenter().addObserver(KXDMXSetupAboutToChangeNotification, nullptr, note);
    auto t2 = NotificationCenter::defaultCenter().addObserver(KXDMXSetupChangedNotification, nullptr, note);
    manager->loadSnapshot(snap);
    NotificationCenter::defaultCenter().removeObserver(t1);
    NotificationCenter::defaultCenter().removeObserver(t2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, KXDMXSetupAboutToChangeNotification);
    EXPECT_EQ(seen[1].first, KXDMXSetupChangedNotification);
    auto ins = manager->dedicatedInputs();
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_NE(ins[0], in);
    EXPECT_EQ(ins[0]->universe(), 4);
    EXPECT_EQ(ins[0]->bitDepthFlag(2), 1);
    EXPECT_EQ(manager->channelName(ins[0], 2), "Pan");
    EXPECT_EQ(manager->dedicatedOutputs().at(0)->universe(), 7);
    EXPECT_EQ(manager->createSnapshot(), snap);
}

TEST_F(DMXManagerTest, DetectedNodesAreCappedAndNotifiedOncePerChange) {
    int notes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(KXDMXDetectedNodesChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++notes; });
    auto reply = [](int i) {
        std::vector<uint8_t> r(239, 0);
        std::memcpy(r.data(), "Art-Net", 8);
        r[9] = 0x21;
        r[10] = 127, r[12] = uint8_t(i >> 8), r[13] = uint8_t(i);
        r[173] = 1;
        r[174] = 0xC0;  // both directions
        return r;
    };
    for (int i = 0; i < 300; ++i) manager->handlePacket(reply(i).data(), 239, net::kLoopback);
    manager->handlePacket(reply(0).data(), 239, net::kLoopback);  // unchanged: no notification
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(manager->detectedNodes().size(), J5DMXManager::kMaxDetectedNodes);
    EXPECT_EQ(notes, 128);  // two records per node, until the cap
}

namespace {
struct RecordingDelegate : DMXPortDelegate {
    std::atomic<int> calls{0};
    void portSetupChanged(J5DMXPort*) override { ++calls; }
};
}  // namespace

TEST_F(DMXManagerTest, StartsOnTheChosenAddressAndReportsAFailedStart) {
    J5DMXManager::Options o;
    o.bindAddress = net::kLoopback;
    o.port = 0;
    o.startThreads = false;
    auto m = J5DMXManager::make(space, o);
    auto delegate = std::make_shared<RecordingDelegate>();
    m->setDelegate(delegate);
    EXPECT_EQ(m->status(), J5DMXManager::kStopped);
    EXPECT_FALSE(m->running());

    m->setArtNetIPAddress("10.255.255.1");  // not bindable here (and refused under test)
    EXPECT_FALSE(m->start());
    EXPECT_EQ(m->status(), J5DMXManager::kFailed);
    EXPECT_EQ(delegate->calls.load(), 1);

    m->setArtNetIPAddress("127.0.0.1");
    EXPECT_TRUE(m->start());
    EXPECT_EQ(m->status(), J5DMXManager::kRunning);
    EXPECT_TRUE(m->running());
    m->stop();
    EXPECT_EQ(m->status(), J5DMXManager::kStopped);
    EXPECT_FALSE(m->running());
    m->prepareToBeDeleted();
}

TEST_F(DMXManagerTest, APollIsAnsweredWithThePortsByteForByte) {
    auto in1 = manager->createNewDedicatedInput();
    auto in2 = manager->createNewDedicatedInput();
    ASSERT_TRUE(in2->setUniverse(5));
    auto out = manager->createNewDedicatedOutput();
    ASSERT_TRUE(out->setSubNet(1));
    ASSERT_TRUE(out->setUniverse(3));
    std::vector<uint8_t> packet(1024);
    while (capture->receive(packet.data(), packet.size(), nullptr, 100) > 0) {}  // the announcements of the new ports

    const auto poll = artnet::buildPoll();
    ASSERT_TRUE(capture->sendTo({net::kLoopback, manager->localPort()}, poll.data(), poll.size()));
    std::map<int, artnet::PollReply> replies;  // by sub-net
    long sizes = 0;
    ASSERT_TRUE(devtest::waitFor([&] {
        const long n = capture->receive(packet.data(), packet.size(), nullptr, 50);
        if (n > 0) {
            sizes += n;
            if (auto r = artnet::parsePollReply(packet.data(), size_t(n))) replies[r->subSwitch] = *r;
        }
        return replies.size() == 2;
    }));
    EXPECT_EQ(sizes, 2 * long(artnet::kPollReplySize));
    ASSERT_EQ(replies[0].ports.size(), 2u);
    EXPECT_EQ(replies[0].ports[0].portMode, 1);  // inputs take DMX from the network
    EXPECT_EQ(replies[0].ports[0].universe, 0);
    EXPECT_EQ(replies[0].ports[1].universe, 5);
    ASSERT_EQ(replies[1].ports.size(), 1u);
    EXPECT_EQ(replies[1].ports[0].portMode, 2);  // outputs send onto it
    EXPECT_EQ(replies[1].ports[0].universe, 3);
    EXPECT_EQ(replies[1].port, manager->localPort());

    // A burst of polls from one address is answered once, not once a poll.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(capture->sendTo({net::kLoopback, manager->localPort()}, poll.data(), poll.size()));
    long answers = 0;
    while (capture->receive(packet.data(), packet.size(), nullptr, 1000) > 0) ++answers;
    EXPECT_LE(answers, 2 * 4) << "the polls were not throttled";
}

namespace {
// Sends one ArtDmx packet from Python (another program's bytes): universe, then channel=byte
// pairs; the other channels are 0.
bool pythonArtDmx(uint16_t port, int universe, const std::vector<std::pair<int, int>>& bytes) {
    std::string cmd =
        "python3 -c \"import socket,sys\n"
        "d=bytearray(512)\n"
        "for a in sys.argv[3:]:\n"
        "    c,b=a.split('=')\n"
        "    d[int(c)-1]=int(b)\n"
        "u=int(sys.argv[2])\n"
        "pkt=b'Art-Net\\0'+bytes([0x00,0x50,0,14,0,0,u&0xff,u>>8,2,0])+bytes(d)\n"
        "socket.socket(socket.AF_INET,socket.SOCK_DGRAM).sendto(pkt,('127.0.0.1',int(sys.argv[1])))\" " +
        std::to_string(port) + " " + std::to_string(universe);
    for (auto [channel, byte] : bytes) cmd += " " + std::to_string(channel) + "=" + std::to_string(byte);
    return std::system(cmd.c_str()) == 0;
}
}  // namespace

TEST_F(DMXManagerTest, WideChannelsFromAnotherSenderKeepTheirLowerBytesQuiet) {
    auto in = manager->createNewDedicatedInput();
    ASSERT_TRUE(in->setBitDepthFlag(505, 2));
    ASSERT_TRUE(in->setBitDepthFlag(511, 2));  // only two channels left: a 16-bit value
    ASSERT_TRUE(in->setBitDepthFlag(512, 1));  // nothing after it: an 8-bit value
    ASSERT_TRUE(
        pythonArtDmx(manager->localPort(), 0, {{505, 0x12}, {506, 0x34}, {507, 0x56}, {511, 0xAB}, {512, 0xCD}}));
    ASSERT_TRUE(devtest::waitFor([&] { return value("/DMX/1/511") >= 0; }));
    EXPECT_DOUBLE_EQ(value("/DMX/1/505"), 0x123456 / 16777215.0);
    EXPECT_DOUBLE_EQ(value("/DMX/1/511"), 0xABCD / 65535.0);
    for (const char* lower : {"/DMX/1/506", "/DMX/1/507", "/DMX/1/512"})
        EXPECT_EQ(value(lower), -1) << lower << " is a lower byte and gets nothing";
    auto final = in->finalChannelData();
    EXPECT_EQ(final[504], 0x123456);
    EXPECT_EQ(final[505], -1);
    EXPECT_EQ(final[506], -1);
    EXPECT_EQ(final[510], 0xABCD);
    EXPECT_EQ(final[511], -1);

    // Only the low byte changes: the whole value goes to the start channel again.
    ASSERT_TRUE(
        pythonArtDmx(manager->localPort(), 0, {{505, 0x12}, {506, 0x34}, {507, 0x57}, {511, 0xAB}, {512, 0xCD}}));
    ASSERT_TRUE(devtest::waitFor([&] { return in->finalChannelData()[504] == 0x123457; }));
    EXPECT_DOUBLE_EQ(value("/DMX/1/505"), 0x123457 / 16777215.0);
    EXPECT_EQ(value("/DMX/1/507"), -1);
}

TEST_F(DMXManagerTest, AWideFlagWithoutRoomSaysWhatItIsReadAs) {
    auto in = manager->createNewDedicatedInput();
    struct Case {
        int channel;
        long flag;
        const char* line;  // nullptr: nothing logged
    };
    const Case cases[] = {
        {510, 2, nullptr},
        {511, 1, nullptr},
        {511, 2, "channel 511 has no room for a 24-bit value, read as 16-bit"},
        {512, 2, "channel 512 has no room for a 24-bit value, read as 8-bit"},
        {512, 1, "channel 512 has no room for a 16-bit value, read as 8-bit"},
        {512, 0, nullptr},
    };
    for (const Case& c : cases) {
        logging::Capture log;
        ASSERT_TRUE(in->setBitDepthFlag(c.channel, c.flag));
        EXPECT_EQ(in->bitDepthFlag(c.channel), c.flag) << c.channel << " keeps its flag";
        if (c.line)
            EXPECT_EQ(log.count(c.line), 1u) << c.line;
        else
            EXPECT_EQ(log.count("has no room"), 0u) << c.channel << " fits";
    }

    // The 24-bit flag on the last channel: the packet's last byte, as an 8-bit value.
    for (int channel : {510, 511}) ASSERT_TRUE(in->setBitDepthFlag(channel, 0));
    ASSERT_TRUE(in->setBitDepthFlag(512, 2));
    ASSERT_TRUE(pythonArtDmx(manager->localPort(), 0, {{512, 0x80}}));
    ASSERT_TRUE(devtest::waitFor([&] { return value("/DMX/1/512") >= 0; }, 20000));
    EXPECT_DOUBLE_EQ(value("/DMX/1/512"), 0x80 / 255.0);
    EXPECT_EQ(in->finalChannelData()[511], 0x80);
}

TEST_F(DMXManagerTest, DetectModeBelongsToEachPort) {
    auto a = manager->createNewDedicatedInput(), b = manager->createNewDedicatedInput();
    ASSERT_TRUE(b->setUniverse(a->universe() + 1));
    std::mutex lock;
    std::vector<std::string> detected;
    auto token =
        NotificationCenter::defaultCenter().addObserver(KXDMXDetectedNotification, nullptr, [&](const Notification& n) {
            std::lock_guard lk(lock);
            detected.push_back(controlnotes::detectedNode(n)->fullName());
        });
    auto seen = [&] {
        std::lock_guard lk(lock);
        return detected;
    };
    // Ten faders moved at once: a scene change, not one control being learned.
    auto ten = [](int byte) {
        std::vector<std::pair<int, int>> out;
        for (int c = 20; c < 30; ++c) out.push_back({c, byte});
        return out;
    };
    manager->startDetect();
    EXPECT_TRUE(a->detecting() && b->detecting());
    ASSERT_TRUE(pythonArtDmx(manager->localPort(), a->universe(), ten(10)));
    ASSERT_TRUE(devtest::waitFor([&] { return !seen().empty(); }));
    EXPECT_EQ(seen(), std::vector<std::string>{"/DMX/1/20"});
    EXPECT_FALSE(a->detecting());
    EXPECT_TRUE(b->detecting()) << "the other port still listens";
    ASSERT_TRUE(pythonArtDmx(manager->localPort(), a->universe(), ten(20)));
    ASSERT_TRUE(devtest::waitFor([&] { return value("/DMX/1/20") == 20 / 255.0; }));
    ASSERT_TRUE(pythonArtDmx(manager->localPort(), b->universe(), ten(30)));
    ASSERT_TRUE(devtest::waitFor([&] { return seen().size() == 2; }));
    EXPECT_EQ(seen()[1], "/DMX/2/20") << "with detect off, ten changes post nothing";
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DMXManagerTest, NewPortsTakeTheFirstFreeAddressAfterTheRunFromZero) {
    auto a = manager->createNewDedicatedInput();
    auto b = manager->createNewDedicatedOutput();
    auto c = manager->createNewDedicatedInput();
    EXPECT_EQ(a->portAddress(), 0);
    EXPECT_EQ(b->portAddress(), 1) << "inputs and outputs share the addresses";
    EXPECT_EQ(c->portAddress(), 2);
    ASSERT_TRUE(c->setUniverse(3));
    EXPECT_EQ(manager->createNewDedicatedInput()->portAddress(), 2);  // 0, 1, 3 taken
    manager->deletePort(a);
    EXPECT_EQ(manager->createNewDedicatedOutput()->portAddress(), 0);  // 1, 2, 3 taken
}

namespace {
// What a receiving port held after each packet that filled it (on the receive thread).
struct ChannelLog : DMXPortChannelsDelegate {
    void portChannelsUpdated(J5DMXPort* port) override {
        const auto channels = port->channels();
        std::lock_guard lk(lock);
        seen.push_back({channels[0], channels[1]});
    }
    size_t count() {
        std::lock_guard lk(lock);
        return seen.size();
    }
    std::pair<uint8_t, uint8_t> last() {
        std::lock_guard lk(lock);
        return seen.back();
    }
    // How often the channels changed from one packet to the next.
    size_t changes() {
        std::lock_guard lk(lock);
        size_t n = 0;
        for (size_t i = 1; i < seen.size(); ++i) n += seen[i] != seen[i - 1];
        return n;
    }
    std::mutex lock;
    std::vector<std::pair<uint8_t, uint8_t>> seen;
};
}  // namespace

TEST(DMXMerge, TwoSourcesOnAUniverseMergeHighestValueWinsAndAThirdWaits) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> seconds{0};
    auto capture = net::UDPSocket::bind(net::kLoopback, 0);
    ASSERT_TRUE(capture);
    J5DMXManager::Options o;
    o.bindAddress = net::kLoopback;
    o.port = 0;
    o.targetAddress = net::kLoopback;
    o.targetPort = capture->localPort();
    o.clock = [&] { return start + std::chrono::seconds(seconds.load()); };
    // The log's repeat limits read the same clock while the test runs.
    logging::RepeatedLines::setClock(o.clock);
    const std::shared_ptr<void> clockBack(nullptr, [](void*) { logging::RepeatedLines::setClock(nullptr); });
    auto manager = J5DMXManager::make(OSCAddressSpace::make(), o);
    ASSERT_TRUE(manager->running());
    auto port = manager->createNewReceiverWithSubNet(0, 1);
    ASSERT_TRUE(port);
    port->setPortMode(J5DMXPort::Receiving);
    auto log = std::make_shared<ChannelLog>();
    port->setChannelsDelegate(log);
    // Sources of the test on 127.0.0.1, .2 and .3.
    std::vector<net::UDPSocket> sources;
    for (uint32_t a = 1; a <= 3; ++a) {
        auto s = net::UDPSocket::bind(net::kLoopback - 1 + a, 0);
        ASSERT_TRUE(s) << a;
        sources.push_back(std::move(*s));
    }
    size_t sent = 0;
    const auto send = [&](size_t source, uint8_t first, uint8_t second) {
        std::vector<uint8_t> data(512, 0);
        data[0] = first;
        data[1] = second;
        const auto packet = artDmx(0x01, data);
        ++sent;
        return sources[source].sendTo({net::kLoopback, manager->localPort()}, packet.data(), packet.size());
    };
    logging::Capture lines;
    // Two sources at once: the highest value of each channel, steady from the second packet on.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(send(0, 200, 10));
        ASSERT_TRUE(send(1, 100, 50));
    }
    ASSERT_TRUE(devtest::waitFor([&] { return log->count() == sent; }, 10000)) << log->count();
    EXPECT_EQ(log->last(), (std::pair<uint8_t, uint8_t>{200, 50}));
    EXPECT_EQ(log->changes(), 1u) << "the universe flickers";
    EXPECT_EQ(lines.count("merging 127.0.0.1 and 127.0.0.2"), 1u);
    // A third source while both are live is ignored.
    ASSERT_TRUE(send(2, 255, 255));
    ASSERT_TRUE(send(0, 200, 10));
    ASSERT_TRUE(devtest::waitFor([&] { return log->count() == sent - 1; }, 10000)) << log->count();
    EXPECT_EQ(log->last(), (std::pair<uint8_t, uint8_t>{200, 50}));
    // A source silent for 10 s leaves: the other alone, then the third joins it.
    seconds = 5;
    ASSERT_TRUE(send(1, 100, 50));
    ASSERT_TRUE(devtest::waitFor([&] { return log->count() == sent - 1; }, 10000));
    EXPECT_EQ(log->last(), (std::pair<uint8_t, uint8_t>{200, 50}));
    seconds = 10;
    ASSERT_TRUE(send(1, 100, 50));
    ASSERT_TRUE(devtest::waitFor([&] { return log->count() == sent - 1; }, 10000));
    EXPECT_EQ(log->last(), (std::pair<uint8_t, uint8_t>{100, 50}));
    ASSERT_TRUE(send(2, 255, 0));
    ASSERT_TRUE(devtest::waitFor([&] { return log->count() == sent - 1; }, 10000));
    EXPECT_EQ(log->last(), (std::pair<uint8_t, uint8_t>{255, 50}));
    EXPECT_EQ(lines.count("merging 127.0.0.2 and 127.0.0.3"), 1u);
    manager->prepareToBeDeleted();
}
