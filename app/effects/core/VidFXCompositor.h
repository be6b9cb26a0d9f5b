#pragma once
// The wet/dry mix of an effect: its unprocessed (dry) and processed (wet) images drawn into one
// new frame, the dry one first and the wet one over it by the effect's composition mode. The
// compositor lives with the layers, above this subsystem, so an effect gets its mixer through
// the hook below; without one an effect passes its wet image on unmixed.

#include <cstdint>
#include <string>

#include "kits/glkit/KXFrame.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Hook.h"

// How the wet image goes over the dry one: GL blend factors, or another composition kind.
struct VidFXBlend {
    bool glCompFlag = true;
    int32_t blendSrc = 770;  // GL_SRC_ALPHA
    int32_t blendDst = 1;    // GL_ONE
    int64_t compMode = 5;    // 2 image filter, 3 composition, 5 GLSL recipe (when glCompFlag is off)
    std::string glslCompName = "Addition.fs";
    std::string ciFilterName = "CIAdditionCompositing";  // the image-filter composition (compMode 2)
    bool operator==(const VidFXBlend&) const = default;
};

struct VidFXMix {
    Ref<KXBuffer> dry;
    Ref<KXBuffer> wet;
    double topOpacity = 1;
    double bottomOpacity = 1;
    VidFXBlend blend;
    gfx::Size size;
    uint32_t texTarget = 34037;  // GL_TEXTURE_RECTANGLE
};

class VidFXCompositor : public Object {
public:
    // A new frame holding the mix, or nullptr.
    virtual Ref<KXFrame> allocAndRenderMix(const VidFXMix& mix) = 0;
};

namespace vidfxservices {
// Makes the mixer of one effect (the layers' compositor).
extern Hook<Ref<VidFXCompositor>()> makeCompositor;
}  // namespace vidfxservices
