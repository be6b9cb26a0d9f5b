/*
 * Opens movies and sounds through MediaAsset and checks what it reports, the frames it grabs and
 * the errors it gives. The fixtures come from mediafix, and their video frames carry their own
 * number in the pixel values, so frameCode can tell from one byte which frame a grab returned.
 * Other tests copy, cut, rename or replace those files in temporary folders, leaving the shared
 * fixtures untouched. An asset is first opened, which probes the file, and then asked for frames;
 * closing its file in between must not prevent a grab.
 */
#include "platform/media/MediaAsset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

using media::MediaAsset;

namespace {

// The codec and fourCC are compared with the video track when video is true and with the audio
// track otherwise. An empty fourCC on a sound file means it is not checked.
struct ProbeCase {
    const char* file;
    bool video;
    const char* codec;
    const char* fourCC;
    int channels;
};

// Sound fixtures are recognised by name, and other names go to mediafix::video, so a new sound
// file must be added to this condition.
std::string fixture(const std::string& name) {
    if (name == "aac.m4a" || name == "mono.wav") return mediafix::audio(name);
    return mediafix::video(name);
}

}  // namespace

TEST(MediaAssetTest, ProbesFilesMadeByFFmpeg) {
    const ProbeCase cases[] = {
        {"h264.mp4", true, "h264", "avc1", 0},     {"prores.mov", true, "prores", "apcn", 0},
        {"mjpeg.avi", true, "mjpeg", "MJPG", 0},   {"hap.mov", true, "hap", "Hap1", 0},
        {"hap_alpha.mov", true, "hap", "Hap5", 0}, {"hapq.mov", true, "hap", "HapY", 0},
        {"aac.m4a", false, "aac", "mp4a", 2},      {"mono.wav", false, "pcm_s16le", "", 1},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = fixture(c.file);
        ASSERT_FALSE(path.empty());
        std::string error;
        Ref<MediaAsset> asset = MediaAsset::open(path, &error);
        ASSERT_NE(asset, nullptr) << error;
        EXPECT_EQ(asset->hasVideo(), c.video);
        if (c.video) {
            EXPECT_EQ(asset->naturalSize(), (gfx::Size{mediafix::kWidth, mediafix::kHeight}));
            EXPECT_NEAR(asset->nominalFrameRate(), mediafix::kFps, 0.01);
            EXPECT_EQ(asset->videoCodecName(), c.codec);
            EXPECT_EQ(asset->videoFourCC(), c.fourCC);
            EXPECT_EQ(asset->isHap(), std::string(c.codec) == "hap");
            // The fixtures show ten frames a second, so the margin is just over one frame.
            EXPECT_NEAR(asset->durationInSeconds(), 2.0, 0.11);
            EXPECT_EQ(asset->audioChannelCount(), 0);
        } else {
            EXPECT_EQ(asset->audioCodecName(), c.codec);
            if (*c.fourCC) {
                EXPECT_EQ(asset->audioFourCC(), c.fourCC);
            }
            EXPECT_EQ(asset->audioChannelCount(), c.channels);
            EXPECT_EQ(asset->naturalSize(), (gfx::Size{0, 0}));
            EXPECT_EQ(asset->nominalFrameRate(), 0);
            EXPECT_NEAR(asset->durationInSeconds(), 1.0, 0.05);
        }
        // The duration is also kept as a whole number of 1/600 second units, so it may differ from
        // the floating-point value by up to one unit.
        EXPECT_EQ(asset->duration().timescale, 600);
        EXPECT_NEAR(asset->duration().seconds(), asset->durationInSeconds(), 1.0 / 600);
    }
}

TEST(MediaAssetTest, GrabsTheFrameShownAtATime) {
    struct Case {
        const char* file;
        double seconds;
        int frame;
    };
    // The frame expected is the one on screen at that time, not the nearest: 0.55 s lies between
    // frames 5 and 6 and gives 5. Times outside the movie are clamped, so 99 s gives the last
    // frame, 19, and -3 s the first.
    const Case cases[] = {
        {"h264.mp4", 0.0, 0}, {"h264.mp4", 0.55, 5},  {"h264.mp4", 1.23, 12},
        {"h264.mp4", 99, 19}, {"prores.mov", 0.7, 7}, {"mjpeg.avi", 1.5, 15},
        {"hap.mov", 0.9, 9},  {"hapq.mov", 1.1, 11},  {"h264.mp4", -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.seconds));
        Ref<MediaAsset> asset = MediaAsset::open(mediafix::video(c.file));
        ASSERT_NE(asset, nullptr);
        std::string error;
        media::RGBAImage img = asset->copyFrameAtTime(c.seconds, 256, &error);
        ASSERT_FALSE(img.empty()) << error;
        EXPECT_EQ(img.width, mediafix::kWidth);
        EXPECT_EQ(img.height, mediafix::kHeight);
        // Skips height / 2 full rows and half a row, at four bytes a pixel, to sample the middle
        // of the picture.
        const uint8_t* centre = &img.pixels[(size_t(img.height / 2) * img.width + img.width / 2) * 4];
        EXPECT_EQ(mediafix::frameCode(centre[0]), c.frame);
        EXPECT_EQ(centre[3], 255);
    }
}

