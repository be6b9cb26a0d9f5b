// Media cues of a cue list on the test canvas, with movies made by ffmpeg: reaching a cue loads
// its movie onto the layer it names (a name with parentheses, compared literally) once, "Main
// Output" shows it, a jump loads it again (however late its evaluation runs), moving before the
// cue ejects it, a renamed layer keeps its cues, and jumps from another thread during playback
// (called directly and as notes on the MIDI loopback to the cues' jump receivers) never load a
// movie twice and end with the last jump's movie.

#include <future>
#include <regex>
#include <thread>

#include "app/control/datasources/BuiltInDS.h"
#include "app/devices/Devices.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "kits/glkit/KXGLKitClock.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/LoopbackDevices.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"

namespace {
class StillClock : public KXGLKitClock {
public:
    static Ref<StillClock> make() { return makeObject<StillClock>(); }
    double now() const override { return t.load(); }
    std::atomic<double> t{1000};

protected:
    StillClock() = default;
    friend struct ::ObjectFactory;
};

class CueMediaTest : public mbtest::MediaBinTest {
protected:
    Ref<CuesPlugin> makeList() {
        auto list = CuesPlugin::make();
        list_->pluginArray()->lockAddObject(list);
        list->setPaused(true);
        return list;
    }
    static Ref<CueValue> mediaCue(CuesPlugin& list, double t, const std::string& layer, const std::string& movie) {
        auto cue = list.createCueAtTime(t);
        cue->justSetType(kCueTypeMediaTrigger);
        cue->setTargetName(layer);
        cue->setFilePath(movie);
        list.resortAndFilterCuesArray();
        return cue;
    }
    // Waits for the evaluations the jumps asked "DSProc" for.
    static void settle() {
        if (auto queue = BuiltInDS::dsProcQueue()) queue->sync([] {});
        dispatch::drainMainQueue();
    }
    static long indexOf(CuesPlugin& list, const Ref<CueValue>& cue) {
        auto all = list.cues();
        return long(std::find(all.begin(), all.end(), cue) - all.begin());
    }
};
}  // namespace

TEST_F(CueMediaTest, AReachedMediaCueLoadsItsMovieOnceOntoItsLayer) {
    Ref<Layer> layer = addLayer("Intro (loop)");
    const std::string red = mbtest::colorMovie("cue-red.mov", "red");
    auto list = makeList();
    auto cue = mediaCue(*list, 10, "Intro (loop)", red);
    ASSERT_TRUE(cue->fileObject());

    list->timeSliderUsed(5);
    settle();
    EXPECT_EQ(list->mediaLoadCount(), 0u) << "nothing before the cue";
    list->timeSliderUsed(10.5);
    settle();
    EXPECT_EQ(list->mediaLoadCount(), 1u);
    ASSERT_TRUE(showsFile(layer, cue->fileObject()));
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({255, 0, 0, 255}), {255, 0, 0, 255}));
    // Still current and playing: not loaded again.
    list->timeSliderUsed(11);
    settle();
    list->resortAndFilterCuesArray();
    list->threadProc();
    EXPECT_EQ(list->mediaLoadCount(), 1u);
    // A jump to the cue loads it again.
    list->jumpToCueAtIndex(indexOf(*list, cue));
    settle();
    EXPECT_EQ(list->mediaLoadCount(), 2u);
    ASSERT_TRUE(showsFile(layer, cue->fileObject()));
    // Before the cue, with no earlier one for the layer: ejected.
    list->timeSliderUsed(5);
    settle();
    // (an eject takes effect at the player's next render upkeep)
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            mbtest::playerOf(layer)->renderUpkeep();
            return !mbtest::playerOf(layer)->currentFile();
        },
        10));

    // A renamed layer keeps its cues.
    ASSERT_TRUE(layer->setLayerName("Outro"));
    EXPECT_EQ(cue->targetName(), "Outro");
    list->timeSliderUsed(12);
    settle();
    EXPECT_EQ(list->mediaLoadCount(), 3u);
    EXPECT_TRUE(showsFile(layer, cue->fileObject()));
}

