// A chain of 4 image-filter effects (colour matrices) on a 1920 x 1080 frame, run through a
// layer's video effect chain, against the same 4 filters rendered bare through the
// image-filter layer (image of the texture, filter, render into a pooled texture), in the same
// run. Both end every frame with glFinish in the context that drew it; they take turns frame by
// frame after warm-up frames of both. The table gives the median ms per frame of each, the
// median and quartiles of the frame-by-frame ratio chain / bare, and the largest channel
// difference between the two outputs.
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

    // Bare: the same filters through one image-filter context.
    Ref<CIContext> bareContext = CIContext::contextWithGLContext(nullptr);
    std::vector<Ref<CIFilter>> bareFilters;
    for (int i = 0; i < kFilters; ++i) {
        bareFilters.push_back(CIFilter::filterWithName("CIColorMatrix"));
        bareFilters.back()->setDefaults();
        configure(*bareFilters.back(), i);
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
        Ref<KXBuffer> in = source;
        for (const Ref<CIFilter>& filter : bareFilters) {
            Ref<CIImage> image = CIImage::initWithTexture(in->name(), kSize, in->flipped(), "sRGB", in->target());
            filter->setValue(CIValue(image), kCIInputImageKey);
            Ref<KXBuffer> out = pool->allocBGRTexSized(kSize);
            bareContext->render(filter->outputImage(), out->name(), out->target(), kSize,
                                gfx::Rect(0, 0, kWidth, kHeight));
            filter->setValue(CIValue(), kCIInputImageKey);
            in = out;
        }
        bareOut = in;
        gl::ContextLock lock(bareContext->glContext());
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
    const int diff = bench::mostDifference(readBack(bareContext->glContext(), chainOut),
                                           readBack(bareContext->glContext(), bareOut));
    std::printf("%d image-filter effects, %dx%d, %d frames\n", kFilters, kWidth, kHeight, frames);
    std::printf("%-12s %10s\n", "", "median ms");
    std::printf("%-12s %10.2f\n", "chain", bench::quantile(chainMs, 0.5));
    std::printf("%-12s %10.2f\n", "bare", bench::quantile(bareMs, 0.5));
    std::printf("ratio chain/bare: median %.3f (quartiles %.3f .. %.3f); largest channel difference %d\n",
                bench::quantile(ratios, 0.5), bench::quantile(ratios, 0.25), bench::quantile(ratios, 0.75), diff);
    chain->prepareToBeDeleted();
    return 0;
}
