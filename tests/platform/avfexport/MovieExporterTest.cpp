// Movies written by the exporter and read back by the ffprobe and ffmpeg tools: every codec and
// audio format, the first and last frames' pixels, audio lined up with the first frame, refused
// settings, a disk that fills up mid-recording, and recordings killed at any moment.

#include "platform/avfexport/MovieExporter.h"

#include "tests/platform/avfexport/ProbeSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/TreePaths.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

using probesupport::probe;
using probesupport::run;

constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// A flat frame of one colour.
std::shared_ptr<MovieFrame> flat(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto f = std::make_shared<MovieFrame>();
    f->width = w;
    f->height = h;
    f->bytesPerRow = size_t(w) * 4;
    f->pixels.resize(f->bytesPerRow * size_t(h));
    for (size_t i = 0; i < f->pixels.size(); i += 4) {
        f->pixels[i] = r;
        f->pixels[i + 1] = g;
        f->pixels[i + 2] = b;
        f->pixels[i + 3] = 255;
    }
    return f;
}

// The centre pixel of frame `index` as the ffmpeg tool decodes it.
std::array<int, 3> decodedPixel(const std::string& path, int index, int w, int h) {
    const std::string raw = run("ffmpeg -v error -i '" + path + "' -vf \"select=eq(n\\," + std::to_string(index) +
                                ")\" -vframes 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    const size_t at = (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3;
    if (raw.size() < at + 3) return {-1, -1, -1};
    return {uint8_t(raw[at]), uint8_t(raw[at + 1]), uint8_t(raw[at + 2])};
}

struct Finished : MovieExporterDelegate {
    std::mutex lock;
    std::vector<std::pair<std::string, int64_t>> reports;
    int slow = 0;
    void exporterFinishedWritingFile(MovieExporter&, const std::string& path, int64_t status) override {
        std::lock_guard guard(lock);
        reports.emplace_back(path, status);
    }
    void exporterReportsSlowDrive(MovieExporter&) override {
        std::lock_guard guard(lock);
        ++slow;
    }
};

// A recording child (tests-bin/recording_child) killed once the exporter has written `frames`
// frames; answers the count it last printed (at least `frames`), or -1 when it never got there.
int64_t recordAndKill(const std::string& path, const char* codec, int w, int h, bool audio, int64_t frames) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    const std::string child = treepaths::build("tests-bin/recording_child");
    const std::string ws = std::to_string(w), hs = std::to_string(h);
    const char* argv[] = {child.c_str(), path.c_str(), codec, ws.c_str(), hs.c_str(), audio ? "1" : "0", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, child.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    int64_t last = -1;
    std::string line;
    // Lines until the count is reached, the child ends or a minute passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (spawned == 0 && last < frames && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char c;
        if (read(out[0], &c, 1) != 1) break;
        if (c != '\n') {
            line += c;
            continue;
        }
        last = std::atoll(line.c_str());
        line.clear();
    }
    if (spawned == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(out[0]);
    return last >= frames ? last : -1;
}

class MovieExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("jexo-export-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};
}  // namespace

TEST_F(MovieExporterTest, EveryCodecAndAudioFormatReadsBackWithItsSettings) {
    struct Case {
        const char* codec;
        const char* probedCodec;
        uint32_t audio;
        const char* probedAudio;
        int channels;
    };
    const Case cases[] = {
        {"jpeg", "mjpeg", fourCC("lpcm"), "pcm_s16le", 2}, {"avc1", "h264", fourCC("aac "), "aac", 1},
        {"apcn", "prores", fourCC("alac"), "alac", 2},     {"ap4h", "prores", 0, nullptr, 0},
        {"Hap1", "hap", fourCC("aac "), "aac", 2},         {"Hap5", "hap", 0, nullptr, 0},
        {"HapY", "hap", fourCC("lpcm"), "pcm_s16le", 4},
    };
    const int w = 64, h = 48, frames = 15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string path = (dir / (std::string(c.codec) + ".mov")).string();
        auto delegate = std::make_shared<Finished>();
        auto e = MovieExporter::make();
        e->setDelegate(delegate);
        std::optional<MovieAudioSettings> audio;
        if (c.audio) audio = MovieAudioSettings{c.audio, 48000, c.channels};
        ASSERT_TRUE(e->startExportingToFile(path, audio, {c.codec, 0.76, w, h, 3000}));
        // Red first, green last; a stereo 1 kHz tone all along (converted to the written count).
        std::vector<float> tone(1600 * 2);
        for (int i = 0; i < frames; ++i) {
            const bool last = i == frames - 1;
            e->exportVideoFrame(last ? flat(w, h, 0, 255, 0) : flat(w, h, 255, 0, 0), i / 30.0);
            for (size_t s = 0; s < 1600; ++s) tone[s * 2] = tone[s * 2 + 1] = float(0.5 * std::sin(s * 0.13));
            e->exportAudio(tone.data(), 1600, 2, i / 30.0);
        }
        e->stopExporting();
        ASSERT_TRUE(e->waitUntilFinished(30));
        ASSERT_EQ(delegate->reports.size(), 1u);
        EXPECT_EQ(delegate->reports[0], (std::pair<std::string, int64_t>{path, 0}));
        EXPECT_EQ(probe(path, "v:0", "codec_name,width,height,nb_read_frames"),
                  "codec_name=" + std::string(c.probedCodec) +
                      "\nwidth=64\nheight=48\nnb_read_frames=" + std::to_string(frames) + "\n");
        const std::string rate = probe(path, "v:0", "r_frame_rate");
        EXPECT_EQ(rate, "r_frame_rate=30/1\n");
        if (c.audio) {
            EXPECT_EQ(probe(path, "a:0", "codec_name,sample_rate,channels"),
                      "codec_name=" + std::string(c.probedAudio) +
                          "\nsample_rate=48000\nchannels=" + std::to_string(c.channels) + "\n");
            // The audio starts with the first frame.
            const std::string start =
                run("ffprobe -v error -select_streams a:0 -show_entries stream=start_time -of csv=p=0 '" + path + "'");
            EXPECT_NEAR(std::atof(start.c_str()), 0.0, 1.0 / 30) << start;
        } else {
            EXPECT_EQ(probe(path, "a", "codec_name"), "");
        }
        const auto first = decodedPixel(path, 0, w, h), lastPx = decodedPixel(path, frames - 1, w, h);
        EXPECT_GT(first[0], 200);
        EXPECT_LT(first[1], 60);
        EXPECT_LT(lastPx[0], 60);
        EXPECT_GT(lastPx[1], 200);
    }
}

