// The movie holder's per-frame cost against a bare path doing the same work over the same
// 1080p file in the same run, for H.264, ProRes 422, Hap (DXT1) and Hap Q, the two taking turns
// of a few frames with their outputs compared; then 8 holders played in real time at a 60 Hz
// tick, and one 3840 x 2160 Hap Q frame made of chunks.
//
// Holder path: AVFPlayerHolder stepping frame by frame (clock paused, one seek to the next
// frame's middle per step), asleep until its decoder holds that frame, then
// allocBufferWithTexCache with glFinish; its turn ends when the decode thread, which works
// ahead, has filled its window again (so that work counts in the holder's turn). Bare path
// (serially on one thread, with glFinish): for Hap our parser and snappy stage, the compressed
// upload and for Hap Q a plain GLSL colour pass; for the others libavcodec, swscale to RGBA (as
// the holder does) and glTexSubImage2D; each frame into the other of two textures, as
// the holder's caller keeps the picture shown while it asks for the next; a bare Hap path
// decompresses on a chunk pool of its own. Each path is charged all the CPU of the threads it
// started (decode thread, codec threads, chunk pool), whenever they run: on a loaded machine a
// thread that waits for a core runs its work later, in the other path's turn, and is charged it
// still. The threads no path owns (the GL rasteriser's) and the calling thread, less the bench's
// own polls and sleeps, are charged to the path whose turn it is; a turn lasts until the process
// is idle again. Its wall time is the caller's until its last frame is out. The ratios are of
// wall time and of that CPU time per frame.
//
// Hap Q at 3840 x 2160: the holder side by side as above; the colour (YCoCg to RGB) pass alone
// (process CPU time: the GL rasteriser may run on the CPU) in turns with a plain GLSL pass reading the texel at the fragment (goal <= 1.05) and with that
// pass sampling the plane filtered (GL_LINEAR, the former setting; goal <= 0.55), outputs
// compared; the time until a frame is ready to show (parse and snappy, compressed upload and
// colour pass; goal: within one 60 fps frame, 16.7 ms). Layers at 60 fps: the share of the frames each layer's clock passed that
// it never showed (goal for Hap Q: <= 5 %).
//
//   media_bench [--frames=480] [--layers=8] [--seconds=3] [--chunks=8] [--pass-only=1] [--hapq-layers=0]
//               [--only=N] [--side=1|2] [--runs=5] [--costs=1] [--twin=1]
//
// --runs: each codec's holder / bare comparison runs that many times, each with a holder and a
// bare path of their own; its goal line gives the median run and the worst run. --frames: the
// frames each run steps through. A worst run is only worth judging when runs of the same work
// agree: two bare paths (--twin=1) over 120 frames came up to 5-6 % apart for H.264 and Hap, over
// 480 within 1-2 %.
// --pass-only=1 runs the 4K colour pass alone (for profiling it). --hapq-layers=1: only the Hap Q
// layers run with the pool, 2: that and the bare paths beside it, 3: only the bare paths (to
// profile or compare one case). --only=N runs row N of the holder / bare table alone (1 H.264,
// 2 ProRes, 3 Hap, 4 Hap Q, 5 Hap Q 4K), for profiling one codec; with --side=1 (the holder) or
// --side=2 (bare) only that path runs over every frame, without read-backs, and prints its time
// per frame. --costs=1 adds, after each codec's runs, the calling threads' time by part of a
// step (costsPass). --twin=1 puts a second bare path in the holder's place in the table, for the
// spread the benchmark shows between two runs of the same work (no goal is judged then).

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/players/holders/AVFPlayerHolder.h"
#include "bench/BenchSupport.h"
#include "bench/media/MediaBenchSupport.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "kits/glkit/SwizzleNode.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/ContextWorkers.h"
#include "platform/gl/ShaderProgram.h"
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

int gFrames = 480, gLayers = 8, gSeconds = 3, gChunks = 8, gPassOnly = 0, gHapQLayers = 0, gOnly = 0, gSide = 0,
    gRuns = 5, gCosts = 0, gTwin = 0;

// Frames a path steps through before the other takes its turn.
constexpr int kTurn = 5;