TEST(MediaAssetTest, ThumbnailsKeepTheAspectRatioAndNeverGrow) {
    Ref<MediaAsset> asset = MediaAsset::open(mediafix::video("h264.mp4"));
    ASSERT_NE(asset, nullptr);
    struct Case {
        int max, w, h;
    };
    // The limit applies to the longer side of the 64 x 48 picture. 32 halves both sides to 32 x
    // 24, 1000 leaves the size alone, and 1 still gives one row, although 48 / 64 of a pixel is
    // less than one.
    for (Case c : {Case{32, 32, 24}, Case{1000, 64, 48}, Case{1, 1, 1}}) {
        media::RGBAImage img = asset->copyFrameAtTime(0.5, c.max);
        EXPECT_EQ(img.width, c.w);
        EXPECT_EQ(img.height, c.h);
        EXPECT_EQ(img.pixels.size(), size_t(c.w) * c.h * 4);
    }
    // A limit of 0 leaves no room for a picture, so the result is empty.
    EXPECT_TRUE(asset->copyFrameAtTime(0.5, 0).empty());
    Ref<MediaAsset> sound = MediaAsset::open(mediafix::audio("aac.m4a"));
    ASSERT_NE(sound, nullptr);
    std::string error;
    // A sound file opens normally; it is the grab that fails, with a reason.
    EXPECT_TRUE(sound->copyFrameAtTime(0, 256, &error).empty());
    EXPECT_FALSE(error.empty());
}

