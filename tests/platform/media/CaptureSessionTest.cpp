/*
 * Exercises the path from a listed capture device to delivered frames: a Device is opened as a
 * CaptureSession, started with a handler, switched to another format and stopped. Synthetic
 * devices stand in for cameras, so frames with a known colour and counter arrive without hardware.
 * Frames come in through a handler and are collected by Received, which the test thread waits on.
 * The last tests feed MJPEGDecoder directly with good, damaged and oversized frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/media/CaptureSession.h"
#include "platform/media/MJPEGDecoder.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {

// Leaves the node unset, since a synthetic device opens without one. The default colour serves
// tests that don't look at pixels.
capturedevices::Device synthetic(const std::string& id, uint32_t colour = 0x20406080u) {
    capturedevices::Device d;
    d.uniqueID = id;
    d.name = "Synthetic " + id;
    d.synthetic = true;
    d.colour = colour;
    return d;
}

// Frames a session delivered, read on the test thread with a generous bound.
struct Received {
    // Guards the three vectors, which the handler fills while the test thread reads them. Tests
    // that look into the vectors directly must take it as well.
    std::mutex lock;
    std::condition_variable cv;
    std::vector<capture::Frame> frames;
    std::vector<uint32_t> firstPixels, secondPixels;
    // The returned handler captures a bare this, so the Received must outlive delivery: stop the
    // session before it goes away.
    capture::CaptureSession::FrameHandler handler() {
        return [this](const capture::Frame& f) {
            std::lock_guard guard(lock);
            frames.push_back(f);
            // Builds the value with the first byte lowest, whatever the byte order of the host.
            // The bytes 60 40 20 80 give 0x80204060.
            auto px = [&](size_t at) {
                return uint32_t(f.bgra[at]) | uint32_t(f.bgra[at + 1]) << 8 | uint32_t(f.bgra[at + 2]) << 16 |
                       uint32_t(f.bgra[at + 3]) << 24;
            };
            firstPixels.push_back(px(0));
            secondPixels.push_back(px(4));
            cv.notify_all();
        };
    }
    // Counts frames since the Received was made, not since the call, so a wait for new frames has
    // to add the current count. Returns false if 20 seconds pass first.
    bool waitFor(size_t n) {
        std::unique_lock guard(lock);
        return cv.wait_for(guard, std::chrono::seconds(20), [&] { return frames.size() >= n; });
    }
    size_t count() {
        std::lock_guard guard(lock);
        return frames.size();
    }
};

}  // namespace

TEST(CaptureSessionTest, SyntheticDevicesAreListedAfterTheSystemsAndReplacedByID) {
    // The list of synthetic devices is shared by the whole process, so it is cleared before the
    // system's devices are counted and again at the end.
    capturedevices::removeAllSyntheticDevices();
    const size_t system = capturedevices::videoDevices().size();
    capturedevices::addSyntheticDevice(synthetic("a"));
    capturedevices::addSyntheticDevice(synthetic("b"));
    // Adding "a" a second time must replace its entry in place: the list grows by two, not three,
    // and "a" stays ahead of "b" with the new colour.
    capturedevices::addSyntheticDevice(synthetic("a", 0x11223344u));
    auto all = capturedevices::videoDevices();
    ASSERT_EQ(all.size(), system + 2);
    EXPECT_EQ(all[system].uniqueID, "a");
    EXPECT_EQ(all[system].colour, 0x11223344u);
    EXPECT_TRUE(all[system].synthetic);
    EXPECT_EQ(all[system + 1].uniqueID, "b");
    capturedevices::removeSyntheticDevice("a");
    EXPECT_EQ(capturedevices::videoDevices().size(), system + 1);
    capturedevices::removeAllSyntheticDevices();
    EXPECT_EQ(capturedevices::videoDevices().size(), system);
}

TEST(CaptureSessionTest, OpeningFailsClearlyForDevicesThatCannotBeRead) {
    struct Case {
        const char* what;
        capturedevices::Device device;
        bool busyAtOpen;
    };
    capturedevices::Device missing;
    missing.uniqueID = "v4l2:none";
    missing.node = "/nonexistent/video99";
    capturedevices::Device noNode;
    noNode.uniqueID = "v4l2:nonode";
    capturedevices::Device notADevice;
    notADevice.node = "/dev/null";
    for (const Case& c : {Case{"missing node", missing, false}, Case{"no node", noNode, false},
                          Case{"not a capture node", notADevice, false}}) {
        std::string error;
        // Starts out true so that the check below proves open() cleared it; a device that can't be
        // read must not be reported as merely in use.
        bool busy = true;
        EXPECT_EQ(capture::CaptureSession::open(c.device, error, busy), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(busy, c.busyAtOpen) << c.what;
    }
}

TEST(CaptureSessionTest, ABusySyntheticDeviceRefusesToStartAsBusy) {
    capturedevices::Device d = synthetic("busy");
    d.busy = true;
    std::string error;
    bool busy = false;
    // Opening a busy synthetic device succeeds. The refusal comes from start(), which sets the
    // flag and leaves the session not running.
    auto session = capture::CaptureSession::open(d, error, busy);
    ASSERT_NE(session, nullptr);
    Received r;
    EXPECT_FALSE(session->start(r.handler(), error, busy));
    EXPECT_TRUE(busy);
    EXPECT_FALSE(session->running());
}

TEST(CaptureSessionTest, SyntheticFramesCarryTheColourACounterAndTheActiveFormat) {
    std::string error;
    bool busy = false;
    auto session = capture::CaptureSession::open(synthetic("s", 0x20406080u), error, busy);
    ASSERT_NE(session, nullptr);
    const auto formats = session->formats();
    // The format change further down uses formats[1], so one format would not be enough.
    ASSERT_GE(formats.size(), 2u);
    EXPECT_EQ(session->activeFormat(), formats.front());
    EXPECT_EQ(formats.front().description(), "640 x 480, 30.00 fps");

    capture::Format bogus{7, 7, 7, 0};
    // A format the device doesn't offer is refused, and the message names the size asked for. The
    // frames checked next still arrive in the first format.
    EXPECT_FALSE(session->setActiveFormat(bogus, error));
    EXPECT_NE(error.find("7 x 7"), std::string::npos);

    Received r;
    ASSERT_TRUE(session->start(r.handler(), error, busy));
    ASSERT_TRUE(r.waitFor(3));
    {
        std::lock_guard guard(r.lock);
        EXPECT_EQ(r.frames[0].width, 640);
        // BGRA bytes of RGBA 0x20406080 read little-endian: A R G B.
        EXPECT_EQ(r.secondPixels[0], 0x80204060u);
        // The low 16 bits of the first pixel hold the frame counter, which starts at 0. This is
        // why the colour is read from the second pixel.
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.firstPixels[i] & 0xffffu, i);
    }
    // A format change while running restarts in the new size.
    ASSERT_TRUE(session->setActiveFormat(formats[1], error));
    // Counted after the switch, and the newest frame is the one examined, so the width checked
    // belongs to a frame delivered after the format changed.
    const size_t before = r.count();
    ASSERT_TRUE(r.waitFor(before + 2));
    {
        std::lock_guard guard(r.lock);
        EXPECT_EQ(r.frames.back().width, formats[1].width);
    }
    session->stop();
    EXPECT_FALSE(session->running());
    const size_t stopped = r.count();
    session->stop();  // twice is fine
    EXPECT_EQ(r.count(), stopped);
}

// Motion-JPEG frames as cameras send them, here pictures the ffmpeg tool wrote: a good frame
// decodes to its colour; empty, cut and wrongly sized frames and garbage are refused with a reason, and
// the next good frame decodes again.
TEST(CaptureSessionTest, MotionJPEGFramesDecodeAndBadOnesAreRefused) {
    const std::string path = mediafix::dir() + "/capture_frame_2080c0.jpg";
    // The picture is written under a name holding the process id and then renamed, so a test
    // process running alongside never finds a half-written file at the shared path.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    if (::access(path.c_str(), R_OK) != 0) {
        ASSERT_EQ(mediafix::run("ffmpeg -v error -y -f lavfi -i color=c=0x2080c0:s=64x48 -frames:v 1 -f mjpeg " + tmp +
                                " > /dev/null 2>&1"),
                  0);
        ::rename(tmp.c_str(), path.c_str());
    }
    const std::string jpeg = mediafix::readFile(path);
    ASSERT_GT(jpeg.size(), 100u);
    const std::string garbage(1000, '\x55');
    const std::string cut = jpeg.substr(0, 20);  // its first headers only
    struct Case {
        const char* what;
        const std::string* bytes;
        int width, height;
        bool decodes;
        const char* error = nullptr;  // the reason given, where it matters
    } cases[] = {{"a good frame", &jpeg, 64, 48, true},
                 {"another size than set up", &jpeg, 32, 24, false, "a frame of 64 x 48, not 32 x 24"},
                 {"garbage", &garbage, 64, 48, false},
                 {"cut short", &cut, 64, 48, false},
                 {"a good frame again", &jpeg, 64, 48, true}};
    // One decoder serves the whole table. State left behind by a refused frame would therefore
    // show up in the last case, which repeats the first.
    capture::MJPEGDecoder decoder;
    for (const Case& c : cases) {
        std::vector<uint8_t> bgra;
        std::string error;
        const bool ok = decoder.decode(reinterpret_cast<const uint8_t*>(c.bytes->data()), c.bytes->size(), c.width,
                                       c.height, bgra, error);
        EXPECT_EQ(ok, c.decodes) << c.what << ": " << error;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.what;
            if (c.error) {
                EXPECT_EQ(error, c.error) << c.what;
            }
            continue;
        }
        ASSERT_EQ(bgra.size(), size_t(64 * 48 * 4));
        // The centre pixel, row 24 and column 32: (24 * 64 + 32) * 4 = byte 6272. The order is
        // BGRA, so blue 0xc0 comes first, and the margin of 6 allows for the loss in JPEG and
        // colour conversion.
        const uint8_t* p = bgra.data() + (size_t(24) * 64 + 32) * 4;
        EXPECT_NEAR(p[0], 0xc0, 6) << c.what;
        EXPECT_NEAR(p[1], 0x80, 6) << c.what;
        EXPECT_NEAR(p[2], 0x20, 6) << c.what;
        EXPECT_EQ(p[3], 255) << c.what;
    }
    std::vector<uint8_t> none;
    std::string error;
    EXPECT_FALSE(decoder.decode(nullptr, 0, 64, 48, none, error));
}

// A progressive frame header of 16656 x 14856 and no picture, as a fuzzer made it: decoded
// first, the header would size the decoder's coefficient buffers, gigabytes for one frame. It is
// refused by its header (in a fresh process, whose peak resident size is this frame's alone).
TEST(CaptureSessionTest, AFrameHeaderFarLargerThanTheStreamIsRefusedBeforeItsBuffersAreMade) {
    // This style runs the test binary anew for the child instead of continuing from a fork of the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto refusedSmall = [] {
        static const uint8_t huge[] = {0x3a, 0x08, 0x41, 0x10, 0x03, 0x01, 0x22, 0x01, 0x0b, 0x14, 0xff,
                                       0xc2, 0x00, 0x11, 0x0e, 0x3a, 0x08, 0x41, 0x10, 0x03, 0x01, 0x22,
                                       0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xff, 0xd9};
        capture::MJPEGDecoder decoder;
        std::vector<uint8_t> bgra;
        std::string error;
        const bool decoded = decoder.decode(huge, sizeof huge, 64, 48, bgra, error);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // Linux reports ru_maxrss in kilobytes, so this is megabytes.
        const long peakMB = usage.ru_maxrss / 1024;
        std::fprintf(stderr, "decoded %d, error \"%s\", peak resident %ld MB\n", int(decoded), error.c_str(), peakMB);
        return !decoded && error == "a frame of 16656 x 14856, not 64 x 48" && peakMB < 512;
    };
    // Expectations made in the child would not reach the parent, so the outcome travels as the
    // exit code: 0 when the frame was refused with the right message and little memory.
    EXPECT_EXIT(std::exit(refusedSmall() ? 0 : 1), testing::ExitedWithCode(0), "");
}
