// Shader inputs that hear an audio input device, and shader files reloaded when they change on
// disk. The sound comes from a tone that ffmpeg made, played through ALSA's file plugin (the
// test's home holds the .asoundrc), or pushed into the feed directly.

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include "app/audio/KXAudioManager.h"
#include "app/effects/core/VidFXFileWatcher.h"
#include "app/effects/isf/ISFHolder.h"
#include "platform/audio/AlsaAudioBackend.h"
#include "platform/foundation/Log.h"
#include "tests/app/effects/EffectsTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
using namespace fxtest;
namespace fs = std::filesystem;

// Draws row 0 of the input across the output, four times brighter.
constexpr const char* kShowSpectrum =
    "/*{\"INPUTS\": [{\"NAME\": \"fft\", \"TYPE\": \"audioFFT\"}]}*/\n"
    "void main() { float m = IMG_NORM_PIXEL(fft, vec2(isf_FragNormCoord.x, 0.0)).r;\n"
    "  gl_FragColor = vec4(clamp(m * 4.0, 0.0, 1.0), 0.0, 0.0, 1.0); }\n";

// The brightest column of row 0 of the red channel.
int brightestColumn(const Picture& p) {
    // Starting at -1 lets a black row give column 0. Equal values keep the leftmost column, and a
    // picture without columns gives -1.
    int best = -1, bestValue = -1;
    for (int x = 0; x < p.width; ++x)
        if (p.at(x, 0)[0] > bestValue) best = x, bestValue = p.at(x, 0)[0];
    return best;
}

// Samples are interleaved: channel c of frame f is at f * channels + c, with the same value in
// each channel of a frame.
std::vector<float> sine(double frequency, double rate, size_t frames, uint32_t channels, float amplitude) {
    std::vector<float> s(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            s[f * channels + c] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(f) / rate));
    return s;
}

// Gives each test a temporary folder of its own, on top of the canvas that CanvasTest sets up. The
// base set-up has to run as well, because the shader tests render through the shared context.
class ISFAudioAndReloadTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        dir = testenv::makeTempFolder("isf");
    }
    // Replaces the whole text of an existing file in place. The stream is a temporary, so it is
    // flushed and closed before the path is returned and a reader finds the full text.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
    std::string dir;
};

TEST(VidFXFileWatcherTest, WatchersShareOneInstanceAndHearOnlyTheirFile) {
    // More watchers than a user may have inotify instances (1024 at most on common systems).
    const std::string dir = testenv::makeTempFolder("watch");
    // The callbacks hold references to these three, so they are declared before the watchers and
    // destroyed after them.
    std::mutex lock;
    std::condition_variable heard;
    std::map<int, int> calls;
    std::vector<std::unique_ptr<VidFXFileWatcher>> watchers;
    for (int i = 0; i < 1100; ++i) {
        // The index is captured by value, since the loop variable changes and is gone by the time
        // a callback runs.
        watchers.push_back(
            VidFXFileWatcher::watchFile(dir + "/f" + std::to_string(i) + ".fs", [&, i](VidFXFileWatcher::Change) {
                std::lock_guard guard(lock);
                ++calls[i];
                heard.notify_all();
            }));
        ASSERT_TRUE(watchers.back()) << i;
    }
    std::ofstream(dir + "/f1099.fs") << "x";
    std::unique_lock guard(lock);
    // When the wait returns the guard holds the lock again, so the map can be compared while
    // callbacks are shut out. The comparison fails if another watcher was called, or if this one
    // was called more than once.
    ASSERT_TRUE(heard.wait_for(guard, std::chrono::seconds(30), [&] { return calls.count(1099) > 0; }));
    EXPECT_EQ(calls, (std::map<int, int>{{1099, 1}}));
}

