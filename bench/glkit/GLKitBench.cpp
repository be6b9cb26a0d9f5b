// Compositing N 1920 x 1080 layers: one recipe draw (one program sampling every layer) against
// a plain GL blend of the same layers (one blended textured quad per layer), in the same run.
// Each frame ends with glFinish, so the times are whole frames. Prints a table with the ratio
// recipe / plain blend at the end.
//
//   glkit_bench [--benchmark_min_time=...]

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <map>
#include <vector>

#include "kits/glkit/GLKitCIGLScene.h"
#include "kits/glkit/GLSLCompRecipe.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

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

void BM_Recipe(benchmark::State& state) {
    Fixture& f = Fixture::shared();
    if (!f.ready()) return state.SkipWithError("no GL");
    const int n = int(state.range(0));
    auto frame = [&] {
        // A fresh recipe per frame, as the compositors build them.
        auto recipe = GLSLCompRecipe::initWithBuffer(f.layers[0], "Addition.fs");
        for (int i = 1; i < n; ++i) recipe->addBuffer(f.layers[size_t(i)], "Addition.fs");
        f.scene->renderRecipe(recipe, 0, f.output->name());
        gl::ContextLock lock(f.scene->context());
        glFinish();
    };
    frame();  // compiles the shape's program, outside the timing
    for (auto _ : state) frame();
    state.counters["layers"] = n;
}

void BM_PlainBlend(benchmark::State& state) {
    Fixture& f = Fixture::shared();
    if (!f.ready()) return state.SkipWithError("no GL");
    const int n = int(state.range(0));
    gl::ContextLock lock(f.context);
    const float w = kWidth, h = kHeight;
    const float vertices[8] = {0, h, w, h, w, 0, 0, 0};
    const float texCoords[8] = {0, h, w, h, w, 0, 0, 0};
    auto frame = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_RECTANGLE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        for (int i = 0; i < n; ++i) {
            // The first layer replaces, the later ones add with their alpha (as the Addition mode).
            if (i == 0) {
                glDisable(GL_BLEND);
            } else {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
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
    };
    frame();  // the driver's shader variants, outside the timing
    for (auto _ : state) frame();
    state.counters["layers"] = n;
}

BENCHMARK(BM_Recipe)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainBlend)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// Collects the per-frame times for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const bool recipe = run.benchmark_name().rfind("BM_Recipe", 0) == 0;
            const int layers = int(run.counters.at("layers").value);
            (recipe ? recipeMs : plainMs)[layers] = run.GetAdjustedRealTime();
        }
    }
    void printTable() const {
        std::printf("\n%-8s %16s %18s %8s\n", "layers", "recipe ms/frame", "plain blend ms/frame", "ratio");
        for (const auto& [layers, recipe] : recipeMs) {
            auto plain = plainMs.find(layers);
            if (plain == plainMs.end()) continue;
            std::printf("%-8d %16.2f %18.2f %8.2f\n", layers, recipe, plain->second, recipe / plain->second);
        }
    }

private:
    std::map<int, double> recipeMs, plainMs;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
