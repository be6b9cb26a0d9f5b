/*
 * Runs the app's NDI inputs against real servers, in this process and in a spawned publisher, and
 * checks what becomes of a source: its input, tap, audio device, snapshot entry and library item.
 * A test enables a server, then pumps the main queue until the input shows up, because sources are
 * found asynchronously and the list changes on the main thread. Starting the input publishes a
 * tap, from which pictures are read back, and feeds its audio device. Withdrawing the server takes
 * the same path in reverse. The project's list is shared static state, so the fixture makes it
 * before each test and tears it down after.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/audio/KXLiveAudioDevices.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/live/KXNDIClientFile.h"
#include "app/video_io/NDIInput.h"
#include "app/video_io/NDIInputController.h"
#include "app/video_io/NDIVidInputsCtrlr.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/bufferpool/BufferReadback.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/library/LibraryTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TreePaths.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn below so that the
// publisher runs with the test's own environment.
extern char** environ;

namespace {
// Returns false when the limit runs out before pred holds. The predicate runs repeatedly, and
// several callers rely on that by sending a frame or an audio block inside it.
bool runMainUntil(const std::function<bool()>& pred) { return dispatch::runMainQueueUntil(pred, 20); }

// A source of a flat colour, sent while the test pumps it.
struct Source {
    // Its own server for each Source, so several can be announced side by side and each is
    // withdrawn alone.
    Ref<KXNDIServer> server = KXNDIServer::make();
    std::vector<uint8_t> bgra;
    int w, h;
    // Colours are given blue first, as the pixels are stored, while readback gives red first:
    // Source("Stage Cam", 30, 60, 200) is read back as {200, 60, 30, 255}.
    Source(const std::string& name, uint8_t b, uint8_t g, uint8_t r, int width = 8, int height = 6)
        : w(width), h(height) {
        // Four bytes a pixel with opaque alpha, rows without padding: the default 8 by 6 picture
        // takes 48 * 4 = 192 bytes.
        for (int i = 0; i < w * h; ++i) bgra.insert(bgra.end(), {b, g, r, 255});
        // The name goes in before the server is enabled, since enabling is what announces the
        // source and the tests look it up by this name.
        server->setServerName(name);
        server->setEnableAudioOutput(true);
        server->setEnabled(true);
    }
    // The last argument is the row stride in bytes, 8 * 4 = 32 for the default width. It must
    // match the unpadded rows the constructor filled.
    void send() { server->uploadFrame(bgra.data(), w, h, size_t(w) * 4); }
    // Leaving the scope withdraws the source, which the churn test relies on to make sources
    // vanish.
    ~Source() { server->prepareToBeDeleted(); }
};

// Looks up by the source's own name, which can differ from the in-app name ("Cam" may be listed as
// "Cam 2"). Gives the first match, or null if there is none. The returned Ref keeps the object
// alive after the list has dropped it, so a test can still question a withdrawn input.
Ref<NDIInput> ndiInputNamed(const std::string& sourceName) {
    for (const Ref<LiveInput>& input : ProjVideoInputs::ndiInputs())
        if (input->deviceName() == sourceName) return std::dynamic_pointer_cast<NDIInput>(input);
    return nullptr;
}

// Counts the matches where ndiInputNamed stops at the first, so an input listed twice for one
// source shows up.
size_t countOf(const std::string& sourceName) {
    const auto all = ProjVideoInputs::ndiInputs();
    return size_t(std::count_if(all.begin(), all.end(), [&](const auto& i) { return i->deviceName() == sourceName; }));
}

// A camera's input, for names across kinds.
class FakeCamera : public LiveInput {
    // makeObject has to reach the constructor, which is inherited as protected.
    friend struct ::ObjectFactory;

public:
    // Claims its in-app name before it joins the capture list, so a later input of the same device
    // name has to take another. The list then holds the camera until the test removes it again.
    static Ref<FakeCamera> make(const std::string& name) {
        Ref<FakeCamera> c = makeObject<FakeCamera>(name);
        c->setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(name));
        ProjVideoInputs::listOfKind(LiveInputKind::Capture)->lockAddObject(c);
        return c;
    }
    LiveInputKind kind() const override { return LiveInputKind::Capture; }
    std::string uniqueID() const override { return "fake-" + deviceName(); }

protected:
    using LiveInput::LiveInput;
    const char* runningChangedNotification() const override { return "FakeCameraRunningChanged"; }
    // Reports success with nothing behind it: the camera is here for its name and delivers no
    // frames.
    bool startSource(const Ref<KXTapSend>&) override { return true; }
    void stopSource() override {}
    Ref<KXTapSend> makeTap(const std::string& name) override {
        return KXTapSend::initWithNameVidInPtr(name, selfRef<Object>());
    }
};

// Gives each test a fresh project list and its NDI controller. Tests reach the inputs through the
// static calls of ProjVideoInputs, which work on the list made here.
class NDIInputsTest : public ::testing::Test {
protected:
    // The buffer pool is shared by the whole suite; reading a tap's picture back needs it.
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        list = ProjVideoInputs::make();
        ASSERT_TRUE(list);
        ndi = std::dynamic_pointer_cast<NDIVidInputsCtrlr>(list->listController(LiveInputKind::NDI));
        ASSERT_TRUE(ndi);
    }
    void TearDown() override {
        // The order matters: tear down first, then drain, so that blocks still queued find the
        // list gone and run before the next test makes its own. The thread count is read last to
        // cover the drained blocks too.
        ProjVideoInputs::tearDown();
        // Drain what the finder queued for the torn-down list.
        dispatch::drainMainQueue();
        EXPECT_EQ(LiveInputTab::madeOrTornDownOffTheMainThread(), 0);
    }
    Ref<ProjVideoInputs> list;
    Ref<NDIVidInputsCtrlr> ndi;
};

TEST_F(NDIInputsTest, AnAnnouncedSourceBecomesAStoppedInputWhosePictureReachesItsTap) {
    Source source("Stage Cam", 30, 60, 200);
    ASSERT_TRUE(runMainUntil([] { return ndiInputNamed("Stage Cam") != nullptr; }));
    Ref<NDIInput> input = ndiInputNamed("Stage Cam");
    EXPECT_EQ(input->JEXOName(), "Stage Cam");
    EXPECT_EQ(input->uniqueID(), "Stage Cam");
    EXPECT_FALSE(input->isRunning());
    EXPECT_EQ(input->sTap(), nullptr);
    EXPECT_EQ(input->controller()->title(), "Stage Cam");

    input->start();
    Ref<KXTapSend> tap = KXTapSend::findTapNamed("Stage Cam");
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->type(), KXTapTypeNDIInput);
    // Sends a frame on every poll, as one sent before the receiver has connected may be lost.
    ASSERT_TRUE(runMainUntil([&] {
        source.send();
        return input->framesPublished() > 0;
    }));
    auto frame = readback::uprightRGBA(KXBufferPool::globalKXBufferPool(), tap->allocAndSafelyGetBuffer());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 8);
    // Column 4 of row 3 in an 8 pixel wide picture: (3 * 8 + 4) * 4 = byte 112.
    const uint8_t* centre = frame->pixels.data() + (size_t(3) * 8 + 4) * 4;
    EXPECT_EQ(std::vector<uint8_t>(centre, centre + 4), (std::vector<uint8_t>{200, 60, 30, 255}));

    // Its audio reaches the audio device, which is registered under the input's name.
    ASSERT_TRUE(input->audioDevice());
    EXPECT_EQ(input->audioDevice()->UIDString(), "Stage Cam");
    struct Listener : KXAudioInputDeviceDelegate {
        // Atomic, because blocks may arrive on another thread while the predicate below reads both
        // values.
        std::atomic<int> blocks{0};
        std::atomic<float> last{0};
        void audioDeviceDidReceiveAudioBuffer(KXAudioDevice&, const Ref<KXAudioBuffer>& buffer) override {
            // Keeps the last sample of the last channel, so a block cut short does not pass: for
            // 1600 samples in 2 channels that is index 3199. Null or empty buffers are skipped
            // here but still counted.
            if (buffer && buffer->numberOfSamples() > 0 && buffer->bufferData())
                last.store(buffer->bufferData()[buffer->numberOfSamples() * buffer->numberOfChannels() - 1]);
            blocks.fetch_add(1);
        }
    };
    auto listener = std::make_shared<Listener>();
    input->audioDevice()->addInputDelegate(listener);
    EXPECT_TRUE(runMainUntil([&] {
        // 1600 samples for each of 2 channels make the 3200 floats.
        source.server->uploadAudio({48000, 2, 1600, std::vector<float>(3200, 0.5f)});
        return input->audioBlocksDelivered() > 3 && listener->blocks.load() > 3 && listener->last.load() == 0.5f;
    })) << listener->blocks.load()
        << " blocks from the input's audio device";
    input->audioDevice()->removeInputDelegate(listener.get());

    // Withdrawn: the input goes with its tap.
    source.server->setEnabled(false);
    EXPECT_TRUE(runMainUntil([] { return ndiInputNamed("Stage Cam") == nullptr; }));
    // The test's own Ref keeps the object valid here; being deleted is a state of the input, apart
    // from its memory.
    EXPECT_TRUE(input->deleted());
    EXPECT_EQ(KXTapSend::findTapNamed("Stage Cam"), nullptr);
}

// A source published by another program (the kit's test publisher): an input whose tap shows
// its colour and whose audio device delivers its blocks; the input goes when the program ends.
TEST_F(NDIInputsTest, ASourceOfASecondProgramIsAnInput) {
    int in[2];
    // The pipe is the publisher's standard input, and closing the write end is the signal to quit.
    // Close-on-exec keeps the child from inheriting that write end; with a copy of its own it
    // would never see end of file. The descriptor made by dup2 does not carry the flag, so
    // standard input survives the exec.
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The colour is given red first here, unlike in Source, and comes back below in the same
    // order, followed by the picture's size.
    const char* argv[] = {JEXO_NDI_PUBLISHER, "Other Program", "10", "220", "40", "8", "6", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    EXPECT_TRUE(runMainUntil([] { return ndiInputNamed("Other Program") != nullptr; }));
    if (Ref<NDIInput> input = ndiInputNamed("Other Program")) {
        input->start();
        EXPECT_TRUE(runMainUntil([&] { return input->framesPublished() > 0 && input->audioBlocksDelivered() > 0; }));
        // An input without a tap gives an empty optional, so the test fails at the assertion and
        // not on a null pointer.
        auto frame = input->sTap() ? readback::uprightRGBA(KXBufferPool::globalKXBufferPool(),
                                                           input->sTap()->allocAndSafelyGetBuffer())
                                   : std::nullopt;
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, 8);
        EXPECT_EQ(std::vector<uint8_t>(frame->pixels.begin(), frame->pixels.begin() + 4),
                  (std::vector<uint8_t>{10, 220, 40, 255}));
    }
    ::close(in[1]);  // the publisher ends and withdraws its source
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(runMainUntil([] { return ndiInputNamed("Other Program") == nullptr; }));
}

// An input named "Cam 2" beside a camera "Cam" is still the source "Cam": withdrawing removes
// it, announcing again makes one input.
TEST_F(NDIInputsTest, SourcesAreMatchedByTheirOwnNameNotTheInAppName) {
    // The camera must come before the source: whoever is listed first gets the plain name.
    Ref<FakeCamera> camera = FakeCamera::make("Cam");
    auto source = std::make_unique<Source>("Cam", 1, 2, 3);
    ASSERT_TRUE(runMainUntil([] { return ndiInputNamed("Cam") != nullptr; }));
    EXPECT_EQ(ndiInputNamed("Cam")->JEXOName(), "Cam 2");
    source->server->setEnabled(false);
    ASSERT_TRUE(runMainUntil([] { return countOf("Cam") == 0; }));
    source->server->setEnabled(true);
    ASSERT_TRUE(runMainUntil([] { return countOf("Cam") == 1; }));
    // A second announcement of a listed source adds nothing.
    ndi->serverAdded("Cam");
    EXPECT_EQ(countOf("Cam"), 1u);
    // Undoes the add in FakeCamera::make, as no device goes away here to do it.
    ProjVideoInputs::listOfKind(LiveInputKind::Capture)->lockRemoveObject(camera);
}

// Names from the network: made clean, cut to 255 bytes, and a flag's name is never an entry.
TEST_F(NDIInputsTest, OddSourceNamesGiveUsableInputs) {
    const std::string longName(10000, 'x');
    Source a("a/b", 0, 0, 0), b(longName, 0, 0, 0), c("RestVidIn", 0, 0, 0);
    ASSERT_TRUE(runMainUntil([&] { return ProjVideoInputs::ndiInputs().size() == 3; }));
    EXPECT_EQ(ndiInputNamed("a/b")->JEXOName(), "a-b");
    EXPECT_EQ(ndiInputNamed(longName)->JEXOName(), std::string(255, 'x'));
    ndiInputNamed("RestVidIn")->start();
    const Value snap = list->createSnapshot();
    // The source named like the flag is running and listed, yet the flag still reads 1 and was not
    // replaced by that input's dictionary. The "a/b" source appears under its cleaned name.
    EXPECT_EQ(snap[ProjVideoInputs::kRestoreFlagKey].toInt(0), 1);
    EXPECT_TRUE(snap["a-b"].isDictionary());
}

// Blocks of 1024 then 4800 samples: the node's buffer grows to take the longer ones whole.
TEST_F(NDIInputsTest, TheAudioNodeIsSetUpAgainForLongerBlocks) {
    Source source("Tone", 0, 0, 0);
    ASSERT_TRUE(runMainUntil([] { return ndiInputNamed("Tone") != nullptr; }));
    Ref<NDIInput> input = ndiInputNamed("Tone");
    input->start();
    // Blocks are counted exactly below, so the receiver must be connected before the first one is
    // sent.
    ASSERT_TRUE(runMainUntil([&] { return source.server->receiverCount() == 1; }));
    struct Case {
        int samples;
        uint32_t bufferBytes;
    };
    uint64_t sent = 0;
    // Bytes are samples * 4 per float * 2 channels: 1024 gives 8192 and 4800 gives 38400. The
    // block of 512 leaves the buffer at 38400, since a shorter block does not shrink it.
    for (const Case& c : {Case{1024, 1024 * 4 * 2}, Case{4800, 4800 * 4 * 2}, Case{512, 4800 * 4 * 2}}) {
        source.server->uploadAudio({48000, 2, c.samples, std::vector<float>(size_t(c.samples) * 2, 0.25f)});
        ++sent;
        // One block is in flight at a time, so each size is checked right after the block that
        // caused it.
        ASSERT_TRUE(runMainUntil([&] { return input->audioBlocksDelivered() == sent; }));
        EXPECT_EQ(input->audioInputNode()->bufferSize(), c.bufferBytes) << c.samples;
    }
    // After a stop and start the first block sets the node up again.
    input->stop();
    input->start();
    // Uploads repeatedly, as the restarted input may not be connected yet, and therefore asks for
    // more than sent and not for an exact count.
    ASSERT_TRUE(runMainUntil([&] {
        source.server->uploadAudio({44100, 1, 512, std::vector<float>(512, 0.25f)});
        return input->audioBlocksDelivered() > sent;
    }));
    // Room for 1470 mono samples, 5880 bytes: more than the 512 sent, but far below the earlier
    // 38400, so the old size was not carried over the restart.
    EXPECT_EQ(input->audioInputNode()->bufferSize(), 1470u * 4);
}

TEST_F(NDIInputsTest, TheTabSnapshotStartsStopsAndSetsRGB) {
    Source source("Snap", 0, 0, 0);
    ASSERT_TRUE(runMainUntil([] { return ndiInputNamed("Snap") != nullptr; }));
    Ref<NDIInput> input = ndiInputNamed("Snap");
    Ref<NDIInputController> tab = input->controller();
    struct Case {
        const char* json;
        bool running, rgb;
    };
    Value on = Value::dictionary();
    on.set("enabled", true);
    on.set("rgb", true);
    Value rgbOnly = Value::dictionary();
    rgbOnly.set("rgb", true);
    // The order carries the test: each snapshot is loaded over the state the one before left. The
    // second has no "enabled" and stops the running input, the empty one also clears RGB, so a
    // missing key means off and not unchanged.
    for (const auto& [snap, running, rgb] : {std::tuple{on, true, true}, std::tuple{rgbOnly, false, true},
                                             std::tuple{Value::dictionary(), false, false}}) {
        tab->loadSnapshot(snap);
        EXPECT_EQ(input->isRunning(), running);
        EXPECT_EQ(input->rgbFlag(), rgb);
        EXPECT_EQ(input->ndiClient()->rgbFlag(), rgb);
    }
    // The loop ended stopped and without RGB; both are switched on again for saving and for the
    // column check.
    tab->loadSnapshot(on);
    const Value saved = input->createSnapshot();
    EXPECT_TRUE(saved["enabled"].toBool(false));
    EXPECT_TRUE(saved["rgb"].toBool(false));
    EXPECT_EQ(saved["audioOutputsPopUpButton"]["selectedItemName"].toString(), NDIInputController::kNoPlayThru);
    // The list's running column stops it, and any value but 1 counts as off.
    Ref<ui::TableColumn> enable = ndi->tableView()->tableColumnWithIdentifier(VidInputsListCtrlr::kEnableColumn);
    ASSERT_TRUE(enable);
    EXPECT_EQ(ndi->tableView()->tableColumnWithIdentifier(VidInputsListCtrlr::kStatusColumn), nullptr);
    // Row 0 is the single source of this test.
    ndi->setObjectValue(ndi->tableView().get(), enable.get(), 0, Value(int64_t(7)));
    EXPECT_FALSE(input->isRunning());
    EXPECT_EQ(input->sTap(), nullptr);
    // A new project stops every input and keeps it.
    input->start();
    list->newProject();
    EXPECT_FALSE(input->isRunning());
    EXPECT_EQ(ndiInputNamed("Snap"), input);
}

// The play-through controls are item controls: each loads its older stored form ({title, uid},
// {"val"}) and its own snapshot, is saved as its snapshot, and sets the play-through's volume.
TEST_F(NDIInputsTest, ThePlayThroughControlsLoadEveryStoredFormAndSaveTheirSnapshots) {
    Source source("Thru", 0, 0, 0);
    ASSERT_TRUE(runMainUntil([] { return ndiInputNamed("Thru") != nullptr; }));
    Ref<NDIInput> input = ndiInputNamed("Thru");
    Ref<NDIInputController> tab = input->controller();
    ASSERT_TRUE(tab->audioOutputsPopUpButton && tab->audioOutputVolumeSlider && tab->audioOutputMuteButton);
    ASSERT_TRUE(tab->audioOutputVolumeSlider->sliderUIObject()) << "the slider owns its model";
    ASSERT_TRUE(input->audioPlayThru());
    const Value receiver = Value::dictionary({{"src", "/ndi/volume"}});
    // The rows run in order on one tab, so each must override what the previous one set. The last
    // expects 1 right after a row that left 0.75, which shows that missing keys reset the volume.
    const struct {
        const char* name;
        Value popUp, slider, mute;
        double volume;  // what the play-through gets
        size_t receivers;
    } cases[] = {
        {"older forms", Value::dictionary({{"title", "Gone Speakers"}, {"uid", "gone-uid"}}),
         Value::dictionary({{"val", 0.25}}), Value::dictionary({{"val", 0}}), 0.25, 0},
        {"older mute", Value(), Value::dictionary({{"val", 0.5}}), Value::dictionary({{"val", 1}}), 0, 0},
        {"the controls' snapshots", Value::dictionary({{"selectedItemName", NDIInputController::kNoPlayThru}}),
         Value::dictionary({{"val", 0.75}, {"rcvrs", Value::array({receiver})}}), Value::dictionary({{"val", false}}),
         0.75, 1},
        {"nothing stored: full volume", Value(), Value(), Value(), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value snap = Value::dictionary();
        // A null entry leaves its key out altogether, as in a project that stored nothing for that
        // control.
        if (!c.popUp.isNull()) snap.set("audioOutputsPopUpButton", c.popUp);
        if (!c.slider.isNull()) snap.set("audioOutputVolumeSlider", c.slider);
        if (!c.mute.isNull()) snap.set("audioOutputMuteButton", c.mute);
        tab->loadSnapshot(snap);
        // Holds for every row: the stored "Gone Speakers" is not selected, and the pop-up falls
        // back to no play-through.
        EXPECT_EQ(tab->audioOutputsPopUpButton->titleOfSelectedItem(), NDIInputController::kNoPlayThru);
        EXPECT_NEAR(input->audioPlayThru()->volume(), c.volume, 1e-6);
        const Value saved = input->createSnapshot();
        EXPECT_EQ(saved["audioOutputsPopUpButton"]["selectedItemName"].toString(), NDIInputController::kNoPlayThru);
        // The device uid of the older form is read but not written back.
        EXPECT_FALSE(saved["audioOutputsPopUpButton"].has("uid"));
        EXPECT_EQ(saved["audioOutputVolumeSlider"]["rcvrs"].size(), c.receivers);
        // Volume 0 occurs just in the muted row, where the slider's 0.5 is overridden, so it
        // doubles as the expected mute state.
        EXPECT_EQ(saved["audioOutputMuteButton"]["val"].toBool(), c.volume == 0);
    }
    // The mute control's action silences the play-through.
    tab->audioOutputMuteButton->setIntValueAndOutput(1, true);
    EXPECT_EQ(input->audioPlayThru()->volume(), 0);
}

// Sources appearing and vanishing at 10 Hz on another thread while inputs run and new projects
// come: inputs are made and dropped on the main thread only, and nothing hangs.
TEST_F(NDIInputsTest, SourcesComingAndGoingWhileInputsRunAndProjectsChange) {
    std::atomic<bool> quit{false};
    std::thread churn([&] {
        for (int i = 0; !quit.load(); ++i) {
            // Three names in rotation, each alive for about 100 ms (10 sends, 10 ms apart), so a
            // name soon returns after it was withdrawn.
            Source s("Churn " + std::to_string(i % 3), uint8_t(i), 0, 0);
            // Looking at quit here too lets the thread end within about one sleep.
            for (int k = 0; k < 10 && !quit.load(); ++k) {
                s.send();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    // Guards against a deadlock between the main thread and the finder, which would otherwise hang
    // the whole run.
    testenv::finishWithin(std::chrono::seconds(60), "inputs against a churning finder", [&] {
        for (int round = 0; round < 20; ++round) {
            // The predicate is never true, so this pumps the queue for its full time and lets
            // inputs come and go between the rounds.
            dispatch::runMainQueueUntil([] { return false; }, 0.05);
            for (const Ref<LiveInput>& input : ProjVideoInputs::ndiInputs()) input->start();
            // Rounds 4, 9, 14 and 19 bring a new project while inputs may be running.
            if (round % 5 == 4) list->newProject();
        }
    });
    quit.store(true);
    // Once joined, the thread's last Source is destroyed, so no further announcement can upset the
    // waits below.
    churn.join();
    // Waits for the finder first and the inputs second, the order in which a withdrawal travels.
    EXPECT_TRUE(runMainUntil([] {
        const auto names = KXNDIServerFinder::allServerNames();
        return std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("Churn", 0) == 0; });
    }));
    EXPECT_TRUE(runMainUntil([] { return ProjVideoInputs::ndiInputs().empty(); }));
}
}  // namespace

// "/NDI®" lists the NDI inputs by in-app name; an item a player wants ready starts its input
// (once), names its tap, and reads missing once the source is withdrawn. The item is held as a
// browser or a player holds it: the directory's relist lets go of it, its holder keeps it.
TEST_F(NDIInputsTest, NDIInputsAreMediaLibraryItems) {
    Source source("Library Source", 0, 0, 0);
    ASSERT_TRUE(runMainUntil([] { return ndiInputNamed("Library Source") != nullptr; }));
    Ref<NDIInput> input = ndiInputNamed("Library Source");
    auto dir = KXFileManager::fileAtPathOfType(KXNDIClientFileManager::kPath, kxfiletype::NDIClientManager);
    ASSERT_TRUE(std::dynamic_pointer_cast<KXNDIClientFileManager>(dir));
    auto delegate = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    dir->addDelegate(delegate);
    KXFileManager::defaultManager()->waitUntilIdle();
    ASSERT_EQ(dir->contents().size(), 1u);
    auto item = std::dynamic_pointer_cast<KXNDIClientFile>(dir->contents().front());
    ASSERT_TRUE(item);
    // A second delegate, on the item itself: without a holder the relist after the withdrawal
    // would let the item be purged, and its missing status could not be read.
    auto holder = libtest::FakeDelegate::make(kxfilestatus::NotLoaded, "Holder");
    item->addDelegate(holder);
    EXPECT_EQ(item->filePath(), "Library Source");
    EXPECT_EQ(dir->extendedFileDescription(),
              "Format: NDI Manager\nDescription: Shows NDI Servers\nContents: 1 NDI Servers\n");
    // Called directly, not through the file manager's queue, so the input's state can be checked
    // at once.
    EXPECT_TRUE(item->threadedCacheMethod());
    EXPECT_TRUE(input->isRunning());
    EXPECT_TRUE(item->threadedCacheMethod());  // not started twice
    EXPECT_TRUE(input->isRunning());
    item->threadedLoadMethod();
    EXPECT_EQ(item->receiverName(), std::optional<std::string>("Library Source"));
    source.server->setEnabled(false);
    ASSERT_TRUE(runMainUntil([] { return ndiInputNamed("Library Source") == nullptr; }));
    ASSERT_TRUE(runMainUntil([&] {
        // Finishes the file manager's pending work on every poll, since the relist may be queued
        // at any time while the main queue runs.
        KXFileManager::defaultManager()->waitUntilIdle();
        return dir->contents().empty();
    })) << "the directory still lists the withdrawn source";
    ASSERT_FALSE(item->isDeleted()) << "purged while held";
    item->updateStatus();
    EXPECT_EQ(item->status(), kxfilestatus::Missing);
    // An unload queued while the source was there (nobody wants the item) ends missing too.
    item->unload();
    EXPECT_EQ(item->status(), kxfilestatus::Missing);
    item->removeDelegate(holder);
    dir->removeDelegate(delegate);
}