TEST(ISFAudioFeedTest, RowsHoldTheLatestSamplesAndTheSpectrumPeaksInTheToneBin) {
    // A max of 0 means no cap on the width. 5000 Hz falls in bin 213, inside its 512 columns;
    // 15000 Hz falls in bin 640, beyond its 256, and takes the other branch below.
    const struct {
        double frequency, rate;
        int64_t max;
    } cases[] = {{1000, 48000, 0}, {440, 44100, 0}, {5000, 48000, 512}, {15000, 48000, 256}};
    for (const auto& c : cases) {
        std::shared_ptr<ISFAudioFeed> feed = ISFAudioFeed::make();
        EXPECT_EQ(feed->spectrum(0).width, 0u) << "no sound yet";
        // More frames than the feed's window of kFrames, so the rows must come from the end of the
        // push and not from its start.
        const std::vector<float> s = sine(c.frequency, c.rate, 3000, 2, 0.5f);
        feed->push(s.data(), 3000, 2, c.rate);
        const ISFAudioFeed::Rows fft = feed->spectrum(c.max);
        ASSERT_EQ(fft.height, 2u);
        ASSERT_EQ(fft.width, c.max ? uint32_t(c.max) : ISFAudioFeed::kFrames / 2);
        // A bin is rate / kFrames wide: 440 Hz at 44100 Hz gives 440 * 2048 / 44100 = 20.4, so bin
        // 20.
        const int expected = int(std::lround(c.frequency * ISFAudioFeed::kFrames / c.rate));
        // The two rows lie one after the other in values, each fft.width long, one for each
        // channel.
        const auto row0 = fft.values.begin(), row1 = row0 + fft.width;
        const auto peak = std::max_element(row0, row1);
        if (expected < int(fft.width)) {
            EXPECT_NEAR(peak - row0, expected, 1) << c.frequency;
            // A tone between two bins, as 1000 Hz at 42.67, spreads over its neighbours and peaks
            // lower than its amplitude, hence the wide tolerance.
            EXPECT_NEAR(*peak, 0.5, 0.15) << "a sine reads about its amplitude";
            EXPECT_EQ(*std::max_element(row1, fft.values.end()), *peak) << "both channels";
        } else {
            EXPECT_LT(*peak, 0.05) << "a tone above the capped bins does not show";
        }
        const ISFAudioFeed::Rows wave = feed->waveform(c.max);
        ASSERT_EQ(wave.width, c.max ? uint32_t(c.max) : ISFAudioFeed::kFrames);
        // The last value is the last sample pushed, as (s + 1) / 2.
        EXPECT_NEAR(wave.values[wave.width - 1], (s[2999 * 2] + 1) / 2, 1e-6);
        EXPECT_GE(*std::min_element(wave.values.begin(), wave.values.end()), 0.0f);
    }
}

TEST_F(ISFAudioAndReloadTest, AToneFromTheALSAFilePluginShowsInItsBinOfTheTexture) {
    const std::string home = testenv::makeTempFolder("alsa");
    const std::string raw = home + "/tone.raw";
    // The raw file has no header, so its sample format, rate and channel count are known only from
    // these options.
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"sine=frequency=1000:sample_rate=48000\" "
        "-t 10 -ac 2 -ar 48000 -f f32le -acodec pcm_f32le \"" +
        raw + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ofstream(home + "/.asoundrc")
        << "pcm.jexo_tone {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
           "  infile \"" +
               raw + "\"\n  format \"raw\"\n  hint { show on; description \"JEXO Tone\" }\n}\n";
    // ALSA looks for .asoundrc under HOME, so the file is written and the variable set before the
    // backend is made and its devices are listed.
    setenv("HOME", home.c_str(), 1);
    auto controller = KXBuiltInAudioDevicesController::defaultController();
    controller->useBackend(AlsaAudioBackend::make());
    // The listed name may carry the PCM's id or its description, so either one is accepted.
    std::string name;
    for (auto& d : KXAudioManager::defaultManager()->inputs()->lockCreateArrayCopy())
        if (d->deviceName().find("jexo_tone") != std::string::npos ||
            d->deviceName().find("JEXO Tone") != std::string::npos)
            name = d->deviceName();
    ASSERT_FALSE(name.empty()) << "the file plugin's PCM is not listed";

    Ref<ISFHolder> holder =
        ISFHolder::initWithFile(write("Spectrum.fs", kShowSpectrum), Canvas::sharedContext(), {8, 8});
    ASSERT_TRUE(holder && holder->programReady()) << (holder ? holder->lastError() : "");
    EXPECT_EQ(holder->uiBuilder()->kindForKey("fft"), UIBuilder::Kind::AudioFFTInput)
        << "an audio-FFT element; with no tap picked the device feeds the input";
    holder->setAudioInputDevice(name);
    // Waits for the sound, not for a time: the limit only ends a run where nothing comes.
    ASSERT_TRUE(holder->audioFeed()->waitForFrames(2 * ISFAudioFeed::kFrames, 60));
    // One pixel for each bin, 1024 across, so the brightest column is the bin number itself: 1000
    // * 2048 / 48000 = 42.67, near 43.
    Ref<KXFrame> frame = holder->allocAndRenderFrameSized({double(ISFAudioFeed::kFrames / 2), 1});
    ASSERT_TRUE(frame && frame->img());
    // 1 kHz in bins of 48000 / 2048 Hz.
    EXPECT_NEAR(brightestColumn(readBuffer(frame->img())), 43, 1);
    // The holder is done with its input device before the backend behind that device is replaced.
    holder->prepareToBeDeleted();
    controller->useBackend(nullptr);
}

