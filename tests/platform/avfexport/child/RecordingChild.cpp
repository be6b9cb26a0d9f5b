// A second program for the kill tests: records a moving pattern through the movie exporter
// until it is killed, printing the count of frames the exporter has written before each frame
// it hands over (at most a few frames ahead of the writer); the first line follows the start.
//   recording_child <path> <codec> <width> <height> <audio 0|1> [frames]
// Given a frame count, it stops after that many frames and exits when the movie is finished.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/avfexport/MovieExporter.h"

namespace {
std::shared_ptr<MovieFrame> pattern(int w, int h, int shift) {
    auto f = std::make_shared<MovieFrame>();
    f->width = w;
    f->height = h;
    f->bytesPerRow = size_t(w) * 4;
    f->pixels.resize(f->bytesPerRow * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &f->pixels[size_t(y) * f->bytesPerRow + size_t(x) * 4];
            p[0] = uint8_t(x + shift);
            p[1] = uint8_t(y * 3 + shift);
            p[2] = uint8_t((x ^ y) + shift);
            p[3] = 255;
        }
    return f;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) return 2;
    const int64_t count = argc == 7 ? std::atoll(argv[6]) : -1;
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const bool audio = std::atoi(argv[5]) != 0;
    constexpr int kFps = 30, kRate = 48000;
    std::vector<std::shared_ptr<MovieFrame>> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(pattern(w, h, i * 32));
    auto e = MovieExporter::make();
    e->setMaxQueuedFrames(1000);
    std::optional<MovieAudioSettings> sound;
    if (audio)
        sound = MovieAudioSettings{uint32_t('l') << 24 | uint32_t('p') << 16 | uint32_t('c') << 8 | 'm', kRate, 2};
    if (!e->startExportingToFile(argv[1], sound, {argv[2], 0.76, w, h, kFps * 100})) return 1;
    std::vector<float> tone(size_t(kRate / kFps) * 2);
    for (int64_t i = 0; i != count; ++i) {
        std::printf("%lld\n", static_cast<long long>(e->framesWritten()));
        std::fflush(stdout);
        const double t = double(i) / kFps;
        e->exportVideoFrame(frames[size_t(i) % frames.size()], t);
        if (audio) {
            for (size_t s = 0; s < tone.size() / 2; ++s)
                tone[s * 2] = tone[s * 2 + 1] = float(0.5 * std::sin(double(i * kRate / kFps + int64_t(s)) * 0.13));
            e->exportAudio(tone.data(), tone.size() / 2, 2, t);
        }
        // At most a few frames ahead of the writer, so that the printed count is what it encoded.
        while (e->framesWritten() + 4 < i && !e->failed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (e->failed()) return 1;
    }
    e->stopExporting();
    return e->waitUntilFinished(600) && !e->failed() ? 0 : 1;
}