// A closed asset holds no descriptor; a grab opens the file for itself and closes it again, from
// the probe while the file is unchanged and read anew once it changed.
TEST(MediaAssetTest, AClosedAssetHoldsNoFileAndStillGrabsFrames) {
    const std::string folder = testenv::makeTempFolder("closed");
    struct Case {
        const char* file;
        const char* replacement;  // written over the file once closed: a fixture's name or text ("": kept)
        bool grabs;
    };
    const Case cases[] = {
        {"h264.mp4", "", true},
        {"prores.mov", "", true},
        {"mjpeg.avi", "", true},
        {"h264.mp4", "prores.mov", true},
        {"prores.mov", "not a movie\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " replaced by " + c.replacement);
        // Works on a private copy, because the file is overwritten below and its open descriptors
        // are counted by path.
        const std::string path = mediafix::writeFile(folder, c.file, mediafix::readFile(mediafix::video(c.file)));
        Ref<MediaAsset> asset = MediaAsset::open(path);
        ASSERT_NE(asset, nullptr);
        const media::RGBAImage open = asset->copyFrameAtTime(0.7);
        ASSERT_FALSE(open.empty());
        EXPECT_EQ(mediafix::openDescriptors(path), 1);
        asset->closeFile();
        EXPECT_EQ(mediafix::openDescriptors(path), 0);
        if (*c.replacement) {
            // A replacement that isn't a fixture's name yields an empty path here, and then its
            // own text becomes the file's contents. The name stays the same, so "h264.mp4" may end
            // up holding ProRes.
            const std::string other = mediafix::video(c.replacement);
            mediafix::writeFile(folder, c.file, other.empty() ? c.replacement : mediafix::readFile(other));
        }
        std::string error;
        const media::RGBAImage again = asset->copyFrameAtTime(0.7, 256, &error);
        // Checked before the outcome is looked at, so a failed grab has to release the file too.
        EXPECT_EQ(mediafix::openDescriptors(path), 0);
        EXPECT_EQ(!again.empty(), c.grabs) << error;
        if (!c.grabs) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(again.width, open.width);
        EXPECT_EQ(again.height, open.height);
        const uint8_t* centre = &again.pixels[(size_t(again.height / 2) * again.width + again.width / 2) * 4];
        // 0.7 s is frame 7 in the replacement as well as in the original, so one expected number
        // covers both.
        EXPECT_EQ(mediafix::frameCode(centre[0]), 7);
        // Exact equality holds only for the unchanged file, since another codec decodes to
        // slightly different pixels.
        if (!*c.replacement) {
            EXPECT_EQ(again.pixels, open.pixels);
        }
    }
    // Replaced by a pipe: refused, not opened (the demuxer would wait for a writer).
    const std::string path = mediafix::writeFile(folder, "piped.mp4", mediafix::readFile(mediafix::video("h264.mp4")));
    Ref<MediaAsset> asset = MediaAsset::open(path);
    ASSERT_NE(asset, nullptr);
    asset->closeFile();
    // mkfifo fails on a path that exists, so the movie has to be removed first.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string error;
    EXPECT_TRUE(asset->copyFrameAtTime(0.7, 256, &error).empty());
    EXPECT_FALSE(error.empty());
}

// A QuickTime or MPEG-4 name is tried with that container first; contents of another kind under
// such a name are still recognised, and what no demuxer reads still fails.
TEST(MediaAssetTest, FilesNamedForAnotherContainerOpenAsTheyAre) {
    const std::string folder = testenv::makeTempFolder("misnamed");
    struct Case {
        const char* from;
        const char* as;
        const char* codec;  // nullptr: no movie
    };
    const Case cases[] = {{"mjpeg.avi", "mjpeg.mov", "mjpeg"},
                          {"h264.mp4", "h264.MOV", "h264"},
                          {"prores.mov", "prores.m4v", "prores"},
                          {"mono.wav", "mono.mp4", "pcm_s16le"},
                          {nullptr, "words.mov", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.as);
        const std::string to = folder + "/" + c.as;
        if (c.from) {
            // The bytes are copied unchanged and only the name differs, so the codec expected is
            // that of the source.
            std::ifstream in(fixture(c.from), std::ios::binary);
            std::ofstream(to, std::ios::binary) << in.rdbuf();
        } else {
            std::ofstream(to) << "no movie here, only a few words of text\n";
        }
        std::string error;
        Ref<MediaAsset> asset = MediaAsset::open(to, &error);
        if (!c.codec) {
            EXPECT_EQ(asset, nullptr);
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_NE(asset, nullptr) << error;
        const bool video = asset->hasVideo();
        // "mono.mp4" holds a WAV file without video, so its audio codec is compared instead.
        EXPECT_EQ(video ? asset->videoCodecName() : asset->audioCodecName(), c.codec);
        if (video) {
            EXPECT_FALSE(asset->copyFrameAtTime(0.5, 64).empty());
        }
    }
}

// A thread keeps its scaler between thumbnails: one made for another size or pixel format
// must never serve, so each thumbnail equals one made alone on a fresh thread.
TEST(MediaAssetTest, ThumbnailsInTurnEqualThoseMadeAlone) {
    struct Case {
        const char* file;
        int max;
    };
    // Sizes and codecs alternate, and the H.264 file at 256 returns at the end after others have
    // intervened, so a scaler kept for the wrong input would be caught.
    const Case cases[] = {{"h264.mp4", 256}, {"prores.mov", 32}, {"mjpeg.avi", 256}, {"h264.mp4", 32},
                          {"hap.mov", 16},   {"hapq.mov", 256},  {"h264.mp4", 256}};
    const auto thumbnail = [](const Case& c) {
        Ref<MediaAsset> asset = MediaAsset::open(mediafix::video(c.file));
        return asset ? asset->copyFrameAtTime(0.7, c.max) : media::RGBAImage{};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at most " + std::to_string(c.max));
        // Runs on the test's own thread, which still has whatever the previous cases left there.
        // The thread below starts with nothing kept.
        const media::RGBAImage inTurn = thumbnail(c);
        media::RGBAImage alone;
        // Joined at once, so the write to alone has finished before it is read.
        std::thread([&] { alone = thumbnail(c); }).join();
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(inTurn.width, alone.width);
        EXPECT_EQ(inTurn.height, alone.height);
        EXPECT_TRUE(inTurn.pixels == alone.pixels);
    }
}

TEST(MediaAssetTest, ReadsChaptersAndMetadata) {
    Ref<MediaAsset> asset = MediaAsset::open(mediafix::chapters());
    ASSERT_NE(asset, nullptr);
    // The last chapter has no title and is still listed, with an empty string.
    const std::vector<media::Chapter> expected = {{0.0, "Intro"}, {0.5, "Middle"}, {1.5, ""}};
    ASSERT_EQ(asset->chapters().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(asset->chapters()[i].time, expected[i].time, 1e-3);
        EXPECT_EQ(asset->chapters()[i].title, expected[i].title);
    }
    EXPECT_EQ(asset->metadata().at("title"), "Chaptered");
    Ref<MediaAsset> plain = MediaAsset::open(mediafix::video("h264.mp4"));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->chapters().empty());
}

TEST(MediaAssetTest, SanitizesChapterLists) {
    using media::Chapter;
    // With a duration of 10, NaN, infinity, -1 and 11 are dropped, while 10 itself stays because
    // the end is included. The rest is sorted by time, and the two chapters at 1 keep the order
    // they came in.
    std::vector<Chapter> in = {{5, "e"},          {NAN, "nan"}, {-1, "neg"}, {1, "a"},
                               {INFINITY, "inf"}, {11, "past"}, {1, "a2"},   {10, "end"}};
    std::vector<Chapter> out = media::sanitizeChapters(in, 10);
    EXPECT_EQ(out, (std::vector<Chapter>{{1, "a"}, {1, "a2"}, {5, "e"}, {10, "end"}}));
    // Unknown duration keeps late times; the count is capped.
    std::vector<Chapter> many(media::kMaxChapterCount + 50, Chapter{3, "x"});
    // Makes 51 chapters more than the cap, so the result must be cut to exactly kMaxChapterCount.
    many.push_back({1e6, "late"});
    EXPECT_EQ(media::sanitizeChapters(many, 0).size(), media::kMaxChapterCount);
    // A duration of 0 means unknown and sets no upper limit, so even a chapter at a million
    // seconds remains.
    EXPECT_EQ(media::sanitizeChapters({{1e6, "late"}}, 0).size(), 1u);
}

TEST(MediaAssetTest, BadFilesGiveAClearError) {
    const std::string tmp = testenv::makeTempFolder("media");
    std::string h264 = mediafix::readFile(mediafix::video("h264.mp4"));
    // Faststart puts an MP4's index ahead of the media data; otherwise it usually follows it. Half
    // of the plain file therefore can't be opened at all, while the faststart file can lose its
    // end and still open.
    std::string faststart = mediafix::readFile(mediafix::video("h264_faststart.mp4"));
    ASSERT_GT(h264.size(), 1000u);
    std::string noise(4096, '\0');
    // Computed from the position rather than drawn at random, so the bytes are the same on every
    // run.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
    std::string unknownCodec = h264;
    // Replaces each occurrence with a name of the same length, which leaves the sizes and offsets
    // stored in the file valid. The container still opens, and only the codec is unknown.
    for (size_t at = unknownCodec.find("avc1"); at != std::string::npos; at = unknownCodec.find("avc1", at + 4))
        unknownCodec.replace(at, 4, "zzzz");
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // a word the error contains
    };
    const Case cases[] = {
        {"empty.mov", "", "empty"},
        {"noise.mov", noise, "open"},
        {"truncated.mp4", h264.substr(0, h264.size() / 2), "open"},
        {"header_only.mp4", faststart.substr(0, 40), "track"},
        {"unknown_codec.mp4", unknownCodec, "unsupported"},
        {"text.mp4", std::string(2000, 'a'), "open"},
    };
    // An error alone is not enough: it must contain the case's word, so that an empty file, an
    // unreadable container, a missing track and an unsupported codec can be told apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(MediaAsset::open(mediafix::writeFile(tmp, c.name, c.bytes), &error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(MediaAsset::open(tmp + "/missing.mov", &error), nullptr);
    EXPECT_NE(error.find("no such file"), std::string::npos);
    // A folder is refused like a missing file.
    EXPECT_EQ(MediaAsset::open(tmp, &error), nullptr);
}

