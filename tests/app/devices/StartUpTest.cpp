#include <gtest/gtest.h>

#include <utility>

#include "app/control/ground/EchoOutputs.h"
#include "app/control/senders/SenderOutputs.h"
#include "app/devices/Devices.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/net/NetAddress.h"
#include "tests/support/Afresh.h"

TEST(DevicesStartUp, InstallsTheManagersInTheSeamsAndShutDownRemovesThem) {
    auto options = devices::Options::fromDefaults();
    EXPECT_EQ(options.oscBindAddress, net::kLoopback);  // under test nothing else may be bound
    EXPECT_EQ(options.artNetTargetAddress, net::kLoopback);
    options.artNetPort = 0;
    options.loadSavedSetup = false;
    auto backend = std::make_unique<midi::LoopbackMIDIBackend>();
    backend->addDestination({"Synth", "Synth", "Synth"});
    options.midiBackend = std::move(backend);
    auto managers = devices::startUp(std::move(options));
    ASSERT_TRUE(managers.midi && managers.osc && managers.dmx);
    EXPECT_EQ(J5MIDIManager::mainManager(), managers.midi);
    EXPECT_TRUE(managers.dmx->running());
    ASSERT_TRUE(SenderOutputs::shared());
    EXPECT_EQ(SenderOutputs::shared()->midiDestinations().size(), 1u);
    ASSERT_TRUE(EchoOutputs::shared());
    // Receivers hold their echo destination weakly: the one found lasts as long as the outputs.
    WeakRef<MIDIEchoDestination> echo = EchoOutputs::shared()->findDestNodeWithFullName("Synth");
    ASSERT_TRUE(echo.lock());
    EXPECT_EQ(echo.lock(), EchoOutputs::shared()->findDestNodeWithFullName("Synth"));
    EXPECT_EQ(devices::startUp().midi, managers.midi);  // a second call changes nothing

    devices::shutDown();
    EXPECT_FALSE(J5MIDIManager::mainManager());
    EXPECT_FALSE(SenderOutputs::shared());
    EXPECT_FALSE(EchoOutputs::shared());
    EXPECT_FALSE(echo.lock());
    EXPECT_TRUE(managers.osc->objectDeleted());
}

TEST(DevicesStartUp, BindAddressNamesResolveAndTyposNeverListenEverywhere) {
    // A refused setting is logged once a process: run again, the case runs in a fresh one.
    static bool ranHere = false;
    if (std::exchange(ranHere, true)) return testenv::expectPassesAfresh();
    // With the loopback policy off only the reading of the settings is checked; nothing is bound.
    net::setLoopbackOnly(false);
    struct Case {
        const char* text;
        uint32_t expected;
        bool refused;
    };
    const Case cases[] = {
        {"", 0, false},  // no setting: every interface, as always
        {"127.0.0.1", net::kLoopback, false},
        {"localhost", net::kLoopback, false},
        {"192.168.0.300", net::kLoopback, true},
        {"10.0.0", net::kLoopback, true},
        {"127.0.0.1:5000", net::kLoopback, true},
        {"local host", net::kLoopback, true},
    };
    for (const auto& c : cases) {
        logging::Capture log;
        UserDefaults::standard().setObject("oscBindAddress", Value(c.text));
        UserDefaults::standard().setObject("artNetBindAddress", Value(c.text));
        const auto options = devices::Options::fromDefaults();
        EXPECT_EQ(options.oscBindAddress, c.expected) << c.text;
        EXPECT_EQ(options.artNetBindAddress, c.expected) << c.text;
        EXPECT_EQ(log.count("names no IPv4 address"), c.refused ? 2u : 0u) << c.text;
        if (c.refused) {
            EXPECT_TRUE(log.contains("\"" + std::string(c.text) + "\"")) << c.text;
        }
        // The OSCQuery server's start reads the settings again: nothing is logged twice.
        devices::Options::fromDefaults();
        EXPECT_EQ(log.count("names no IPv4 address"), c.refused ? 2u : 0u) << c.text << ", read again";
    }
    UserDefaults::standard().removeObjectForKey("oscBindAddress");
    UserDefaults::standard().removeObjectForKey("artNetBindAddress");
    net::setLoopbackOnly(true);
}
