#pragma once
// The recipe behind CIImage and the compiled form of kernels, shared by the layer's sources.

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIImage.h"
#include "platform/coreimage/CIKernel.h"
#include "platform/foundation/Geometry.h"
#include "platform/gl/ShaderProgram.h"

namespace ci::detail {

// A projective map of the plane, rows of (x, y, 1) → (x', y', w').
struct Mat3 {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Mat3 fromAffine(const gfx::AffineTransform& t) { return {{t.a, t.c, t.tx, t.b, t.d, t.ty, 0, 0, 1}}; }
    static Mat3 translation(double x, double y) { return {{1, 0, x, 0, 1, y, 0, 0, 1}}; }
    // this after other: (this * other) p = this(other(p)).
    Mat3 operator*(const Mat3& o) const {
        Mat3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i * 3 + j] = m[i * 3] * o.m[j] + m[i * 3 + 1] * o.m[3 + j] + m[i * 3 + 2] * o.m[6 + j];
        return r;
    }
    // False when singular.
    bool inverse(Mat3* out) const;
    // False when the point maps to infinity.
    bool apply(gfx::Point p, gfx::Point* out) const {
        double w = m[6] * p.x + m[7] * p.y + m[8];
        if (!(std::abs(w) > 1e-12)) return false;
        *out = {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
        return true;
    }
    // Scale and translation only (rectangles stay rectangles).
    bool isAxisAligned() const { return m[1] == 0 && m[3] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 1; }
    // The bounding box of the mapped rectangle; infinite stays infinite; false when a corner
    // maps to infinity.
    bool mapRect(const gfx::Rect& r, gfx::Rect* out) const;
};

struct Node {
    enum class Kind { Empty, Texture, Color, Transform, Crop, Kernel };
    Kind kind = Kind::Empty;
    gfx::Rect extent;
    std::string colorSpace = "sRGB";
    // Texture
    GLuint texture = 0;
    GLenum target = GL_TEXTURE_2D;
    gfx::Size size;
    bool flipped = false;
    Ref<Object> textureOwner;
    // Color
    CIColor color;
    // Transform (output = matrix · input) and crop
    Ref<CIImage> input;
    Mat3 matrix;
    gfx::Rect rect;
    // Kernel: the images of its samplers and the values of its other parameters, in order
    Ref<CIKernel> kernel;
    std::vector<Ref<CIImage>> samplers;
    std::vector<std::array<float, 4>> values;
};

// How one sampler is read, six bits of a program variant: what it reads, the texture target,
// the kind of map to texel space and whether a crop applies. Bit 63 of a variant: the pass
// must test its domain (it covers pixels outside it); bits 62 and 61 below.
enum class SamplerMode : uint32_t { None = 0, Texture = 1, Color = 2 };
// Identity: working positions are texel positions (a translation by nothing).
enum class SamplerMap : uint32_t { Translation = 0, Affine = 1, Projective = 2, Identity = 3 };
constexpr uint64_t samplerVariant(SamplerMode mode, bool rectangle, SamplerMap map, bool cropped) {
    return uint64_t(mode) | (rectangle ? 4u : 0u) | (uint64_t(map) << 3) | (cropped ? 32u : 0u);
}
constexpr int kVariantBits = 6;
constexpr uint64_t kVariantDomainTest = uint64_t(1) << 63;
// Bit 62: the pass draws pixel for pixel (no scaling between target and working space).
constexpr uint64_t kVariantUnitDestination = uint64_t(1) << 62;
// Bit 61, with bit 62: the working position is the pixel's own (the target's origin is the
// working origin).
constexpr uint64_t kVariantDestinationAtOrigin = uint64_t(1) << 61;
constexpr size_t kMostSamplers = 10;

struct KernelProgram {
    struct SamplerSlots {
        GLint texture = -1, offset = -1, transform = -1, workClip = -1, color = -1, inverseSize = -1, extent = -1;
    };
    Ref<gl::ShaderProgram> program;
    GLint dstOrigin = -1, dstScale = -1, viewportOrigin = -1, domain = -1;
    std::vector<SamplerSlots> samplers;
    std::vector<GLint> values;  // one per value parameter, in order
};

// The kernel that copies its sampler (for renders of images that are no kernel).
const Ref<CIKernel>& copyKernel();

// A rectangle's (x0, y0, x1, y1) for shaders, infinite edges as large finite numbers.
std::array<float, 4> edges(const gfx::Rect& rect);

}  // namespace ci::detail
