/*
 * Checks where a movie's sound goes, first as plain decisions and then as audio played on
 * simulated devices. A choice of device and channel pair, made from the pop-ups or the
 * preferences, is resolved against the device's channel count into a route, and the route is
 * applied to the movie's holder. Either the holder plays by itself or the sound passes through the
 * player's audio connection at a channel offset. The player tests need an AudioRig before the
 * player, because the rig installs the process-wide audio backend and render clock and takes them
 * away again. The stored preferences and the clock for new holders are process-wide too, so the
 * tests that change them put them back.
 */
#include "app/players/sources/movie/MovieAudioRouting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/players/holders/AVFPlayerHolder.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Gives a private preferences store holding just these values. The process id in the path keeps
// parallel test runs apart, and deleting the file first keeps one row's values out of the next.
std::unique_ptr<UserDefaults> defaultsWith(const std::map<std::string, Value>& values) {
    const std::string path = ::testing::TempDir() + "/routing" + std::to_string(::getpid()) + ".plist";
    ::unlink(path.c_str());
    auto d = UserDefaults::openAt(path);
    for (const auto& [k, v] : values) d->setObject(k, v);
    return d;
}

}  // namespace

TEST(MovieAudioRouting, ChoosesFromThePopUpsOrThePreferences) {
    // The layer and preview entries differ in both device and channel, so a mix-up of the two sets
    // shows in the result.
    const std::map<std::string, Value> prefs = {{"QTAudioDefaultDevice", "hw:layer"},
                                                {"QTAudioDefaultChannel", 2},
                                                {"QTAudioPreviewDevice", "hw:preview"},
                                                {"QTAudioPreviewChannel", 1}};
    struct Case {
        const char* what;
        std::map<std::string, Value> values;
        bool layer;
        // The row selected in the outputs pop-up: 0 is "<Default Output>", and the row with -1 has
        // nothing selected.
        int index;
        // The pair selected in the pop-up. It should count only when a layer has a device of its
        // own; elsewhere the wanted pair comes from the preferences, or is -1 for none.
        int32_t pair;
        std::string device;
        int32_t wantPair;
    } cases[] = {
        {"a layer's own device and pair", prefs, true, 2, 3, "hw:layer", 3},  // selected UID below
        {"a layer on <Default Output> takes the layer preferences", prefs, true, 0, 5, "hw:layer", 2},
        {"a preview takes the preview preferences", prefs, false, 2, 5, "hw:preview", 1},
        {"\"DefaultOutput\" is no device",
         {{"QTAudioDefaultDevice", "DefaultOutput"}, {"QTAudioDefaultChannel", 2}},
         true,
         0,
         0,
         "",
         -1},
        {"a device without a channel has no pair", {{"QTAudioPreviewDevice", "hw:x"}}, false, 0, 0, "hw:x", -1},
        {"no preferences", {}, true, -1, 0, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = defaultsWith(c.values);
        // The selected UID is the same text as the layer preference, so the device alone cannot
        // tell the first two rows apart. The pair does: 3 from the pop-up against 2 from the
        // preferences.
        MovieAudioOutputChoice got = chooseMovieAudioOutput(c.layer, c.index, "hw:layer", c.pair, *d);
        EXPECT_EQ(got.deviceUID, c.device);
        EXPECT_EQ(got.pair, c.wantPair);
    }
}

// Pairs count from 0 and take two channels each, so pair 2 starts at offset 4 and needs six
// channels. With six it goes through the connection; with five it falls back to the holder's own
// output at offset 0.
TEST(MovieAudioRouting, LeavesTheHoldersOwnOutputOnlyForAReachablePair) {
    struct Case {
        const char* what;
        MovieAudioOutputChoice choice;
        uint32_t channels;  // of the device's output node, 0 when none is found
        // Opposites in each row: the sound has exactly one way out, so it is neither doubled nor
        // lost.
        bool useDefault, connection;
        uint32_t offset;
    } cases[] = {
        {"the system default", {"", 3}, 8, true, false, 0},
        {"the first pair: the holder plays to the device", {"hw:a", 0}, 8, true, false, 0},
        {"a later pair goes through the connection", {"hw:a", 2}, 6, false, true, 4},
        // A preference naming a device the connection cannot reach keeps the sound audible.
        {"a later pair on a missing device", {"hw:gone", 2}, 0, true, false, 0},
        // A stored pair the device no longer has (it dropped to fewer channels) plays the first.
        {"a pair beyond the device's channels", {"hw:a", 2}, 5, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieAudioRoute r = resolveMovieAudioRoute(c.choice, c.channels);
        EXPECT_EQ(r.useDefaultAudioDevice, c.useDefault);
        EXPECT_EQ(r.connectionEnabled, c.connection);
        EXPECT_EQ(r.channelOffset, c.offset);
        // The device is carried along even when the route falls back, as with "hw:gone".
        EXPECT_EQ(r.deviceUID, c.choice.deviceUID);

        // A new holder per row, so an offset left by the 6-channel row cannot leak into the next.
        Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
        applyMovieAudioRoute(*h, r);
        EXPECT_EQ(h->useDefaultAudioDevice(), c.useDefault);
        EXPECT_EQ(h->audioChannelOffset(), c.offset);
        h->prepareToBeDeleted();
    }
}

// ---- the movie player's routing on loopback devices ----

#include <map>

#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "kits/audiokit/KXSystemAudioManager.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/kits/glkit/FakeClock.h"
#include "tests/platform/media/ToneFixtures.h"

namespace {

double frozenClock() { return 0.0; }  // renders take no time: no budget overrun under load

// Devices without hardware: stereo, six-channel and mono outputs at 48 kHz, with what each
// played kept per channel.
struct AudioRig {
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    uint32_t stereo = 0, six = 0, mono = 0;
    Ref<KXSystemAudioManager> manager;
    std::map<uint32_t, std::vector<float>> played;
    std::map<uint32_t, uint32_t> channels;

    // The clock and the backend are installed and the devices added before the manager is built,
    // so it finds them when system devices are switched on.
    AudioRig() {
        KXAudioOutputNode::setRenderTimeSource(&frozenClock);
        AudioDeviceBackend::setCurrent(backend);
        stereo = add("Stereo Out", 2);
        six = add("Six Out", 6);
        mono = add("Mono Out", 1);
        manager = KXSystemAudioManager::makeWithBackend(backend);
        manager->setEnableSystemDevices(true);
    }
    // The manager is shut down while its backend is still the current one; the process-wide
    // settings are cleared after that.
    ~AudioRig() {
        manager->prepareToBeDeleted();
        AudioDeviceBackend::setCurrent(nullptr);
        KXAudioOutputNode::setRenderTimeSource(nullptr);
    }
    // The sink captures this rig, so the rig must stay in place while its devices can run.
    uint32_t add(const std::string& name, uint32_t n) {
        const uint32_t id = backend->addDevice({0, name, "", 0, n, 48000, 512});
        channels[id] = n;
        backend->setOutputSink(id, [this, id, n](const float* s, uint32_t frames, double) {
            // Samples arrive interleaved, one float per channel and frame: a 512-frame cycle on
            // six channels adds 3072 floats.
            played[id].insert(played[id].end(), s, s + size_t(frames) * n);
        });
        return id;
    }
    // The id must belong to a device the manager still lists, so fetch the node before removing
    // the device.
    Ref<KXAudioOutputNode> node(uint32_t id) { return manager->deviceWithID(id)->outputNode(); }
    // Plays `seconds` in device cycles at the device's pace; answers the tone's power per channel.
    std::vector<double> play(uint32_t id, double seconds) {
        // Dropping earlier samples limits the measured power to this call.
        played[id].clear();
        // Whole cycles only: 0.3 s is 28.1 cycles and plays 28.
        const int cycles = int(seconds * 48000 / 512);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < cycles; ++i) {
            backend->runCycles(id, 1);
            // A cycle lasts 512 / 48000 s, about 10.7 ms. Adding it to the previous deadline, not
            // to the current time, keeps late wakes from piling up.
            next += std::chrono::microseconds(int64_t(1e6 * 512 / 48000));
            std::this_thread::sleep_until(next);
        }
        std::vector<double> power;
        for (uint32_t ch = 0; ch < channels[id]; ++ch)
            power.push_back(tonefix::powerAt(played[id], channels[id], ch, tonefix::kToneHz, 48000));
        return power;
    }
};

// Answers -1 when the title is missing, which the tests also use to wait for a removed device to
// leave the menu.
int indexOfTitle(const MovieAudioPopUps& ui, const std::string& title) {
    for (size_t i = 0; i < ui.outputs.size(); ++i)
        if (ui.outputs[i].title == title) return int(i);
    return -1;
}

// A layer's movie player with the tone movie loaded.
Ref<MediaPlayerAVF> tonePlayer() {
    Ref<MediaPlayerAVF> player = MediaPlayerAVF::make();
    player->setLayerMode(true);
    player->loadFile(playertest::itemAt(tonefix::movie("tone.mov"), 1), Value());
    // A fatal assertion cannot be used in a function that returns a value, so a load that times
    // out is reported and the player is returned anyway.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return !player->isLoading(); }, 10));
    return player;
}

// A layer's tone player on the loopback devices, with its movie holder.
class RoutedPlayerTest : public ::testing::Test {
protected:
    // The members, and with them the loaded player, exist by the time this runs. A failed
    // assertion here keeps the test body from using a null holder.
    void SetUp() override {
        holder = std::dynamic_pointer_cast<AVFPlayerHolder>(player->playerHolder());
        ASSERT_NE(holder, nullptr);
    }
    // Runs before the members are destroyed, so the player lets go while the rig's devices and
    // manager are still there.
    void TearDown() override { player->prepareToBeDeleted(); }
    // Picks the device's output and the pair in the pop-ups.
    void choose(uint32_t device, int pair) {
        // The output comes first, because the list of pairs belongs to the selected device and
        // selecting one starts at its first pair.
        player->selectAudioOutputAtIndex(indexOfTitle(player->audioPopUps(), rig.node(device)->name()));
        player->selectAudioChannelsAtIndex(pair);
    }
    // Must stay above the player: members are built in this order and destroyed in reverse, so the
    // devices outlast the player on both ends.
    AudioRig rig;
    Ref<MediaPlayerAVF> player = tonePlayer();
    Ref<AVFPlayerHolder> holder;
};

}  // namespace

TEST(MovieAudioRoutingPlayer, PopUpsListTheDevicesAndTheirPairs) {
    AudioRig rig;
    Ref<MediaPlayerAVF> player = tonePlayer();
    MovieAudioPopUps ui = player->audioPopUps();
    // The two fixed rows, "<Default Output>" and the blank one, plus the rig's three devices.
    // Device rows therefore start at index 2.
    ASSERT_GE(ui.outputs.size(), 5u);
    EXPECT_EQ(ui.outputs[0].title, "<Default Output>");
    EXPECT_EQ(ui.outputs[1].title, "");
    EXPECT_EQ(ui.outputIndex, 0);
    EXPECT_FALSE(ui.channelsEnabled);
    struct Case {
        uint32_t device;
        std::vector<std::string> pairs;
    };
    // Six channels, then one, then two: the list has to empty after having three entries and then
    // fill again. A lone channel makes no pair, so mono gives no rows and index -1, yet the pop-up
    // stays enabled.
    for (const Case& c : {Case{rig.six, {"1|2", "3|4", "5|6"}}, Case{rig.mono, {}}, Case{rig.stereo, {"1|2"}}}) {
        const Ref<KXAudioOutputNode> node = rig.node(c.device);
        const int index = indexOfTitle(player->audioPopUps(), node->name());
        ASSERT_GE(index, 2) << node->name();
        EXPECT_EQ(player->audioPopUps().outputs[size_t(index)].uid, node->UIDString());
        player->selectAudioOutputAtIndex(index);
        ui = player->audioPopUps();
        EXPECT_EQ(ui.channels, c.pairs) << node->name();
        EXPECT_TRUE(ui.channelsEnabled);
        EXPECT_EQ(ui.channelIndex, c.pairs.empty() ? -1 : 0);
        EXPECT_EQ(player->lastSelectedAudioOutput(), node->name());
    }
    // A device that goes away leaves the menu; the choice of it stays remembered.
    rig.backend->removeDevice(rig.stereo);
    // The removal reaches the menu by way of the main queue, so the queue is run until the title
    // is gone.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return indexOfTitle(player->audioPopUps(), "Stereo Out") < 0; }, 5));
    player->prepareToBeDeleted();
}

TEST_F(RoutedPlayerTest, ALaterPairTakesTheSoundThroughTheConnection) {
    const Ref<KXAudioOutputNode> six = rig.node(rig.six);
    choose(rig.six, 1);  // 3|4
    EXPECT_FALSE(holder->useDefaultAudioDevice());
    EXPECT_EQ(holder->audioChannelOffset(), 2u);
    EXPECT_TRUE(player->audioConnection()->enabled());
    // The target is held as the protocol type, so the node is converted before the pointers are
    // compared.
    EXPECT_EQ(player->audioConnection()->target(), std::static_pointer_cast<KXAudioConnectionTargetProtocol>(six));
    EXPECT_TRUE(rig.backend->isRunning(rig.six));
    rig.play(rig.six, 0.3);  // the decode pass starts
    // Measured in a second stretch, so the start of decoding does not lower the result.
    const std::vector<double> power = rig.play(rig.six, 0.6);
    // The stereo tone (each channel at 1/512 of full power) lands on channels 3 and 4 only.
    for (int ch = 0; ch < 6; ++ch) {
        SCOPED_TRACE(ch);
        // Pair 1 has offset 2, which is index 2 and 3 counted from 0. Both must come within half
        // of the expected power, and the other channels must stay below a hundredth of it.
        if (ch == 2 || ch == 3) {
            EXPECT_GT(power[size_t(ch)], 0.5 / 512);
            EXPECT_LT(power[size_t(ch)], 1.5 / 512);
        } else {
            EXPECT_LT(power[size_t(ch)], 0.01 / 512);
        }
    }
    // The first pair on the same device: the holder plays to it itself.
    player->selectAudioChannelsAtIndex(0);
    // The same device stays selected; the change of pair alone moves the sound from the connection
    // back to the holder.
    EXPECT_TRUE(holder->useDefaultAudioDevice());
    EXPECT_FALSE(player->audioConnection()->enabled());
    // "<Default Output>": no target, the channels pop-up is off.
    player->selectAudioOutputAtIndex(0);
    EXPECT_EQ(player->audioConnection()->target(), nullptr);
    EXPECT_FALSE(player->audioPopUps().channelsEnabled);
    EXPECT_TRUE(holder->useDefaultAudioDevice());
}

// Works on the standard preferences, which the whole process shares, so each row removes the two
// keys it set.
TEST(MovieAudioRoutingPlayer, PreferencesRouteLayersOnTheDefaultAndPreviews) {
    AudioRig rig;
    const Ref<KXAudioOutputNode> six = rig.node(rig.six);
    UserDefaults& defaults = UserDefaults::standard();
    struct Case {
        const char* what;
        bool layer;
        std::string device;
        int pair;
        // Whether the route needs the connection. The stereo row does not: pair 1 would need
        // channels 3 and 4 of a two-channel device.
        bool throughConnection;
    };
    const Case cases[] = {
        {"a layer on <Default Output> takes the preferred device and pair", true, six->UIDString(), 2, true},
        {"a preview takes the preview preferences", false, six->UIDString(), 1, true},
        {"a preferred pair on a device that is gone keeps the sound audible", true, "gone-device", 2, false},
        {"a preferred pair the device lacks plays on its first pair", true, rig.node(rig.stereo)->UIDString(), 1,
         false},
        {"\"DefaultOutput\" ignores the pair", false, "DefaultOutput", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the keys for this row's mode are set, so a player reading the other mode's keys
        // finds nothing there.
        defaults.setObject(c.layer ? kQTAudioDefaultDevice : kQTAudioPreviewDevice, Value(c.device));
        defaults.setObject(c.layer ? kQTAudioDefaultChannel : kQTAudioPreviewChannel, Value(c.pair));
        Ref<MediaPlayerAVF> player = tonePlayer();
        if (!c.layer) player->setLayerMode(false);
        // Posted after the mode is final. A preview was loaded as a layer, so it has to choose
        // again from the preview keys.
        NotificationCenter::defaultCenter().post(kQTAudioDefaultsChangedNotification);
        auto holder = std::dynamic_pointer_cast<AVFPlayerHolder>(player->playerHolder());
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->useDefaultAudioDevice(), !c.throughConnection);
        EXPECT_EQ(player->audioConnection()->enabled(), c.throughConnection);
        if (c.throughConnection) {
            // Two channels per pair: pair 2 gives 4, pair 1 gives 2.
            EXPECT_EQ(holder->audioChannelOffset(), uint32_t(2 * c.pair));
        }
        player->prepareToBeDeleted();
        defaults.removeObjectForKey(c.layer ? kQTAudioDefaultDevice : kQTAudioPreviewDevice);
        defaults.removeObjectForKey(c.layer ? kQTAudioDefaultChannel : kQTAudioPreviewChannel);
    }
    // A layer on a particular output ignores the preferences.
    Ref<MediaPlayerAVF> player = tonePlayer();
    player->selectAudioOutputAtIndex(indexOfTitle(player->audioPopUps(), six->name()));
    player->selectAudioChannelsAtIndex(2);
    // If the layer followed this preference, the notification would switch its connection off, as
    // in the last row above.
    defaults.setObject(kQTAudioDefaultDevice, Value("DefaultOutput"));
    NotificationCenter::defaultCenter().post(kQTAudioDefaultsChangedNotification);
    EXPECT_TRUE(player->audioConnection()->enabled());
    defaults.removeObjectForKey(kQTAudioDefaultDevice);
    player->prepareToBeDeleted();
}

TEST_F(RoutedPlayerTest, LosingTheTargetDeviceFallsBackToTheHoldersOwnOutput) {
    choose(rig.six, 2);
    // Without a working connection to begin with, the fallback checks below would pass for
    // nothing.
    ASSERT_TRUE(player->audioConnection()->enabled());
    rig.backend->removeDevice(rig.six);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return indexOfTitle(player->audioPopUps(), "Six Out") < 0; }, 5));
    // Checked right after the menu has changed: by then the route must have been redone as well.
    EXPECT_FALSE(player->audioConnection()->enabled());
    EXPECT_TRUE(holder->useDefaultAudioDevice());
    // The remembered choice names a device that is gone: choosing again changes nothing.
    EXPECT_EQ(player->lastSelectedAudioOutput(), "Six Out");
    // Repeats the menu's action by hand. It must not bring back a connection to the missing
    // device.
    player->audioOutputMenuUsed(nullptr);
    EXPECT_FALSE(player->audioConnection()->enabled());
}

