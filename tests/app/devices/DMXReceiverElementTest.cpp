// The DMX receiver element: its universe menu, its own receiving port, the channel array from
// ArtDmx packets a socket of the test sends to 127.0.0.1, its snapshot, and a composition host's
// panel reading it.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "DevicesTestSupport.h"
#include "app/devices/dmxreceiver/DMXReceiverElement.h"
#include "app/effects/qc/QCCompHolder.h"
#include "platform/foundation/Dispatch.h"
#include "platform/gl/Context.h"
#include "tests/support/QCCompositionFixtures.h"

namespace {
using devtest::artDmx;

// An ArtPollReply of one node with one output port on sub-net 1, universe 2.
std::vector<uint8_t> pollReply(uint8_t lastAddressByte = 7) {
    std::vector<uint8_t> r(239, 0);
    std::memcpy(r.data(), "Art-Net", 8);
    r[9] = 0x21;
    r[10] = 10, r[11] = 0, r[12] = 0, r[13] = lastAddressByte;  // 10.0.0.7 by default
    r[14] = 0x36, r[15] = 0x19;                                 // port 6454, low byte first
    r[19] = 1;                                                  // sub-switch
    std::memcpy(r.data() + 44, "Dimmer Rack", 11);
    r[173] = 1;     // one port
    r[174] = 0x80;  // it outputs DMX
    r[190] = 2;     // its universe
    return r;
}

class Delegate : public Object, public DMXReceiverElementDelegate {
public:
    void dmxReceiverUpdated(DMXReceiverElement*) override { ++updates; }
    std::atomic<int> updates{0};
};

class DMXReceiverElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        J5DMXManager::Options o;
        o.bindAddress = net::kLoopback;
        o.port = 0;
        o.targetAddress = net::kLoopback;
        o.targetPort = devtest::freeUDPPort();
        manager = J5DMXManager::make(OSCAddressSpace::make(), o);
        ASSERT_TRUE(manager->running());
        auto input = manager->createNewDedicatedInput();
        ASSERT_TRUE(input->setUniverse(3));
        element = DMXReceiverElement::make(manager);
        delegate = makeObject<Delegate>();
        element->setDelegate(delegate);
    }
    void TearDown() override {
        element->prepareToBeDeleted();
        manager->prepareToBeDeleted();
    }
    bool choose(const std::string& title) {
        const auto names = element->popUpButton()->allItemNames();
        const auto at = std::find(names.begin(), names.end(), title);
        if (at == names.end()) return false;
        element->popUpButton()->selectItemWithTitle(title, true);
        return true;
    }
    bool send(uint8_t subUni, std::vector<uint8_t> data) {
        const int before = delegate->updates;
        return devtest::sendUDP(manager->localPort(), artDmx(subUni, std::move(data))) &&
               devtest::waitFor([&] { return delegate->updates > before; });
    }
    Ref<J5DMXManager> manager;
    Ref<DMXReceiverElement> element;
    Ref<Delegate> delegate;
};
}  // namespace

