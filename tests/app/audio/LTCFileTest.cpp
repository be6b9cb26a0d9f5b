// Timecode read from WAV files that other programs made: Python's wave module writes the
// frames from the standard's bit layout, ffmpeg adds noise, changes the level and resamples.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "app/audio/LTCReceiver.h"
#include "tests/app/audio/LTCSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
// The script turns frame numbers into labels, labels into 80 bits and bits into a square wave. For
// drop-frame, label() skips two numbers each minute except every tenth: frame 1800 becomes 1802,
// which is 00:01:00:02. The level flips at the start of each bit and again in the middle of a 1.
// fill_to works from absolute positions, so at 29.97 fps, with 20.02 samples a bit, rounding
// errors don't add up. One extra bit after the last frame supplies the edge that closes it.
constexpr const char* kWriter = R"PY(
import sys, wave, struct
out, rate, fps, first, count = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
df = 29.5 < fps < 29.99
nominal = 30 if df else round(fps)
def label(n):
    if df:
        tens, rest = divmod(n, 17982)
        n += 18 * tens + (2 * ((rest - 2) // 1798) if rest >= 2 else 0)
    f = n % nominal; s = n // nominal
    return s // 3600 % 24, s // 60 % 60, s % 60, f
def bits(h, m, s, f):
    b = [0] * 80
    def put(first, width, v):
        for i in range(width): b[first + i] = (v >> i) & 1
    put(0, 4, f % 10); put(8, 2, f // 10); b[10] = 1 if df else 0
    put(16, 4, s % 10); put(24, 3, s // 10); put(32, 4, m % 10); put(40, 3, m // 10)
    put(48, 4, h % 10); put(56, 2, h // 10)
    b[64:80] = [0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1]
    return b
spb = rate / fps / 80.0
samples = []; level = 16000; k = 0
def fill_to(pos):
    end = -int(-pos // 1)
    samples.extend([level] * max(0, end - len(samples)))
for n in range(first, first + count + 1):
    for bit in (bits(*label(n)) if n < first + count else [0]):
        start = k * spb; k += 1
        level = -level
        if bit:
            fill_to(start + spb / 2); level = -level
        fill_to(start + spb)
w = wave.open(out, 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
w.writeframes(b''.join(struct.pack('<h', v) for v in samples)); w.close()
)PY";

// The WAV's samples after ffmpeg mixed in noise, varied the level and resampled to `rate`.
std::vector<float> madeByOtherPrograms(double fps, int64_t first, int count, int rate) {
    const std::string folder = testenv::makeTempFolder("ltc");
    // The temporary stream closes here, so Python finds the complete script.
    std::ofstream(folder + "/w.py") << kWriter;
    const std::string wav = folder + "/ltc.wav", raw = folder + "/ltc.f32";
    // The WAV is always written at 48000 Hz. Other rates come from ffmpeg's resampler in the next
    // step.
    const std::string write = "python3 " + folder + "/w.py " + wav + " 48000 " + std::to_string(fps) + " " +
                              std::to_string(first) + " " + std::to_string(count);
    // The volume swings between 0.1 and 0.6, which takes the wave's peak of about 0.49 down to
    // 0.05 at times, close to the noise at 0.03. duration=first ends the mix with the timecode,
    // since the noise source has no end. normalize=0 keeps amix from scaling the inputs.
    const std::string mix = "ffmpeg -nostdin -loglevel error -y -i " + wav +
                            " -f lavfi -i anoisesrc=a=0.03:c=white:r=48000 -filter_complex "
                            "\"[0:a]volume='0.35+0.25*sin(3*t)':eval=frame[l];[l][1:a]amix=inputs=2:duration=first:"
                            "normalize=0\" -ar " +
                            std::to_string(rate) + " -ac 1 -f f32le -acodec pcm_f32le " + raw;
    if (std::system(write.c_str()) != 0 || std::system(mix.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> s(bytes.size() / 4);
    std::memcpy(s.data(), bytes.data(), s.size() * 4);
    return s;
}
}  // namespace

TEST(LTCFileTest, ReadsFilesOtherProgramsMade) {
    struct Case {
        double fps;
        int rate;
    } cases[] = {{25, 48000}, {25, 44100}, {25, 96000}, {29.97, 48000}, {30, 96000}, {30, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps at " << c.rate << " Hz");
        // Starting at 10:09:59:00 makes the three seconds cross into 10:10:00, so seconds and
        // minutes both carry. Minute 10 is one where drop-frame skips no numbers.
        const int64_t first = ltctime::labelToFrames({10, 9, 59, 0}, c.fps);
        // Gives 75 frames at 25 fps, 90 at 30 and, cut down from 89.91, 89 at 29.97.
        const int count = int(3 * c.fps);
        const auto s = madeByOtherPrograms(c.fps, first, count, c.rate);
        ASSERT_FALSE(s.empty());
        auto device = ltctest::FakeDevice::make("LTC File", c.rate, 1, 0);
        // The receiver picks its device by name, so the device has to be registered first.
        KXAudioManager::addDevice(device);
        auto receiver = LTCReceiver::make();
        receiver->setInputDeviceByName("LTC File");
        receiver->setEnabled(true);
        bool lockedInOneSecond = false;
        const size_t block = 256;
        for (size_t at = 0; at < s.size(); at += block) {
            const size_t n = std::min(block, s.size() - at);
            auto b = KXMutableAudioBuffer::make();
            b->setDataWithBufferData(s.data() + at, n * 4, uint32_t(n), 1, c.rate);
            device->pushAudioBufferToInputDelegates(b);
            // Processing after every fourth block, or 1024 samples, makes the receiver handle
            // several blocks in one call.
            if ((at / block) % 4 == 3) receiver->processBufferQueue();
            // Only blocks that lie wholly within the first second count towards the lock.
            if (at + n <= size_t(c.rate) && receiver->signalDetected()) lockedInOneSecond = true;
        }
        // Handles the blocks pushed since the last multiple of four.
        receiver->processBufferQueue();
        EXPECT_TRUE(lockedInOneSecond);
        // The receiver has to report the nominal rate itself, not a measured value near it.
        EXPECT_DOUBLE_EQ(receiver->fps(), c.fps);
        const auto t = receiver->lastTimecode();
        // The last frame written is first + count - 1, at 25 fps 10:10:01:24. One frame either way
        // is accepted.
        EXPECT_NEAR(double(ltctime::labelToFrames({t.hours, t.minutes, t.seconds, t.frame}, c.fps)),
                    double(first + count - 1), 1.0);
        // Every case registers a device of the same name, so this one must go before the next case
        // looks it up.
        receiver->prepareToBeDeleted();
        KXAudioManager::removeDevice(device);
    }
}
