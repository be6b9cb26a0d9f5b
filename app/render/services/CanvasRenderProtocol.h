#pragma once
// What a display link asks of the canvas it drives: one frame, then the per-frame upkeep.

#include "platform/foundation/Object.h"

class CanvasRenderProtocol {
public:
    virtual ~CanvasRenderProtocol() = default;
    virtual void renderCallback() = 0;
    virtual void renderUpkeep() = 0;
};

namespace canvasrender {
// The canvas the driving display renders (held weakly; the canvas installs itself).
Ref<CanvasRenderProtocol> mainRenderer();
void setMainRenderer(const Ref<CanvasRenderProtocol>& renderer);
}  // namespace canvasrender
