#include <gtest/gtest.h>

#include "app/control/ground/EchoOutputs.h"
#include "app/control/senders/SenderOutputs.h"
#include "app/devices/Devices.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/net/NetAddress.h"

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
    EXPECT_TRUE(EchoOutputs::shared()->findDestNodeWithFullName("Synth"));
    EXPECT_EQ(devices::startUp().midi, managers.midi);  // a second call changes nothing

    devices::shutDown();
    EXPECT_FALSE(J5MIDIManager::mainManager());
    EXPECT_FALSE(SenderOutputs::shared());
    EXPECT_FALSE(EchoOutputs::shared());
    EXPECT_TRUE(managers.osc->objectDeleted());
}
