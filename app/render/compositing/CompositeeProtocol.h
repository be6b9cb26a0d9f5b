#pragma once
// The questions a compositor asks each input: its picture, whether and how strongly it shows,
// where it lands (rectangle or corner-pin quad), which part of the picture is used, and how it
// is blended with what lies below. Vertex arrays are eight floats: bottom-left, bottom-right,
// top-right, top-left, x then y each. alloc... results belong to the caller.

#include <cstdint>
#include <optional>
#include <string>

#include "app/render/compositing/CompositeeFilter.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Geometry.h"

// GL blend factors as the composition modes store them.
inline constexpr int32_t kGLBlendSrcAlpha = 770;           // GL_SRC_ALPHA
inline constexpr int32_t kGLBlendOne = 1;                  // GL_ONE
inline constexpr int32_t kGLBlendOneMinusSrcAlpha = 771;   // GL_ONE_MINUS_SRC_ALPHA

// compMode kinds besides the GL blend pairs (glCompFlag).
enum : int64_t {
    kCompModeCoreImage = 2,
    kCompModeQuartzComposer = 3,
    kCompModeGLSL = 5,
};

class CompositeeProtocol {
public:
    virtual ~CompositeeProtocol() = default;

    virtual Ref<KXBuffer> allocAndSafelyGetBuffer() = 0;
    virtual bool glCompFlag() = 0;
    virtual bool glQuadFlag() = 0;
    virtual bool visible() = 0;
    virtual double opacity() = 0;
    virtual gfx::Size layerSize() = 0;
    virtual gfx::Rect cleanApertureSettings() = 0;
    virtual gfx::Rect layerRect() = 0;
    virtual gfx::Rect cropRect() = 0;
    virtual gfx::Rect calculateBoundingRect() = 0;
    virtual void setQuadVerticesFromArray(const float* vertices) = 0;
    virtual void copyQuadVerticesToArray(float* vertices) = 0;
    virtual void copyRectVerticesToArray(float* vertices) = 0;
    virtual int64_t sizeMode() = 0;
    virtual int32_t glBlendModeSrc() = 0;
    virtual int32_t glBlendModeDst() = 0;
    virtual int64_t compMode() = 0;
    virtual std::optional<std::string> glslCompName() = 0;
    // The hosts of the composition filter and composition (nullptr where none exists).
    virtual Ref<Object> qcCompHolder() = 0;
    virtual Ref<CompositeeFilter> allocSafelyGetCIOpacityFilter() = 0;
    virtual Ref<CompositeeFilter> allocSafelyGetCIQuadFilter() = 0;
    virtual Ref<CompositeeFilter> allocSafelyGetCICompositionFilterAndPopUIItems() = 0;
    virtual Ref<Object> ciCompHolder() = 0;
    virtual std::optional<std::string> layerName() = 0;
};

namespace compositee {
// The four corners of a rectangle in vertex order (negative extents normalised).
void rectVertices(const gfx::Rect& rect, float* vertices);
}  // namespace compositee
