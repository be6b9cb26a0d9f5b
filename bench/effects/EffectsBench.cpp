// A chain of 4 image-filter effects (colour matrices) on a 1920 x 1080 frame, run through a
// layer's video effect chain, against the same 4 colour matrices in bare GL: one GLSL pass
// each doing what the filter does (the texel at the fragment unpremultiplied, four dot
// products, the bias, a clamp, premultiplied again) into a pooled texture of the same kind,
// in the same run. Both end every frame with glFinish in the context that drew it; they take
// turns frame by frame after warm-up frames of both. The table gives the median ms per frame
// of each with its spread, the median and quartiles of the frame-by-frame ratio chain / bare
// (goal <= 1.05), and the largest channel difference between the two outputs.
//
//   effects_bench [--frames=40] [--warmup=3]

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "app/effects/coreimage/CIFXObject.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/render/canvas/Canvas.h"
#include "bench/BenchSupport.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/ShaderProgram.h"

namespace {
constexpr int kWidth = 1920, kHeight = 1080, kFilters = 4;
constexpr gfx::Size kSize{double(kWidth), double(kHeight)};

// A gentle colour matrix per stage, so every pass changes the picture.
CIVector row(int stage, int channel) {
    double v[4] = {0, 0, 0, 0};
    v[channel] = 0.9 + 0.02 * stage;
    v[(channel + 1) % 3] = 0.05;
    return CIVector::vectorWithXYZW(v[0], v[1], v[2], channel == 3 ? 1.0 : v[3]);
}

void configure(CIFilter& filter, int stage) {
    filter.setValue(CIValue(row(stage, 0)), "inputRVector");
    filter.setValue(CIValue(row(stage, 1)), "inputGVector");
    filter.setValue(CIValue(row(stage, 2)), "inputBVector");
}

std::vector<uint8_t> readBack(const Ref<gl::Context>& context, const Ref<KXBuffer>& buffer) {
    gl::ContextLock lock(context);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    glBindTexture(buffer->target(), buffer->name());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(buffer->target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(buffer->target(), 0);
    return pixels;
}

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}  // namespace

int main(int argc, char** argv) {
    int frames = 40, warmup = 3;
    if (!bench::readOptions(argc, argv, {{"--frames=", &frames, 1}, {"--warmup=", &warmup, 0}},
                            "effects_bench [--frames=40] [--warmup=3]"))
        return 2;
    UserDefaults::standard().setObject("displayDrivenRenderer", false);
    Canvas::initialize();
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) {
        std::fprintf(stderr, "no GL\n");
        return 1;
    }
    // The source: a gradient of the frame size.
    Ref<KXBuffer> source = pool->allocBGRTexSized(kSize);
    {
        std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &px[(size_t(y) * kWidth + size_t(x)) * 4];
                p[0] = uint8_t(x * 255 / kWidth), p[1] = uint8_t(y * 255 / kHeight), p[2] = 128, p[3] = 255;
            }
        KXBufferPool::pushProperlySizedRAM(px.data(), source);
    }

    // The chain: four effects at full wet.
    Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
    for (int i = 0; i < kFilters; ++i) {
        VidFXAssetRef asset;
        asset.type = VidFXAssetRef::kCoreImage;
        asset.resourceName = "CIColorMatrix";
        auto made = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&asset);
        auto effect = made && !made->empty() ? std::dynamic_pointer_cast<CIFXObject>(made->front()) : nullptr;
        if (!effect) {
            std::fprintf(stderr, "no colour matrix effect\n");
            return 1;
        }
        configure(*effect->filterHolder()->filter(), i);
        chain->addObject(effect);
    }

    // Bare: the same matrices as one GLSL pass each, in a context of our own.
    Ref<gl::Context> bareContext = gl::Context::create();
    Ref<gl::ShaderProgram> program;
    GLuint fbo = 0;
    {
        gl::ContextLock lock(bareContext);
        program = gl::ShaderProgram::create(
            "#version 150 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n",
            "#version 150 compatibility\nuniform sampler2DRect image;\nuniform vec4 r, g, b, a, bias;\n"
            "void main() {\n  vec4 c = texture(image, gl_FragCoord.xy);\n"
            "  c = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);\n"
            "  vec4 o = clamp(vec4(dot(c, r), dot(c, g), dot(c, b), dot(c, a)) + bias, 0.0, 1.0);\n"
            "  gl_FragColor = vec4(o.rgb * o.a, o.a);\n}\n");
        glGenFramebuffers(1, &fbo);
    }
    if (!program) {
        std::fprintf(stderr, "no bare GL program\n");
        return 1;
    }
    Ref<KXBuffer> chainOut, bareOut;
    auto runChain = [&] {
        Ref<KXFrame> frame = KXFrame::make();
        frame->setImg(source);
        chain->passPtrThruChain(frame.get());
        chainOut = frame->img();
        gl::ContextLock lock(chainOut->context());
        glFinish();
    };
    auto runBare = [&] {
        gl::ContextLock lock(bareContext);
        Ref<KXBuffer> in = source;
        glUseProgram(program->program());
        glUniform1i(program->uniformLocation("image"), 0);
        glUniform4f(program->uniformLocation("bias"), 0, 0, 0, 0);  // the filter's default
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glViewport(0, 0, kWidth, kHeight);
        for (int stage = 0; stage < kFilters; ++stage) {
            const CIVector rows[4] = {row(stage, 0), row(stage, 1), row(stage, 2),
                                      CIVector::vectorWithXYZW(0, 0, 0, 1)};
            const char* names[4] = {"r", "g", "b", "a"};
            for (int k = 0; k < 4; ++k)
                glUniform4f(program->uniformLocation(names[k]), float(rows[k].X()), float(rows[k].Y()),
                            float(rows[k].Z()), float(rows[k].W()));
            Ref<KXBuffer> out = pool->allocBGRTexSized(kSize);
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, out->target(), out->name(), 0);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(in->target(), in->name());
            glRectf(-1, -1, 1, 1);
            in = out;
        }
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glUseProgram(0);
        bareOut = in;
        glFinish();
    };

    for (int i = 0; i < warmup; ++i) runChain(), runBare();
    std::vector<double> chainMs, bareMs, ratios;
    for (int i = 0; i < frames; ++i) {
        double a = 0, b = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool chainFirst = (i % 2 == 0) == (turn == 0);
            const double t0 = seconds();
            chainFirst ? runChain() : runBare();
            (chainFirst ? a : b) = (seconds() - t0) * 1000.0;
        }
        chainMs.push_back(a);
        bareMs.push_back(b);
        ratios.push_back(a / b);
    }
    const int diff = bench::mostDifference(readBack(bareContext, chainOut), readBack(bareContext, bareOut));
    std::printf("%d image-filter effects, %dx%d, %d frames\n", kFilters, kWidth, kHeight, frames);
    std::printf("%-12s %10s %16s\n", "", "median ms", "p10-p90");
    std::printf("%-12s %10.2f %7.2f-%-8.2f\n", "chain", bench::quantile(chainMs, 0.5), bench::quantile(chainMs, 0.1),
                bench::quantile(chainMs, 0.9));
    std::printf("%-12s %10.2f %7.2f-%-8.2f\n", "bare GL", bench::quantile(bareMs, 0.5), bench::quantile(bareMs, 0.1),
                bench::quantile(bareMs, 0.9));
    const double ratio = bench::quantile(ratios, 0.5);
    std::printf(
        "ratio chain/bare GL: median %.3f (quartiles %.3f .. %.3f), goal <= 1.05: %s; largest channel "
        "difference %d\n",
        ratio, bench::quantile(ratios, 0.25), bench::quantile(ratios, 0.75), ratio <= 1.05 ? "met" : "missed", diff);
    chain->prepareToBeDeleted();
    return 0;
}
