// Canvas frames with 1, 4 and 8 layers of 1920 x 1080, each layer a colour source drawn at half
// opacity with the "OpenGL- Over" mode. The frames never change, so the canvas's reuse of an
// unchanged frame is turned off: it draws every frame, as the baseline does.
//
// Baseline: a bare GL blend of frames from the same colour sources into a pooled texture of the
// canvas size, one blended textured quad per layer over the canvas's clear colour (alpha
// composited "over", as the canvas does), with the same texture filtering (the textures' own). The
// two take turns frame by frame (the first rotating) after warm-up frames of both; every frame ends
// with glFinish in the contexts that drew it, so the times are whole frames. The table gives
// the median ms per frame of each, the median and quartiles of the frame-by-frame ratio
// canvas / bare, and the largest channel difference between the two outputs.
//
//   render_bench [--frames=40] [--warmup=3] [--repeats=1]

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/taps/KXTapSend.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/ContextLock.h"

namespace {
constexpr int kWidth = 1920, kHeight = 1080;
constexpr gfx::Size kSize{double(kWidth), double(kHeight)};
const int kLayerCounts[] = {1, 4, 8};

struct Settings {
    int frames = 40, warmup = 3, repeats = 1;
};
Settings settings;

Ref<Canvas> canvas() {
    static Canvas* made = [] {
        UserDefaults::standard().setObject("displayDrivenRenderer", false);
        Canvas::initialize();
        Ref<Canvas> c = Canvas::mainCanvas();
        c->setCanvasSize(kSize);
        // The bare path draws every frame; so does the canvas (its frames here never change).
        c->setReusesUnchangedFrames(false);
        return c.get();
    }();
    return made->selfRef<Canvas>();
}

std::vector<Ref<ColorFrameSource>> setLayers(int count) {
    Ref<Canvas> c = canvas();
    c->deleteAllLayers();
    std::vector<Ref<Layer>> layers;
    std::vector<Ref<ColorFrameSource>> sources;
    for (int i = 0; i < count; ++i) {
        Ref<Layer> layer = Layer::create();
        auto source = ColorFrameSource::make(kSize, {uint8_t(40 * i), uint8_t(255 - 30 * i), 128, 255});
        layer->srcController()->setFilePlayer(source);
        layer->setLayerSize(kSize);
        layer->setLayerName("Bench " + std::to_string(i));
        layer->compController()->selectGLBlendModeNamed("OpenGL- Over");
        layer->compController()->setOpacity(0.5);
        layers.push_back(layer);
        sources.push_back(source);
    }
    c->insertLayers(layers, 0, nullptr);
    return sources;
}

struct Bare {
    Ref<gl::Context> context;
    GLuint fbo = 0;
    Ref<KXBuffer> target;
    std::vector<Ref<KXBuffer>> textures;  // bottom first
};

void canvasFrame() {
    Ref<Canvas> c = canvas();
    c->renderCallback();
    gl::ContextLock lock(c->compositor()->glScene()->context());
    glFinish();
}

void bareFrame(Bare& bare) {
    gl::ContextLock lock(bare.context);
    bare.target = Canvas::bufferPool()->allocBGRTexSized(kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, bare.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, bare.target->name(), 0);
    bench::beginPixelFrame(kWidth, kHeight, 0, 0, 0, 1);
    glEnable(GL_BLEND);
    // Alpha composites "over", as the canvas's blend of it does.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_RECTANGLE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (const Ref<KXBuffer>& texture : bare.textures) {
        glBindTexture(GL_TEXTURE_RECTANGLE, texture->name());
        glColor4f(1, 1, 1, 0.5f);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(kWidth, 0), glVertex2f(kWidth, 0);
        glTexCoord2f(kWidth, kHeight), glVertex2f(kWidth, kHeight);
        glTexCoord2f(0, kHeight), glVertex2f(0, kHeight);
        glEnd();
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
    glDisable(GL_BLEND);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
}

std::vector<uint8_t> readTexture(const Ref<gl::Context>& in, const Ref<KXBuffer>& texture) {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    if (!texture) return {};
    gl::ContextLock lock(in);
    glFinish();
    glBindTexture(texture->target(), texture->name());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(texture->target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(texture->target(), 0);
    return pixels;
}

double msOf(const std::function<void()>& frame) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::readOptions(argc, argv,
                            {{"--frames=", &settings.frames, 1},
                             {"--warmup=", &settings.warmup, 1},
                             {"--repeats=", &settings.repeats, 1}},
                            "render_bench [--frames=40] [--warmup=3] [--repeats=1]"))
        return 1;
    Ref<Canvas> c = canvas();
    if (!c || !Canvas::bufferPool() || !c->compositor()) {
        std::fprintf(stderr, "render_bench: no canvas\n");
        return 1;
    }
    Bare bare;
    bare.context = gl::Context::create(Canvas::sharedContext());
    {
        gl::ContextLock lock(bare.context);
        glGenFramebuffers(1, &bare.fbo);
    }
    std::printf("%d frames per path after %d warm-up frames, paths taking turns; ms per frame (median)\n",
                settings.frames, settings.warmup);
    std::printf("%-7s %8s %8s %7s %12s   %s\n", "layers", "canvas", "bare", "ratio", "ratio q1-q3", "max |diff|");
    for (int repeat = 0; repeat < settings.repeats; ++repeat) {
        for (int n : kLayerCounts) {
            const std::vector<Ref<ColorFrameSource>> sources = setLayers(n);
            canvasFrame();
            // Frames of the layers' sources, bottom first.
            bare.textures.clear();
            for (auto it = sources.rbegin(); it != sources.rend(); ++it)
                bare.textures.push_back((*it)->allocAndRenderFrame()->img());
            for (int i = 0; i < settings.warmup; ++i) {
                canvasFrame();
                bareFrame(bare);
            }
            std::vector<double> canvasMs, bareMs, ratios;
            for (int i = 0; i < settings.frames; ++i) {
                double canvasTaken = 0, bareTaken = 0;
                if (i % 2 == 0) {
                    canvasTaken = msOf(canvasFrame);
                    bareTaken = msOf([&] { bareFrame(bare); });
                } else {
                    bareTaken = msOf([&] { bareFrame(bare); });
                    canvasTaken = msOf(canvasFrame);
                }
                canvasMs.push_back(canvasTaken);
                bareMs.push_back(bareTaken);
                ratios.push_back(canvasTaken / bareTaken);
            }
            const int diff = bench::mostDifference(readTexture(bare.context, c->sTap()->allocAndSafelyGetBuffer()),
                                                   readTexture(bare.context, bare.target));
            std::printf("%-7d %8.2f %8.2f %7.3f %5.3f-%-6.3f   %d%s\n", n, bench::quantile(canvasMs, 0.5),
                        bench::quantile(bareMs, 0.5), bench::quantile(ratios, 0.5), bench::quantile(ratios, 0.25),
                        bench::quantile(ratios, 0.75), diff, diff > 1 ? "  (OUTPUTS DIFFER)" : "");
            std::fflush(stdout);
        }
    }
    c->deleteAllLayers();
    {
        gl::ContextLock lock(bare.context);
        glDeleteFramebuffers(1, &bare.fbo);
    }
    return 0;
}
