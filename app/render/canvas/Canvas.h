#pragma once
// The process-wide root of the render path. It owns the shared GL context every GL consumer
// shares, installs the global buffer pool, owns the top-level compositor, the master effects,
// the canvas group controller, the top-level layers (first = front-most) and the
// "Main Output" tap. Each frame renders every layer, composites the top-level layers, runs the
// master effects and publishes the result; the upkeep after it drives the other subsystems.
// Without master effects, a pass whose layers show what the last one showed publishes the
// same picture again (no draw): every-frame receivers still get a frame at every pass.
//
// Frames are driven by the display link of the display marked to drive the render
// ("displayDrivenRenderer" on), or by the canvas's own render thread every
// 1/"defaultCanvasFPS" seconds. The layer tree is edited on the main thread with the
// lock-taking array forms; the render holds the layer array's read lock for the whole pass.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/render/compositing/Compositor.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/layers/Layer.h"
#include "app/render/layers/LayerTreeRoot.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/CanvasRenderProtocol.h"
#include "app/render/services/LayerTimingDescriptor.h"
#include "app/render/services/RenderContext.h"
#include "app/render/services/RenderPass.h"
#include "app/render/services/RenderSettings.h"
#include "app/render/taps/KXTapSend.h"
#include "kits/glkit/GLKitStopwatch.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/bufferpool/RenderThread.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextWorkers.h"