TEST_F(DMXReceiverElementTest, AChosenUniverseFillsTheChannelArray) {
    EXPECT_EQ(element->popUpButton()->titleOfSelectedItem(), "Off");
    EXPECT_EQ(element->title(), "Choose DMX Universe:");
    EXPECT_TRUE(element->channels().empty());

    ASSERT_TRUE(choose("Input Port 1 - Universe: 0:3"));
    Ref<J5DMXPort> port = element->inputPort();
    ASSERT_TRUE(port);
    EXPECT_NE(port, manager->dedicatedInputs()[0]) << "a port of its own";
    EXPECT_EQ(port->portAddress(), 3);
    EXPECT_EQ(delegate->updates, 1);
    EXPECT_EQ(element->channels(), std::vector<float>(512, 0.0f));

    ASSERT_TRUE(send(0x03, {255, 128, 7, 0}));
    auto channels = element->channels();
    ASSERT_EQ(channels.size(), 512u);
    EXPECT_EQ(channels[0], 255.0f);
    EXPECT_EQ(channels[1], 128.0f);
    EXPECT_EQ(channels[2], 7.0f);

    // A poll reply lists a node (tag 18) and leaves the chosen universe's bytes alone.
    ASSERT_TRUE(devtest::sendUDP(manager->localPort(), pollReply()));
    const std::string node = "Dimmer Rack - 10.0.0.7 - Port 6454 - Universe 1:2";
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            const auto names = element->popUpButton()->allItemNames();
            return std::find(names.begin(), names.end(), node) != names.end();
        },
        5));
    // A flood of replies from other nodes: the menu follows, the universe keeps its bytes.
    // (Handed to the manager on a thread of the test, as its receive thread would: a loopback
    // socket may drop part of a burst this size.)
    std::thread flood([&] {
        for (int i = 0; i < 300; ++i) {
            const auto reply = pollReply(uint8_t(i));
            manager->handlePacket(reply.data(), reply.size(), net::kLoopback);
        }
    });
    flood.join();
    EXPECT_EQ(manager->detectedNodes().size(), J5DMXManager::kMaxDetectedNodes);
    dispatch::drainMainQueue();
    EXPECT_LE(element->popUpButton()->allItemNames().size(), 3 + J5DMXManager::kMaxDetectedNodes + 2);
    EXPECT_EQ(element->channels()[0], 255.0f) << "the poll reply cleared the universe";
    EXPECT_EQ(element->popUpButton()->titleOfSelectedItem(), "Input Port 1 - Universe: 0:3");

    // Off, then another universe on the same port, zeroed first.
    ASSERT_TRUE(choose("Off"));
    EXPECT_TRUE(element->channels().empty());
    ASSERT_TRUE(choose(node));
    EXPECT_EQ(element->inputPort(), port);
    EXPECT_EQ(element->popUpButton()->selectedItemTag(), 18);
    EXPECT_EQ(port->subNet(), 1);
    EXPECT_EQ(port->universe(), 2);
    EXPECT_EQ(element->channels(), std::vector<float>(512, 0.0f));
    ASSERT_TRUE(send(0x12, {9, 0}));
    EXPECT_EQ(element->channels()[0], 9.0f);
}

TEST_F(DMXReceiverElementTest, ASnapshotRestoresTheChoiceAndWithoutDelegateTheArrayStays) {
    ASSERT_TRUE(choose("Input Port 1 - Universe: 0:3"));
    const Value snap = element->createSnapshot();
    auto restored = DMXReceiverElement::make(manager);
    restored->loadSnapshot(snap);
    EXPECT_EQ(restored->popUpButton()->titleOfSelectedItem(), "Input Port 1 - Universe: 0:3");
    ASSERT_TRUE(restored->inputPort());
    EXPECT_EQ(restored->inputPort()->portAddress(), 3);
    EXPECT_EQ(restored->channels(), std::vector<float>(512, 0.0f));
    // No delegate: new data does not mark the array changed.
    ASSERT_TRUE(send(0x03, {200, 0}));  // reaches the delegated element
    EXPECT_EQ(element->channels()[0], 200.0f);
    EXPECT_EQ(restored->channels()[0], 0.0f);
    restored->prepareToBeDeleted();
}

