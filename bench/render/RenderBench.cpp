// Milliseconds per canvas frame with 1, 4 and 8 layers of 1920 x 1080, beside a plain GL blend
// of the same textures into one texture in the same run. The ratio canvas / plain is printed
// per layer count (close to 1 is the goal).

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/ColorFrameSource.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/ContextLock.h"

namespace {
constexpr gfx::Size kSize{1920, 1080};

Ref<Canvas> canvas() {
    static Canvas* made = [] {
        UserDefaults::standard().setObject("displayDrivenRenderer", false);
        Canvas::initialize();
        Ref<Canvas> c = Canvas::mainCanvas();
        c->setCanvasSize(kSize);
        return c.get();
    }();
    return made->selfRef<Canvas>();
}

void setLayers(int count) {
    Ref<Canvas> c = canvas();
    c->deleteAllLayers();
    std::vector<Ref<Layer>> layers;
    for (int i = 0; i < count; ++i) {
        Ref<Layer> layer = Layer::create();
        layer->srcController()->setFilePlayer(
            ColorFrameSource::make(kSize, {uint8_t(40 * i), uint8_t(255 - 30 * i), 128, 255}));
        layer->setLayerSize(kSize);
        layer->setLayerName("Bench " + std::to_string(i));
        layer->compController()->selectGLBlendModeNamed("OpenGL- Over");
        layer->compController()->setOpacity(0.5);
        layers.push_back(layer);
    }
    c->insertLayers(layers, 0, nullptr);
}

std::map<int, double>& canvasMs() {
    static std::map<int, double> m;
    return m;
}
std::map<int, double>& plainMs() {
    static std::map<int, double> m;
    return m;
}

void BM_CanvasFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    setLayers(count);
    Ref<Canvas> c = canvas();
    Ref<gl::Context> reader = gl::Context::create(Canvas::sharedContext());
    c->renderCallback();
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        c->renderCallback();
        {
            gl::ContextLock lock(reader);
            glFinish();
        }
        {
            gl::ContextLock lock(c->compositor()->glScene()->context());
            glFinish();
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    canvasMs()[count] = total / double(frames);
    state.counters["ms_per_frame"] = canvasMs()[count];
    c->deleteAllLayers();
}

// The same textures blended straight into one texture with one context and no canvas.
void BM_PlainBlend(benchmark::State& state) {
    const int count = int(state.range(0));
    Ref<KXGLKitBufferPool> pool = (canvas(), Canvas::bufferPool());
    std::vector<Ref<KXBuffer>> textures;
    for (int i = 0; i < count; ++i)
        textures.push_back(
            ColorFrameSource::make(kSize, {uint8_t(40 * i), uint8_t(255 - 30 * i), 128, 255})->allocAndRenderFrame()->img());
    Ref<gl::Context> context = gl::Context::create(Canvas::sharedContext());
    gl::ContextLock lock(context);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Ref<KXBuffer> target = pool->allocBGRTexSized(kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, target->name(), 0);
        glViewport(0, 0, 1920, 1080);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1920, 0, 1080, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_RECTANGLE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        for (auto it = textures.rbegin(); it != textures.rend(); ++it) {
            glBindTexture(GL_TEXTURE_RECTANGLE, (*it)->name());
            glColor4f(1, 1, 1, 0.5f);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0), glVertex2f(0, 0);
            glTexCoord2f(1920, 0), glVertex2f(1920, 0);
            glTexCoord2f(1920, 1080), glVertex2f(1920, 1080);
            glTexCoord2f(0, 1080), glVertex2f(0, 1080);
            glEnd();
        }
        glDisable(GL_TEXTURE_RECTANGLE);
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    glDeleteFramebuffers(1, &fbo);
    plainMs()[count] = total / double(frames);
    state.counters["ms_per_frame"] = plainMs()[count];
}

BENCHMARK(BM_CanvasFrame)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlainBlend)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& [count, ms] : canvasMs()) {
        const double plain = plainMs().count(count) ? plainMs()[count] : 0;
        std::printf("layers %d: canvas %.2f ms/frame, plain GL blend %.2f ms/frame, ratio %.2f\n", count, ms, plain,
                    plain > 0 ? ms / plain : 0);
    }
    return 0;
}
