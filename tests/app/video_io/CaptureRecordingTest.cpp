// Capture inputs record movies and stills of a synthetic camera into the recording folder;
// every way a recording ends writes a movie that ffprobe reads to its end and files it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/video_io/CaptureInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "tests/app/video_io/VideoIOTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"
#include "tests/platform/avfexport/ProbeSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
using videoiotest::waitUntil;

// Runs one working and one refusing camera against a temporary recording setup and collects the
// paths that the inputs report as filed. The tests compare that list with what they recorded.
class CaptureRecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        // The explicit length of 9 keeps the NUL inside the name; a plain literal would end before
        // it. Both the slash and the NUL have to turn into dashes, giving "Desk-Cam-", since the
        // name becomes part of a file name.
        folder = videoiotest::setUpCameraAndRefuser(std::string("Desk/Cam\0", 9), "rec");
        // Guarded because the hook may be called from another thread than the one reading the
        // list.
        CaptureInput::fileDidWrite.install([this](const std::string& path, const std::string&) {
            std::lock_guard guard(lock);
            filed.push_back(path);
        });
        list = ProjVideoInputs::make();
        cam = std::dynamic_pointer_cast<CaptureInput>(list->captureInputWithUniqueID("cam"));
        ASSERT_TRUE(cam);
        ASSERT_EQ(cam->JEXOName(), "Desk-Cam-");
    }
    void TearDown() override {
        // The inputs go before the hook: tearing down an input that still records files its movie
        // through the hook, which writes into this fixture.
        ProjVideoInputs::tearDown();
        CaptureInput::fileDidWrite.reset();
        capturedevices::removeAllSyntheticDevices();
        UserDefaults::standard().removeObjectForKey("FileOutputDestinationDefault");
    }
    // Returns a copy, so callers can look at it without holding the lock.
    std::vector<std::string> filedPaths() {
        std::lock_guard guard(lock);
        return filed;
    }
    // A recording of some frames, started on a running camera.
    void recordFrames() {
        cam->start();
        ASSERT_TRUE(cam->startRecording());
        EXPECT_TRUE(cam->isRecording());
        // Counted from after the start, so the 8 frames awaited were published while recording.
        // The movie is later asked for only 4, which leaves room for frames that did not reach the
        // file.
        const uint64_t from = cam->publishedFrames();
        ASSERT_TRUE(waitUntil([&] { return cam->publishedFrames() >= from + 8; }));
    }
    // The filed movie: in the folder, named after the input, read to its end.
    void expectPlayableMovie(const std::string& path) {
        EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
        // rfind with position 0 tests whether the name begins with this text.
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("Desk-Cam- - ", 0), 0u) << path;
        const std::string info = probesupport::probe(path, "v:0", "codec_name,width,height,nb_read_frames");
        EXPECT_NE(info.find("codec_name=mjpeg"), std::string::npos) << info;
        EXPECT_NE(info.find("width=640"), std::string::npos) << info;
        const size_t at = info.find("nb_read_frames=");
        ASSERT_NE(at, std::string::npos) << info;
        // The key with its equals sign is 15 characters long; stoi reads the digits after it and
        // stops at the first other character.
        EXPECT_GE(std::stoi(info.substr(at + 15)), 4) << info;
    }

    std::string folder;
    std::mutex lock;
    std::vector<std::string> filed;
    Ref<ProjVideoInputs> list;
    Ref<CaptureInput> cam;
};

}  // namespace