TEST_F(MovieExporterTest, RefusesSettingsItCannotWrite) {
    const std::string path = (dir / "x.mov").string();
    struct Case {
        std::string path;
        MovieVideoSettings video;
        std::optional<MovieAudioSettings> audio;
    };
    const Case cases[] = {
        {"", {"avc1", 0.5, 64, 48, 3000}, std::nullopt},
        {path, {"HapM", 0.5, 64, 48, 3000}, std::nullopt},
        {path, {"nope", 0.5, 64, 48, 3000}, std::nullopt},
        {path, {"avc1", 0.5, 0, 48, 3000}, std::nullopt},
        {path, {"avc1", 0.5, -5, 48, 3000}, std::nullopt},
        {path, {"avc1", 0.5, 100000, 48, 3000}, std::nullopt},
        {path, {"avc1", 0.5, 64, 48, 0}, std::nullopt},
        {path, {"avc1", 0.5, 64, 48, 3000}, MovieAudioSettings{fourCC("mp3 "), 48000, 2}},
        {path, {"avc1", 0.5, 64, 48, 3000}, MovieAudioSettings{fourCC("lpcm"), 0, 2}},
        {(dir / "missing" / "x.mov").string(), {"avc1", 0.5, 64, 48, 3000}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto e = MovieExporter::make();
        EXPECT_FALSE(e->startExportingToFile(c.path, c.audio, c.video)) << c.path << " " << c.video.codec;
        EXPECT_FALSE(e->started());
        e->stopExporting();  // nothing to stop, no report
    }
}

// A disk that fills up mid-recording: the failure is reported once, and what was written before
// plays. Needs a small tmpfs of its own (root); skipped elsewhere.
TEST_F(MovieExporterTest, AFullDiskReportsFailureAndKeepsWhatWasWritten) {
    const fs::path small = dir / "small";
    fs::create_directories(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        fs::path p;
        ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
    } unmount{small};
    const std::string path = (small / "full.mov").string();
    auto delegate = std::make_shared<Finished>();
    auto e = MovieExporter::make();
    e->setDelegate(delegate);
    ASSERT_TRUE(e->startExportingToFile(path, std::nullopt, {"jpeg", 1.0, 160, 120, 1000}));
    // Noise compresses badly: a few hundred frames are far more than 256 KB.
    std::vector<std::shared_ptr<MovieFrame>> noise;
    uint32_t seed = 1;
    for (int k = 0; k < 4; ++k) {
        auto f = flat(160, 120, 0, 0, 0);
        for (auto& b : f->pixels) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        noise.push_back(f);
    }
    for (int i = 0; i < 400; ++i) {
        while (e->framesWritten() + 8 < i && !e->failed()) std::this_thread::yield();
        e->exportVideoFrame(noise[size_t(i) % noise.size()], i / 10.0);
    }
    e->stopExporting();
    ASSERT_TRUE(e->waitUntilFinished(30));
    ASSERT_EQ(delegate->reports.size(), 1u);
    EXPECT_EQ(delegate->reports[0].second, 1);
    const std::string frames = probe(path, "v:0", "nb_read_frames");
    ASSERT_EQ(frames.rfind("nb_read_frames=", 0), 0u) << frames;
    EXPECT_GE(std::atoi(frames.c_str() + 15), 10) << frames;
}

TEST_F(MovieExporterTest, AFullQueueDropsAndReportsASlowDriveOnce) {
    const std::string path = (dir / "slow.mov").string();
    auto delegate = std::make_shared<Finished>();
    auto e = MovieExporter::make();
    e->setDelegate(delegate);
    e->setMaxQueuedFrames(0);
    ASSERT_TRUE(e->startExportingToFile(path, std::nullopt, {"jpeg", 0.5, 32, 32, 3000}));
    for (int i = 0; i < 5; ++i) e->exportVideoFrame(flat(32, 32, 9, 9, 9), i / 30.0);
    e->stopExporting();
    ASSERT_TRUE(e->waitUntilFinished(30));
    EXPECT_EQ(delegate->slow, 1);
    EXPECT_EQ(e->framesDropped(), 5);
    // Nothing was written: a failure, and a file is left that holds no frame.
    ASSERT_EQ(delegate->reports.size(), 1u);
    EXPECT_EQ(delegate->reports[0].second, 1);
}

// A minute from a device whose clock runs 0.2 % fast: the audio stays on the frames' clock
// (within a frame at the end), and nothing is appended once the stop was asked for.
TEST_F(MovieExporterTest, AudioStaysOnTheFramesClockAndEndsAtTheStop) {
    const std::string path = (dir / "drift.mov").string();
    auto e = MovieExporter::make();
    e->setMaxQueuedFrames(100000);  // a producer far faster than real time drops nothing
    ASSERT_TRUE(
        e->startExportingToFile(path, MovieAudioSettings{fourCC("lpcm"), 8000, 1}, {"jpeg", 0.5, 16, 16, 3000}));
    const double seconds = 60;
    std::vector<float> block(256, 0.25f);
    double audioClock = 0;  // host time of the next block's first sample
    const auto frame = flat(16, 16, 90, 90, 90);
    for (int i = 0; i < int(seconds * 30); ++i) {
        const double t = i / 30.0;
        e->exportVideoFrame(frame, t);
        while (audioClock < t + 1.0 / 30) {
            e->exportAudio(block.data(), block.size(), 1, audioClock);
            audioClock += 256 / 8000.0 / 1.002;
        }
    }
    e->stopExporting();
    e->exportAudio(block.data(), block.size(), 1, audioClock);  // after the stop: dropped
    ASSERT_TRUE(e->waitUntilFinished(60));
    auto duration = [&](const char* stream) {
        return std::atof(run("ffprobe -v error -select_streams " + std::string(stream) +
                             " -show_entries stream=duration -of csv=p=0 '" + path + "' 2>/dev/null")
                             .c_str());
    };
    EXPECT_NEAR(duration("a:0"), duration("v:0"), 1.0 / 30);
    EXPECT_NEAR(duration("v:0"), seconds, 0.1);
}

// A tap that pauses, or a recording throttled to a frame a second: frames far apart, with sound
// all along, make a whole movie in every codec, the sound starting and ending with the pictures.
TEST_F(MovieExporterTest, FramesSecondsApartBesideSoundMakeAWholeMovie) {
    for (const char* codec : {"avc1", "jpeg", "apcn", "Hap1"})
        for (double step : {1.0, 2.5}) {
            SCOPED_TRACE(std::string(codec) + " every " + std::to_string(step) + " s");
            const std::string path = (dir / ("sparse-" + std::string(codec) + std::to_string(step) + ".mov")).string();
            auto e = MovieExporter::make();
            ASSERT_TRUE(
                e->startExportingToFile(path, MovieAudioSettings{fourCC("lpcm"), 8000, 1}, {codec, 0.5, 64, 48, 3000}));
            std::vector<float> block(400, 0.25f);
            const auto frame = flat(64, 48, 90, 90, 90);
            const int frames = 12;
            double audioClock = 0;
            for (int i = 0; i < frames; ++i) {
                e->exportVideoFrame(frame, i * step);
                for (; audioClock < (i + 1) * step; audioClock += 0.05)
                    e->exportAudio(block.data(), block.size(), 1, audioClock);
            }
            e->stopExporting();
            ASSERT_TRUE(e->waitUntilFinished(60));
            EXPECT_FALSE(e->failed());
            EXPECT_EQ(run("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                          "-of csv=p=0 '" +
                          path + "' 2>/dev/null"),
                      std::to_string(frames) + "\n");
            auto start = [&](const char* stream) {
                return std::atof(run("ffprobe -v error -select_streams " + std::string(stream) +
                                     " -show_entries stream=start_time -of csv=p=0 '" + path + "' 2>/dev/null")
                                     .c_str());
            };
            EXPECT_NEAR(start("a:0"), start("v:0"), 1.0 / 30);
        }
}

// Killed at 25 moments, from right after the start to seconds in: every file is a movie that
// ffprobe reads without an error, holding all but at most the last second of what was encoded.
TEST_F(MovieExporterTest, AKilledRecordingKeepsAllButItsLastSecond) {
    struct Case {
        const char* codec;
        int w, h;
        bool audio;
        std::vector<int64_t> kills;  // frames written when it is killed
    };
    const Case cases[] = {
        {"avc1", 1280, 720, true, {0, 10, 20, 40, 75}},
        {"avc1", 320, 240, true, {1, 16, 31, 47, 62, 90}},
        {"jpeg", 320, 240, true, {0, 16, 45, 80}},
        {"apcn", 320, 240, false, {5, 20, 50}},
        {"Hap1", 320, 240, true, {5, 25, 60}},
        {"HapY", 256, 144, false, {3, 30}},
        {"ap4h", 160, 120, true, {10, 40}},
    };
    int kills = 0;
    for (const Case& c : cases)
        for (int64_t at : c.kills) {
            SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.w) + " killed at " + std::to_string(at));
            const std::string path = (dir / (std::string(c.codec) + "-" + std::to_string(at) + ".mov")).string();
            const int64_t written = recordAndKill(path, c.codec, c.w, c.h, c.audio, at);
            ASSERT_GE(written, at);
            ++kills;
            // One "type,frames" line a stream and nothing else: any error ffprobe prints fails.
            const std::string out =
                run("ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames "
                    "-of csv=p=0 '" +
                    path + "' 2>&1; echo status=$?");
            std::istringstream lines(out);
            std::map<std::string, int64_t> streams;
            std::string status;
            for (std::string l; std::getline(lines, l);) {
                if (l.rfind("status=", 0) == 0) {
                    status = l + status;
                    continue;
                }
                const size_t comma = l.find(',');
                if (comma != std::string::npos)
                    streams[l.substr(0, comma)] = std::atoll(l.c_str() + comma + 1);  // "N/A" reads as 0
                else
                    status += " error: " + l;
            }
            EXPECT_EQ(status, "status=0") << out;
            EXPECT_EQ(streams.count("video"), 1u) << out;
            EXPECT_EQ(streams.count("audio"), c.audio ? 1u : 0u) << out;
            EXPECT_GE(streams["video"], written - 30) << out;
        }
    EXPECT_EQ(kills, 25);
}
