#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "app/players/holders/AVFPlayerHolder.h"
#include "kits/audiokit/KXAudioBufferList.h"
#include "platform/media/MovieAudioDecoder.h"
#include "tests/platform/media/ToneFixtures.h"

namespace {

constexpr double kOutRate = 48000;
constexpr uint32_t kOutFrames = 512;

AudioStreamBasicDescription stereoFloat() {
    AudioStreamBasicDescription d{};
    d.mSampleRate = kOutRate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    d.mBytesPerPacket = d.mBytesPerFrame = 8;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = 2;
    d.mBitsPerChannel = 32;
    return d;
}

// A holder set up as the movie player's audio connection sets it up, off the default device.
Ref<AVFPlayerHolder> tappedHolder(const std::string& file) {
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
    h->setAudioStreamBasicDescription(stereoFloat());
    h->setOutputAudioBufferSize(kOutFrames * 8);
    h->setUseDefaultAudioDevice(false);
    EXPECT_TRUE(h->loadFileAtPath(tonefix::movie(file)));
    return h;
}

// Pulls `seconds` of audio the way the output node's thread does, one buffer per buffer length.
// Buffers start filled with `fill` so untouched ones show.
std::vector<float> pull(AVFPlayerHolder& h, double seconds, float fill = 0) {
    Ref<KXAudioBufferList> out = KXAudioBufferList::createWithFrameCapacity(kOutFrames, stereoFloat());
    std::vector<float> got;
    const int cycles = int(seconds * kOutRate / kOutFrames);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
        auto* p = static_cast<float*>(out->bufferData());
        std::fill(p, p + kOutFrames * 2, fill);
        h.writeOutputToAudioBuffer(out.get());
        got.insert(got.end(), p, p + kOutFrames * 2);
        next += std::chrono::microseconds(int64_t(1e6 * kOutFrames / kOutRate));
        std::this_thread::sleep_until(next);
    }
    return got;
}

// The samples from the first sounding one on.
std::vector<float> sounding(const std::vector<float>& s) {
    auto it = std::find_if(s.begin(), s.end(), [](float v) { return std::fabs(v) > 1e-4f; });
    const size_t from = size_t(it - s.begin()) & ~size_t(1);
    return {s.begin() + std::ptrdiff_t(from), s.end()};
}

}  // namespace

