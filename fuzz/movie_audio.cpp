// A movie file's bytes into the audio decode thread, decoded to the end: every block it hands
// over must be finite samples of the stream's channel count.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/media/MovieAudioDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "/tmp/fuzz_movie_audio_" + std::to_string(::getpid());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Ref<media::MovieAudioDecoder> d = media::MovieAudioDecoder::open(path);
    if (d) {
        const uint32_t channels = d->channels();
        if (channels == 0 || channels > media::MovieAudioDecoder::kMaxChannels) std::abort();
        std::atomic<uint64_t> blocks{0};
        d->start(0, [&](const media::AudioBlock& b) {
            if (b.channels != channels || b.frames > media::MovieAudioDecoder::kBlockFrames) std::abort();
            for (size_t i = 0; i < size_t(b.frames) * b.channels; ++i)
                if (!std::isfinite(b.samples[i])) std::abort();
            return ++blocks < 4096;  // a bounded stretch; a refusing sink is offered again until stop
        });
        for (int i = 0; i < 500 && d->running() && !d->finished() && blocks < 4096; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        d->prepareToBeDeleted();
    }
    ::unlink(path.c_str());
    return 0;
}
