#include "platform/media/MovieDecoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <thread>

#include "platform/hap/ChunkWorkers.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/MediaAsset.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

using media::MovieDecoder;
using media::VideoFrame;

namespace {

// Asks until the frame is there (the decoder never blocks the asker); nullptr after 10 s.
std::shared_ptr<const VideoFrame> waitFrame(MovieDecoder& d, double t, double rate) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto f = d.frameForTime(t, rate)) return f;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << d.description();
    return nullptr;
}

// The frame number shown: from the grey pixels, or (Hap, whose pixels the Hap tests check
// against FFmpeg) from its time.
int shownFrame(const VideoFrame& f) {
    if (f.kind == VideoFrame::Kind::rgba) {
        std::vector<uint8_t> scratch;
        const uint8_t* px = f.rgbaPixels(scratch, nullptr);
        return px ? mediafix::frameCode(px[(size_t(f.height / 2) * f.width + 4) * 4]) : -1;
    }
    return int(std::lround(f.time * mediafix::kFps));
}

int expectedFrame(double t) { return std::clamp(int(std::floor(t * mediafix::kFps + 1e-6)), 0, mediafix::kFrames - 1); }

const char* const kMovies[] = {"h264.mp4", "prores.mov", "mjpeg.avi", "hap.mov", "hapq.mov", "hap_chunks.mov"};

}  // namespace

TEST(MovieDecoderTest, ShowsTheRightFrameAtEveryRate) {
    struct Walk {
        const char* name;
        double start, step;  // media seconds per asked frame
        int count;
        double rate;
    };
    const Walk walks[] = {
        {"1x", 0.0, 0.1, 20, 1.0},       {"2x", 0.0, 0.2, 10, 2.0},         {"half speed", 0.4, 0.05, 12, 0.5},
        {"reverse", 1.95, -0.1, 20, -1}, {"reverse 2x", 1.9, -0.2, 10, -2}, {"paused", 0.75, 0.0, 5, 0.0},
    };
    // A window of one frame makes backward fills seek just before a key frame, where
    // reordered H.264 frames put the seek on that key frame itself.
    for (int ahead : {12, 6, 1})
        for (const char* movie : kMovies) {
            MovieDecoder::Options opts;
            opts.framesAhead = ahead;
            Ref<MovieDecoder> d = MovieDecoder::open(mediafix::video(movie), opts, nullptr);
            ASSERT_NE(d, nullptr) << movie;
            for (const Walk& w : walks) {
                for (int i = 0; i < w.count; ++i) {
                    double t = w.start + i * w.step;
                    SCOPED_TRACE(std::string(movie) + " " + w.name + " at " + std::to_string(t) + ", window " +
                                 std::to_string(ahead));
                    auto f = waitFrame(*d, t, w.rate);
                    ASSERT_NE(f, nullptr);
                    EXPECT_EQ(shownFrame(*f), expectedFrame(t));
                    EXPECT_LE(f->time, t + 1e-6);
                    EXPECT_GT(f->time + f->duration, t);
                }
            }
            EXPECT_FALSE(d->failed()) << d->errorString();
        }
}

TEST(MovieDecoderTest, JumpsLoopsAndOddTimes) {
    for (const char* movie : {"h264.mp4", "hap.mov"}) {
        Ref<MovieDecoder> d = MovieDecoder::open(mediafix::video(movie));
        ASSERT_NE(d, nullptr);
        struct Ask {
            double t, rate;
            int frame;
        };
        const Ask asks[] = {
            {1.85, 1, 18}, {1.95, 1, 19}, {0.0, 1, 0},   {0.1, 1, 1},    // a loop wraps to the start
            {1.33, 1, 13}, {0.42, -1, 4}, {0.31, -1, 3}, {1.72, 0, 17},  // jumps and scrubbing
            {-5, 1, 0},    {NAN, 1, 0},   {99, 1, 19},   {INFINITY, -1, 19},
        };
        for (const Ask& a : asks) {
            SCOPED_TRACE(std::string(movie) + " at " + std::to_string(a.t));
            auto f = waitFrame(*d, a.t, a.rate);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(shownFrame(*f), a.frame);
        }
    }
}