TEST(AVFPlayerHolderAudio, TheMoviesToneArrivesConvertedToTheOutputFormat) {
    // 48 kHz stereo passes at its rate; 44.1 kHz mono is resampled and reaches both channels.
    struct Case {
        std::string file;
        double power;  // of the tone in each sounding channel
        int channels;  // output channels that carry it
    } cases[] = {{"tone.mov", 1.0 / 512, 2}, {"tone.mp4", 1.0 / 256, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Ref<AVFPlayerHolder> h = tappedHolder(c.file);
        EXPECT_TRUE(h->audioTapInstalled());
        EXPECT_GT(h->movieAudioStreamBasicDescription().mSampleRate, 0);
        std::vector<float> s = sounding(pull(*h, 0.8));
        ASSERT_GT(s.size(), size_t(kOutRate * 2 * 0.4)) << "less than 0.4 s of sound";
        for (int ch = 0; ch < c.channels; ++ch) {
            const double p = tonefix::powerAt(s, 2, ch, tonefix::kToneHz, kOutRate);
            EXPECT_GT(p, 0.5 * c.power) << ch;
            EXPECT_LT(p, 1.5 * c.power) << ch;
            EXPECT_LT(tonefix::powerAt(s, 2, ch, 1500, kOutRate), 0.01 * c.power) << ch;
        }
        h->prepareToBeDeleted();
    }
}

TEST(AVFPlayerHolderAudio, VolumeAndMuteScaleWhatArrives) {
    Ref<AVFPlayerHolder> h = tappedHolder("tone.mov");
    const double full = tonefix::rms(sounding(pull(*h, 0.4)));
    ASSERT_GT(full, 0.05);
    h->setVolume(0.5);
    EXPECT_EQ(h->volume(), 0.5);
    pull(*h, 0.1);  // past the gain ramp
    EXPECT_NEAR(tonefix::rms(pull(*h, 0.3)) / full, 0.5, 0.08);
    h->audioConverter()->setMute(true);
    pull(*h, 0.1);
    EXPECT_LT(tonefix::rms(pull(*h, 0.3)), 1e-4);
    h->prepareToBeDeleted();
}

TEST(AVFPlayerHolderAudio, OnlyTheTappedRouteWritesIntoTheBuffer) {
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
    h->setAudioStreamBasicDescription(stereoFloat());
    h->setOutputAudioBufferSize(kOutFrames * 8);
    ASSERT_TRUE(h->loadFileAtPath(tonefix::movie("tone.mov")));
    // The default device route: no tap, no decode thread, the buffer is left as it was.
    EXPECT_FALSE(h->audioTapInstalled());
    EXPECT_FALSE(h->audioDecoder()->running());
    h->setAudioChannelOffset(3);  // ignored on the default device
    EXPECT_EQ(h->audioChannelOffset(), 0u);
    for (float v : pull(*h, 0.1, 0.25f)) ASSERT_EQ(v, 0.25f);

    h->setUseDefaultAudioDevice(false);
    EXPECT_TRUE(h->audioTapInstalled());
    EXPECT_GT(tonefix::rms(sounding(pull(*h, 0.4))), 0.05);
    h->setUseDefaultAudioDevice(false);  // the route in use: nothing changes
    EXPECT_TRUE(h->audioDecoder()->running() || h->audioDecoder()->finished());

    h->setUseDefaultAudioDevice(true);
    EXPECT_FALSE(h->audioTapInstalled());
    EXPECT_FALSE(h->audioDecoder()->running());
    for (float v : pull(*h, 0.05, 0.25f)) ASSERT_EQ(v, 0.25f);
    h->prepareToBeDeleted();
}

TEST(AVFPlayerHolderAudio, AMovieWithoutSoundGivesTheConverterNothing) {
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
    h->setAudioStreamBasicDescription(stereoFloat());
    h->setUseDefaultAudioDevice(false);
    ASSERT_TRUE(h->loadFileAtPath(mediafix::video("h264.mp4")));
    EXPECT_TRUE(h->audioTapInstalled());  // counts as tapped until switched back
    EXPECT_EQ(h->audioDecoder(), nullptr);
    EXPECT_EQ(h->audioConverter()->totalWriteTime(), 0u);
    h->prepareToBeDeleted();
}

TEST(AVFPlayerHolderAudio, NoAudioThreadOutlivesItsHolder) {
    const int before = media::MovieAudioDecoder::liveThreadCount();
    for (int i = 0; i < 20; ++i) {
        Ref<AVFPlayerHolder> h = tappedHolder(i % 2 ? "tone.mov" : "tone.mp4");
        // A puller on its own thread meets the eject and the holder's end.
        std::thread puller([h] { pull(*h, 0.03); });
        if (i % 3 == 0) h->unload();
        if (i % 3 == 1) {
            ASSERT_TRUE(h->loadFileAtPath(tonefix::movie("tone.mov")));
        }
        puller.join();
        h.reset();
        EXPECT_EQ(media::MovieAudioDecoder::liveThreadCount(), before) << i;
    }
}

TEST(AVFPlayerHolderAudio, ASeekRestartsTheSoundAtTheNewTime) {
    Ref<AVFPlayerHolder> h = tappedHolder("tone.wav");
    h->setLoopMode(kLoopModeHoldOnEnd);  // the pass ends at the movie's end
    pull(*h, 0.1);
    h->seekToTime(1.5);
    h->renderUpkeep();
    // 0.5 s is left after 1.5 s: the pass ends having delivered at most that.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 200 && h->audioDecoder()->running(); ++i) pull(*h, 0.05);
        return h->audioDecoder()->finished();
    }());
    EXPECT_LE(h->audioDecoder()->framesDelivered(), uint64_t(0.5 * 44100 + 1024));
    EXPECT_GT(h->audioDecoder()->framesDelivered(), uint64_t(0.45 * 44100));
    h->prepareToBeDeleted();
}