// The canvas is the RenderContext the other floors read; its class side answers the RenderContext
// reads (sharedContext, canvasSize, bufferPool, willFullscreenHideAModal) and the RenderSettings.
class Canvas : public Object,
               public KXSnapshotProtocol,
               public CanvasRenderProtocol,
               public LayerTreeRoot,
               public RenderContext,
               public RenderSettings {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kCanvasName = "Canvas/Main Output";

    // Class initialisation: reads the render settings and makes the singleton once (main thread).
    static void initialize();
    // The singleton, for app/render and tests (other floors read RenderContext); what renders is handed
    // a RenderPass instead.
    static Ref<Canvas> mainCanvas();

    // Displays and frames.
    void loadDisplayArray(const std::vector<Ref<CanvasDisplayPtr>>& displays);
    // Before the process ends: the displays close and the render thread pauses for good; displays
    // loaded after this are refused, so nothing renders while the process tears down.
    void stopRendering();
    // A new application start renders again (the canvas outlives a torn-down application).
    void resumeRendering();
    void renderCallback() override;
    void renderUpkeep() override;
    void _updateNominalRenderingFPS();
    std::map<std::string, Ref<LayerTimingDescriptor>> assembleTimingDescriptors() override;
    // The render thread's interval as a rate; finite rates above 0 only.
    bool setRenderRate(double fps);

    // This frame's values for everything the canvas renders.
    RenderPass renderPass() const override;
    gfx::Size size() const override;
    void setCanvasSize(gfx::Size size);
    void setMasterOpacity(double opacity);
    double masterOpacity() const override;
    double nominalRenderingFPS() const override { return nominalRenderingFPS_.load(); }
    void setNominalRenderingFPS(double fps) { nominalRenderingFPS_.store(fps); }
    double nominalNonDropRenderingFPS() const { return nominalNonDropRenderingFPS_.load(); }
    void setNominalNonDropRenderingFPS(double fps) { nominalNonDropRenderingFPS_.store(fps); }
    bool fadeSnapshot() const { return fadeSnapshot_.load(); }
    void setFadeSnapshot(bool flag) { fadeSnapshot_.store(flag); }
    // Whether a frame that would be the last one again is handed out again instead of drawn (on;
    // a benchmark of the drawing turns it off, so that every frame is drawn).
    bool reusesUnchangedFrames() const { return reusesUnchangedFrames_.load(); }
    void setReusesUnchangedFrames(bool flag) { reusesUnchangedFrames_.store(flag); }
    void screensChangedNotification();
    // Frames rendered so far (the recipe housekeeping runs every 301st).
    int64_t glslRecipeHousekeepingThrottle() const { return glslRecipeHousekeepingThrottle_.load(); }

    const Ref<gl::Context>& context() const override { return sharedContext_; }
    const Ref<KXGLKitBufferPool>& pool() const override { return bufferPool_; }
    // The pool the UI-item render loop keeps tidy (its housekeeping).
    const Ref<KXGLKitBufferPool>& uiItemBufferPool() const override { return uiItemBufferPool_; }
    const Ref<MutLockArray<CanvasDisplayPtr>>& displayArray() const override { return displayArray_; }
    const Ref<MutLockArray<Object>>& deleteArray() const { return deleteArray_; }
    const Ref<RenderThread>& canvasRenderThread() const { return canvasRenderThread_; }
    const Ref<Compositor>& compositor() const { return compositor_; }
    const Ref<LayerGroupController>& groupController() const override { return groupController_; }
    const Ref<LayerFXController>& fxController() const { return fxController_; }
    const Ref<MutLockArray<Layer>>& layerArray() const override { return layerArray_; }
    const Ref<KXTapSend>& sTap() const override { return sTap_; }
    const Ref<LayerTimingDescriptor>& timingDescriptor() const { return timingDescriptor_; }
    // The picture the main output shows while canvas rendering is off, loaded on first use.
    const Ref<KXBuffer>& canvasDisabledImage() const;

    // Layer tree (main thread).
    void insertLayers(const std::vector<Ref<Layer>>& layers, long index, const Ref<Layer>& inLayer);
    void insertLayers(const std::vector<Ref<Layer>>& layers, long index, const Ref<Layer>& inLayer, bool fromSnapshot);
    void deleteLayer(const Ref<Layer>& layer);
    void deleteAllLayers();
    // Every layer of the tree writes its current values back into the file it plays (before the
    // library saves its items at quit).
    void updateFileAttributes();
    // The canvas answers kCanvasName through findCanvasOrLayerNamed; layers through these.
    Ref<Layer> findLayerNamed(const std::string& name) override;
    bool isCanvasName(const std::string& name) const;
    Ref<Object> findCanvasOrLayerNamed(const std::string& name);
    Ref<Layer> findGroupNamed(const std::string& name);
    Ref<Layer> findNonGroupNamed(const std::string& name);
    Ref<Layer> findImmediateSublayerNamed(const std::string& name);
    // The first free "Layer %d" / "Group %d" among layer names and tap names.
    std::string generateUniqueLayerName();
    std::string generateUniqueGroupName();
    void calculateLayerDepths();
    void calculateParentLayers();
    void calculateLayerIndices();
    // The canvas, then every layer in pre-order.
    std::vector<Ref<Object>> flatLayerArray();
    void _sublayerSizePosChanged() override;
    Ref<MutLockArray<Layer>> topLevelLayers() const override { return layerArray_; }
    std::string layerName() const { return kCanvasName; }
    bool groupFlag() const { return true; }
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void newProject();

    void prepareToBeDeleted() override;

protected:
    Canvas();

private:
    void init();
    // The array a layer lives in (its parent's or the canvas's).
    Ref<MutLockArray<Layer>> containerArray(const Ref<Layer>& parent) const;
    void treeChanged();
    std::string generateUniqueName(const char* format);
    // With the layer array read-locked: the frames of two or more movie layers fetched side by
    // side on worker contexts, for the layers' render passes to take in their order.
    void prefetchMovieFrames(double instant);
    // The layers' passes, back to front, with the layer array read-locked.
    void renderLayers(const RenderPass& pass);
    // The instant a pass's pictures are shown at: the display link's refresh when it drives the
    // canvas, else the render thread's next step on its grid (a late wake-up keeps the grid).
    double passInstant();

    Ref<gl::Context> sharedContext_;
    LockedValue<std::shared_ptr<gl::ContextWorkers>> fetchWorkers_;  // made for the first two movies
    Ref<KXGLKitBufferPool> bufferPool_;
    Ref<KXGLKitBufferPool> uiItemBufferPool_;
    Ref<MutLockArray<CanvasDisplayPtr>> displayArray_;
    Ref<MutLockArray<Object>> deleteArray_;
    Ref<RenderThread> canvasRenderThread_;
    std::atomic<bool> renderingStopped_{false};
    std::atomic<double> nominalRenderingFPS_{30.0};
    std::atomic<double> nominalNonDropRenderingFPS_{30.0};
    Ref<Compositor> compositor_;
    Ref<LayerGroupController> groupController_;
    Ref<LayerFXController> fxController_;
    Ref<MutLockArray<Layer>> layerArray_;
    Ref<KXTapSend> sTap_;
    mutable std::once_flag canvasDisabledImageLoaded_;
    mutable Ref<KXBuffer> canvasDisabledImage_;  // written once, under canvasDisabledImageLoaded_
    std::atomic<int64_t> glslRecipeHousekeepingThrottle_{0};
    LockedValue<double> masterOpacity_{1.0};
    mutable std::mutex sizeLock_;
    gfx::Size canvasSize_;
    Ref<GLKitStopwatch> stopwatch_;
    double lastPassInstant_ = NAN;  // the rendering thread's
    Ref<LayerTimingDescriptor> timingDescriptor_;
    std::atomic<bool> fadeSnapshot_{true};
    std::atomic<bool> reusesUnchangedFrames_{true};
    std::mutex displayLoadLock_;  // the object monitor of the display load
    NotificationToken screensToken_;
    std::atomic<bool> screenChangePending_{false};
    std::atomic<bool> screenChangeTrailing_{false};
};
