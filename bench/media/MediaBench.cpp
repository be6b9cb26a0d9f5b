// The movie holder's per-frame cost against a bare path over the same 1080p file in the same
// run, for H.264, ProRes 422 and Hap (DXT1) and Hap Q; then 8 holders played in real time at a
// 60 Hz tick (frames late), and the decode of one 3840 x 2160 Hap Q frame made of chunks.
//
// Holder path: AVFPlayerHolder stepping frame by frame (clock paused, one seek to the next
// frame's middle per step) until allocBufferWithTexCache hands out that frame, with glFinish.
// The decode thread works ahead meanwhile. Bare path: libavcodec decode, swscale to RGBA (as the
// holder does for non-Hap codecs; Hap: FFmpeg's own Hap decoder, which expands to RGBA on the
// CPU) and glTexSubImage2D into one texture, serially on one thread, with glFinish. Both paths
// take the same frames; the ratio is of wall time per frame, and of process CPU time per frame.
//
//   media_bench [--frames=60] [--layers=8] [--seconds=3] [--chunks=8]

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/players/holders/AVFPlayerHolder.h"
#include "bench/BenchSupport.h"
#include "bench/media/MediaBenchSupport.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/hap/ChunkWorkers.h"
#include "platform/hap/HapFrame.h"
#include "platform/hap/HapTexture.h"
#include "platform/media/TextureCache.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

int gFrames = 60, gLayers = 8, gSeconds = 3, gChunks = 8;