TEST(MovieDecoderTest, HapFramesStayCompressed) {
    struct Case {
        const char* file;
        const char* code;
        size_t planeBytes;
    };
    const size_t blocks = (mediafix::kWidth / 4) * (mediafix::kHeight / 4);
    for (Case c : {Case{"hap.mov", "Hap1", blocks * 8}, Case{"hap_alpha.mov", "Hap5", blocks * 16},
                   Case{"hapq.mov", "HapY", blocks * 16}, Case{"hapq_chunks.mov", "HapY", blocks * 16}}) {
        Ref<MovieDecoder> d = MovieDecoder::open(mediafix::video(c.file));
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->isHap());
        auto f = waitFrame(*d, 0.5, 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, VideoFrame::Kind::hap);
        EXPECT_EQ(f->hapCode, c.code);
        EXPECT_TRUE(f->rgba.empty());
        // The frame holds the file's bytes, decompressed where they are used, as the file's
        // own frame is by the Hap reader.
        ASSERT_EQ(f->hapLayout.planes.size(), 1u);
        EXPECT_EQ(f->hapLayout.planes[0].byteSize, c.planeBytes);
        hap::DecodedFrame fromFile, fromFrame;
        std::string why;
        ASSERT_TRUE(hap::decodeFrame(f->hapBytes(), f->width, f->height, fromFile, nullptr, &why)) << why;
        ASSERT_TRUE(f->decodeHap(fromFrame, &hap::ChunkWorkers::shared(), &why)) << why;
        ASSERT_EQ(fromFrame.planes.size(), 1u);
        EXPECT_EQ(fromFrame.planes[0].bytes.size(), c.planeBytes);
        EXPECT_TRUE(fromFrame.planes[0].bytes == fromFile.planes[0].bytes);
        EXPECT_EQ(fromFrame.planes[0].format, fromFile.planes[0].format);
    }
}

// An 8-bit picture stays as decoded until it is used, by the thread that uploads it; a deeper one
// (ProRes 422, 10 bits) is converted on the decode thread. Both give the frame's RGBA rows.
TEST(MovieDecoderTest, PicturesOf8BitSamplesAreConvertedWhereTheyAreUsed) {
    struct Case {
        const char* file;
        bool heldAsDecoded;
    };
    for (Case c : {Case{"h264.mp4", true}, Case{"mjpeg.avi", true}, Case{"prores.mov", false}}) {
        SCOPED_TRACE(c.file);
        Ref<MovieDecoder> d = MovieDecoder::open(mediafix::video(c.file));
        ASSERT_NE(d, nullptr);
        auto f = waitFrame(*d, 0.55, 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, VideoFrame::Kind::rgba);
        EXPECT_EQ(f->picture != nullptr, c.heldAsDecoded);
        EXPECT_EQ(f->rgba.empty(), c.heldAsDecoded);
        std::vector<uint8_t> scratch;
        std::string why;
        const uint8_t* px = f->rgbaPixels(scratch, &why);
        ASSERT_NE(px, nullptr) << why;
        EXPECT_EQ(px == scratch.data(), c.heldAsDecoded);
        EXPECT_EQ(shownFrame(*f), 5);
        // A later frame converts into the same buffer.
        auto g = waitFrame(*d, 1.25, 1);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->rgbaPixels(scratch, &why) == scratch.data(), c.heldAsDecoded);
        EXPECT_EQ(shownFrame(*g), 12);

        // A frame whose size does not match its picture gives no pixels.
        VideoFrame wrong = *f;
        wrong.width -= 2;
        why.clear();
        EXPECT_EQ(wrong.rgbaPixels(scratch, &why), nullptr);
        EXPECT_EQ(why, "frame data does not match its size");
    }
}

