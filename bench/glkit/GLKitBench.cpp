// Compositing N 1920 x 1080 layers: one recipe draw (one program sampling every layer) against
// a plain GL blend of the same layers (one blended textured quad per layer) into the same
// texture. Both add each layer weighted by its alpha over the first, as the Addition mode does.
// The layers are aligned (untransformed, texel for texel), so the recipe takes its texel-fetching
// variant ("aligned"); it is also timed with that variant switched off ("general"), sampling
// (through the steps of layers that cover the output, as sampled full-frame layers are drawn).
//
// Baselines, each with the same texture filtering as the path it is set against: the plain
// blend with the layers' filters at GL_NEAREST for the aligned recipe (a texel fetch is a
// nearest sample), and with GL_LINEAR for the general recipe (which samples with the layers'
// filters, set to GL_LINEAR for it). The four paths take turns frame by frame (the first
// rotating), so load changes on the machine hit them alike; each draws the same number of frames
// after the same warm-up, and every frame ends with glFinish, so the times are whole frames.
// The table gives the median ms per frame, the median and quartiles of the frame-by-frame
// ratios aligned / plain nearest and general / plain linear, the medians of the same ratios by
// the process's CPU time (driver threads included; steadier on a loaded machine), and how far each pair's outputs
// differ (the plain blend rounds to 8 bits after every layer, so up to one step per layer).
//
//   glkit_bench [--frames=30] [--warmup=3] [--repeats=1]

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "kits/glkit/GLKitCIGLScene.h"
#include "kits/glkit/GLSLCompRecipe.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const int kLayerCounts[] = {2, 4, 8, 16};

struct Settings {
    int frames = 30, warmup = 3, repeats = 1;
};
Settings settings;

struct Fixture {
    Ref<gl::Context> context;
    Ref<KXGLKitBufferPool> pool;
    Ref<GLKitCIGLScene> scene;
    std::vector<Ref<KXBuffer>> layers;
    Ref<KXBuffer> output;
    GLuint fbo = 0;

    static Fixture& shared() {
        static Fixture f;
        return f;
    }
    bool ready() const { return pool && scene && output; }

    // The output texture's bytes, read in the given context.
    std::vector<uint8_t> readOutput(const Ref<gl::Context>& in) const {
        gl::ContextLock lock(in);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glFinish();
        glBindTexture(GL_TEXTURE_RECTANGLE, output->name());
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        return pixels;
    }

private:
    Fixture() {
        context = gl::Context::create();
        if (!context) return;
        KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(context);
        pool = std::dynamic_pointer_cast<KXGLKitBufferPool>(KXBufferPool::globalKXBufferPool());
        scene = GLKitCIGLScene::initWithSharedContext(context, {double(kWidth), double(kHeight)});
        if (!pool || !scene) return;
        output = pool->allocBGRTexSized({double(kWidth), double(kHeight)});
        gl::ContextLock lock(context);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        for (int i = 0; i < 16; ++i) {
            Ref<KXBuffer> layer = pool->allocBGRTexSized({double(kWidth), double(kHeight)});
            for (size_t p = 0; p < pixels.size(); p += 4) {
                pixels[p] = uint8_t(p * (i + 1));
                pixels[p + 1] = uint8_t(p >> 8);
                pixels[p + 2] = uint8_t(i * 16);
                pixels[p + 3] = 40;
            }
            glBindTexture(GL_TEXTURE_RECTANGLE, layer->name());
            glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            layers.push_back(layer);
        }
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, output->name(), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }
};

void recipeFrame(Fixture& f, int n) {
    // A fresh recipe per frame, as the compositors build them.
    auto recipe = GLSLCompRecipe::initWithBuffer(f.layers[0], "Addition.fs");
    for (int i = 1; i < n; ++i) recipe->addBuffer(f.layers[size_t(i)], "Addition.fs");
    f.scene->renderRecipe(recipe, 0, f.output->name());
    gl::ContextLock lock(f.scene->context());
    glFinish();
}

void plainFrame(Fixture& f, int n) {
    gl::ContextLock lock(f.context);
    const float w = kWidth, h = kHeight;
    const float vertices[8] = {0, h, w, h, w, 0, 0, 0};
    const float texCoords[8] = {0, h, w, h, w, 0, 0, 0};
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    bench::beginPixelFrame(kWidth, kHeight, 0, 0, 0, 0);
    glEnable(GL_TEXTURE_RECTANGLE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (int i = 0; i < n; ++i) {
        // The first layer replaces; the later ones add their colour times their alpha, and
        // their alpha, as the Addition mode.
        if (i == 0) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
        }
        glBindTexture(GL_TEXTURE_RECTANGLE, f.layers[size_t(i)]->name());
        glDrawArrays(GL_QUADS, 0, 4);
    }
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
}

enum class Path { Aligned, General, PlainNearest, PlainLinear };
constexpr Path kPaths[] = {Path::Aligned, Path::General, Path::PlainNearest, Path::PlainLinear};
constexpr size_t kPathCount = 4;

