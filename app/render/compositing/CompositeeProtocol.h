#pragma once
// What a compositor takes from each input once per frame: one consistent picture of it (its
// buffer, whether and how strongly it shows, where it lands, which part of the buffer is used
// and how it is blended), read under the input's one lock so an edit made meanwhile lands
// whole in this frame or the next. Vertex arrays are eight floats: bottom-left, bottom-right,
// top-right, top-left, x then y each.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Geometry.h"

class CompositeeFilter;

// GL blend factors as the composition modes store them.
inline constexpr int32_t kGLBlendSrcAlpha = 770;          // GL_SRC_ALPHA
inline constexpr int32_t kGLBlendOne = 1;                 // GL_ONE
inline constexpr int32_t kGLBlendOneMinusSrcAlpha = 771;  // GL_ONE_MINUS_SRC_ALPHA

// compMode kinds besides the GL blend pairs (glCompFlag).
enum : int64_t {
    kCompModeCoreImage = 2,
    kCompModeQuartzComposer = 3,
    kCompModeGLSL = 5,
};
// The default blend: the GLSL composition mode a new input uses.
inline constexpr const char* kDefaultGLSLCompName = "Addition.fs";

namespace compositee {
// The four corners of a rectangle in vertex order (negative extents normalised).
void rectVertices(const gfx::Rect& rect, float* vertices);
}  // namespace compositee

// One input as it is for one frame. The defaults are those of an input that is gone.
struct CompositeeSnapshot {
    Ref<KXBuffer> buffer;
    bool visible = false;
    double opacity = 0;
    bool glCompFlag = true;
    int64_t compMode = 1;
    std::optional<std::string> glslCompName;
    Ref<CompositeeFilter> compositionFilter;  // the image-filter composition (compMode 2)
    int32_t blendSrc = kGLBlendSrcAlpha;
    int32_t blendDst = kGLBlendOne;
    gfx::Rect cropRect;  // in the buffer's unit square; the zero rectangle for the whole buffer
    gfx::Rect layerRect{0, 0, 1, 1};
    bool glQuadFlag = true;  // lands on the corner-pin quad instead of the layer rectangle
    std::array<float, 8> quad{};

    bool operator==(const CompositeeSnapshot&) const = default;

    // The corners the buffer is mapped onto: the quad, or the layer rectangle's corners.
    std::array<float, 8> destination() const {
        if (glQuadFlag) return quad;
        std::array<float, 8> corners{};
        compositee::rectVertices(layerRect, corners.data());
        return corners;
    }
};

class CompositeeProtocol {
public:
    virtual ~CompositeeProtocol() = default;
    virtual CompositeeSnapshot compositeeSnapshot() = 0;
};
