#pragma once
// What the canvas hands down to everything it renders in one frame: the shared GL context, the
// buffer pool, the canvas size, the master opacity, the frame's time and whether effects run on
// repeated frames. The canvas makes one per frame; compositors, layers and their controllers
// read it instead of asking the canvas.

#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Geometry.h"
#include "platform/gl/Context.h"

struct RenderPass {
    Ref<gl::Context> context;
    Ref<KXBufferPool> pool;
    gfx::Size canvasSize{80, 60};
    double masterOpacity = 1.0;
    double time = 0;  // seconds on the steady clock when the frame began
    bool applyFXToDuplicateFrames = false;
};