TEST_F(CueMediaTest, JumpsFromAnotherThreadDuringPlaybackNeverLoadTwice) {
    Ref<Layer> layer = addLayer("Jumps");
    const std::string blue = mbtest::colorMovie("cue-blue.mov", "blue");
    auto list = makeList();
    auto cue = mediaCue(*list, 20, "Jumps", blue);
    const long index = indexOf(*list, cue);
    list->setPaused(false);
    constexpr int kJumps = 100;
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 0; i < kJumps; ++i) list->jumpToCueAtIndex(index);
        done = true;
    });
    while (!done) list->threadProc();
    receiver.join();
    settle();
    list->threadProc();
    const uint64_t loads = list->mediaLoadCount();
    EXPECT_GE(loads, 1u);
    EXPECT_LE(loads, uint64_t(kJumps)) << "a jump loaded its movie more than once";
    EXPECT_TRUE(showsFile(layer, cue->fileObject()));
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({0, 0, 255, 255}), {0, 0, 255, 255}));
}

// A burst of cue jumps from another thread over three movies on one layer, while passes run
// here and on "DSProc": at most one load per jump, and the layer ends on the last jump's movie
// (a pass that read the time before a jump leaves it to the jump's own evaluation, and a movie
// the layer waited for, arriving late, never takes the place of the one asked for after it).
TEST_F(CueMediaTest, ABurstOfJumpsEndsOnTheLastJumpsMovie) {
    Ref<Layer> layer = addLayer("Burst");
    auto list = makeList();
    list->setLoopMode(KXMoviePlaybackTimeCalc::kLoopModeOnce);
    const std::vector<Ref<CueValue>> cues = {
        mediaCue(*list, 10, "Burst", mbtest::colorMovie("cue-b-red.mov", "red")),
        mediaCue(*list, 200, "Burst", mbtest::colorMovie("cue-b-lime.mov", "lime")),
        mediaCue(*list, 400, "Burst", mbtest::colorMovie("cue-b-blue.mov", "blue"))};
    list->createCueAtTime(1000);
    list->resortAndFilterCuesArray();
    list->setPaused(false);
    constexpr int kJumps = 101;  // the last one goes to the second cue
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 0; i < kJumps; ++i) list->jumpToCue(cues[size_t(i % 3)]);
        done = true;
    });
    while (!done) list->threadProc();
    receiver.join();
    settle();
    list->threadProc();
    const uint64_t loads = list->mediaLoadCount();
    EXPECT_GE(loads, 1u);
    EXPECT_LE(loads, uint64_t(kJumps)) << "a jump loaded a movie more than once";
    EXPECT_TRUE(showsFile(layer, cues[1]->fileObject())) << "the last jump's movie";
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({0, 255, 0, 255}), {0, 255, 0, 255}));
}

// A jump to the cue a layer plays loads it again even when its evaluation runs well after the
// jump: it is evaluated at the time it moved to, where the cue has just been reached.
TEST_F(CueMediaTest, AJumpEvaluatedLateStillLoadsItsCueAgain) {
    auto queue = BuiltInDS::dsProcQueue();
    ASSERT_TRUE(queue);
    auto clock = StillClock::make();
    CuesPlugin::setClockForNewLists(clock);
    auto list = makeList();
    CuesPlugin::setClockForNewLists(nullptr);
    Ref<Layer> layer = addLayer("Late");
    auto cue = mediaCue(*list, 20, "Late", mbtest::colorMovie("cue-late.mov", "blue"));
    list->setPaused(false);
    list->jumpToCue(cue);
    settle();
    ASSERT_EQ(list->mediaLoadCount(), 1u);
    ASSERT_TRUE(showsFile(layer, cue->fileObject()));

    // "DSProc" is held while the jump is made and the clock runs half a second on.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    dispatch::async(queue, [released] { released.wait(); });
    list->jumpToCue(cue);
    clock->t = clock->t.load() + 0.5;
    release.set_value();
    settle();
    EXPECT_EQ(list->mediaLoadCount(), 2u) << "the late evaluation of the jump loaded nothing";
    EXPECT_DOUBLE_EQ(list->currentTime(), 20);
    list->threadProc();
    EXPECT_NEAR(list->currentTime(), 20.5, 1e-9) << "the pass after it reads the clock";
    EXPECT_EQ(list->mediaLoadCount(), 2u);
    EXPECT_TRUE(showsFile(layer, cue->fileObject()));
}