using bench::mediabench::makeMovie;
using bench::mediabench::now;
double cpuNow() { return bench::mediabench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double threadCpuNow() { return bench::mediabench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// CPU seconds the calling thread has spent in the bench's own waits (polls and sleeps until a
// decoder or the process is done): taken out of a turn's time, as neither path does them.
double gPolling = 0;
struct Polling {
    double start = threadCpuNow();
    ~Polling() { gPolling += threadCpuNow() - start; }
};

// The pixels of a buffer as RGBA, top row first.
std::vector<uint8_t> readBack(GLenum target, GLuint name, int w, int h, bool topRowFirst) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    glBindTexture(target, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(target, 0);
    if (!topRowFirst)
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(px.begin() + long(y) * w * 4, px.begin() + long(y + 1) * w * 4,
                             px.begin() + long(h - 1 - y) * w * 4);
    return px;
}

// The plain GLSL colour pass (YCoCg to RGB of the scaled texels): the texel at the fragment,
// or, filtered, the plane sampled at the fragment's normalised coordinate (GL_LINEAR).
Ref<gl::ShaderProgram> colourProgram(bool filtered) {
    const std::string read = filtered ? "texture(plane, gl_FragCoord.xy / vec2(textureSize(plane, 0)))"
                                      : "texelFetch(plane, ivec2(gl_FragCoord.xy), 0)";
    return gl::ShaderProgram::create(
        "#version 150 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n",
        "#version 150 compatibility\nuniform sampler2D plane;\n"
        "void main() {\n  vec4 c = " +
            read +
            ";\n"
            "  float scale = c.b * (255.0 / 8.0) + 1.0;\n"
            "  float co = (c.r - 128.0 / 255.0) / scale, cg = (c.g - 128.0 / 255.0) / scale;\n"
            "  gl_FragColor = vec4(clamp(vec3(c.a + co - cg, c.a + cg, c.a - co - cg), 0.0, 1.0), 1.0);\n}\n");
}

// The plane's rows drawn into `out` (w x h) in the same order, through `fbo`.
void drawColourPass(const gl::ShaderProgram& program, GLuint plane, GLuint fbo, GLuint out, int w, int h) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out, 0);
    glViewport(0, 0, w, h);
    glUseProgram(program.program());
    glUniform1i(program.uniformLocation("plane"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, plane);
    glRectf(-1, -1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
}

// --costs: seconds each part of a path's step took, summed over the frames timed.
struct Costs {
    enum Part { seek, seekAgain, check, checkAgain, buffer, release, read, decode, convert, upload, count };
    double at[count] = {};
    long frames = 0, waited = 0;
};

// One step's parts while costs are asked for (nothing otherwise): each lap runs from the last.
struct StepLaps {
    Costs* costs;
    double part[Costs::count] = {};
    double mark = costs ? now() : 0;
    void lap(Costs::Part p) {
        if (!costs) return;
        const double at = now();
        part[p] += at - mark;
        mark = at;
    }
    // Files the step; one that slept for its frame is only counted (its check held the sleep).
    void add(bool waited) {
        if (!costs) return;
        if (waited) {
            ++costs->waited;
            return;
        }
        for (int p = 0; p < Costs::count; ++p) costs->at[p] += part[p];
        ++costs->frames;
    }
};

// One frame after another through the holder: a seek to the frame's middle, asleep until its
// decoder holds that frame (the holder's CPU is not spent waiting), then the buffer.
class HolderRun {
public:
    HolderRun(const std::string& path, const Ref<media::TextureCache>& cache)
        : h_(AVFPlayerHolder::initWithURL(path)), cache_(cache) {
        h_->setRate(0);
        fps_ = h_->fps();
    }
    void step() {
        const double t = (next_++ + 0.5) / fps_;
        // With --costs, the seek and the frame check run twice in a row: the first call finds
        // the holder's state as the last frame left this core's cache, the second as it is then.
        StepLaps laps{costs_};
        h_->seekToTime(t);
        if (costs_) {
            laps.lap(Costs::seek);
            h_->seekToTime(t);
            laps.lap(Costs::seekAgain);
        }
        // A holder that never hands out the frame (a swizzle shader not found, a broken
        // decoder) ends the run with a reason instead of waiting for ever.
        const double giveUp = now() + 20;
        bool waited = false;
        Ref<KXBuffer> got;
        for (;;) {
            while (!h_->decoder()->frameForTime(t, 0)) {
                wait(giveUp, t);
                waited = true;
            }
            if (costs_) {
                laps.lap(Costs::check);
                h_->decoder()->frameForTime(t, 0);
                laps.lap(Costs::checkAgain);
            }
            if ((got = h_->allocBufferWithTexCache(cache_))) break;
            wait(giveUp, t);
            waited = true;
        }
        glFinish();
        laps.lap(Costs::buffer);
        last_ = std::move(got);
        laps.lap(Costs::release);
        laps.add(waited);
        aheadSum_ += h_->decoder()->framesBuffered();
    }
    void timeParts(Costs* costs) { costs_ = costs; }
    std::vector<uint8_t> pixels() const {
        return readBack(last_->target(), last_->name(), int(last_->size().width), int(last_->size().height),
                        last_->flipped());
    }
    void rewind() { next_ = 0; }
    double ahead(int steps) const { return aheadSum_ / std::max(1, steps); }
    // Asleep until the decoder has filled its window again, so the frames it decodes ahead in
    // this turn count in this turn (and not in the bare path's); the first call learns how
    // many frames a full window holds. Polled at a millisecond (the poll's own time is taken
    // out of the turn), for at most half a second: a window that cannot fill again ends there.
    void refill() {
        Polling polling;
        if (full_ < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            full_ = h_->decoder()->framesBuffered();
            return;
        }
        const double giveUp = now() + 0.5;
        while (h_->decoder()->framesBuffered() < full_ && now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    static void wait(double giveUp, double t) {
        Polling polling;
        if (now() > giveUp) {
            std::fprintf(stderr, "the holder gave no frame for %.3f s within 20 s\n", t);
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

    Ref<AVFPlayerHolder> h_;
    Ref<media::TextureCache> cache_;
    Ref<KXBuffer> last_;
    Costs* costs_ = nullptr;
    double fps_ = 30, aheadSum_ = 0;
    int next_ = 0, full_ = -1;
};

// The same frames, bare, serially on this thread: libavformat reads the packets. Hap: our
// parser and snappy stage (the chunk workers, as the holder's decoder) and the compressed
// upload, and for Hap Q a plain GLSL pass (the texel at the fragment, YCoCg to RGB) into an
// RGBA texture. Other codecs: libavcodec and swscale to RGBA, as the holder does, and
// glTexSubImage2D. Each frame goes into the other of two textures (for Hap the plane, for the
// others the RGBA picture), as the holder's caller keeps the picture shown while it asks for
// the next, so the holder's frame too goes into a texture not written last. Hap's chunks are
// decompressed on `chunks` (the decoders' shared pool when none is given).
class BareRun {
public:
    explicit BareRun(const std::string& path, hap::ChunkWorkers* chunks = nullptr)
        : chunks_(chunks ? chunks : &hap::ChunkWorkers::shared()) {
        if (avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr) < 0) return;
        avformat_find_stream_info(fmt_, nullptr);
        vs_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodecParameters* par = fmt_->streams[vs_]->codecpar;
        w_ = par->width;
        h_ = par->height;
        hap_ = par->codec_id == AV_CODEC_ID_HAP;
        pkt_ = av_packet_alloc();
        glGenTextures(2, tex_);
        for (GLuint tex : tex_) {
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w_, h_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        if (hap_) return;
        const AVCodec* dec = avcodec_find_decoder(par->codec_id);
        ctx_ = avcodec_alloc_context3(dec);
        avcodec_parameters_to_context(ctx_, par);
        ctx_->thread_count = 0;  // FFmpeg's choice, as the holder's decoder takes
        avcodec_open2(ctx_, dec, nullptr);
        frame_ = av_frame_alloc();
        rgba_.resize(size_t(w_) * h_ * 4);
    }
    ~BareRun() {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (tex_[0]) glDeleteTextures(2, tex_);
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&ctx_);
        avformat_close_input(&fmt_);
    }
    bool step() {
        if (!fmt_) return false;
        const int into = 1 - written_;
        StepLaps laps{costs_};
        if (hap_) {
            if (!readPacket()) return false;
            laps.lap(Costs::read);
            const bool decoded = hap::decodeFrame(std::span<const uint8_t>(pkt_->data, size_t(pkt_->size)), w_, h_,
                                                  hapFrame_, chunks_, nullptr);
            av_packet_unref(pkt_);
            if (!decoded) return false;
            laps.lap(Costs::decode);
            // Hap Q's plane is drawn at once into the RGBA picture: the holder gives that plane
            // back to its cache, so one plane serves every frame and the pictures take turns.
            const bool ycocg = hapFrame_.planes[0].format == hap::TextureFormat::ycocgDXT5;
            Ref<gl::Texture>& plane = plane_[ycocg ? 0 : into];
            if (!plane)
                plane = hap::uploadPlane(hapFrame_.planes[0], hapFrame_.textureWidth(), hapFrame_.textureHeight());
            else
                hap::updatePlane(*plane, hapFrame_.planes[0]);
            if (ycocg) colourPass(into);
            glFinish();
            laps.lap(Costs::upload);
            laps.add(false);
            written_ = into;
            return true;
        }
        for (;;) {
            if (avcodec_receive_frame(ctx_, frame_) >= 0) break;
            laps.lap(Costs::decode);
            if (!readPacket()) {
                avcodec_send_packet(ctx_, nullptr);
                if (avcodec_receive_frame(ctx_, frame_) < 0) return false;
                break;
            }
            laps.lap(Costs::read);
            avcodec_send_packet(ctx_, pkt_);
            av_packet_unref(pkt_);
        }
        laps.lap(Costs::decode);
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, AVPixelFormat(frame_->format), frame_->width,
                                    frame_->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {rgba_.data()};
        int lines[4] = {frame_->width * 4};
        sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, lines);
        laps.lap(Costs::convert);
        glBindTexture(GL_TEXTURE_2D, tex_[into]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame_->width, frame_->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
        laps.lap(Costs::upload);
        laps.add(false);
        av_frame_unref(frame_);
        written_ = into;
        return true;
    }
    void timeParts(Costs* costs) { costs_ = costs; }
    // Passes over the next packet (Hap only: every frame stands alone).
    bool skip() {
        if (!fmt_ || !hap_ || !readPacket()) return false;
        av_packet_unref(pkt_);
        return true;
    }
    // The frame written last. Hap and Hap Alpha hand out the compressed plane itself.
    std::vector<uint8_t> pixels() const {
        const bool plain = hap_ && hapFrame_.planes[0].format != hap::TextureFormat::ycocgDXT5;
        const gl::Texture* plane = plain ? plane_[written_].get() : nullptr;
        std::vector<uint8_t> px = readBack(GL_TEXTURE_2D, plane ? plane->name() : tex_[written_],
                                           plane ? plane->width() : w_, plane ? plane->height() : h_, true);
        if (plane && plane->width() != w_) {  // cut the padding to whole blocks off
            std::vector<uint8_t> cut;
            for (int y = 0; y < h_; ++y)
                cut.insert(cut.end(), px.begin() + long(y) * plane->width() * 4,
                           px.begin() + (long(y) * plane->width() + w_) * 4);
            px = std::move(cut);
        }
        return px;
    }

private:
    bool readPacket() {
        while (av_read_frame(fmt_, pkt_) >= 0) {
            if (pkt_->stream_index == vs_) return true;
            av_packet_unref(pkt_);
        }
        return false;
    }
    void colourPass(int into) {
        if (!program_) {
            program_ = colourProgram(false);
            glGenFramebuffers(1, &fbo_);
        }
        drawColourPass(*program_, plane_[0]->name(), fbo_, tex_[into], w_, h_);
    }

    hap::ChunkWorkers* chunks_;
    Costs* costs_ = nullptr;
    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* ctx_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    int vs_ = -1, w_ = 0, h_ = 0;
    bool hap_ = false;
    std::vector<uint8_t> rgba_;
    hap::DecodedFrame hapFrame_;
    Ref<gl::Texture> plane_[2];
    Ref<gl::ShaderProgram> program_;
    GLuint tex_[2] = {}, fbo_ = 0;
    int written_ = 1;  // the texture the last frame went into
};

// Asleep until the process has been idle for a millisecond, so what a path's threads still do
// for the frames it was asked for (a codec's frame threads finishing the packets sent to them)
// counts in that path's turn and not in the other's.
void settle() {
    Polling polling;
    for (int i = 0; i < 500; ++i) {
        const double w0 = now(), c0 = cpuNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (cpuNow() - c0 < 0.02 * (now() - w0)) return;
    }
}

// What a group of the process's threads ran: the calling thread (timed by its own clock), the
// software GL rasteriser's threads ("llvmpipe-N") and every other thread (a holder's decode
// thread, the chunk workers, a codec's frame threads), with the minor page faults of the last.
struct ThreadShares {
    double caller = 0, rasteriser = 0, others = 0;
    double othersFaults = 0;
    ThreadShares& operator+=(const ThreadShares& more) {
        caller += more.caller;
        rasteriser += more.rasteriser;
        others += more.others;
        othersFaults += more.othersFaults;
        return *this;
    }
    double cpu() const { return caller + rasteriser + others; }
};

// The CPU seconds (/proc/self/task/*/schedstat) and minor page faults so far of each of the
// process's threads but the calling one, by thread id. Reading these files is the calling
// thread's work, which its own clock leaves out of a turn when read between turns.
struct ThreadSample {
    double seconds = 0, faults = 0;
    bool rasteriser = false;
};
using ThreadSamples = std::map<long, ThreadSample>;

ThreadSamples threadSamples() {
    ThreadSamples samples;
    const std::string self = std::to_string(gettid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == self) continue;
        std::string name, stat;
        double ns = 0;
        if (!(std::ifstream(task.path() / "schedstat") >> ns)) continue;
        std::getline(std::ifstream(task.path() / "comm"), name);
        std::getline(std::ifstream(task.path() / "stat"), stat);
        ThreadSample& sample = samples[std::atol(task.path().filename().c_str())];
        sample.seconds = ns * 1e-9;
        sample.faults = std::atof(bench::procStatField(stat, 10).c_str());
        sample.rasteriser = name.rfind("llvmpipe", 0) == 0;
    }
    return samples;
}

// The threads a path started (its decode thread, its codec's frame threads, its chunk pool):
// all they run is that path's, whenever they run, so a path whose threads wait for a core is
// charged their work when they get one. The threads no path owns (the rasteriser's, the
// process's own) are charged to the path whose turn it is: they work for its calling thread.
enum Owner { kHolder = 0, kBare = 1, kShared = 2 };
struct ThreadOwners {
    std::set<long> of[2];
    Owner owner(long id) const { return of[kHolder].count(id) ? kHolder : of[kBare].count(id) ? kBare : kShared; }
    // Takes as `path`'s the threads in `now` that `before` did not hold.
    void take(Owner path, const ThreadSamples& before, const ThreadSamples& now) {
        for (const auto& [id, sample] : now)
            if (!before.count(id) && owner(id) == kShared) of[path].insert(id);
    }
};

// What the threads of `owner` ran from `from` to `to` (a thread started meanwhile from zero).
ThreadShares sharesBetween(const ThreadSamples& from, const ThreadSamples& to, const ThreadOwners& owners,
                           Owner owner) {
    ThreadShares shares;
    for (const auto& [id, sample] : to) {
        if (owners.owner(id) != owner) continue;
        const auto was = from.find(id);
        const ThreadSample start = was == from.end() ? ThreadSample{} : was->second;
        if (sample.rasteriser) {
            shares.rasteriser += sample.seconds - start.seconds;
            continue;
        }
        shares.others += sample.seconds - start.seconds;
        shares.othersFaults += sample.faults - start.faults;
    }
    return shares;
}

// The shared chunk pool's threads: only the holder's buffers decompress Hap on it (each bare
// path has a pool of its own), so they are the holder's in every run.
std::set<long> gSharedChunkThreads;

// One run of the two paths over the same frames, in turns of a few frames each (the first
// alternating), after a warm-up frame of each: the time per frame over all the turns of each
// path, the spread of the turns' ratios, and the last frames of each turn compared.
struct PathsRun {
    bool ran = false;
    double holderWall = 0, holderCpu = 0, bareWall = 0, bareCpu = 0;  // ms per frame over all the turns
    double wallRatio = 0, wallQ1 = 0, wallQ3 = 0, cpuRatio = 0, cpuQ1 = 0, cpuQ3 = 0, ahead = 0;
    int differ = 0;          // the largest channel difference of the compared frames
    ThreadShares shares[2];  // ms a frame of each group of threads (over all the turns): holder, bare
};

PathsRun comparePaths(const char* label, const std::string& path, const Ref<media::TextureCache>& cache) {
    PathsRun run;
    // --twin=1: a second bare path takes the holder's place, so the table shows the benchmark's own
    // spread between two paths doing the same work.
    // Each path's threads are those that start as it is made and steps its first frame (a bare
    // path's chunk pool with it).
    ThreadOwners owners;
    std::optional<hap::ChunkWorkers> twinChunks, bareChunks;
    const ThreadSamples before = threadSamples();
    std::optional<HolderRun> holder;
    std::optional<BareRun> twin;
    if (gTwin)
        twin.emplace(path, &twinChunks.emplace());
    else {
        holder.emplace(path, cache);
        owners.of[kHolder] = gSharedChunkThreads;
    }
    auto stepFirst = [&] { twin ? void(twin->step()) : holder->step(); };
    stepFirst();
    if (holder) holder->refill();
    const ThreadSamples firstMade = threadSamples();
    owners.take(kHolder, before, firstMade);
    BareRun bare(path, &bareChunks.emplace());
    if (!bare.step()) return run;
    settle();
    owners.take(kBare, firstMade, threadSamples());
    if (holder && (gSide == 1 || gSide == 2)) {
        HolderRun& held = *holder;
        // Passes over the movie for --seconds (the holder seeks back to the start, the bare
        // path opens the file again), so a profile of the process is mostly this path.
        const double w0 = now(), c0 = cpuNow();
        long done = 0;
        std::unique_ptr<BareRun> again;
        while (now() - w0 < gSeconds) {
            for (int k = 1; k < gFrames; ++k, ++done)
                if (gSide == 1)
                    held.step();
                else
                    (again ? *again : bare).step();
            if (gSide == 1)
                held.rewind();
            else
                again = std::make_unique<BareRun>(path);
        }
        std::printf("%-8s %s alone: %.3f ms wall / %.3f ms process CPU per frame over %ld frames\n", label,
                    gSide == 1 ? "holder" : "bare", (now() - w0) * 1000 / double(done),
                    (cpuNow() - c0) * 1000 / double(done), done);
        return run;
    }
    std::vector<double> wall[2], cpu[2], wallRatio, cpuRatio, caller[2], rasteriser[2], others[2], faults[2];
    int steps = 1;
    ThreadSamples mark = threadSamples();
    for (int turn = 0; steps + kTurn < gFrames; ++turn, steps += kTurn) {
        double w[2] = {}, c[2] = {};
        ThreadShares used[2];
        const ThreadSamples pairStart = mark;
        for (int side = 0; side < 2; ++side) {
            const Owner which = Owner((turn + side) % 2);
            const double w0 = now(), t0 = threadCpuNow(), p0 = gPolling;
            for (int k = 0; k < kTurn; ++k) which == kHolder ? stepFirst() : void(bare.step());
            w[which] = (now() - w0) / kTurn;
            if (which == kHolder && holder) holder->refill();
            settle();
            used[which].caller = threadCpuNow() - t0 - (gPolling - p0);
            ThreadSamples sideEnd = threadSamples();
            used[which] += sharesBetween(mark, sideEnd, owners, kShared);
            mark = std::move(sideEnd);
        }
        // A path's own threads over the pair of turns: what they did for it in the other's turn
        // (work ahead, frames still in a codec's threads, time they waited for a core) is its.
        for (Owner which : {kHolder, kBare}) {
            used[which] += sharesBetween(pairStart, mark, owners, which);
            c[which] = used[which].cpu() / kTurn;
            caller[which].push_back(used[which].caller * 1000 / kTurn);
            rasteriser[which].push_back(used[which].rasteriser * 1000 / kTurn);
            others[which].push_back(used[which].others * 1000 / kTurn);
            faults[which].push_back(used[which].othersFaults / kTurn);
        }
        for (int which = 0; which < 2; ++which) {
            wall[which].push_back(w[which] * 1000);
            cpu[which].push_back(c[which] * 1000);
        }
        wallRatio.push_back(w[0] / w[1]);
        cpuRatio.push_back(c[0] / c[1]);
        run.differ =
            std::max(run.differ, bench::mostDifference(holder ? holder->pixels() : twin->pixels(), bare.pixels()));
    }
    run.ran = !cpuRatio.empty();
    if (!run.ran) return run;
    // What a path's threads still ran for its last turn (a window refilled late) is its last pair's.
    if (holder) holder->refill();
    settle();
    const ThreadSamples end = threadSamples();
    for (Owner which : {kHolder, kBare}) {
        const ThreadShares late = sharesBetween(mark, end, owners, which);
        cpu[which].back() += late.cpu() * 1000 / kTurn;
        rasteriser[which].back() += late.rasteriser * 1000 / kTurn;
        others[which].back() += late.others * 1000 / kTurn;
        faults[which].back() += late.othersFaults / kTurn;
    }
    cpuRatio.back() = cpu[kHolder].back() / cpu[kBare].back();
    // Means over the turns, not medians: the holder's decode thread works in batches (a Hap
    // decoder reads dozens of packets on one wake-up), so only some of its turns hold that work
    // and a median of the turns could leave it out or count it twice.
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return sum / double(v.size());
    };
    run.holderWall = mean(wall[0]);
    run.holderCpu = mean(cpu[0]);
    run.bareWall = mean(wall[1]);
    run.bareCpu = mean(cpu[1]);
    run.wallRatio = run.holderWall / run.bareWall;
    run.wallQ1 = bench::quantile(wallRatio, 0.25);
    run.wallQ3 = bench::quantile(wallRatio, 0.75);
    run.cpuRatio = run.holderCpu / run.bareCpu;
    run.cpuQ1 = bench::quantile(cpuRatio, 0.25);
    run.cpuQ3 = bench::quantile(cpuRatio, 0.75);
    run.ahead = holder ? holder->ahead(steps) : 0;
    for (int which = 0; which < 2; ++which)
        run.shares[which] = {mean(caller[which]), mean(rasteriser[which]), mean(others[which]), mean(faults[which])};
    return run;
}

// --runs runs of one codec, each with a holder and a bare path of their own: a row per run, then
// the median and the worst run's CPU ratio beside the goal (<= 1.05, outputs identical), each
// judged.
void comparePathsRuns(const char* label, const std::string& path, const Ref<media::TextureCache>& cache) {
    std::vector<double> ratios;
    int differ = 0;
    for (int r = 0; r < gRuns; ++r) {
        const PathsRun run = comparePaths(label, path, cache);
        if (!run.ran) return;
        std::printf(
            "%-8s %3d %8.2f / %7.2f %8.2f / %7.2f %6.2f (%.2f-%.2f) %6.2f (%.2f-%.2f) %8.1f %9d   %.3f %.3f %.3f | "
            "%.3f %.3f %.3f   %.2f | %.2f\n",
            label, r + 1, run.holderWall, run.holderCpu, run.bareWall, run.bareCpu, run.wallRatio, run.wallQ1,
            run.wallQ3, run.cpuRatio, run.cpuQ1, run.cpuQ3, run.ahead, run.differ, run.shares[0].caller,
            run.shares[0].rasteriser, run.shares[0].others, run.shares[1].caller, run.shares[1].rasteriser,
            run.shares[1].others, run.shares[0].othersFaults, run.shares[1].othersFaults);
        std::fflush(stdout);
        ratios.push_back(run.cpuRatio);
        differ = std::max(differ, run.differ);
    }
    const double median = bench::quantile(ratios, 0.5);
    const double worst = *std::max_element(ratios.begin(), ratios.end());
    if (gTwin) {
        const double best = *std::min_element(ratios.begin(), ratios.end());
        std::printf(
            "spread: %s, one bare path / another over the same frames, CPU a frame: median of %d runs %.2f, from %.2f "
            "to %.2f (load %s)\n",
            label, gRuns, median, best, worst, bench::loadAverage().c_str());
        std::fflush(stdout);
        return;
    }
    auto verdict = [&](double ratio) { return ratio <= 1.05 && differ == 0 ? "met" : "missed"; };
    std::printf(
        "goal: %s, holder / bare CPU a frame <= 1.05 with outputs identical: median of %d runs %.2f (%s), worst "
        "run %.2f (%s), outputs differ by at most %d (load %s)\n",
        label, gRuns, median, verdict(median), worst, verdict(worst), differ, bench::loadAverage().c_str());
    std::fflush(stdout);
}

// --costs=1: after a codec's runs, where each path's calling thread spends its time, in wall µs a
// frame over --frames frames in turns of kTurn (the holder's window refilled after each of its
// turns): the holder's seek and its frame check each called twice in a row (the second call
// shows what the first cost beyond the state it had to fetch again), its buffer with glFinish
// and the release of the last one; the bare path's read, decode (with the codec's waits),
// conversion and upload with glFinish. Wall time, not CPU: a codec's frame threads work
// meanwhile.
void costsPass(const char* label, const std::string& path, const Ref<media::TextureCache>& cache) {
    HolderRun held(path, cache);
    BareRun bare(path);
    held.step();
    held.refill();
    if (!bare.step()) return;
    Costs h, b;
    held.timeParts(&h);
    bare.timeParts(&b);
    const ThreadSamples start = threadSamples();
    int steps = 1;
    for (; steps + kTurn < gFrames; steps += kTurn) {
        for (int k = 0; k < kTurn; ++k) held.step();
        held.refill();
        for (int k = 0; k < kTurn; ++k) bare.step();
    }
    const ThreadShares used = sharesBetween(start, threadSamples(), ThreadOwners{}, kShared);
    const double frames = double(std::max(1, steps - 1));
    auto us = [](const Costs& c, Costs::Part p) { return c.at[p] * 1e6 / double(std::max(1L, c.frames)); };
    std::printf(
        "%-8s costs, wall us a frame: holder (%ld frames; %ld that slept for theirs left out): seek %.2f, again %.2f; "
        "frame check %.2f, again %.2f; buffer with glFinish %.1f; release of the last %.2f; its other threads' CPU "
        "%.1f, with %.2f page faults | bare (%ld frames): read %.1f, decode %.1f, convert %.1f, upload with glFinish "
        "%.1f\n",
        label, h.frames, h.waited, us(h, Costs::seek), us(h, Costs::seekAgain), us(h, Costs::check),
        us(h, Costs::checkAgain), us(h, Costs::buffer), us(h, Costs::release), used.others * 1e6 / frames,
        used.othersFaults / frames, b.frames, us(b, Costs::read), us(b, Costs::decode), us(b, Costs::convert),
        us(b, Costs::upload));
    std::fflush(stdout);
}

// Layers ticked at 60 Hz, each with a clock of its own from the first tick: `due(i)` is the
// frame layer i's clock is at, `fetch(i, frame)` hands out its picture for it (true when it
// did). Each frame a clock passed that its layer never handed out was dropped, whatever the
// others did: the share dropped is counted per frame index, not from totals. Serially on this
// thread (the ticking thread's context), or with the layers' fetches spread over `workers`.
struct LayersFigure {
    long due = 0, missed = 0;
    size_t ticks = 0;
    double seconds = 0, p10 = 0, p50 = 0, p90 = 0;
    double cpuPerTick = 0;  // process CPU seconds per tick
    size_t rasteriserThreads = 0;
    double rasteriserBusy = 0;  // the rasteriser's threads busy on average over the run
    double share() const { return due ? double(missed) / double(due) : 1; }
};

// The software GL rasteriser's threads in this process ("llvmpipe-N": one set serves every
// context of the display, so passes drawn in several contexts queue for the same threads) and
// the CPU seconds they have used so far. None on a GPU driver.
struct RasteriserThreads {
    size_t count = 0;
    double seconds = 0;
};

RasteriserThreads rasteriserThreads() {
    RasteriserThreads r;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string name, stat;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("llvmpipe", 0) != 0) continue;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        if (bench::procStatField(stat, 15).empty()) continue;
        const double ticks = std::atof(bench::procStatField(stat, 14).c_str()) +  // utime
                             std::atof(bench::procStatField(stat, 15).c_str());   // stime
        ++r.count;
        r.seconds += ticks / double(sysconf(_SC_CLK_TCK));
    }
    return r;
}

LayersFigure tickLayers(size_t layers, double seconds, const std::function<long(size_t)>& due,
                        const std::function<bool(size_t, long)>& fetch, gl::ContextWorkers* workers) {
    std::vector<double> tickMs;
    std::vector<std::set<long>> shown(layers);
    std::vector<long> first(layers, -1), last(layers, -1);
    const RasteriserThreads rasteriserStart = rasteriserThreads();
    const double start = now(), cpuStart = cpuNow();
    double next = start;
    while (now() - start < seconds) {
        next += 1.0 / 60;
        const double t0 = now();
        auto one = [&](size_t i) {
            const long frame = due(i);
            if (first[i] < 0) first[i] = frame;
            last[i] = frame;
            if (fetch(i, frame)) shown[i].insert(frame);
        };
        if (workers)
            workers->run(layers, one);
        else
            for (size_t i = 0; i < layers; ++i) one(i);
        glFinish();
        tickMs.push_back((now() - t0) * 1000);
        double wait = next - now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    LayersFigure f;
    f.seconds = now() - start;
    f.ticks = tickMs.size();
    f.cpuPerTick = f.ticks ? (cpuNow() - cpuStart) / double(f.ticks) : 0;
    const RasteriserThreads rasteriserEnd = rasteriserThreads();
    f.rasteriserThreads = rasteriserEnd.count;
    f.rasteriserBusy = (rasteriserEnd.seconds - rasteriserStart.seconds) / std::max(1e-9, f.seconds);
    for (size_t i = 0; i < layers; ++i)
        for (long k = first[i]; k >= 0 && k <= last[i]; ++k) {
            ++f.due;
            if (!shown[i].count(k)) ++f.missed;
        }
    f.p10 = bench::quantile(tickMs, 0.1);
    f.p50 = bench::quantile(tickMs, 0.5);
    f.p90 = bench::quantile(tickMs, 0.9);
    return f;
}

void printLayers(const std::string& label, const char* how, const LayersFigure& f, const std::string& goal) {
    char rasteriser[96] = "";
    if (f.rasteriserThreads)
        std::snprintf(rasteriser, sizeof rasteriser, ", GL rasteriser's %zu threads busy %.1f on average",
                      f.rasteriserThreads, f.rasteriserBusy);
    std::printf(
        "%-8s %-9s %d layers, %zu ticks in %.1f s: %ld of %ld frames dropped (%.1f %%), tick median %.1f ms "
        "(p10-p90 %.1f-%.1f), process CPU %.1f ms a tick%s%s\n",
        label.c_str(), how, gLayers, f.ticks, f.seconds, f.missed, f.due, f.share() * 100, f.p50, f.p10, f.p90,
        f.cpuPerTick * 1000, rasteriser, goal.c_str());
}

// gLayers holders of one movie at rate 1, ticked at 60 Hz: serially on the ticking thread, then
// with their fetches (upload and colour pass) on worker threads of their own contexts.
LayersFigure holderLayers(const std::string& path, const Ref<media::TextureCache>& cache, gl::ContextWorkers* workers) {
    std::vector<Ref<AVFPlayerHolder>> holders;
    for (int i = 0; i < gLayers; ++i) holders.push_back(AVFPlayerHolder::initWithURL(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // pre-roll
    for (auto& h : holders) {
        h->seekToTime(0);
        h->setRate(1);
    }
    const double fps = holders[0]->fps(), length = holders[0]->durationInSeconds();
    const double seconds = std::min(double(gSeconds), length - 0.2);
    LayersFigure f = tickLayers(
        holders.size(), seconds, [&](size_t i) { return long(std::floor(holders[i]->currentTime() * fps + 1e-6)); },
        [&](size_t i, long) { return bool(holders[i]->allocBufferWithTexCache(cache)); }, workers);
    for (auto& h : holders) h->prepareToBeDeleted();
    return f;
}

// The bare Hap Q path of each layer (packet read, parse and snappy, compressed upload, plain
// colour pass, each layer in a context of its own as the holders' colour passes are), run the
// same way: a layer's clock passes frames at 60 fps, and a tick shows the frame due, the
// packets before it skipped.
LayersFigure bareLayers(const std::string& path, gl::ContextWorkers* workers) {
    struct Layer {
        Ref<gl::Context> context;
        std::unique_ptr<BareRun> run;
        long at = -1;
    };
    std::vector<Layer> layers(static_cast<size_t>(gLayers));
    for (Layer& l : layers) {
        l.context = gl::Context::create();
        gl::ContextLock bind(l.context);
        l.run = std::make_unique<BareRun>(path);
    }
    const double seconds = double(gSeconds);
    const double start = now();
    LayersFigure f = tickLayers(
        layers.size(), seconds, [&](size_t) { return long(std::floor((now() - start) * 60 + 1e-6)); },
        [&](size_t i, long frame) {
            Layer& l = layers[i];
            gl::ContextLock bind(l.context);
            while (l.at + 1 < frame && l.run->skip()) ++l.at;
            if (l.at >= frame || !l.run->step()) return false;
            l.at = frame;
            return true;
        },
        workers);
    for (Layer& l : layers) {
        gl::ContextLock bind(l.context);
        l.run.reset();
    }
    return f;
}

// The first `most` packets of a movie's video stream, with its size.
std::vector<std::vector<uint8_t>> readPackets(const std::string& path, int* w, int* h, size_t most) {
    std::vector<std::vector<uint8_t>> packets;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return packets;
    avformat_find_stream_info(fmt, nullptr);
    int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    *w = fmt->streams[vs]->codecpar->width;
    *h = fmt->streams[vs]->codecpar->height;
    AVPacket* pkt = av_packet_alloc();
    while (packets.size() < most && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs) packets.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return packets;
}

// The Hap Q colour pass of the holder (its swizzle node) over one 4K plane, in turns with the
// plain GLSL pass reading the texel at the fragment and with the same pass sampling the plane
// filtered (GL_LINEAR, the former setting), outputs compared; then whole frames made ready to
// show: parse and snappy, upload, colour pass.
void hapQColourPass(const std::string& path, const Ref<media::TextureCache>& cache) {
    int w = 0, h = 0;
    const std::vector<std::vector<uint8_t>> packets = readPackets(path, &w, &h, 10);
    if (packets.empty()) return;
    Ref<SwizzleNode> swizzle = SwizzleNode::make();
    swizzle->setSwizzleMode(SwizzleNode::kScaledCoCgYtoRGBA);
    media::VideoFrame frame;
    frame.width = w;
    frame.height = h;
    // The packets outlive the frame: it holds them without an owner.
    auto hold = [&](const std::vector<uint8_t>& p) {
        return frame.setHapPacket(std::shared_ptr<const uint8_t>(std::shared_ptr<void>(), p.data()), p.size(), nullptr);
    };
    if (!hold(packets[0])) return;
    std::vector<Ref<KXBuffer>> planes = cache->createBuffersFromFrame(frame);
    if (planes.empty()) return;
    // The bare passes read the plane's rows in order; the holder's output is read back the way
    // it says it is stored, so the three compare picture for picture.
    const Ref<gl::ShaderProgram> texel = colourProgram(false), filtered = colourProgram(true);
    GLuint fbo = 0, out = 0;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &out);
    glBindTexture(GL_TEXTURE_2D, out);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLuint plane = planes[0]->name();
    GLint holderFilter = GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, plane);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &holderFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    auto setFilter = [&](GLint filter) {
        glBindTexture(GL_TEXTURE_2D, plane);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glBindTexture(GL_TEXTURE_2D, 0);
    };
    // 0: the holder's pass, 1: plain texel, 2: plain filtered.
    auto pass = [&](int which, std::vector<uint8_t>* pixels) {
        setFilter(which == 2 ? GL_LINEAR : which == 1 ? GL_NEAREST : holderFilter);
        glFinish();
        const double t0 = cpuNow();
        Ref<KXBuffer> held;
        if (which == 0) {
            held = swizzle->allocBufferBySwizzlingThisBuffer(planes[0]);
            // The pass ran in the node's own context: finish that one, or its rasteriser's CPU
            // would be counted in the next pass timed.
            gl::ContextLock scene(swizzle->CGLContextObj());
            glFinish();
        } else
            drawColourPass(which == 1 ? *texel : *filtered, plane, fbo, out, w, h);
        glFinish();
        const double ms = (cpuNow() - t0) * 1000;
        if (pixels) {
            if (which == 0 && held)
                *pixels = readBack(held->target(), held->name(), w, h, held->flipped());
            else if (which != 0)
                *pixels = readBack(GL_TEXTURE_2D, out, w, h, true);
        }
        return ms;
    };
    for (int which = 0; which < 3; ++which) pass(which, nullptr);  // warm-up: the programs are built
    std::vector<double> ms[3], overBare, overFiltered;
    std::vector<uint8_t> px[3];
    for (int round = 0; round < 24; ++round) {
        double t[3] = {};
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            t[which] = pass(which, round == 0 ? &px[which] : nullptr);
        }
        for (int which = 0; which < 3; ++which) ms[which].push_back(t[which]);
        overBare.push_back(t[0] / t[1]);
        overFiltered.push_back(t[0] / t[2]);
    }
    setFilter(holderFilter);
    glDeleteTextures(1, &out);
    glDeleteFramebuffers(1, &fbo);
    const int differ = std::max(bench::mostDifference(px[0], px[1]), bench::mostDifference(px[0], px[2]));
    const double bare = bench::quantile(overBare, 0.5), linear = bench::quantile(overFiltered, 0.5);
    std::printf(
        "%dx%d Hap Q colour pass, process CPU: holder %.2f ms (p10-p90 %.2f-%.2f), plain texel %.2f ms (%.2f-%.2f), "
        "plain "
        "GL_LINEAR %.2f ms (%.2f-%.2f); holder / plain texel %.2f (%.2f-%.2f), goal <= 1.05: %s; holder / "
        "GL_LINEAR %.2f (%.2f-%.2f), goal <= 0.55: %s; outputs differ by at most %d (goal 0; load %s)\n",
        w, h, bench::quantile(ms[0], 0.5), bench::quantile(ms[0], 0.1), bench::quantile(ms[0], 0.9),
        bench::quantile(ms[1], 0.5), bench::quantile(ms[1], 0.1), bench::quantile(ms[1], 0.9),
        bench::quantile(ms[2], 0.5), bench::quantile(ms[2], 0.1), bench::quantile(ms[2], 0.9), bare,
        bench::quantile(overBare, 0.1), bench::quantile(overBare, 0.9), bare <= 1.05 && differ == 0 ? "met" : "missed",
        linear, bench::quantile(overFiltered, 0.1), bench::quantile(overFiltered, 0.9),
        linear <= 0.55 && differ == 0 ? "met" : "missed", differ, bench::loadAverage().c_str());
    planes.clear();

    // Ready to show: each packet parsed, decompressed (chunk workers), uploaded and converted.
    std::vector<double> ready;
    for (int round = 0; round < 3; ++round)
        for (const auto& p : packets) {
            const double t0 = now();
            if (!hold(p)) return;
            std::vector<Ref<KXBuffer>> fresh = cache->createBuffersFromFrame(frame);
            if (fresh.empty()) return;
            Ref<KXBuffer> out = swizzle->allocBufferBySwizzlingThisBuffer(fresh[0]);
            glFinish();
            ready.push_back((now() - t0) * 1000);
        }
    const double median = bench::quantile(ready, 0.5);
    std::printf(
        "%dx%d Hap Q ready to show (parse+snappy, upload, colour pass): median %.2f ms (p10-p90 %.2f-%.2f), "
        "goal <= 16.7 ms: %s\n",
        w, h, median, bench::quantile(ready, 0.1), bench::quantile(ready, 0.9), median <= 16.7 ? "met" : "missed");
}

void hapChunks(const std::string& path) {
    int w = 0, h = 0;
    const std::vector<std::vector<uint8_t>> packets = readPackets(path, &w, &h, 10);
    if (packets.empty()) return;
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
            "%.2f ms (the colour pass follows below)\n",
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
                             {"--chunks=", &gChunks, 1},
                             {"--pass-only=", &gPassOnly, 0},
                             {"--hapq-layers=", &gHapQLayers, 0},
                             {"--only=", &gOnly, 0},
                             {"--side=", &gSide, 0},
                             {"--runs=", &gRuns, 1},
                             {"--costs=", &gCosts, 0},
                             {"--twin=", &gTwin, 0}},
                            "media_bench [--frames=480] [--layers=8] [--seconds=3] [--chunks=8] [--pass-only=1] "
                            "[--hapq-layers=0] [--only=N] [--side=1|2] [--runs=5] [--costs=1] [--twin=1]"))
        return 2;
    char tmpl[] = "/tmp/media_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    struct Movie {
        const char* label;
        std::string path;
    };
    // Longer than the frames stepped by more than any decode window, so the holder's decoder
    // never meets the movie's end (where it would have nothing left to read ahead) in a turn.
    const int n = gFrames + 64;
    struct Row {
        const char* label;
        const char* name;
        const char* size;
        std::string args;
    };
    const Row rows[] = {
        {"H.264", "h264.mp4", "1920x1080", "-c:v libx264 -pix_fmt yuv420p -crf 18 -g 30"},
        {"ProRes", "prores.mov", "1920x1080", "-c:v prores_ks -profile:v 2"},
        {"Hap", "hap.mov", "1920x1080", "-c:v hap -format hap"},
        {"Hap Q", "hapq.mov", "1920x1080", "-c:v hap -format hap_q"},
        {"Hap Q 4K", "hapq_4k.mov", "3840x2160", "-c:v hap -format hap_q -chunks " + std::to_string(gChunks)},
    };
    const Row& uhdRow = rows[std::size(rows) - 1];
    std::vector<Movie> movies;
    if (!gPassOnly && !gHapQLayers)
        for (int i = 0; i < int(std::size(rows)); ++i)
            if (gOnly == 0 || gOnly == i + 1)
                movies.push_back({rows[i].label, makeMovie(dir, rows[i].name, rows[i].size, n, rows[i].args)});
    // The 4K movie is the table's last row, made once.
    const std::string uhd = gPassOnly                   ? makeMovie(dir, uhdRow.name, uhdRow.size, n, uhdRow.args)
                            : gHapQLayers || gOnly != 0 ? std::string()
                                                        : movies.back().path;

    Ref<gl::Context> root = gl::Context::create();
    if (!root) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(root);
    {
        const ThreadSamples before = threadSamples();
        hap::ChunkWorkers::shared();
        for (const auto& [id, sample] : threadSamples())
            if (!before.count(id)) gSharedChunkThreads.insert(id);
    }
    Ref<gl::Context> ctx = gl::Context::create();
    gl::ContextLock lock(ctx);
    Ref<media::TextureCache> cache = media::TextureCache::create(KXBufferPool::globalKXBufferPool());
    if (gPassOnly) {
        if (!uhd.empty()) hapQColourPass(uhd, cache);
        std::system(("rm -rf " + dir).c_str());
        return 0;
    }

    std::printf(
        "1920x1080, %d frames each, in turns of %d, %d runs a codec; per run: ms per frame over all its turns (wall / "
        "process CPU), ratio holder / bare of those (q1-q3 of the turns' ratios), frames the holder's decoder had "
        "ahead, the largest channel "
        "difference of the last frames of each turn, and the CPU ms a frame of the calling thread, the GL "
        "rasteriser's threads and every other thread (a holder's decode thread, chunk workers, codec threads), "
        "holder | bare, and the page faults a frame of those other threads, holder | bare; goal: CPU ratio <= 1.05 "
        "with outputs identical, judged on the median and the worst run "
        "(load %s)\n",
        gFrames, kTurn, gRuns, bench::loadAverage().c_str());
    std::printf("%-8s %3s %18s %18s %18s %18s %8s %9s   %s\n", "codec", "run", "holder", "bare", "wall ratio",
                "CPU ratio", "ahead", "differ", "caller rasteriser others, holder | bare; faults");
    for (const Movie& m : movies)
        if (!m.path.empty()) {
            comparePathsRuns(m.label, m.path, cache);
            if (gCosts) costsPass(m.label, m.path, cache);
        }
    if (gOnly != 0) {
        std::system(("rm -rf " + dir).c_str());
        return 0;
    }
    // The layers run plays movies made at 60 fps, so each tick of the 60 Hz clock has a frame to show.
    const int n60 = (gSeconds + 1) * 60;
    std::vector<Movie> movies60;
    if (!gHapQLayers)
        movies60 = {
            {"H.264",
             makeMovie(dir, "h264_60.mp4", "1920x1080", n60, "-c:v libx264 -pix_fmt yuv420p -crf 18 -g 60", 60)},
            {"ProRes", makeMovie(dir, "prores_60.mov", "1920x1080", n60, "-c:v prores_ks -profile:v 2", 60)},
            {"Hap", makeMovie(dir, "hap_60.mov", "1920x1080", n60, "-c:v hap -format hap", 60)},
        };
    movies60.push_back({"Hap Q", makeMovie(dir, "hapq_60.mov", "1920x1080", n60, "-c:v hap -format hap_q", 60)});
    // Then, for Hap Q, the holders' fetches on worker threads with contexts of their own, beside
    // the bare paths run the same way.
    gl::ContextWorkers workers(root, gLayers);
    std::printf("%d layers at a 60 Hz tick, movies at 60 fps; workers: %zu threads (load %s)\n", gLayers,
                workers.threadCount(), bench::loadAverage().c_str());
    for (const Movie& m : movies60) {
        if (m.path.empty()) continue;
        const std::string label = m.label;
        if (!gHapQLayers) {
            const LayersFigure serial = holderLayers(m.path, cache, nullptr);
            printLayers(label, "serial", serial, "");
        }
        if (label != "Hap Q") continue;
        if (gHapQLayers == 3) {
            printLayers(label, "bare", bareLayers(m.path, &workers), "");
            continue;
        }
        const LayersFigure parallel = holderLayers(m.path, cache, &workers);
        printLayers(label, "parallel", parallel, "");
        if (gHapQLayers == 1) continue;
        const LayersFigure bare = bareLayers(m.path, &workers);
        printLayers(label, "bare", bare, "");
        const long bound =
            long(std::ceil(1.2 * double(bare.missed) * double(parallel.due) / double(std::max(1L, bare.due))));
        std::printf(
            "Hap Q    parallel drops %ld against bare %ld side by side (goal <= 1.2 x, %ld at the same "
            "frames due): %s\n",
            parallel.missed, bare.missed, bound, parallel.missed <= bound ? "met" : "missed");
        // The tick goal holds where the CPU the passes need is free: the cores a 60 Hz tick of
        // them takes against the CPUs the rest of the machine leaves.
        const double need = parallel.cpuPerTick * 60;
        double load = 0;
        if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &load) != 1) load = 0;
            std::fclose(f);
        }
        const double ours = parallel.cpuPerTick * double(parallel.ticks) / std::max(1e-9, parallel.seconds);
        const double free = double(KXWorkerGroup::usableCpuCount()) - std::max(0.0, load - ours);
        std::printf(
            "Hap Q    parallel tick median %.1f ms, goal <= 16.7 ms: %s (the passes need %.1f cores at 60 Hz; "
            "%.1f of %u were free%s)\n",
            parallel.p50, parallel.p50 <= 1000.0 / 60 ? "met" : "missed", need, free, KXWorkerGroup::usableCpuCount(),
            free >= need ? "" : ": the CPU they need was not free");
    }
    if (!uhd.empty()) hapChunks(uhd);
    if (!uhd.empty()) hapQColourPass(uhd, cache);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