// The layers' filters for the path, set outside the timing.
void setFilter(Fixture& f, Path path, int n) {
    const GLint filter = path == Path::Aligned || path == Path::PlainNearest ? GL_NEAREST : GL_LINEAR;
    gl::ContextLock lock(f.context);
    for (int i = 0; i < n; ++i) {
        glBindTexture(GL_TEXTURE_RECTANGLE, f.layers[size_t(i)]->name());
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, filter);
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glFinish();
}

void frame(Fixture& f, Path path, int n) {
    if (path == Path::PlainNearest || path == Path::PlainLinear) return plainFrame(f, n);
    GLSLCompRecipe::setFetchesAlignedLayers(path == Path::Aligned);
    recipeFrame(f, n);
    GLSLCompRecipe::setFetchesAlignedLayers(true);
}

// CPU milliseconds of the whole process, the GL driver's threads included.
double processCPUMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

struct Taken {
    double ms, cpuMs;
};

Taken frameMs(Fixture& f, Path path, int n) {
    setFilter(f, path, n);
    const double cpuStart = processCPUMs();
    const auto start = std::chrono::steady_clock::now();
    frame(f, path, n);
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            processCPUMs() - cpuStart};
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::readOptions(argc, argv,
                            {{"--frames=", &settings.frames, 1},
                             {"--warmup=", &settings.warmup, 1},
                             {"--repeats=", &settings.repeats, 1}},
                            "glkit_bench [--frames=30] [--warmup=3] [--repeats=1]"))
        return 1;
    Fixture& f = Fixture::shared();
    if (!f.ready()) {
        std::fprintf(stderr, "glkit_bench: no GL\n");
        return 1;
    }
    std::printf("%d frames per path after %d warm-up frames, paths taking turns; ms per frame (median)\n",
                settings.frames, settings.warmup);
    std::printf("%-7s %8s %8s %8s %8s  %-19s %-19s  %6s %6s  %s\n", "layers", "aligned", "general", "nearest", "linear",
                "aligned/nearest", "general/linear", "a/n cpu", "g/l cpu",
                "max |diff| aligned-nearest, general-linear, aligned-general");
    for (int repeat = 0; repeat < settings.repeats; ++repeat) {
        for (int n : kLayerCounts) {
            // Programs and driver shader variants are built here, outside the timing.
            std::vector<uint8_t> results[kPathCount];
            for (Path path : kPaths) {
                for (int i = 0; i < settings.warmup; ++i) frameMs(f, path, n);
                results[int(path)] = f.readOutput(
                    path == Path::PlainNearest || path == Path::PlainLinear ? f.context : f.scene->context());
            }
            std::vector<double> ms[kPathCount], alignedRatios, generalRatios, alignedCPURatios, generalCPURatios;
            for (int i = 0; i < settings.frames; ++i) {
                Taken taken[kPathCount];
                for (size_t k = 0; k < kPathCount; ++k) {
                    const Path path = kPaths[(size_t(i) + k) % kPathCount];
                    taken[int(path)] = frameMs(f, path, n);
                    ms[int(path)].push_back(taken[int(path)].ms);
                }
                auto ratios = [&taken](Path a, Path b, std::vector<double>& wall, std::vector<double>& cpu) {
                    wall.push_back(taken[int(a)].ms / taken[int(b)].ms);
                    cpu.push_back(taken[int(a)].cpuMs / taken[int(b)].cpuMs);
                };
                ratios(Path::Aligned, Path::PlainNearest, alignedRatios, alignedCPURatios);
                ratios(Path::General, Path::PlainLinear, generalRatios, generalCPURatios);
            }
            auto ratio = [](const std::vector<double>& r) {
                char text[32];
                std::snprintf(text, sizeof text, "%.3f (%.3f-%.3f)", bench::quantile(r, 0.5), bench::quantile(r, 0.25),
                              bench::quantile(r, 0.75));
                return std::string(text);
            };
            const int d1 = bench::mostDifference(results[int(Path::Aligned)], results[int(Path::PlainNearest)]);
            const int d2 = bench::mostDifference(results[int(Path::General)], results[int(Path::PlainLinear)]);
            const int d3 = bench::mostDifference(results[int(Path::Aligned)], results[int(Path::General)]);
            std::printf("%-7d %8.2f %8.2f %8.2f %8.2f  %-19s %-19s  %6.3f %6.3f  %d, %d, %d%s\n", n,
                        bench::quantile(ms[0], 0.5), bench::quantile(ms[1], 0.5), bench::quantile(ms[2], 0.5),
                        bench::quantile(ms[3], 0.5), ratio(alignedRatios).c_str(), ratio(generalRatios).c_str(),
                        bench::quantile(alignedCPURatios, 0.5), bench::quantile(generalCPURatios, 0.5), d1, d2, d3,
                        d1 > n || d2 > n ? "  (OUTPUTS DIFFER BEYOND ROUNDING)" : "");
            std::fflush(stdout);
        }
    }
    return 0;
}