// Notes from an input thread, at a high rate during playback, reach the cues' jump receivers
// through the MIDI manager: each jump loads one movie at most, playback loads nothing more.
TEST_F(CueMediaTest, MIDIJumpsDuringPlaybackLoadAtMostOncePerJump) {
    midi::LoopbackMIDIBackend* backend = nullptr;
    devices::Managers managers = devtest::startWithLoopbackMIDI({"Cue Pad"}, &backend);
    struct ShutDown {
        ~ShutDown() { devices::shutDown(); }
    } shutDown;
    ASSERT_TRUE(backend);
    auto space = OSCAddressSpace::mainAddressSpace();
    // The source is live once a controller change arrives as a node value.
    ASSERT_TRUE(devtest::waitFor(
        [&] {
            backend->inject("Cue Pad", {0xB0, 9, 1});
            auto node = space->findNodeForAddress("/MIDI/ch. 1/ctrl [9]");
            return node && node->lastReceivedValue();
        },
        20000));

    Ref<Layer> layer = addLayer("MIDI Jumps");
    auto list = makeList();
    list->setLoopMode(KXMoviePlaybackTimeCalc::kLoopModeOnce);
    // Far apart, and far from the end: playback reaches neither the second cue nor the end.
    const std::vector<std::pair<Ref<CueValue>, uint8_t>> cues = {
        {mediaCue(*list, 10, "MIDI Jumps", mbtest::colorMovie("cue-midi-red.mov", "red")), 60},
        {mediaCue(*list, 200, "MIDI Jumps", mbtest::colorMovie("cue-midi-blue.mov", "blue")), 62}};
    list->createCueAtTime(1000);
    list->resortAndFilterCuesArray();
    for (const auto& [cue, note] : cues) {
        const std::string address = "/MIDI/ch. 1/note [" + std::to_string(note) + "]";
        space->findNodeForAddress(address, true);
        cue->jumpRxr()->setSrcString(address);
        cue->jumpRxr()->setEnabled(true);
    }
    list->setPaused(false);
    constexpr int kJumps = 100;
    std::atomic<bool> done{false};
    std::thread input([&] {
        for (int i = 0; i < kJumps; ++i) {
            const uint8_t note = cues[size_t(i % 2)].second;
            backend->inject("Cue Pad", {0x90, note, 100});
            backend->inject("Cue Pad", {0x80, note, 0});
        }
        done = true;
    });
    while (!done) list->threadProc();
    input.join();
    settle();
    list->threadProc();
    const uint64_t loads = list->mediaLoadCount();
    EXPECT_GE(loads, 1u);
    EXPECT_LE(loads, uint64_t(kJumps)) << "a jump loaded a movie more than once";
    for (int i = 0; i < 20; ++i) list->threadProc();
    EXPECT_EQ(list->mediaLoadCount(), loads) << "playback loaded the current cue's movie again";
    EXPECT_TRUE(showsFile(layer, cues[1].first->fileObject())) << "the last jump's movie";
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({0, 0, 255, 255}), {0, 0, 255, 255}));
}

