// A pad controller on the MIDI loopback: its note-ons trigger the bin's row receivers, and the
// state sender lights its pads with the device's velocities; its notes and controller changes
// drive the transpose, index, float and play-button triggers too.
#include "app/devices/Devices.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/LoopbackDevices.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"

using namespace mbtest;

// Follows one pad press both ways: the injected note-on has to reach a row receiver and change the
// layer, then the state sender has to report the new state as pad velocities on the loopback's
// output.
TEST_F(MediaBinTest, PadsOnTheMIDILoopbackTriggerClipsAndShowTheirStates) {
    midi::LoopbackMIDIBackend* backend = nullptr;
    devices::Managers managers = devtest::startWithLoopbackMIDI({"Pads In"}, &backend);
    ASSERT_TRUE(backend);
    backend->addDestination({"Launchpad Mini", "Launchpad Mini", "Launchpad Mini"});
    long port = -1;
    // The destination is added after startup, so the shared outputs are polled until one carries
    // its full name. The port stays -1 until then, and the lambda stores the index that the sender
    // needs below.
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
    // The ready velocity expected below needs the second clip loaded and cached before it is
    // triggered, so the wait is on that clip.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return clips[1]->status() == kxfilestatus::LoadedAndCached; }, 20));
    // Row receivers take the cells in the order they are made: note 36 gets the first clip and
    // note 37 the second.
    for (int note : {36, 37}) {
        Ref<MBTriggerReceiver> r = grid->createRowReceiver();
        r->setSrcString("/MIDI/ch. 1/note [" + std::to_string(note) + "]");
        r->setEnabled(true);
    }
    // The sender is switched to MIDI and to the found port first; the reset to defaults comes
    // last, so that the templates are taken for that destination.
    Ref<DataSender> out = grid->stateSender()->dataSender();
    out->useMIDI();
    out->switchToOutPortAtIndex(port);
    grid->stateSender()->resetToDefault();

    backend->inject("Pads In", {0x90, 36, 100});
    EXPECT_TRUE(showsFile(layer, clips[0]));
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({255, 0, 0, 255}), {255, 0, 0, 255}));
    // Earlier updates may have sent bytes too. Clearing them leaves just one full update to
    // compare with.
    backend->clearSent();
    grid->updateAllReceiverStates();
    // Each pad is a three-byte note-on: 0x90 for channel 1, the note, the velocity. Note 36 is
    // playing and gets 15, note 37 is ready and gets 100.
    EXPECT_EQ(backend->sentTo("Launchpad Mini"), (std::vector<uint8_t>{0x90, 36, 15, 0x90, 37, 100}))
        << "playing here and ready, by the Launchpad's templates";

    // Note 36 is released before 37 is pressed. The layer then moves to the second clip, so the
    // two velocities swap in the next update.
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
    // Notes 37 and 40 were pressed without a note-off, unlike 36. They are released here, and -1
    // is the result when no note stays held.
    EXPECT_EQ(devtest::releaseNotes(*backend, "Pads In", {37, 40}), -1) << "a note still held";
    devices::shutDown();
}

// The other triggers from the same controller: transpose up and down from notes, index and
// float from controller changes, next, previous and random from the play buttons' receivers.
TEST_F(MediaBinTest, PadsOnTheMIDILoopbackDriveEveryOtherTrigger) {
    midi::LoopbackMIDIBackend* backend = nullptr;
    devices::Managers managers = devtest::startWithLoopbackMIDI({"Pads In"}, &backend);
    // A failed ASSERT returns from the test at once, so the shutdown sits in a destructor.
    // Declared after the managers, it runs before they are destroyed.
    struct ShutDown {
        ~ShutDown() { devices::shutDown(); }
    } shutDown;
    ASSERT_TRUE(backend);
    Ref<Layer> layer = addLayer("Bin Layer");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    const std::vector<Ref<KXFile>> clips =
        fill({still("kind0.png", "#ff0000"), still("kind1.png", "#00ff00"), still("kind2.png", "#0000ff")});
    // The source is set before the receiver is enabled, so it never listens without an address.
    auto bind = [](const Ref<KXNodeReceiver>& r, const std::string& src) {
        r->setSrcString(src);
        r->setEnabled(true);
    };
    bind(grid->createRowReceiver(), "/MIDI/ch. 1/note [36]");
    bind(grid->transposeDownReceiver(), "/MIDI/ch. 1/note [44]");
    bind(grid->transposeUpReceiver(), "/MIDI/ch. 1/note [45]");
    bind(grid->triggerByIndexReceiver(), "/MIDI/ch. 1/ctrl [1]");
    bind(grid->triggerByFloatReceiver(), "/MIDI/ch. 1/ctrl [2]");
    bind(grid->playNextButton()->createNewReceiver(), "/MIDI/ch. 1/note [40]");
    bind(grid->playPrevButton()->createNewReceiver(), "/MIDI/ch. 1/note [41]");
    bind(grid->playRandButton()->createNewReceiver(), "/MIDI/ch. 1/note [42]");

    // The steps build on each other: each row gives the transpose and the clip expected after it,
    // starting from what the row before left. With transpose 1, the row receiver for clip 0 plays
    // clip 1. Controller value 100 is 100/127 = 0.79, and 0.79 of 3 clips is 2.36, so clip 2.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;  // a note is pressed and released
        int transpose, clip;
    } steps[] = {
        {"row", {0x90, 36, 100}, 0, 0},
        {"transpose down", {0x90, 44, 100}, 1, 0},
        {"row, moved", {0x90, 36, 100}, 1, 1},
        {"transpose up", {0x90, 45, 100}, 0, 1},
        {"index 0", {0xB0, 1, 0}, 0, 0},
        {"index 1", {0xB0, 1, 127}, 0, 1},
        {"float 0.79 of 3", {0xB0, 2, 100}, 0, 2},
        {"float 0", {0xB0, 2, 0}, 0, 0},
        {"next", {0x90, 40, 100}, 0, 1},
        {"previous", {0x90, 41, 100}, 0, 0},
        {"previous past the first", {0x90, 41, 100}, 0, 2},
    };
    for (const auto& s : steps) {
        backend->inject("Pads In", s.bytes);
        // Only notes get a release; a controller change is complete in one message.
        if (s.bytes[0] == 0x90) backend->inject("Pads In", {0x80, s.bytes[1], 0});
        EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return grid->transpose() == s.transpose; }, 20))
            << s.what << ": transpose " << grid->transpose();
        // The clip is checked after the transpose steps as well: moving the transpose must leave
        // the layer's clip alone.
        EXPECT_TRUE(showsFile(layer, clips[size_t(s.clip)])) << s.what;
    }
    // Random never repeats the clip on the layer.
    backend->inject("Pads In", {0x90, 42, 100});
    backend->inject("Pads In", {0x80, 42, 0});
    // The last step left clip 2 on the layer, so the pick has to be clip 0 or 1. The wait also
    // lasts until the player has finished loading.
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            Ref<KXFile> now = playerOf(layer)->currentFile();
            return now && now != clips[2] && !playerOf(layer)->loading();
        },
        20));
}