TEST(AVFPlayerHolderAudio, TheSoundIsResampledByThePlayRate) {
    // At rate r the 1 kHz tone is heard at r kHz, at the level it has at rate 1.
    for (double rate : {2.0, 0.5}) {
        SCOPED_TRACE(rate);
        Ref<AVFPlayerHolder> h = tappedHolder("tone.mov");
        h->setRate(rate);
        h->renderUpkeep();
        std::vector<float> s = sounding(pull(*h, 0.6));
        ASSERT_GT(s.size(), size_t(kOutRate * 2 * 0.3));
        s.resize(size_t(kOutRate * 2 * 0.3));  // the movie lasts 1 s at rate 2
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(tonefix::powerAt(s, 2, ch, 1000 * rate, kOutRate), 1.0 / 512, 0.5 / 512) << ch;
            EXPECT_LT(tonefix::powerAt(s, 2, ch, 1000, kOutRate), 0.01 / 512) << ch;
        }
        h->prepareToBeDeleted();
    }
}

TEST(AVFPlayerHolderAudio, PausedOrBackwardsTheSoundIsSilent) {
    struct Case {
        const char* what;
        std::function<void(AVFPlayerHolder&)> apply;
    } cases[] = {
        {"rate 0", [](AVFPlayerHolder& h) { h.setRate(0); }},
        {"rate -1", [](AVFPlayerHolder& h) { h.setRate(-1); }},
        {"reversing loop, backward leg",
         [](AVFPlayerHolder& h) {
             h.setLoopMode(kLoopModeReversingLoop);
             h.setEndTime(0.3);
             for (int i = 0; i < 400 && !h.loopReverseFlag(); ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             ASSERT_TRUE(h.loopReverseFlag());
             h.itemDidPlayToEnd();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<AVFPlayerHolder> h = tappedHolder("tone.mov");
        ASSERT_GT(tonefix::rms(sounding(pull(*h, 0.2))), 0.05);
        c.apply(*h);
        h->renderUpkeep();
        pull(*h, 0.05);
        EXPECT_EQ(tonefix::rms(pull(*h, 0.3)), 0.0);
        // Forward again, the sound comes back.
        h->resetReverseFlag();
        h->setRate(1);
        h->seekToTime(0.1);
        h->renderUpkeep();
        EXPECT_GT(tonefix::rms(sounding(pull(*h, 0.15))), 0.05);
        h->prepareToBeDeleted();
    }
}

TEST(AVFPlayerHolderAudio, ALoopRestartsTheSoundAtTheLoopStart) {
    // steps.wav holds 1 kHz up to 1 s and 2 kHz after it; looping 0.5 .. 1.5 s alternates the
    // two every half second and goes on past the file's end.
    Ref<AVFPlayerHolder> h = tappedHolder("steps.wav");
    ASSERT_EQ(h->loopMode(), kLoopModeLoop);
    h->setStartTime(0.5);
    h->setEndTime(1.5);
    h->seekToTime(0.5);
    h->renderUpkeep();
    std::vector<float> s = sounding(pull(*h, 2.3));
    ASSERT_GT(s.size(), size_t(kOutRate * 2 * 2.1));
    auto window = [&](double from, double to) {
        return std::vector<float>(s.begin() + std::ptrdiff_t(from * kOutRate) * 2,
                                  s.begin() + std::ptrdiff_t(to * kOutRate) * 2);
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const std::vector<float> w = window(0.5 * k + 0.1, 0.5 * k + 0.4);
        const double hz = k % 2 ? 2000 : 1000, other = k % 2 ? 1000 : 2000;
        EXPECT_NEAR(tonefix::powerAt(w, 2, 0, hz, kOutRate), 1.0 / 256, 0.5 / 256);
        EXPECT_LT(tonefix::powerAt(w, 2, 0, other, kOutRate), 0.01 / 256);
    }
    EXPECT_GE(h->audioDecoder()->loopsDone(), 1u);
    h->prepareToBeDeleted();
}

TEST(AVFPlayerHolderAudio, RestartsUnderTheRenderLockNeverWaitOnTheAudioThread) {
    // Each restart joins the previous pass while holding the render lock; that pass's
    // start-of-stream handler runs meanwhile, so a handler that waited for the lock would hang.
    Ref<AVFPlayerHolder> h = tappedHolder("tone.mov");
    auto done = std::async(std::launch::async, [h] {
        for (int i = 0; i < 200; ++i) {
            h->seekToTime(0.005 * i);
            h->renderUpkeep();
            // Varied gaps put the next join at every point of the new pass's start.
            std::this_thread::sleep_for(std::chrono::microseconds(250 * (i % 9)));
        }
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_GT(tonefix::rms(sounding(pull(*h, 0.3))), 0.05);
    h->prepareToBeDeleted();
}
