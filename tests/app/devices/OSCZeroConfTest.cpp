// Zero-conf of the OSC manager through the in-process stand-in: what it would announce, and the
// output ports the services it would find make.
#include <gtest/gtest.h>

#include "DevicesTestSupport.h"
#include "app/devices/J5OSCManager.h"
#include "platform/foundation/Log.h"

namespace {
// The one address the manager is told this computer has. A found service counts as this program's
// own partly by matching it, so the tests use it for "here" and 10.0.0.x for "elsewhere".
constexpr const char* kHost = "192.168.5.10";

// Each test gets a manager on an address space of its own, unlike tests that share the main one.
// The fixture keeps a hold on the backend given to the manager, so a test can play the network
// with serviceFound() and read the announcements from published().
class OSCZeroConfTest : public ::testing::Test {
protected:
    void SetUp() override {
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortBase = devtest::freeUDPPort();
        o.zeroConf = backend;
        o.hostAddresses = [] { return std::vector<std::string>{kHost}; };
        manager = J5OSCManager::make(OSCAddressSpace::make(), o);
        for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "Stage");
        ASSERT_TRUE(input);
        // The cases below use this input's port, so it has to exist before they run.
        ASSERT_TRUE(manager->oscQueryInPort());
    }
    // The first test has already called prepareToBeDeleted() on the manager when this runs, so a
    // second call has to be harmless.
    void TearDown() override { manager->prepareToBeDeleted(); }
    std::vector<std::string> outputs() const {
        std::vector<std::string> out;
        for (const auto& p : manager->outputs())
            out.push_back(p->portLabel() + "=" + p->addressString() + ":" + std::to_string(p->port()));
        return out;
    }
    std::shared_ptr<zeroconf::InProcessBackend> backend = std::make_shared<zeroconf::InProcessBackend>();
    Ref<J5OSCManager> manager;
    Ref<J5OSCInPort> input;
};
}  // namespace

TEST_F(OSCZeroConfTest, OpenInputsAreAnnouncedByLabelAndFollowTheirChanges) {
    EXPECT_EQ(backend->published(), (std::vector<zeroconf::Service>{{"_osc._udp", "Stage", input->port(), {}}}));
    input->setPortLabel("Front");  // as the preferences edit a label: then they save
    manager->savePortsToDefaults();
    EXPECT_EQ(backend->published(), (std::vector<zeroconf::Service>{{"_osc._udp", "Front", input->port(), {}}}));
    manager->deleteInput(input);
    EXPECT_TRUE(backend->published().empty());
    // Opens an input again so that there is an announcement for the manager to withdraw when it
    // goes.
    input = manager->createNewInputForPort(devtest::freeUDPPort(), "Again");
    ASSERT_TRUE(input);
    EXPECT_EQ(backend->published().size(), 1u);
    manager->prepareToBeDeleted();
    EXPECT_TRUE(backend->published().empty()) << "withdrawn when the manager goes";
    backend->serviceFound({"_osc._udp", "After", "10.0.0.3", 9000, {}});
    EXPECT_TRUE(outputs().empty()) << "no longer browsing";
}

TEST_F(OSCZeroConfTest, ResolvedServicesMakeOrReaimOutputsButNeverForThisProgram) {
    struct Case {
        const char* what;
        zeroconf::Resolved service;
        std::vector<std::string> outputs;  // after the case, in order
    };
    const uint16_t in = input->port();
    const uint16_t query = manager->oscQueryInPort()->port();
    const std::string own = "Stage";
    const Case cases[] = {
        {"own input at a local address", {"_osc._udp", own, kHost, in, {}}, {}},
        {"own input over loopback", {"_osc._udp", own, "127.0.0.1", in, {}}, {}},
        {"the OSCQuery input of this computer", {"_osc._udp", "Host", kHost, query, {}}, {}},
        {"no IPv4 address", {"_osc._udp", "Far", "", 9000, {}}, {}},
        {"a new service", {"_osc._udp", "Desk", "10.0.0.7", 8000, {}}, {"Desk=10.0.0.7:8000"}},
        {"the same service moved", {"_osc._udp", "Desk", "10.0.0.8", 8001, {}}, {"Desk=10.0.0.8:8001"}},
        {"the OSCQuery port number on another computer",
         {"_osc._udp", "Other", "10.0.0.9", query, {}},
         {"Desk=10.0.0.8:8001", "Other=10.0.0.9:" + std::to_string(query)}},
    };
    // The cases build on each other because they share one manager. "Desk" is made by the fifth,
    // moved by the sixth without a second output appearing, and still listed beside "Other" after
    // the last.
    for (const Case& c : cases) {
        backend->serviceFound(c.service);
        EXPECT_EQ(outputs(), c.outputs) << c.what;
    }
    // Finding its own announcement must not be taken for a name clash, which would rename the
    // input.
    EXPECT_EQ(input->portLabel(), own);
}

TEST_F(OSCZeroConfTest, AServiceNamedLikeAnInputElsewhereRenamesTheInput) {
    logging::Capture log;
    // The name is the input's, but the address isn't this computer's, so it is a real clash: the
    // output keeps "Stage" and the input has to give it up.
    backend->serviceFound({"_osc._udp", "Stage", "10.0.0.7", 8000, {}});
    EXPECT_NE(input->portLabel(), "Stage");
    EXPECT_EQ(outputs(), (std::vector<std::string>{"Stage=10.0.0.7:8000"}));
    EXPECT_TRUE(log.contains("shares the input's name"));
    // The input is announced under its new name.
    EXPECT_EQ(backend->published(),
              (std::vector<zeroconf::Service>{{"_osc._udp", input->portLabel(), input->port(), {}}}));
}
