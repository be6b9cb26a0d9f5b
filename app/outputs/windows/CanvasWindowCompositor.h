#pragma once
// The compositor of an output window while canvas rendering is skipped: it composites the
// canvas's top-level layers at the canvas size, with the frame compositor's inputs, on the
// window's drawing thread. Each window owns one, with scenes and filters of its own, so windows
// on different display links never share compositing state.

#include "app/render/compositing/Compositor.h"

class CanvasWindowCompositor : public Compositor {
    friend struct ::ObjectFactory;

public:
    static Ref<CanvasWindowCompositor> make();

    // A frame of the canvas's layers (owned by the caller), or nullptr without a canvas or
    // layers.
    Ref<KXFrame> allocFrameOfCanvasLayers();

protected:
    CanvasWindowCompositor() = default;
};
