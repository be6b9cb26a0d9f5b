// The movie exporter at 1280 x 720, 30 frames a second, in every codec: the encode rate with
// frames handed over as fast as they are taken (goal at least 1.5 x real time, 45 fps), and the
// frames dropped when they come at real time for the whole length (goal 0). The canvas's own
// rate is not touched by the exporter: every call on it only queues.
//
//   recorder_bench [--seconds=N]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench/BenchSupport.h"
#include "platform/avfexport/MovieExporter.h"

namespace {
struct Quiet : MovieExporterDelegate {
    void exporterFinishedWritingFile(MovieExporter&, const std::string&, int64_t) override {}
    void exporterReportsSlowDrive(MovieExporter&) override {}
};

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
            p[1] = uint8_t(y + shift);
            p[2] = uint8_t((x ^ y) + shift);
            p[3] = 255;
        }
    return f;
}
}  // namespace

int main(int argc, char** argv) {
    int seconds = 20;
    if (!bench::readOptions(argc, argv, {{"--seconds=", &seconds, 1}}, "recorder_bench [--seconds=N]")) return 2;
    const int w = 1280, h = 720, fps = 30, frames = seconds * fps;
    std::vector<std::shared_ptr<MovieFrame>> source;
    for (int i = 0; i < 8; ++i) source.push_back(pattern(w, h, i * 16));
    const auto dir = std::filesystem::temp_directory_path() / "jexo-recorder-bench";
    std::filesystem::create_directories(dir);
    auto delegate = std::make_shared<Quiet>();
    for (const char* codec : {"jpeg", "avc1", "apcn", "ap4h", "Hap1", "HapY"}) {
        // Throughput: every frame queued at once.
        auto e = MovieExporter::make();
        e->setDelegate(delegate);
        e->setMaxQueuedFrames(size_t(frames));
        if (!e->startExportingToFile((dir / "fast.mov").string(), std::nullopt, {codec, 0.76, w, h, fps * 100}))
            return 1;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) e->exportVideoFrame(source[size_t(i) % source.size()], double(i) / fps);
        e->stopExporting();
        e->waitUntilFinished(600);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double rate = double(e->framesWritten()) / took;

        // Real time: one frame per period, with the exporter's own queue.
        auto live = MovieExporter::make();
        live->setDelegate(delegate);
        if (!live->startExportingToFile((dir / "live.mov").string(), std::nullopt, {codec, 0.76, w, h, fps * 100}))
            return 1;
        const auto begin = std::chrono::steady_clock::now();
        double longestCall = 0;
        for (int i = 0; i < frames; ++i) {
            std::this_thread::sleep_until(begin + std::chrono::duration<double>(double(i) / fps));
            const auto before = std::chrono::steady_clock::now();
            live->exportVideoFrame(source[size_t(i) % source.size()], double(i) / fps);
            longestCall =
                std::max(longestCall, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        }
        live->stopExporting();
        live->waitUntilFinished(600);
        std::printf(
            "%s 1280x720@30 %ds: encode %.1f fps (%.2fx real time, goal 1.5x); real time: %lld dropped "
            "(goal 0), longest call %.3f ms\n",
            codec, seconds, rate, rate / fps, static_cast<long long>(live->framesDropped()), longestCall * 1000);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
