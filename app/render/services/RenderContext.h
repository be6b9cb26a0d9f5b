#pragma once
// What the floors above app/render read of the canvas, without its header (which pulls in the
// whole render subsystem): the shared GL context, the buffer pools, the size, the master opacity,
// the "Main Output" tap, the layer tree, the output displays and the nominal rendering rate. The
// canvas implements it and installs itself when it is made; before that current() is nullptr and
// the class-side reads answer as for no canvas. Every read takes the canvas's own locks or
// atomics, so it is as safe on any thread as the canvas's own. The render settings are in
// RenderSettings; what the shell and the output setup ask the canvas to do is in
// app/render/canvas/CanvasControl.h.

#include <map>
#include <string>

#include "app/render/services/LayerTimingDescriptor.h"
#include "app/render/services/RenderPass.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Geometry.h"
#include "platform/gl/Context.h"

class CanvasDisplayPtr;
class KXTapSend;
class Layer;
class LayerGroupController;

inline constexpr const char* kCanvasSizeChangedNotification = "CanvasSizeChangedNotification";

class RenderContext {
public:
    virtual ~RenderContext() = default;

    // The canvas (held weakly), or nullptr before it is made.
    static Ref<RenderContext> current();
    static void setCurrent(const Ref<RenderContext>& context);
    static Ref<gl::Context> sharedContext();
    // 80 x 60 without a canvas.
    static gfx::Size canvasSize();
    static Ref<KXGLKitBufferPool> bufferPool();
    // A full-screen display on the first screen with windows would cover an alert.
    static bool willFullscreenHideAModal();

    virtual const Ref<gl::Context>& context() const = 0;
    virtual const Ref<KXGLKitBufferPool>& pool() const = 0;
    // The pool the UI-item render loop keeps tidy (its housekeeping).
    virtual const Ref<KXGLKitBufferPool>& uiItemBufferPool() const = 0;
    virtual gfx::Size size() const = 0;
    virtual double masterOpacity() const = 0;
    // The rate the canvas renders at nominally (its display's, or its render thread's).
    virtual double nominalRenderingFPS() const = 0;
    // This frame's values for everything the canvas renders.
    virtual RenderPass renderPass() const = 0;
    // The "Main Output" tap.
    virtual const Ref<KXTapSend>& sTap() const = 0;
    // The top-level layers (first = front-most) and the controller of the canvas's own controls.
    virtual const Ref<MutLockArray<Layer>>& layerArray() const = 0;
    virtual const Ref<LayerGroupController>& groupController() const = 0;
    // The layer of that name anywhere in the tree, or nullptr.
    virtual Ref<Layer> findLayerNamed(const std::string& name) = 0;
    virtual const Ref<MutLockArray<CanvasDisplayPtr>>& displayArray() const = 0;
    // Copies of the render timings: the canvas's under "Canvas", each layer's (group members
    // included) under its name.
    virtual std::map<std::string, Ref<LayerTimingDescriptor>> assembleTimingDescriptors() = 0;
};
