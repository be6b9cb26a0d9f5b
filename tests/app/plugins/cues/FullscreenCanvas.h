#pragma once
// A canvas face whose one display is full screen on the first screen, with a window, installed
// for the scope of one FullscreenCanvas: the cue list's dialogs would lie behind it.

#include <memory>

#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/CanvasWindowPtr.h"
#include "app/render/services/RenderContext.h"

namespace cuestest {

class FullscreenFace : public RenderContext {
public:
    FullscreenFace() {
        Ref<CanvasDisplayPtr> display = CanvasDisplayPtr::create();
        display->setFullscreenFlag(true);
        display->setScreenNumber(0);
        display->addWindow(CanvasWindowPtr::create());
        displays_->lockAddObject(display);
    }
    const Ref<gl::Context>& context() const override { return context_; }
    const Ref<KXGLKitBufferPool>& pool() const override { return pool_; }
    const Ref<KXGLKitBufferPool>& uiItemBufferPool() const override { return pool_; }
    gfx::Size size() const override { return {64, 48}; }
    double masterOpacity() const override { return 1; }
    double nominalRenderingFPS() const override { return 60; }
    RenderPass renderPass() const override { return {}; }
    const Ref<KXTapSend>& sTap() const override { return tap_; }
    const Ref<MutLockArray<Layer>>& layerArray() const override { return layers_; }
    const Ref<LayerGroupController>& groupController() const override { return group_; }
    Ref<Layer> findLayerNamed(const std::string&) override { return nullptr; }
    const Ref<MutLockArray<CanvasDisplayPtr>>& displayArray() const override { return displays_; }
    std::map<std::string, Ref<LayerTimingDescriptor>> assembleTimingDescriptors() override { return {}; }

private:
    Ref<gl::Context> context_;
    Ref<KXGLKitBufferPool> pool_;
    Ref<KXTapSend> tap_;
    Ref<MutLockArray<Layer>> layers_ = MutLockArray<Layer>::make();
    Ref<LayerGroupController> group_;
    Ref<MutLockArray<CanvasDisplayPtr>> displays_ = MutLockArray<CanvasDisplayPtr>::make();
};

// Installs a FullscreenFace while it lives and puts the canvas face back after.
class FullscreenCanvas {
public:
    FullscreenCanvas() : before_(RenderContext::current()), face_(std::make_shared<FullscreenFace>()) {
        RenderContext::setCurrent(face_);
    }
    ~FullscreenCanvas() { RenderContext::setCurrent(before_); }
    FullscreenCanvas(const FullscreenCanvas&) = delete;
    FullscreenCanvas& operator=(const FullscreenCanvas&) = delete;

private:
    Ref<RenderContext> before_;
    std::shared_ptr<FullscreenFace> face_;
};

}  // namespace cuestest