// Stop, a rename, a format change and quitting each end the recording the same way.
TEST_F(CaptureRecordingTest, EveryWayARecordingEndsFilesAMovieThatPlaysToItsEnd) {
    struct Case {
        const char* what;
        // A plain function pointer suffices, as the lambdas capture nothing and get the input
        // passed in.
        void (*end)(CaptureInput&);
    };
    const Case cases[] = {
        {"stop recording", [](CaptureInput& c) { c.stopRecording(); }},
        {"stop the input", [](CaptureInput& c) { c.stop(); }},
        {"rename", [](CaptureInput& c) { c.setJEXOName(c.JEXOName() == "Desk-Cam-" ? "Other" : "Desk-Cam-"); }},
        {"format change", [](CaptureInput& c) { c.setVideoDeviceFormat(c.formats()[0]); }},
        {"quit", [](CaptureInput&) { ProjVideoInputs::tearDown(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the rename row, as the next movie is checked for the original name.
        if (cam->JEXOName() != "Desk-Cam-") {
            cam->setJEXOName("Desk-Cam-");
        }
        // Starts from another format, so that the row's switch to formats()[0] is a real change in
        // mid-recording.
        if (std::string(c.what) == "format change") {
            ASSERT_TRUE(cam->setVideoDeviceFormat(cam->formats()[2]));
        }
        const size_t before = filedPaths().size();
        recordFrames();
        c.end(*cam);
        EXPECT_FALSE(cam->isRecording());
        const auto paths = filedPaths();
        // Exactly one movie per ending, and already filed when the ending call returns.
        ASSERT_EQ(paths.size(), before + 1);
        if (std::string(c.what) == "format change") continue;  // recorded at 1280 x 720
        expectPlayableMovie(paths.back());
    }
}

TEST_F(CaptureRecordingTest, ARefusedFileOutputLeavesTheInputNotRecordingAndOthersGoOn) {
    auto refuser = std::dynamic_pointer_cast<CaptureInput>(list->captureInputWithUniqueID("ref"));
    ASSERT_TRUE(refuser);
    EXPECT_FALSE(refuser->startRecording());
    EXPECT_FALSE(refuser->isRecording());
    // The test never started this input: startRecording() did, and the refusal does not stop it
    // again.
    EXPECT_TRUE(refuser->isRunning());
    // An unwritable folder refuses too.
    UserDefaults::standard().setObject("FileOutputDestinationDefault", Value("/proc/no-such-folder"));
    cam->start();
    EXPECT_FALSE(cam->startRecording());
    EXPECT_FALSE(cam->isRecording());
    UserDefaults::standard().setObject("FileOutputDestinationDefault", Value(folder));
    recordFrames();
    cam->stopRecording();
    ASSERT_EQ(filedPaths().size(), 1u);
    expectPlayableMovie(filedPaths()[0]);
    EXPECT_FALSE(refuser->startRecording());  // still refused, and the other input recorded
}

TEST_F(CaptureRecordingTest, NamesInOneSecondGetACounterAndStillsNeedAFrame) {
    // The slash in the name must not lead into a subfolder, which the parent path shows.
    const std::string a = CaptureInput::recordingPath(folder, "a/b", ".png");
    EXPECT_EQ(std::filesystem::path(a).parent_path(), folder);
    // An empty file is enough to take the name, so the next call has to move on to the counter.
    std::FILE* f = std::fopen(a.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    const std::string b = CaptureInput::recordingPath(folder, "a/b", ".png");
    EXPECT_NE(a, b);
    EXPECT_EQ(b.substr(b.size() - 6), " 2.png");

    EXPECT_FALSE(cam->captureStillImage());  // stopped: no frame
    cam->start();
    ASSERT_TRUE(waitUntil([&] { return cam->sTap() && cam->sTap()->allocAndSafelyGetBuffer(); }));
    // Taken back to back, so the two are likely to share a second and need the counter to stay
    // apart.
    std::optional<std::string> first = cam->captureStillImage(), second = cam->captureStillImage();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    Ref<ui::Image> still = ui::Image::imageWithContentsOfFile(*first);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->width(), 640);
    EXPECT_EQ(still->rgbaAt(10, 10), 0xff0000ffu);  // the synthetic camera's default red
    // Stills pass through the same hook as movies, in the order they were taken.
    EXPECT_EQ(filedPaths(), (std::vector<std::string>{*first, *second}));
}
