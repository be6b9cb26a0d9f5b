#pragma once
// Decodes one movie's first audio stream on a thread of its own and hands it, as interleaved
// 32-bit float blocks at the stream's own rate, to a sink. The sink paces the thread: while it
// refuses a block the thread waits a little and offers the same block again.
//
// A pass may end at a time of its own and then either finish or go on, sample for sample, from a
// loop start (a seamless loop: no start-of-stream block at the wrap).
//
// The thread runs from start() to stop() (also run by prepareToBeDeleted and the destructor), so
// it never outlives its owner. start() may be called again to move to another time.

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Object.h"

namespace media {

struct AudioBlock {
    const float* samples = nullptr;  // frames * channels, interleaved
    uint32_t frames = 0;
    uint32_t channels = 0;
    double sampleRate = 0;
    double time = 0;             // of the first frame, seconds from the movie's start
    bool startOfStream = false;  // the first block after start()
};

// Where a pass ends: at `end` (seconds, beyond the stream's end means the stream's end), after
// which it finishes or, with `loop`, continues at `loopStart`.
struct AudioRange {
    double end = HUGE_VAL;
    double loopStart = 0;
    bool loop = false;
};

class MovieAudioDecoder : public Object {
    friend struct ::ObjectFactory;

public:
    // true: the block was taken; false: offer it again later.
    using Sink = std::function<bool(const AudioBlock&)>;
    static constexpr uint32_t kBlockFrames = 1024;
    static constexpr uint32_t kMaxChannels = 8;

    // nullptr with a reason for files without a decodable audio stream.
    static Ref<MovieAudioDecoder> open(const std::string& path, std::string* error = nullptr);

    void prepareToBeDeleted() override;
    ~MovieAudioDecoder() override;

    uint32_t channels() const { return channels_; }
    double sampleRate() const { return sampleRate_; }

    // Decodes from `seconds` on (clamped at 0) into the sink; a running thread is stopped first.
    void start(double seconds, Sink sink, AudioRange range = {});
    void stop();
    bool running() const { return running_.load(); }
    // Set once the stream's (or the range's) end was delivered.
    bool finished() const { return finished_.load(); }
    // Frames the sink took since the last start().
    uint64_t framesDelivered() const { return delivered_.load(); }
    // Times a looping pass went back to its loop start since the last start().
    uint64_t loopsDone() const { return loops_.load(); }
    // Number of audio decode threads alive in the process.
    static int liveThreadCount();

protected:
    MovieAudioDecoder() = default;

private:
    struct Impl;
    void threadMain(double seconds, const Sink& sink, const AudioRange& range);
    // Offers the block until the sink takes it; false when stopped meanwhile.
    bool offer(const Sink& sink, const AudioBlock& block);

    std::unique_ptr<Impl> impl_;
    uint32_t channels_ = 0;
    double sampleRate_ = 0;

    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> running_{false}, finished_{false};
    std::atomic<uint64_t> delivered_{0}, loops_{0};
    std::thread thread_;
};

}  // namespace media