TEST_F(ISFAudioAndReloadTest, AShaderRewrittenOnDiskIsLoadedAgainAndARemovedOneStays) {
    const std::string path = write("Tint.fs",
                                   "/*{\"INPUTS\": [{\"NAME\": \"level\", \"TYPE\": \"float\", \"DEFAULT\": 1}]}*/\n"
                                   "void main() { gl_FragColor = vec4(level, 0.0, 0.0, 1.0); }\n");
    Ref<ISFHolder> holder = ISFHolder::initWithFile(path, Canvas::sharedContext(), {8, 8});
    ASSERT_TRUE(holder);
    // The value can only be set once the panel has its "level" control. 0.5 differs from the
    // default 1, so a reload that lost it would show 255 in place of 128.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !holder->uiBuilder()->rebuildPending(); }, 30));
    ASSERT_TRUE(holder->uiBuilder()->setValueForKey(CIValue(0.5), "level"));
    // Renders anew at each call, so it shows the shader loaded at that moment. A failed render
    // gives an empty colour for the check to reject, with no null image read.
    const auto centre = [&] {
        Ref<KXFrame> frame = holder->allocAndRenderFrameSized({4, 4});
        return frame && frame->img() ? readBuffer(frame->img()).at(2, 2) : RGBA{};
    };
    EXPECT_TRUE(near(centre(), {128, 0, 0, 255})) << centre();
    // Runs the main queue while it waits. n is the total since the holder was made, not a step,
    // and the panel's rebuild must be over too, so that its values can be read afterwards.
    const auto waitForReloads = [&](uint64_t n) {
        return dispatch::runMainQueueUntil(
            [&] { return holder->reloadCount() >= n && !holder->uiBuilder()->rebuildPending(); }, 30);
    };
    // Written in place, and replaced through a rename as editors do: each is loaded again, and
    // the panel keeps its value.
    write("Tint.fs",
          "/*{\"INPUTS\": [{\"NAME\": \"level\", \"TYPE\": \"float\", \"DEFAULT\": 1}]}*/\n"
          "void main() { gl_FragColor = vec4(0.0, level, 0.0, 1.0); }\n");
    ASSERT_TRUE(waitForReloads(1));
    EXPECT_TRUE(near(centre(), {0, 128, 0, 255})) << centre();
    EXPECT_DOUBLE_EQ(holder->uiBuilder()->valueForKey("level").number(), 0.5);
    // The text is complete under another name before the rename puts a different file at the path.
    // A watch bound to the old file alone would miss this. The new shader has no inputs, so its
    // blue does not depend on the panel.
    const std::string temp = write("Tint.fs.tmp", "/*{}*/\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n");
    fs::rename(temp, path);
    ASSERT_TRUE(waitForReloads(2));
    EXPECT_TRUE(near(centre(), {0, 0, 255, 255})) << centre();
    {
        // Capturing starts before the removal so that its line cannot be missed. The count covers
        // whatever is logged in this block, so a second message of any kind fails the check.
        logging::Capture log;
        fs::remove(path);
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return log.count("was removed") > 0; }, 30));
        EXPECT_EQ(log.lines().size(), 1u) << "one line";
    }
    // A removal is not counted as a reload, so the total stays at the two rewrites.
    EXPECT_EQ(holder->reloadCount(), 2u);
    EXPECT_TRUE(near(centre(), {0, 0, 255, 255})) << "the loaded shader stays";
    holder->prepareToBeDeleted();
}

}  // namespace
