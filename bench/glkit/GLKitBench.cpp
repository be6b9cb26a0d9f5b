// Compositing N 1920 x 1080 layers: one recipe draw (one program sampling every layer) against
// a plain GL blend of the same layers (one blended textured quad per layer) into the same
// texture. Both add each layer weighted by its alpha over the first, as the Addition mode does.
// The layers are aligned (untransformed, texel for texel), so the recipe takes its texel-fetching
// variant; it is also timed with that variant switched off ("general").
//
// Runs are interleaved (recipe then plain blend for each N, round after round) so load changes
// on the machine hit both alike; every run draws the same number of frames after the same
// warm-up, and every frame ends with glFinish, so the times are whole frames. The closing table
// gives the median over the rounds per frame and the ratio recipe / plain blend, and how far the
// two results differ (the plain blend rounds to 8 bits after every layer).
//
//   glkit_bench [--rounds=5] [--frames=10] [--warmup=3] [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kits/glkit/GLKitCIGLScene.h"
#include "kits/glkit/GLSLCompRecipe.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const int kLayerCounts[] = {2, 4, 8, 16};

struct Settings {
    int rounds = 5, frames = 10, warmup = 3;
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

enum class Path { Recipe, General, Plain };
constexpr Path kPaths[] = {Path::Recipe, Path::General, Path::Plain};

void frame(Fixture& f, Path path, int n) {
    if (path == Path::Plain) return plainFrame(f, n);
    GLSLCompRecipe::setFetchesAlignedLayers(path == Path::Recipe);
    recipeFrame(f, n);
    GLSLCompRecipe::setFetchesAlignedLayers(true);
}

// The largest channel differences of the general recipe and of the plain blend from the recipe,
// per layer count.
std::map<int, std::pair<int, int>> resultDifference;

void measureDifference(Fixture& f, int n) {
    if (resultDifference.count(n)) return;
    std::vector<uint8_t> results[3];
    for (Path path : kPaths) {
        frame(f, path, n);
        results[int(path)] = f.readOutput(path == Path::Plain ? f.context : f.scene->context());
    }
    auto most = [&](Path path) {
        int diff = 0;
        for (size_t i = 0; i < results[0].size(); ++i)
            diff = std::max(diff, std::abs(int(results[0][i]) - int(results[int(path)][i])));
        return diff;
    };
    resultDifference[n] = {most(Path::General), most(Path::Plain)};
}

void run(benchmark::State& state, Path path) {
    Fixture& f = Fixture::shared();
    if (!f.ready()) return state.SkipWithError("no GL");
    const int n = int(state.range(0));
    measureDifference(f, n);
    // Programs and driver shader variants are built here, outside the timing.
    for (int i = 0; i < settings.warmup; ++i) frame(f, path, n);
    for (auto _ : state) frame(f, path, n);
    state.counters["layers"] = n;
    state.counters["path"] = double(int(path));
}

const char* pathName(Path path) {
    return path == Path::Recipe ? "BM_Recipe" : path == Path::General ? "BM_RecipeGeneral" : "BM_PlainBlend";
}

// Collects the per-frame times of every round for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const int layers = int(run.counters.at("layers").value);
            ms[size_t(run.counters.at("path").value)][layers].push_back(run.GetAdjustedRealTime());
        }
    }
    void printTable() const {
        std::printf("\n%d rounds of %d frames after %d warm-up frames; ms per frame, median of the rounds\n",
                    settings.rounds, settings.frames, settings.warmup);
        std::printf("%-7s %8s %8s %8s %8s %8s   %-24s %s\n", "layers", "recipe", "general", "plain", "ratio",
                    "general", "recipe/plain per round", "max |diff| general, plain");
        const auto& plainMs = ms[size_t(Path::Plain)];
        for (const auto& [layers, recipe] : ms[size_t(Path::Recipe)]) {
            const auto plain = plainMs.find(layers);
            const auto general = ms[size_t(Path::General)].find(layers);
            if (plain == plainMs.end() || general == ms[size_t(Path::General)].end()) continue;
            std::string perRound;
            for (size_t i = 0; i < std::min(recipe.size(), plain->second.size()); ++i) {
                char ratio[16];
                std::snprintf(ratio, sizeof ratio, "%s%.2f", i ? " " : "", recipe[i] / plain->second[i]);
                perRound += ratio;
            }
            const double r = median(recipe), g = median(general->second), p = median(plain->second);
            const auto diff = resultDifference.find(layers);
            std::printf("%-7d %8.2f %8.2f %8.2f %8.2f %8.2f   %-24s %d, %d\n", layers, r, g, p, r / p, g / p,
                        perRound.c_str(), diff == resultDifference.end() ? -1 : diff->second.first,
                        diff == resultDifference.end() ? -1 : diff->second.second);
        }
    }

private:
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t mid = values.size() / 2;
        return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    }
    std::map<int, std::vector<double>> ms[3];  // per path
};

// Takes "--name=value" for the settings out of the arguments.
void readSettings(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const struct {
            const char* prefix;
            int* value;
            int least;
        } options[] = {{"--rounds=", &settings.rounds, 1}, {"--frames=", &settings.frames, 1},
                       {"--warmup=", &settings.warmup, 0}};
        bool taken = false;
        for (const auto& option : options) {
            const size_t length = std::strlen(option.prefix);
            if (std::strncmp(argv[i], option.prefix, length) != 0) continue;
            *option.value = std::max(option.least, std::atoi(argv[i] + length));
            taken = true;
        }
        if (!taken) argv[kept++] = argv[i];
    }
    argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
    readSettings(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int round = 0; round < settings.rounds; ++round) {
        for (int n : kLayerCounts) {
            for (Path path : kPaths) {
                benchmark::RegisterBenchmark(pathName(path), [path](benchmark::State& state) { run(state, path); })
                    ->Arg(n)
                    ->Iterations(settings.frames)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