// FFmpeg writes no BPTC variants: its uncompressed Hap Alpha frames (16 bytes per block, like
// BPTC) get their section type rewritten to each BPTC format.
TEST(MovieDecoderTest, BPTCFramesAreNamedByTheirVariant) {
    const std::string source = mediafix::make("hap_alpha_plain.mov", "ffmpeg -v error -y " + mediafix::videoInput() +
                                                                         " -pix_fmt rgba -c:v hap -format hap_alpha"
                                                                         " -compressor none");
    ASSERT_FALSE(source.empty());
    std::ifstream in(source, std::ios::binary);
    const std::string movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t planeBytes = (mediafix::kWidth / 4) * (mediafix::kHeight / 4) * 16;
    // A long section header: a zero 24-bit size, the type, then the 32-bit size.
    const std::string header = std::string("\0\0\0\xAE", 4) + char(planeBytes & 0xff) + char(planeBytes >> 8 & 0xff) +
                               char(planeBytes >> 16 & 0xff) + char(planeBytes >> 24);
    struct Case {
        uint8_t type;
        const char* code;
    };
    for (Case c : {Case{0xA2, "HapH"}, Case{0xA3, "HapH"}, Case{0xAC, "Hap7"}}) {
        SCOPED_TRACE(c.code);
        std::string patched = movie;
        int sections = 0;
        for (size_t at = patched.find(header); at != std::string::npos; at = patched.find(header, at + 1), ++sections)
            patched[at + 3] = char(c.type);
        ASSERT_EQ(sections, mediafix::kFrames);
        const std::string path = testenv::makeTempFolder("bptc") + "/bptc.mov";
        std::ofstream(path, std::ios::binary) << patched;
        Ref<MovieDecoder> d = MovieDecoder::open(path);
        ASSERT_NE(d, nullptr);
        auto f = waitFrame(*d, 0.5, 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->hapCode, c.code);
        ASSERT_EQ(f->hapLayout.planes.size(), 1u);
        EXPECT_EQ(f->hapLayout.planes[0].format, hap::TextureFormat(c.type & 0x0F));
    }
}