// Placed by a UI builder: titled for the universe, each update marks its key, the builder reads
// the channels and keeps the choice in its snapshot; without the devices layer nothing is made.
TEST_F(DMXReceiverElementTest, AUIBuilderPlacesItAndReadsItsChannels) {
    Ref<UIBuilder> builder = UIBuilder::make();
    EXPECT_FALSE(builder->createDMXReceiverElementForKey("dmx")) << "no maker installed";
    UIBuilder::dmxReceiverMaker.install([this](std::function<void()> updated) {
        return DMXReceiverElement::uiBuilderParts(std::move(updated), manager);
    });
    builder->rebuildInterface({{"dmx", UIBuilder::Kind::DMXReceiver}});
    Ref<ElementBox> placed = builder->elementForKey("dmx");
    ASSERT_TRUE(placed);
    EXPECT_EQ(builder->kindForKey("dmx"), UIBuilder::Kind::DMXReceiver);
    EXPECT_EQ(placed->title(), "Choose DMX Universe");
    EXPECT_FALSE(builder->createDMXReceiverElementForKey("dmx")) << "the key is taken";
    Ref<PopUpButtonUIObject> universe = builder->dmxReceiverPopUpForKey("dmx");
    ASSERT_TRUE(universe);
    EXPECT_TRUE(builder->dmxChannelsForKey("dmx").empty()) << "off";
    builder->takeTriggeredItems();
    universe->selectItemWithTitle("Input Port 1 - Universe: 0:3", true);
    EXPECT_EQ(builder->takeTriggeredItems().count("dmx"), 1u);
    ASSERT_TRUE(devtest::sendUDP(manager->localPort(), artDmx(0x03, {77, 1})));
    ASSERT_TRUE(devtest::waitFor([&] {
        const auto channels = builder->dmxChannelsForKey("dmx");
        return channels.size() == 512 && channels[0] == 77.0f;
    }));
    EXPECT_EQ(builder->takeTriggeredItems().count("dmx"), 1u) << "the packet marked the key";

    Ref<UIBuilder> reopened = UIBuilder::make();
    reopened->rebuildInterface({{"dmx", UIBuilder::Kind::DMXReceiver}});
    reopened->loadSnapshot(builder->createSnapshot());
    ASSERT_TRUE(reopened->dmxReceiverPopUpForKey("dmx"));
    EXPECT_EQ(reopened->dmxReceiverPopUpForKey("dmx")->titleOfSelectedItem(), "Input Port 1 - Universe: 0:3");
    UIBuilder::dmxReceiverMaker.reset();
    reopened->prepareToBeDeleted();
    builder->prepareToBeDeleted();
    EXPECT_TRUE(placed->objectDeleted());
}

// A composition with a DMX universe input (written by Python's plistlib) shows the element in
// its host's panel; the host's render hands the composition the universe's 512 bytes as numbers
// when they change.
TEST_F(DMXReceiverElementTest, ACompositionHostsPanelReadsItIntoTheCompositionsInput) {
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    UIBuilder::dmxReceiverMaker.install([this](std::function<void()> updated) {
        return DMXReceiverElement::uiBuilderParts(std::move(updated), manager);
    });
    Ref<gl::Context> context = gl::Context::create();
    ASSERT_TRUE(context) << "no GL (Mesa surfaceless EGL required)";
    Ref<QCCompHolder> holder =
        QCCompHolder::initWithFile(qcfixtures::at("Lights.qtz"), QCCompHolder::kSource, context, {32, 24});
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->uiBuilder()->keys(), std::vector<std::string>{"Rig_DMX"});
    EXPECT_EQ(holder->uiBuilder()->kindForKey("Rig_DMX"), UIBuilder::Kind::DMXReceiver);
    Ref<PopUpButtonUIObject> universe = holder->uiBuilder()->dmxReceiverPopUpForKey("Rig_DMX");
    ASSERT_TRUE(universe);
    const auto sent = [&]() -> std::vector<double> {
        holder->popUIItemsToFilter();
        const auto in = holder->scene()->inputValues();
        const auto it = in.find("Rig_DMX");
        std::vector<double> out;
        if (it != in.end() && it->second.isArray())
            for (const Value& v : it->second.asArray()) out.push_back(v.toDouble());
        return out;
    };
    universe->selectItemWithTitle("Input Port 1 - Universe: 0:3", true);
    ASSERT_TRUE(devtest::sendUDP(manager->localPort(), artDmx(0x03, {255, 128})));
    std::vector<double> channels;
    ASSERT_TRUE(devtest::waitFor([&] {
        channels = sent();
        return channels.size() == 512 && channels[0] == 255;
    })) << channels.size();
    EXPECT_EQ(channels[1], 128);
    EXPECT_EQ(channels[511], 0);
    // Nothing new: the composition keeps the bytes it was given.
    EXPECT_EQ(sent(), channels);
    holder->prepareToBeDeleted();
    UIBuilder::dmxReceiverMaker.reset();
}
