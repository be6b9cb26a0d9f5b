// The display-sleep assertion against a screen saver service on a private bus: the service's
// cookie is the assertion's ID, the release hands exactly that back once, and every way the bus
// or the service can fail ends in a clear error within the bound.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/hid/PowerAssertion.h"
#include "tests/platform/hid/FakeScreenSaver.h"

using fakebus::FakeScreenSaver;
using fakebus::ScopedBusAddress;

namespace {
constexpr const char* kName = "JEXO5";
constexpr const char* kReason = "JEXO is running.";
// Generous: a loaded machine answers late, and only the cases that are never answered wait it out.
constexpr int kAnswerBoundMs = 10000;

class PowerAssertionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().empty()) << bus.failure(); }
    fakebus::PrivateBus bus;
};
}  // namespace

TEST_F(PowerAssertionTest, HoldsTheServicesCookieAndHandsItBackOnce) {
    FakeScreenSaver saver(bus.address());
    ASSERT_TRUE(saver.registered());
    Ref<PowerAssertion> a = PowerAssertion::make(bus.address(), kAnswerBoundMs);
    EXPECT_FALSE(a->held());
    EXPECT_EQ(a->assertionID(), 0u);

    ASSERT_TRUE(a->create(kName, kReason)) << a->error();
    EXPECT_TRUE(a->held());
    EXPECT_EQ(a->assertionID(), FakeScreenSaver::kFirstCookie);
    EXPECT_EQ(a->error(), "");
    // Taken once: a second create asks nothing more.
    EXPECT_TRUE(a->create(kName, "again"));
    // Another assertion gets the service's next cookie, not a number of its own.
    Ref<PowerAssertion> b = PowerAssertion::make(bus.address(), kAnswerBoundMs);
    ASSERT_TRUE(b->create("other", "other reason"));
    EXPECT_EQ(b->assertionID(), FakeScreenSaver::kFirstCookie + 1);
    ASSERT_EQ(saver.count("Inhibit"), 2u);
    // Nothing but the name and the reason went on the bus.
    EXPECT_EQ(saver.calls()[0].strings, (std::vector<std::string>{kName, kReason}));

    EXPECT_TRUE(a->release());
    EXPECT_FALSE(a->held());
    EXPECT_EQ(a->assertionID(), 0u);
    EXPECT_FALSE(a->release()) << "a second release did something";
    EXPECT_FALSE(a->create(kName, kReason)) << "a released assertion was taken again";
    const std::vector<FakeScreenSaver::Call> calls = saver.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].method, "UnInhibit");
    EXPECT_EQ(calls[2].cookie, FakeScreenSaver::kFirstCookie);
    EXPECT_EQ(a->error(), "the assertion was released");
    // b still holds its own.
    EXPECT_TRUE(b->held());
    EXPECT_EQ(saver.count("UnInhibit"), 1u);
}

// The application's way: the session bus of the environment, the take on a thread of its own,
// the release waiting for it; an assertion that goes away releases what it holds.
TEST_F(PowerAssertionTest, TakesInTheBackgroundOnTheEnvironmentsBusAndReleasesWhenItGoes) {
    FakeScreenSaver saver(bus.address());
    ASSERT_TRUE(saver.registered());
    ScopedBusAddress env(bus.address());
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::pair<bool, std::string>> outcome;
    Ref<PowerAssertion> a = PowerAssertion::make({}, kAnswerBoundMs);
    a->createInBackground(kName, kReason, [&](bool held, const std::string& error) {
        std::lock_guard<std::mutex> guard(lock);
        outcome = {held, error};
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return outcome.has_value(); }));
        EXPECT_TRUE(outcome->first) << outcome->second;
    }
    EXPECT_EQ(a->assertionID(), FakeScreenSaver::kFirstCookie);
    a.reset();
    ASSERT_EQ(saver.count("UnInhibit"), 1u) << "dropping a held assertion did not release it";
    EXPECT_EQ(saver.calls().back().cookie, FakeScreenSaver::kFirstCookie);

    // A release while the take is still on its way waits for it and hands the cookie back.
    Ref<PowerAssertion> b = PowerAssertion::make({}, kAnswerBoundMs);
    b->createInBackground(kName, kReason);
    EXPECT_TRUE(b->release());
    EXPECT_EQ(saver.count("Inhibit"), 2u);
    EXPECT_EQ(saver.count("UnInhibit"), 2u);
    EXPECT_EQ(saver.calls().back().cookie, FakeScreenSaver::kFirstCookie + 1);
}

// Each failure answers false with its reason and holds nothing; one that is never answered ends
// at the bound (an unbounded call would hang the case until its time-out).
TEST_F(PowerAssertionTest, EveryFailureIsClearAndBounded) {
    constexpr int kBoundMs = 2000;
    FakeScreenSaver silentSaver(bus.address(), false);
    ASSERT_TRUE(silentSaver.registered());
    fakebus::PrivateBus emptyBus;
    ASSERT_FALSE(emptyBus.address().empty()) << emptyBus.failure();
    fakebus::SilentSocket hung;
    struct Case {
        const char* name;
        std::optional<std::string> environment;  // nullopt: not set
        std::string said;
    };
    const Case cases[] = {
        {"no session bus", std::nullopt, "no session bus: DBUS_SESSION_BUS_ADDRESS is not set"},
        {"the application's stand-in address", "unix:path=/dev/null/no-session-bus", "cannot be reached"},
        {"an address that would start a bus", "autolaunch:", "not a unix socket (autolaunch:)"},
        {"a bad address", "unix:path", "cannot be used"},
        {"a bus without the service", emptyBus.address(), "no screen saver service on the session bus"},
        {"a service that never answers", bus.address(),
         "the screen saver service did not answer within " + std::to_string(kBoundMs) + " ms"},
        {"a bus that never speaks", hung.address(),
         "the session bus did not answer within " + std::to_string(kBoundMs) + " ms"},
    };
    for (const Case& c : cases) {
        ScopedBusAddress env(c.environment);
        Ref<PowerAssertion> a = PowerAssertion::make({}, kBoundMs);
        EXPECT_FALSE(a->create(kName, kReason)) << c.name;
        EXPECT_NE(a->error().find(c.said), std::string::npos) << c.name << ": " << a->error();
        EXPECT_FALSE(a->held()) << c.name;
        EXPECT_FALSE(a->release()) << c.name;
    }
    EXPECT_EQ(silentSaver.count("Inhibit"), 1u);
    EXPECT_EQ(silentSaver.count("UnInhibit"), 0u);
}