using bench::mediabench::makeMovie;
using bench::mediabench::now;
double cpuNow() { return bench::mediabench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

struct Times {
    double wallPerFrame = 0, cpuPerFrame = 0;
    int frames = 0;
};

Times holderPath(const std::string& path, const Ref<media::TextureCache>& cache, double* ahead) {
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(path);
    h->setRate(0);
    const double fps = h->fps();
    Times t;
    double aheadSum = 0;
    // Warm-up: the first frame.
    h->seekToTime(0.5 / fps);
    while (!h->allocBufferWithTexCache(cache)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double w0 = now(), c0 = cpuNow();
    for (int i = 1; i < gFrames; ++i) {
        h->seekToTime((i + 0.5) / fps);
        Ref<KXBuffer> b;
        while (!(b = h->allocBufferWithTexCache(cache))) std::this_thread::yield();
        glFinish();
        aheadSum += h->decoder()->framesBuffered();
        t.frames++;
    }
    t.wallPerFrame = (now() - w0) / t.frames;
    t.cpuPerFrame = (cpuNow() - c0) / t.frames;
    *ahead = aheadSum / t.frames;
    return t;
}

Times barePath(const std::string& path) {
    Times t;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return t;
    avformat_find_stream_info(fmt, nullptr);
    int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* dec = avcodec_find_decoder(fmt->streams[vs]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, fmt->streams[vs]->codecpar);
    ctx->thread_count = 0;  // FFmpeg's choice, as the holder's decoder takes
    avcodec_open2(ctx, dec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgba(size_t(ctx->width) * ctx->height * 4);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ctx->width, ctx->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    double w0 = 0, c0 = 0;
    int got = 0;
    auto onFrame = [&] {
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {rgba.data()};
        int lines[4] = {frame->width * 4};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, lines);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame->width, frame->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glFinish();
        av_frame_unref(frame);
        if (++got == 1) {
            w0 = now();
            c0 = cpuNow();
        }
    };
    while (got < gFrames && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs && avcodec_send_packet(ctx, pkt) >= 0)
            while (got < gFrames && avcodec_receive_frame(ctx, frame) >= 0) onFrame();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    while (got < gFrames && avcodec_receive_frame(ctx, frame) >= 0) onFrame();
    t.frames = got - 1;
    if (t.frames > 0) {
        t.wallPerFrame = (now() - w0) / t.frames;
        t.cpuPerFrame = (cpuNow() - c0) / t.frames;
    }
    glDeleteTextures(1, &tex);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return t;
}

// 8 holders of one movie at rate 1, ticked at 60 Hz: the frames each layer showed against the
// frames its clock passed (a frame never shown was dropped).
void layersAt60(const std::string& label, const std::string& path, const Ref<media::TextureCache>& cache) {
    std::vector<Ref<AVFPlayerHolder>> holders;
    for (int i = 0; i < gLayers; ++i) holders.push_back(AVFPlayerHolder::initWithURL(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // pre-roll
    for (auto& h : holders) {
        h->seekToTime(0);
        h->setRate(1);
    }
    const double fps = holders[0]->fps(), length = holders[0]->durationInSeconds();
    const double seconds = std::min(double(gSeconds), length - 0.2);
    std::vector<double> tickMs;
    int shown = 0;
    const double start = now();
    double next = start;
    while (now() - start < seconds) {
        next += 1.0 / 60;
        const double t0 = now();
        for (auto& h : holders)
            if (h->allocBufferWithTexCache(cache)) shown++;
        glFinish();
        tickMs.push_back((now() - t0) * 1000);
        double wait = next - now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    const double elapsed = now() - start;
    const int due = int(elapsed * fps) * gLayers;
    std::printf(
        "%-8s %d layers, %zu ticks in %.1f s: %d of %d frames shown (%d dropped), tick median %.1f ms, "
        "p90 %.1f ms\n",
        label.c_str(), gLayers, tickMs.size(), elapsed, shown, due, std::max(0, due - shown),
        bench::quantile(tickMs, 0.5), bench::quantile(tickMs, 0.9));
}

void hapChunks(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(fmt, nullptr);
    int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int w = fmt->streams[vs]->codecpar->width, h = fmt->streams[vs]->codecpar->height;
    std::vector<std::vector<uint8_t>> packets;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs) packets.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    hap::FrameLayout layout;
    hap::parseFrame(packets[0], w, h, layout, nullptr);
    hap::DecodedFrame frame;
    for (hap::ChunkWorkers* workers : {static_cast<hap::ChunkWorkers*>(nullptr), &hap::ChunkWorkers::shared()}) {
        std::vector<double> ms, upload;
        Ref<gl::Texture> tex;
        for (int round = 0; round < 3; ++round)
            for (const auto& p : packets) {
                double t0 = now();
                hap::decodeFrame(p, w, h, frame, workers, nullptr);
                double t1 = now();
                if (!tex)
                    tex = hap::uploadPlane(frame.planes[0], frame.textureWidth(), frame.textureHeight());
                else
                    hap::updatePlane(*tex, frame.planes[0]);
                glFinish();
                ms.push_back((t1 - t0) * 1000);
                upload.push_back((now() - t1) * 1000);
            }
        std::printf(
            "%dx%d Hap Q, %zu chunks, %s: parse+snappy median %.2f ms (p90 %.2f), compressed upload median "
            "%.2f ms; budget at 60 fps 16.7 ms\n",
            w, h, layout.planes.empty() ? 0 : layout.planes[0].chunks.size(),
            workers ? (std::to_string(workers->threadCount()) + " threads").c_str() : "1 thread",
            bench::quantile(ms, 0.5), bench::quantile(ms, 0.9), bench::quantile(upload, 0.5));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::readOptions(argc, argv,
                            {{"--frames=", &gFrames, 4},
                             {"--layers=", &gLayers, 1},
                             {"--seconds=", &gSeconds, 1},
                             {"--chunks=", &gChunks, 1}},
                            "media_bench [--frames=60] [--layers=8] [--seconds=3] [--chunks=8]"))
        return 2;
    char tmpl[] = "/tmp/media_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    struct Movie {
        const char* label;
        std::string path;
    };
    const int n = gFrames + 10;
    std::vector<Movie> movies = {
        {"H.264", makeMovie(dir, "h264.mp4", "1920x1080", n, "-c:v libx264 -pix_fmt yuv420p -crf 18 -g 30")},
        {"ProRes", makeMovie(dir, "prores.mov", "1920x1080", n, "-c:v prores_ks -profile:v 2")},
        {"Hap", makeMovie(dir, "hap.mov", "1920x1080", n, "-c:v hap -format hap")},
        {"Hap Q", makeMovie(dir, "hapq.mov", "1920x1080", n, "-c:v hap -format hap_q")},
    };
    const std::string uhd =
        makeMovie(dir, "hapq_4k.mov", "3840x2160", 10, "-c:v hap -format hap_q -chunks " + std::to_string(gChunks));

    Ref<gl::Context> root = gl::Context::create();
    if (!root) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(root);
    Ref<gl::Context> ctx = gl::Context::create();
    gl::ContextLock lock(ctx);
    Ref<media::TextureCache> cache = media::TextureCache::create(KXBufferPool::globalKXBufferPool());

    std::printf("1920x1080, %d frames each; ms per frame (wall / process CPU)\n", gFrames);
    std::printf("%-8s %18s %18s %12s %12s %14s\n", "codec", "holder", "bare", "wall ratio", "CPU ratio",
                "frames ahead");
    for (const Movie& m : movies) {
        if (m.path.empty()) continue;
        double ahead = 0;
        Times bare = barePath(m.path);
        Times held = holderPath(m.path, cache, &ahead);
        std::printf("%-8s %8.2f / %7.2f %8.2f / %7.2f %12.2f %12.2f %14.1f\n", m.label, held.wallPerFrame * 1000,
                    held.cpuPerFrame * 1000, bare.wallPerFrame * 1000, bare.cpuPerFrame * 1000,
                    held.wallPerFrame / bare.wallPerFrame, held.cpuPerFrame / bare.cpuPerFrame, ahead);
    }
    for (const Movie& m : movies)
        if (!m.path.empty()) layersAt60(m.label, m.path, cache);
    if (!uhd.empty()) hapChunks(uhd);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
