// The LFO over OSC on 127.0.0.1: a track records a gesture that liblo's oscsend plays into a
// real OSC input, keeping its peak, and its published value, sent on through an output port,
// is read back by liblo's oscdump as one float at /<LFO>/<track>.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "app/devices/J5OSCManager.h"
#include "app/plugins/lfo/LFOPlugin.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
// Sends every message its node gets on through an output port.
struct Forward : OSCNodeDelegateProtocol {
    Ref<J5OSCOutPort> out;
    std::mutex lock;
    std::vector<double> sent;
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) override {
        {
            std::lock_guard lk(lock);
            if (auto v = msg->value()) sent.push_back(v->floatValue());
        }
        out->sendThisMessage(msg);
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};

class LFOOscTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortBase = devtest::freeUDPPort();
        manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
        for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "lfo");
        ASSERT_TRUE(input);
    }
    void TearDown() override {
        manager->prepareToBeDeleted();
        PluginsFixture::TearDown();
    }
    Ref<J5OSCManager> manager;
    Ref<J5OSCInPort> input;
};
}  // namespace

TEST_F(LFOOscTest, RecordsAnOscsendGestureAndPublishesToOscdump) {
    auto p = std::dynamic_pointer_cast<LFOPlugin>(list_->createPluginWithName("LFO"));
    ASSERT_TRUE(p);
    auto track = p->tracks()[0];
    std::atomic<double> now{100};
    track->setClock([&] { return now.load(); });
    const std::string source = "/OSC/gesture";
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(source, true);
    track->recordNode()->setSrcString(source);
    ASSERT_EQ(track->recordNode()->srcString(), source);

    advanceTo(0.1);
    LFOPlugin::threadedLFODSCallback();
    ASSERT_NEAR(p->durationInSeconds(), 2, 1e-9);
    p->recordButtonUsed(true);
    ASSERT_TRUE(track->recording());
    // Up to a peak of 0.9 half a second in, down to 0.1 at one second, then the end.
    struct Sample {
        double at;
        const char* value;
    } gesture[] = {{0.0, "0.2"}, {0.5, "0.9"}, {1.0, "0.1"}};
    for (const auto& s : gesture) {
        now = 100 + s.at;
        ASSERT_EQ(devtest::oscsend(input->port(), "/gesture", "f", s.value), 0);
        // The track, not only the node: the receiver hands the value on after the node holds it.
        ASSERT_TRUE(devtest::waitFor([&] { return std::abs(track->lastReceivedValue() - std::stod(s.value)) < 1e-6; }))
            << s.value;
    }
    now = 102.1;
    advanceTo(0.2);
    LFOPlugin::threadedLFODSCallback();
    EXPECT_FALSE(track->recording());
    std::vector<std::pair<double, double>> nodes;
    for (auto& n : track->nodes()) nodes.emplace_back(n->x(), n->y());
    ASSERT_GE(nodes.size(), 3u);
    EXPECT_NEAR(nodes.front().first, 0, 1e-6);
    EXPECT_NEAR(nodes.front().second, 0.2, 1e-6);
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](auto& n) {
        return std::abs(n.first - 0.25) < 1e-6 && std::abs(n.second - 0.9) < 1e-6;
    })) << "the peak";
    // The last sample closes the curve.
    EXPECT_NEAR(nodes.back().first, 0.5, 1e-6);
    EXPECT_NEAR(nodes.back().second, 0.1, 1e-6);
    track->setClock(nullptr);

    // The published value, sent on to oscdump.
    devtest::OscDump dump(::testing::TempDir() + "/lfo-oscdump-" + std::to_string(getpid()) + ".txt");
    const uint16_t port = dump.port();
    ASSERT_TRUE(dump.started());
    auto forward = std::make_shared<Forward>();
    forward->out = manager->createNewOutputToAddress("127.0.0.1", port, "dump");
    ASSERT_TRUE(forward->out);
    auto sine = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/LFO 1/Sine");
    ASSERT_TRUE(sine);
    sine->addDelegate(forward);
    double t = 0.2;
    const bool seen = dump.sendUntilPrinted(
        [&] {
            advanceTo(t += 0.01);
            LFOPlugin::threadedLFODSCallback();
        },
        "/LFO 1/Sine f ");
    sine->removeDelegate(forward.get());
    dump.stop();
    ASSERT_TRUE(seen) << dump.contents();
    const std::string text = dump.contents();
    const size_t at = text.find("/LFO 1/Sine f ");
    const double value = std::stod(text.substr(at + std::string("/LFO 1/Sine f ").size()));
    std::lock_guard lk(forward->lock);
    EXPECT_TRUE(std::any_of(forward->sent.begin(), forward->sent.end(), [&](double v) {
        return std::abs(v - value) < 1e-5;
    })) << text;
}
