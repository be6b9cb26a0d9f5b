#pragma once
// A fixture with a bound context and a CIContext on it, small RGBA fixtures uploaded as
// textures, and read-back of rendered images as float RGBA (premultiplied, rows from the
// bottom) for comparison with references computed on the CPU.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/gl/Texture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace citest {

using RGBA = std::array<double, 4>;

// width x height pixels, rows from the bottom.
struct Pixels {
    int width = 0, height = 0;
    std::vector<RGBA> px;
    RGBA at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
    RGBA& at(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Pixels generate(int w, int h, const std::function<RGBA(int x, int y)>& f) {
    Pixels p{w, h, std::vector<RGBA>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(x, y) = f(x, y);
    return p;
}

// The values as they are after 8-bit quantisation.
inline double q8(double v) { return std::round(std::clamp(v, 0.0, 1.0) * 255.0) / 255.0; }

// A premultiplied fixture of varied colours and alphas.
inline Pixels fixture(int w = 8, int h = 6, bool opaque = false) {
    return generate(w, h, [&](int x, int y) {
        const double a = opaque ? 1.0 : q8(0.4 + 0.6 * double((x + 2 * y) % 5) / 4.0);
        const double r = double(x) / (w - 1), g = double(y) / (h - 1), b = double((x * 7 + y * 3) % 11) / 10.0;
        return RGBA{q8(r * a), q8(g * a), q8(b * a), a};
    });
}

class CITest : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        context = CIContext::contextWithGLContext(ctx);
        ASSERT_TRUE(context);
    }
    void TearDown() override {
        context.reset();
        gltest::GLTest::TearDown();
    }

    Ref<gl::Texture> upload(const Pixels& p, GLenum target = GL_TEXTURE_2D) {
        std::vector<uint8_t> bytes;
        for (const RGBA& c : p.px)
            for (double v : c) bytes.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)));
        return gl::Texture::upload(target, p.width, p.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    }
    Ref<CIImage> image(const Pixels& p, GLenum target = GL_TEXTURE_2D) {
        return CIImage::imageWithTexture(upload(p, target));
    }
    Pixels read(const Ref<CIImage>& img, const gfx::Rect& bounds) {
        const auto bytes = context->readPixels(img, bounds);
        Pixels p{int(bounds.width()), int(bounds.height()), {}};
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            p.px.push_back({bytes[i] / 255.0, bytes[i + 1] / 255.0, bytes[i + 2] / 255.0, bytes[i + 3] / 255.0});
        return p;
    }

    Ref<CIContext> context;
};

// The largest channel difference, or 2 when the sizes differ.
inline double difference(const Pixels& a, const Pixels& b) {
    if (a.width != b.width || a.height != b.height || a.px.size() != b.px.size()) return 2;
    double most = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        for (int c = 0; c < 4; ++c) most = std::max(most, std::abs(a.px[i][size_t(c)] - b.px[i][size_t(c)]));
    return most;
}

inline RGBA unpremultiply(RGBA c) {
    if (c[3] <= 0) return {0, 0, 0, 0};
    return {c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]};
}
inline RGBA premultiply(RGBA c) { return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]}; }
inline RGBA clamp01(RGBA c) {
    for (double& v : c) v = std::clamp(v, 0.0, 1.0);
    return c;
}
inline double luma(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

}  // namespace citest