TEST(MovieDecoderTest, KeepsOnlyAWindowOfFrames) {
    MovieDecoder::Options opts;
    opts.framesAhead = 3;
    Ref<MovieDecoder> d = MovieDecoder::open(mediafix::video("prores.mov"), opts, nullptr);
    ASSERT_NE(d, nullptr);
    for (double t = 0; t < 1.5; t += 0.1) ASSERT_NE(waitFrame(*d, t, 1), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(d->framesBuffered(), 2 * opts.framesAhead + 4);
    // Playing on from where it is needs no seek.
    uint64_t seeks = d->seeks();
    for (double t = 1.5; t < 1.95; t += 0.1) ASSERT_NE(waitFrame(*d, t, 1), nullptr);
    EXPECT_EQ(d->seeks(), seeks);
}

TEST(MovieDecoderTest, HapReadsInBatchesAndHandsOutEveryFrame) {
    MovieDecoder::Options opts;
    opts.framesAhead = 2;
    Ref<MovieDecoder> d = MovieDecoder::open(mediafix::video("hap.mov"), opts, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(waitFrame(*d, 0.05, 1), nullptr);
    // Once woken, the thread reads on to eight windows: the frame shown and 16 beyond it.
    const int batch = 1 + 8 * opts.framesAhead;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (d->framesBuffered() < batch && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(d->framesBuffered(), batch) << d->description();
    // Played on from there, after a jump ahead and one back, every frame comes in order.
    for (double start : {0.0, 1.2, 0.3})
        for (int i = 0; i < 8; ++i) {
            const double t = start + (i + 0.5) / mediafix::kFps;
            SCOPED_TRACE("at " + std::to_string(t));
            auto f = waitFrame(*d, t, 1);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(shownFrame(*f), expectedFrame(t));
        }
    EXPECT_FALSE(d->failed()) << d->errorString();
}

// A clip held whole in the window, played to its end and then backwards: the frames after the
// shown one go, and a later time asked for then (a jump back towards the end, or the reversing
// loop turning forwards again) is that time's frame, not the last one kept.
TEST(MovieDecoderTest, PlayingBackFromTheEndThenOnShowsTheFramesAfter) {
    const struct { double t, rate; } thens[] = {{1.95, -1}, {1.45, 1}};
    for (const char* movie : {"hap.mov", "prores.mov"})
        for (const auto& then : thens) {
            SCOPED_TRACE(std::string(movie) + " then " + std::to_string(then.t) + " at rate " +
                         std::to_string(then.rate));
            MovieDecoder::Options opts;
            opts.framesAhead = 12;
            Ref<MovieDecoder> d = MovieDecoder::open(mediafix::video(movie), opts, nullptr);
            ASSERT_NE(d, nullptr);
            for (double t = 0.05; t < 2; t += 0.1) ASSERT_NE(waitFrame(*d, t, 1), nullptr);
            auto f = waitFrame(*d, 1.05, -1);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(shownFrame(*f), 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread drops what follows
            f = waitFrame(*d, then.t, then.rate);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(shownFrame(*f), expectedFrame(then.t)) << d->description();
            EXPECT_FALSE(d->failed()) << d->errorString();
        }
}

TEST(MovieDecoderTest, NoThreadOutlivesItsDecoder) {
    const int before = MovieDecoder::liveThreadCount();
    for (int i = 0; i < 50; ++i) {
        Ref<MovieDecoder> d = MovieDecoder::open(mediafix::video(kMovies[i % 6]));
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->threadRunning());
        d->frameForTime(0.1 * (i % 20), i % 3 - 1.0);
        if (i % 2) waitFrame(*d, 0.5, 1);
    }
    EXPECT_EQ(MovieDecoder::liveThreadCount(), before);
}

TEST(MovieDecoderTest, AStreamThatBreaksOffIsReported) {
    const std::string tmp = testenv::makeTempFolder("dec");
    // Large enough frames that the reader has not buffered the rest of the file yet.
    const std::string big = mediafix::make("mjpeg_big.avi",
                                           "ffmpeg -v error -y -f lavfi -i "
                                           "\"testsrc2=s=640x480:r=10:d=2\" -c:v mjpeg -q:v 1");
    const std::string bytes = mediafix::readFile(big);
    ASSERT_GT(bytes.size(), 500000u);
    const std::string path = mediafix::writeFile(tmp, "cut.avi", bytes);
    MovieDecoder::Options opts;
    opts.framesAhead = 1;
    Ref<MovieDecoder> d = MovieDecoder::open(path, opts, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(waitFrame(*d, 0.0, 1), nullptr);
    ASSERT_EQ(::truncate(path.c_str(), long(bytes.size() / 2)), 0);  // the stream vanishes mid-play
    for (double t = 0; t < 2 && !d->failed(); t += 0.1) waitFrame(*d, t, 1);
    EXPECT_TRUE(d->failed());
    EXPECT_FALSE(d->errorString().empty());
    // Earlier frames are still there.
    auto f = waitFrame(*d, 0.0, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->time, 0);
}

TEST(MovieDecoderTest, AFileReplacedWhilePlayingKeepsTheOpenOne) {
    const std::string tmp = testenv::makeTempFolder("dec");
    const std::string path = mediafix::writeFile(tmp, "m.mov", mediafix::readFile(mediafix::video("hap.mov")));
    Ref<MovieDecoder> d = MovieDecoder::open(path);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(waitFrame(*d, 0.2, 1), nullptr);
    const std::string other = mediafix::writeFile(tmp, "other.mov", mediafix::readFile(mediafix::audio("mono.wav")));
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    for (double t = 0.3; t < 1.9; t += 0.3) {
        auto f = waitFrame(*d, t, 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(shownFrame(*f), expectedFrame(t));
    }
}

TEST(MovieDecoderTest, RefusesWhatItCannotPlay) {
    std::string error;
    EXPECT_EQ(MovieDecoder::open(mediafix::audio("aac.m4a"), &error), nullptr);
    EXPECT_NE(error.find("no video"), std::string::npos) << error;
    EXPECT_EQ(MovieDecoder::open(testenv::makeTempFolder("dec") + "/none.mov", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(MovieDecoderTest, AskingDuringALongSeekDoesNotRestartIt) {
    // One key frame in 100: a backwards jump near the end decodes a long run before its frame.
    const std::string path =
        mediafix::make("h264_longgop.mp4",
                       "ffmpeg -v error -y -f lavfi -i \"testsrc2=s=640x480:r=25:d=4\" -c:v libx264 "
                       "-pix_fmt yuv420p -g 100 -keyint_min 100 -sc_threshold 0");
    ASSERT_FALSE(path.empty());
    Ref<MovieDecoder> d = MovieDecoder::open(path);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(waitFrame(*d, 0.5, 1), nullptr);
    const uint64_t seeks = d->seeks();
    auto f = waitFrame(*d, 3.9, -1);  // asked again and again while the run decodes
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->time, 3.88, 0.02);
    EXPECT_LE(d->seeks() - seeks, 2u);
}

// A player opens the library's probed asset again: only QuickTime and MPEG-4 files skip the
// second probe, and what comes out is what a decoder that probed the file itself shows.
TEST(MovieDecoderTest, AProbedAssetOpensAgainWithTheSameFrames) {
    for (const char* movie : kMovies) {
        SCOPED_TRACE(movie);
        Ref<media::MediaAsset> asset = media::MediaAsset::open(mediafix::video(movie));
        ASSERT_NE(asset, nullptr);
        ASSERT_NE(asset->streamProbe(), nullptr);
        const std::string name = movie;
        const bool quickTime = name.ends_with(".mov") || name.ends_with(".mp4");
        media::ffmpeg::FormatContext again;
        EXPECT_EQ(again.reopen(*asset->streamProbe()), quickTime);

        Ref<MovieDecoder> probed = MovieDecoder::open(asset->path());
        Ref<MovieDecoder> reused = MovieDecoder::open(asset, {}, nullptr);
        ASSERT_NE(probed, nullptr);
        ASSERT_NE(reused, nullptr);
        EXPECT_EQ(reused->width(), probed->width());
        EXPECT_EQ(reused->height(), probed->height());
        EXPECT_EQ(reused->frameRate(), probed->frameRate());
        EXPECT_EQ(reused->durationInSeconds(), probed->durationInSeconds());
        for (double t : {0.0, 0.35, 1.0, 1.95, 0.5}) {
            auto a = waitFrame(*probed, t, t == 0.5 ? -1 : 1);
            auto b = waitFrame(*reused, t, t == 0.5 ? -1 : 1);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->time, a->time) << t;
            EXPECT_EQ(b->duration, a->duration) << t;
            if (a->kind == VideoFrame::Kind::rgba) {
                // The pixels as handed out: converted into the scratch buffer, or the frame's own.
                std::vector<uint8_t> sa, sb;
                const uint8_t* pa = a->rgbaPixels(sa, nullptr);
                const uint8_t* pb = b->rgbaPixels(sb, nullptr);
                ASSERT_NE(pa, nullptr);
                ASSERT_NE(pb, nullptr);
                const size_t bytes = size_t(a->width) * size_t(a->height) * 4;
                EXPECT_TRUE(std::ranges::equal(std::span(pa, bytes), std::span(pb, bytes))) << t;
            }
            EXPECT_TRUE(std::ranges::equal(b->hapBytes(), a->hapBytes())) << t;
            EXPECT_EQ(b->hapCode, a->hapCode) << t;
            EXPECT_EQ(shownFrame(*b), expectedFrame(t)) << t;
        }
        EXPECT_FALSE(reused->failed()) << reused->errorString();
    }
}

// A file changed since the library read it is probed again: the old probe would give the
// decoder the old stream's size and parameters.
TEST(MovieDecoderTest, AProbedAssetWhoseFileChangedIsProbedAgain) {
    const std::string tmp = testenv::makeTempFolder("dec");
    const std::string path = mediafix::writeFile(tmp, "m.mp4", mediafix::readFile(mediafix::video("h264.mp4")));
    Ref<media::MediaAsset> asset = media::MediaAsset::open(path);
    ASSERT_NE(asset, nullptr);
    const std::string wide = mediafix::make("h264_96x48.mp4", "ffmpeg -v error -y " + mediafix::videoInput(96, 48) +
                                                                  " -c:v libx264 -pix_fmt yuv420p -crf 4 -g 5");
    ASSERT_FALSE(wide.empty());
    const std::string other = mediafix::writeFile(tmp, "other.mp4", mediafix::readFile(wide));
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    media::ffmpeg::FormatContext again;
    EXPECT_FALSE(again.reopen(*asset->streamProbe()));
    Ref<MovieDecoder> d = MovieDecoder::open(asset, {}, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width(), 96);
    for (double t : {0.0, 0.7, 1.5}) {
        auto f = waitFrame(*d, t, 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, 96);
        EXPECT_EQ(shownFrame(*f), expectedFrame(t)) << t;
    }
    EXPECT_FALSE(d->failed()) << d->errorString();
}

// A movie decodes on one thread for each million pixels of its frame (so a small one has no
// frames held back by threads before its first), at most eight and the cores; asked threads win.
TEST(MovieDecoderTest, DecoderThreadsFollowTheFrameSize) {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const struct {
        int width, height, asked, expected;
    } cases[] = {
        {0, 0, 0, 1},  // no size known
        {640, 360, 0, 1},
        {1280, 720, 0, 1},
        {1920, 1080, 0, std::min(3, cores)},
        {3840, 2160, 0, std::min(8, cores)},
        {8192, 8192, 0, std::min(8, cores)},
        {640, 360, 6, 6},
    };
    for (const auto& c : cases) {
        MovieDecoder::Options options;
        options.codecThreads = c.asked;
        EXPECT_EQ(MovieDecoder::codecThreadsFor(options, c.width, c.height), c.expected)
            << c.width << "x" << c.height << " asking " << c.asked;
    }
}