TEST_F(RoutedPlayerTest, SnapshotsCarryTheRoutingAndReapplyIt) {
    choose(rig.six, 1);
    const Value snap = player->createSnapshot();
    // The choices are stored by title, not by row or device id.
    EXPECT_EQ(snap["audioOutputsPopUpButton"]["selectedItemName"], Value("Six Out"));
    EXPECT_EQ(snap["audioChannelsPopUpButton"]["selectedItemName"], Value("3|4"));
    // A player's reset shows the default without re-routing; loading the snapshot routes again.
    player->resetToDefault();
    EXPECT_EQ(player->audioPopUps().outputIndex, 0);
    // On the default output both routing keys are left out of the snapshot instead of being
    // written with a default.
    EXPECT_FALSE(player->createSnapshot().has("audioOutputsPopUpButton"));
    EXPECT_FALSE(player->createSnapshot().has("audioChannelsPopUpButton"));
    // The reset did not touch the route, so it is cleared here by an explicit choice. Otherwise
    // the checks after loading could pass on the old route.
    player->selectAudioOutputAtIndex(0);
    ASSERT_TRUE(holder->useDefaultAudioDevice());
    player->loadSnapshot(snap);
    EXPECT_EQ(player->audioPopUps().selectedTitle(), "Six Out");
    EXPECT_FALSE(holder->useDefaultAudioDevice());
    EXPECT_EQ(holder->audioChannelOffset(), 2u);
    EXPECT_TRUE(player->audioConnection()->enabled());
    // Without the routing keys the pop-ups go back to "<Default Output>" and the holder plays itself.
    player->loadSnapshot(Value::dictionary());
    EXPECT_EQ(player->audioPopUps().outputIndex, 0);
    EXPECT_TRUE(holder->useDefaultAudioDevice());
    EXPECT_FALSE(player->audioConnection()->enabled());
}