TEST(MediaAssetTest, ATruncatedMovieStillOpensAndGrabsWhatItHas) {
    const std::string tmp = testenv::makeTempFolder("media");
    std::string bytes = mediafix::readFile(mediafix::video("h264_faststart.mp4"));
    // Losing the last 300 bytes damages only the end of the media data, so the asset opens and the
    // first frame is intact.
    Ref<MediaAsset> asset = MediaAsset::open(mediafix::writeFile(tmp, "cut.mp4", bytes.substr(0, bytes.size() - 300)));
    ASSERT_NE(asset, nullptr);
    media::RGBAImage first = asset->copyFrameAtTime(0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(mediafix::frameCode(first.pixels[0]), 0);
    // Past the cut: some earlier frame or a clear error, never a crash.
    std::string error;
    media::RGBAImage late = asset->copyFrameAtTime(1.9, 256, &error);
    // Either outcome will do, but an empty image must come with a reason.
    EXPECT_TRUE(!late.empty() || !error.empty());
}

TEST(MediaAssetTest, RefusesHugeFramesBeforeDecoding) {
    // The picture is only 16 pixels high, so its width of 16384 is what makes it too large. open()
    // itself must refuse it, before any frame is asked for.
    std::string path = mediafix::make("huge.mov",
                                      "ffmpeg -v error -y -f lavfi -i \"color=gray:s=16384x16:r=1:d=1\" "
                                      "-frames:v 1 -c:v mjpeg");
    ASSERT_FALSE(path.empty());
    std::string error;
    EXPECT_EQ(MediaAsset::open(path, &error), nullptr);
    EXPECT_NE(error.find("exceeds"), std::string::npos) << error;
}
