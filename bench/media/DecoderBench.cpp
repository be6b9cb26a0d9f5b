// The movie decoder's fixed costs: opening a movie, the render thread asking again and again
// for a frame already on screen (the decode thread should stay asleep), and the texture cache
// turning a small frame into a buffer (where its own book-keeping shows against the upload).
//
//   media_decoder_bench [--opens=40] [--asks=200000] [--uploads=20000]

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "bench/media/MediaBenchSupport.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/media/MovieDecoder.h"
#include "platform/media/TextureCache.h"

namespace {

// Makes an H.264 and a Hap movie, runs each through opens and then idleAsks, and last times
// texture uploads on a frame built in memory. The command line sets the three counts before
// anything is timed, and each count divides its own loop's total into a cost per operation. The
// decoder passes run before main creates a GL context, while the upload pass comes after the
// buffer pool and a locked context are in place.
int gOpens = 40, gAsks = 200000, gUploads = 20000;

using bench::mediabench::now;
double cpu(clockid_t clock) { return bench::mediabench::cpuSeconds(clock); }

std::string makeMovie(const std::string& dir, const std::string& name, const std::string& codec) {
    return bench::mediabench::makeMovie(dir, name, "1280x720", 60, codec);
}

void opens(const char* label, const std::string& path) {
    double wall = 0;
    for (int i = 0; i < gOpens; ++i) {
        const double w0 = now();
        Ref<media::MovieDecoder> d = media::MovieDecoder::open(path);
        // The clock stops before prepareToBeDeleted, so teardown stays out of the mean. A failed
        // open ends the pass with no row printed.
        wall += now() - w0;
        if (!d) return;
        d->prepareToBeDeleted();
    }
    std::printf("%-6s open                 %8.3f ms\n", label, wall / gOpens * 1e3);
}

void idleAsks(const char* label, const std::string& path) {
    Ref<media::MovieDecoder> d = media::MovieDecoder::open(path);
    if (!d) return;
    const double t = 0.5;
    while (!d->frameForTime(t, 1)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Let the window fill: then nothing is left to decode at this time.
    for (uint64_t last = ~0ull; last != d->framesDecoded();) {
        // Ends once two readings 200 ms apart agree: counts of 12, 30, 30 take two sleeps.
        // Starting from ~0 makes the first comparison differ, so at least one sleep happens.
        last = d->framesDecoded();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double w0 = now(), p0 = cpu(CLOCK_PROCESS_CPUTIME_ID), c0 = cpu(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < gAsks; ++i) d->frameForTime(t, 1);
    const double wall = now() - w0;
    const double caller = cpu(CLOCK_THREAD_CPUTIME_ID) - c0;
    // The process clock covers all threads, so taking off the caller's share leaves the rest: 0.9
    // s less 0.7 s over 200000 asks is 1 us per ask. A decode thread that stays asleep keeps this
    // near zero.
    const double others = cpu(CLOCK_PROCESS_CPUTIME_ID) - p0 - caller;
    std::printf("%-6s same-time ask        %8.3f us wall, %8.3f us other threads' CPU per ask\n", label,
                wall / gAsks * 1e6, others / gAsks * 1e6);
    d->prepareToBeDeleted();
}

void uploads(const Ref<media::TextureCache>& cache) {
    media::VideoFrame frame;
    frame.width = 16;
    frame.height = 16;
    frame.rgba.assign(size_t(16) * 16 * 4, 0x80);
    // Untimed calls first, so that one-time set-up costs don't inflate the mean.
    for (int i = 0; i < 100; ++i) cache->createBuffersFromFrame(frame);
    const double w0 = now();
    for (int i = 0; i < gUploads; ++i) cache->createBuffersFromFrame(frame);
    std::printf("16x16 RGBA frame to buffer     %8.3f us\n", (now() - w0) / gUploads * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::readOptions(argc, argv,
                            {{"--opens=", &gOpens, 1}, {"--asks=", &gAsks, 1}, {"--uploads=", &gUploads, 1}},
                            "media_decoder_bench [--opens=40] [--asks=200000] [--uploads=20000]"))
        return 2;
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/media_decoder_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string h264 = makeMovie(dir, "h264.mp4", "-c:v libx264 -pix_fmt yuv420p -g 30");
    const std::string hap = makeMovie(dir, "hap.mov", "-c:v hap -format hap");
    for (auto [label, path] : {std::pair{"H.264", h264}, std::pair{"Hap", hap}}) {
        // A movie with an empty path is skipped, and the other codec and the uploads still run.
        if (path.empty()) continue;
        opens(label, path);
        idleAsks(label, path);
    }
    Ref<gl::Context> root = gl::Context::create();
    if (!root) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(root);
    Ref<gl::Context> ctx = gl::Context::create();
    // Holds ctx for this thread until main returns, covering the GL work in uploads.
    gl::ContextLock lock(ctx);
    uploads(media::TextureCache::create(KXBufferPool::globalKXBufferPool()));
    std::filesystem::remove_all(dir);
    return 0;
}