// The loop is 2.0 s long, five click intervals of 0.4 s, so a click's distance from a multiple of
// 0.4 s on the picture clock measures how far the sound is off, also after several wraps.
TEST(MovieAudioSync, LoopedSoundKeepsToThePictureClock) {
    // clicks.mov clicks every 0.4 s; the loop 0.2 .. 2.2 s keeps them 0.4 s apart across its wrap.
    // The picture clock steps with the device cycles, so a late wake of this thread moves
    // neither.
    Ref<FakeClock> clock = FakeClock::make();
    // Has to be set before the movie is loaded, since it applies to holders created from then on.
    AVFPlayerHolder::setClockForNewHolders(clock);
    AudioRig rig;
    Ref<MediaPlayerAVF> player = MediaPlayerAVF::make();
    player->setLayerMode(true);
    player->loadFile(playertest::itemAt(tonefix::movie("clicks.mov"), 1), Value());
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !player->isLoading(); }, 10));
    auto holder = std::dynamic_pointer_cast<AVFPlayerHolder>(player->playerHolder());
    ASSERT_NE(holder, nullptr);
    player->selectAudioOutputAtIndex(indexOfTitle(player->audioPopUps(), rig.node(rig.six)->name()));
    player->selectAudioChannelsAtIndex(1);
    ASSERT_TRUE(player->audioConnection()->enabled());
    holder->setStartTime(0.2);
    holder->setEndTime(2.2);
    holder->seekToTime(0.2);

    // The render upkeep runs before each device cycle; the clock is read as the cycle starts.
    constexpr uint32_t kFrames = 512;
    // 9 s in buffers of about 10.67 ms makes 843 cycles.
    constexpr double kBuffer = kFrames / 48000.0, kPlay = 9.0;  // four loops and more
    std::vector<double> clockAtCycle;
    // Sample 0 must belong to the first cycle below, because samples and clock readings are
    // matched by position later.
    rig.played[rig.six].clear();
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < int(kPlay / kBuffer); ++i) {
        holder->renderUpkeep();
        clockAtCycle.push_back(holder->currentTime());
        rig.backend->runCycles(rig.six, 1);
        // Advances by exactly one buffer after each cycle, so the picture clock and the number of
        // samples played stay in step.
        clock->advance(kBuffer);
        next += std::chrono::microseconds(int64_t(1e6 * kBuffer));
        std::this_thread::sleep_until(next);
    }
    // Each click heard on channel 3, against the clock at its sample (the first second settles).
    const std::vector<float>& s = rig.played[rig.six];
    std::vector<double> offsets;
    // Zero also means that no loud sample has been met yet.
    size_t lastLoud = 0;
    for (size_t n = 0; n < s.size() / 6; ++n) {
        if (std::fabs(s[n * 6 + 2]) < 0.3f) continue;
        // A new click needs more than 4800 samples, 0.1 s, since the last loud one; clicks are
        // 19200 apart, so the loud samples within one click count once. The index check guards the
        // clock lookup.
        if ((lastLoud == 0 || n - lastLoud > 4800) && n / kFrames < clockAtCycle.size() && double(n) / 48000 > 1.0) {
            // Cycle start plus position inside the cycle: sample 96100 is in cycle 187 at frame
            // 356, so 7.4 ms are added to that cycle's reading.
            const double clock = clockAtCycle[n / kFrames] + double(n % kFrames) / 48000;
            // The remainder goes to the nearest multiple, so early and late clicks both come out
            // small: 1.61 gives 0.01 and 1.59 gives -0.01.
            offsets.push_back(std::remainder(clock, 0.4));
        }
        // Updated for clicks in the skipped first second too, so one that spans the 1 s mark is
        // not taken for a new click halfway through.
        lastLoud = n;
    }
    // The 8 s that count hold about 20 clicks; at least some 80 percent, about 16, must be heard,
    // or too few offsets would be left to judge.
    ASSERT_GE(offsets.size(), size_t(0.8 * (kPlay - 1) / 0.4)) << "clicks missing";
    // A late cycle of the test's own thread may put one click out; drift puts all later ones out.
    size_t off = 0;
    // A click counts as off when it is more than one buffer, about 10.67 ms, away in either
    // direction.
    for (double o : offsets) off += std::fabs(o) > kBuffer;
    std::string all;
    // Cut to a tenth of a millisecond: 0.01234 s prints as 12.3.
    for (double o : offsets) all += std::to_string(int(o * 1e4) / 10.0) + " ";
    // Whole-number division: 20 clicks allow two to be off, 19 allow one.
    EXPECT_LE(off, offsets.size() / 10) << "offsets in ms: " << all;
    player->prepareToBeDeleted();
    // Later tests would otherwise get holders that follow this test's stepped clock.
    AVFPlayerHolder::setClockForNewHolders(nullptr);
}
