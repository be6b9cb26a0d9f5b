/*
 * Checks when service announcements may go to the network, and how the in-process backend behaves
 * in its place. The permission hangs on process-wide state (environment, loopback switch, bind
 * addresses), so cases that change it set it again before they end. The in-process backend is
 * driven by hand: the test reports services found and lost, then reads what the browse callbacks
 * recorded.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/net/NetAddress.h"
#include "platform/zeroconf/ZeroConf.h"

TEST(ZeroConf, UnderTestTheSharedBackendNeverReachesTheNetwork) {
    EXPECT_FALSE(zeroconf::networkEnabled());
    // Switching it on by the environment does not lift the test guard.
    setenv("JEXO_ZEROCONF", "1", 1);
    EXPECT_FALSE(zeroconf::networkEnabled());
    unsetenv("JEXO_ZEROCONF");
    auto shared = zeroconf::sharedInProcessBackend();
    ASSERT_TRUE(shared);
    EXPECT_EQ(zeroconf::sharedBackend(), shared);
    zeroconf::shutDown();
    EXPECT_NE(zeroconf::sharedInProcessBackend(), shared) << "a new one after shutDown";
    zeroconf::shutDown();
}

// Publishing answers a nonzero id, which withdraw takes, or 0 for a service without type, name or
// port. The refused ones leave the list of two unchanged.
TEST(ZeroConf, TheStandInKeepsAnnouncementsAndPlaysTheNetworkToBrowsesOfTheType) {
    zeroconf::InProcessBackend b;
    const uint64_t a = b.publish({"_osc._udp", "In 1", 9000, {"txtvers=1"}});
    const uint64_t c = b.publish({"_oscjson._tcp", "Host", 5678, {}});
    EXPECT_NE(a, 0u);
    EXPECT_NE(c, 0u);
    struct Bad {
        const char* what;
        zeroconf::Service s;
    };
    for (const Bad& bad : {Bad{"no type", {"", "x", 1, {}}}, Bad{"no name", {"_osc._udp", "", 1, {}}},
                           Bad{"no port", {"_osc._udp", "x", 0, {}}}})
        EXPECT_EQ(b.publish(bad.s), 0u) << bad.what;
    EXPECT_EQ(b.published(), (std::vector<zeroconf::Service>{{"_osc._udp", "In 1", 9000, {"txtvers=1"}},
                                                             {"_oscjson._tcp", "Host", 5678, {}}}));
    b.withdraw(a);
    EXPECT_EQ(b.published(), (std::vector<zeroconf::Service>{{"_oscjson._tcp", "Host", 5678, {}}}));

    std::vector<std::string> seen;
    const uint64_t browse = b.browse(
        "_osc._udp", [&](const zeroconf::Resolved& r) { seen.push_back("+" + r.name + "@" + r.address); },
        [&](const std::string&, const std::string& name) { seen.push_back("-" + name); });
    // The callbacks have to run within these calls, as the list is compared without a wait. Web is
    // of another type and Late comes after the browse has stopped, so only Desk is heard.
    b.serviceFound({"_osc._udp", "Desk", "10.0.0.7", 8000, {}});
    b.serviceFound({"_http._tcp", "Web", "10.0.0.8", 80, {}});
    b.serviceLost("_osc._udp", "Desk");
    b.stopBrowsing(browse);
    b.serviceFound({"_osc._udp", "Late", "10.0.0.9", 8000, {}});
    EXPECT_EQ(seen, (std::vector<std::string>{"+Desk@10.0.0.7", "-Desk"}));
}

TEST(ZeroConf, NothingGoesToTheNetworkWhileTheProgramKeepsToLoopback) {
    // The test suite's guard is lifted for the decision alone: no backend is made here.
    const std::string underTest = std::getenv("JEXO_UNDER_TEST") ? std::getenv("JEXO_UNDER_TEST") : "";
    ASSERT_FALSE(underTest.empty());
    unsetenv("JEXO_UNDER_TEST");
    struct Case {
        bool loopbackOnly;
        std::vector<uint32_t> bound;
        bool enabled;
    };
    const uint32_t lan = 0x0A000007u;  // 10.0.0.7
    const Case cases[] = {
        {false, {}, true},
        {false, {0}, true},
        {false, {lan, net::kLoopback}, true},
        {false, {0, net::kLoopback}, true},
        {false, {net::kLoopback}, false},
        {false, {net::kLoopback, 0x7F000002u}, false},
        {true, {}, false},
        {true, {0, lan}, false},
    };
    for (const Case& k : cases) {
        net::setLoopbackOnly(k.loopbackOnly);
        zeroconf::setBindAddresses(k.bound);
        EXPECT_EQ(zeroconf::networkEnabled(), k.enabled)
            << "loopback only " << k.loopbackOnly << ", " << k.bound.size() << " bind addresses";
    }
    // Later cases share this process, so they must find the guard back in place.
    zeroconf::setBindAddresses({});
    net::setLoopbackOnly(true);
    setenv("JEXO_UNDER_TEST", underTest.c_str(), 1);
    EXPECT_FALSE(zeroconf::networkEnabled());
}
