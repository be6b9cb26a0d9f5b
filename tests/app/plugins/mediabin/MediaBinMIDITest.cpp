// A pad controller on the MIDI loopback: its note-ons trigger the bin's row receivers, and the
// state sender lights its pads with the device's velocities.
#include "app/devices/Devices.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/LoopbackDevices.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"

using namespace mbtest;

TEST_F(MediaBinTest, PadsOnTheMIDILoopbackTriggerClipsAndShowTheirStates) {
    midi::LoopbackMIDIBackend* backend = nullptr;
    devices::Managers managers = devtest::startWithLoopbackMIDI({"Pads In"}, &backend);
    ASSERT_TRUE(backend);
    backend->addDestination({"Launchpad Mini", "Launchpad Mini", "Launchpad Mini"});
    long port = -1;
    ASSERT_TRUE(devtest::waitFor(
        [&] {
            const auto outs = SenderOutputs::shared()->midiDestinations();
            for (size_t i = 0; i < outs.size(); ++i)
                if (outs[i]->fullName() == "Launchpad Mini") port = long(i);
            return port >= 0;
        },
        20000));

    Ref<Layer> layer = addLayer("Bin Layer");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    const std::vector<Ref<KXFile>> clips = fill({still("pad0.png", "#ff0000"), still("pad1.png", "#00ff00")});
    grid->setPreloadFiles(true);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return clips[1]->status() == kxfilestatus::LoadedAndCached; }, 20));
    for (int note : {36, 37}) {
        Ref<MBTriggerReceiver> r = grid->createRowReceiver();
        r->setSrcString("/MIDI/ch. 1/note [" + std::to_string(note) + "]");
        r->setEnabled(true);
    }
    Ref<DataSender> out = grid->stateSender()->dataSender();
    out->useMIDI();
    out->switchToOutPortAtIndex(port);
    grid->stateSender()->resetToDefault();

    backend->inject("Pads In", {0x90, 36, 100});
    EXPECT_TRUE(showsFile(layer, clips[0]));
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({255, 0, 0, 255}), {255, 0, 0, 255}));
    backend->clearSent();
    grid->updateAllReceiverStates();
    EXPECT_EQ(backend->sentTo("Launchpad Mini"), (std::vector<uint8_t>{0x90, 36, 15, 0x90, 37, 100}))
        << "playing here and ready, by the Launchpad's templates";

    backend->inject("Pads In", {0x80, 36, 0});
    backend->inject("Pads In", {0x90, 37, 100});
    EXPECT_TRUE(showsFile(layer, clips[1]));
    backend->clearSent();
    grid->updateAllReceiverStates();
    EXPECT_EQ(backend->sentTo("Launchpad Mini"), (std::vector<uint8_t>{0x90, 36, 100, 0x90, 37, 15}));

    // A row receiver learning notes only passes over a controller and takes the next note.
    Ref<MBTriggerReceiver> learner = grid->createRowReceiver();
    learner->startMIDIDetectNotesOnly();
    backend->inject("Pads In", {0xB0, 7, 64});
    backend->inject("Pads In", {0x90, 40, 100});
    EXPECT_TRUE(devtest::waitFor([&] { return learner->srcString() == "/MIDI/ch. 1/note [40]"; }, 20000))
        << learner->srcString();
    devices::shutDown();
}