TEST_F(CueMediaTest, CSVRecordsAimedAtALayerMakeMediaCuesAndFileTheMovieOnceAfterContinue) {
    Ref<Layer> layer = addLayer("Stage");
    // A path with three or four numbers in all reads as a colour text: the name brings it there.
    const std::string folder = mediafix::dir() + "/";
    const std::regex number("[0-9]*\\.?[0-9]+");
    const auto numbers = std::distance(std::sregex_iterator(folder.begin(), folder.end(), number), {});
    std::string name = "cue-csv";
    for (auto n = numbers; n < 3; ++n) name += "-7";
    const std::string movie = mbtest::colorMovie(name + ".mov", "yellow");
    auto list = makeList();
    const std::string text = "#made by hand\nSeconds,Target,Value,Title\n0,Stage," + movie + ",A\n5,Stage," + movie +
                             ",B\n8,Float 1,0.5,C\n";
    const size_t before = page_->contents().size();
    setAlertTestAnswer(kAlertAlternateReturn);
    EXPECT_FALSE(list->importCuesFromCSVText(text));
    dispatch::drainMainQueue();
    EXPECT_EQ(page_->contents().size(), before) << "Cancel files nothing";
    EXPECT_EQ(list->cues().size(), 5u);

    setAlertTestAnswer(kAlertDefaultReturn);
    ASSERT_TRUE(list->importCuesFromCSVText(text));
    clearAlertTestAnswer();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return page_->contents().size() == before + 1; }, 10))
        << page_->contents().size();
    auto cues = list->cues();
    ASSERT_EQ(cues.size(), 3u);
    for (int i : {0, 1}) {
        EXPECT_EQ(cues[i]->type(), kCueTypeMediaTrigger) << i;
        ASSERT_TRUE(cues[i]->fileObject()) << i;
        EXPECT_EQ(cues[i]->mediaFilePath(), movie) << i;
    }
    EXPECT_EQ(cues[2]->type(), kCueTypeFloat);
    EXPECT_FALSE(list->findDataSourceWithName("Stage")) << "a layer target proposes no data source";

    list->timeSliderUsed(1);
    settle();
    EXPECT_EQ(list->mediaLoadCount(), 1u);
    ASSERT_TRUE(showsFile(layer, cues[0]->fileObject()));
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({255, 255, 0, 255}), {255, 255, 0, 255}));
}

TEST_F(CueMediaTest, InspectingMediaCuesShowsTheirLibraryItems) {
    const std::string red = mbtest::colorMovie("cue-inspect.mov", "red");
    auto list = makeList();
    auto movie = mediaCue(*list, 1, "Layer 1", red);
    auto other = mediaCue(*list, 2, "Layer 1", red);
    other->setFilePath(std::nullopt);
    auto plain = list->createCueAtTime(3);
    ASSERT_TRUE(movie->fileObject());
    std::vector<Ref<KXFile>> shown;
    CuesPlugin::showLibraryItems.install([&](const std::vector<Ref<KXFile>>& items) {
        shown = items;
        return true;
    });
    EXPECT_FALSE(list->inspectMedia({other, plain})) << "no library item among them";
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(list->inspectMedia({plain, movie, other}));
    EXPECT_EQ(shown, (std::vector<Ref<KXFile>>{movie->fileObject()}));
    CuesPlugin::showLibraryItems.reset();
    EXPECT_FALSE(list->inspectMedia({movie})) << "nothing shows them";
}

TEST_F(CueMediaTest, ASnapshotNamingOnlyTheMediaFindsTheClipThatPlaysItElseOneOfThatName) {
    const std::string green = mbtest::colorMovie("cue-snap-green.mov", "green");
    const std::string blue = mbtest::colorMovie("cue-snap-blue.mov", "blue");
    auto clips = fill({green, blue});
    ASSERT_EQ(clips.size(), 2u);
    struct Case {
        std::string media;
        Ref<KXFile> want;
    } cases[] = {{green, clips[0]}, {clips[1]->fileName(), clips[1]}, {"/nowhere/cue-missing.mov", nullptr}};
    for (const auto& cs : cases) {
        auto cue = CueValue::createAtStartTime(0);
        cue->loadSnapshot(Value::dictionary({{"type", int(kCueTypeMediaTrigger)}, {"mediaFilePath", cs.media}}));
        if (!cs.want) {
            EXPECT_FALSE(cue->filePath()) << cs.media;
            continue;
        }
        EXPECT_EQ(cue->filePath(), cs.want->filePath()) << cs.media;
        EXPECT_EQ(cue->fileObject(), cs.want) << cs.media;
    }
}
