/*
 * Makes and runs the one canvas of the process, which turns the layers into the picture of the
 * main output. initialize() stores the canvas and then calls init(), which builds the GL context,
 * pools, render thread, compositor and controllers; the other calls count on that. A frame goes
 * through renderCallback(): the layers render, the compositor joins them, the master effects run
 * and the image goes to the tap. loadDisplayArray() swaps the outputs and pauses or starts the
 * render thread, depending on whether the displays drive the rendering. The size has its own lock
 * and is copied into the RenderPass at the start of a frame.
 */
#include "app/render/canvas/Canvas.h"

#include <sys/time.h>
#include <chrono>
#include <cmath>

#include "app/control/datasources/BuiltInDS.h"
#include "app/effects/isf/ISFSceneRefWrapper.h"
#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/additions/PlatformAdditions.h"
#include "app/render/services/CanvasDefaults.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/RenderServices.h"
#include "kits/glkit/GLSLCompRecipe.h"
#include "kits/glkit/GLVirtualScreen.h"
#include "kits/glkit/KXGLKitClock.h"
#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "platform/bufferpool/CIGLScene.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/QCGLScene.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/CoreProfileContext.h"
#include "platform/ui/Image.h"

namespace {
std::mutex& singletonLock() {
    static std::mutex lock;
    return lock;
}
// Lives for the whole process: never torn down at exit, after the statics it uses.
Ref<Canvas>& singleton() {
    static auto* canvas = new Ref<Canvas>();
    // Callers hold singletonLock() while they use the returned reference, since initialize()
    // writes through it and mainCanvas() may read on another thread.
    return *canvas;
}

bool validRate(double fps) { return CanvasDefaults::validRate(fps); }
bool validSize(gfx::Size s) { return CanvasDefaults::validSize(s); }

// The picture shown while canvas rendering is disabled, as a buffer of the pool.
Ref<KXBuffer> loadDisabledImage(const Ref<KXBufferPool>& pool) {
    // The pool is null when init() got no shared context; there is no picture then.
    if (!pool) return nullptr;
    Ref<ui::Image> image =
        bitmaps::createImageRepForPath(paths::resourcesFolder() + "/CanvasRenderingDisabled.jpg", 640);
    if (!image) return nullptr;
    KXBitmapData bitmap;
    bitmap.width = image->width();
    bitmap.height = image->height();
    bitmap.bytesPerRow = image->bytesPerRow();
    bitmap.pixelFormat = GL_RGBA;
    bitmap.topRowFirst = false;
    bitmap.pixels = image->pixels().data();
    // pixels is a bare pointer into the image's storage, so the bitmap carries a reference that
    // keeps the image alive after this function returns.
    bitmap.owner = image;
    Ref<KXBuffer> buffer = pool->allocBufferForBitmapRep(bitmap);
    if (buffer) KXBufferPool::timestampThisBuffer(buffer);
    return buffer;
}
}  // namespace

// ---- class side

void Canvas::initialize() {
    {
        std::lock_guard lock(singletonLock());
        // A later call ends here, before the settings are read again or a second canvas is made.
        if (singleton()) return;
    }
    {
        static std::once_flag seeded;
        std::call_once(seeded, [] {
            timeval now{};
            gettimeofday(&now, nullptr);
            srand(unsigned(now.tv_usec));
        });
    }
    // Read before the object is made: the constructor takes its size from defaultCanvasSize(), and
    // init() its frame rate from defaultCanvasFPS().
    readSettings(UserDefaults::standard());
    Ref<Canvas> canvas = makeObject<Canvas>();
    {
        std::lock_guard lock(singletonLock());
        singleton() = canvas;
        setCurrent(canvas);
    }
    // Runs outside the lock, which is not recursive: code reached from init() that asks for
    // mainCanvas() would otherwise wait forever. Such code already finds the canvas, though not
    // yet all its parts.
    canvas->init();
}

// Null until initialize() has stored the canvas. The caller gets a reference of its own, copied
// under the lock.
Ref<Canvas> Canvas::mainCanvas() {
    std::lock_guard lock(singletonLock());
    return singleton();
}

// ---- set-up

Canvas::Canvas()
    : displayArray_(MutLockArray<CanvasDisplayPtr>::make()),
      deleteArray_(MutLockArray<Object>::make()),
      layerArray_(MutLockArray<Layer>::make()),
      canvasSize_(defaultCanvasSize()),
      stopwatch_(GLKitStopwatch::make()),
      timingDescriptor_(LayerTimingDescriptor::make()) {}

// Holds the set-up that hands out references to the canvas itself, so it runs after makeObject()
// has returned one, not in the constructor.
void Canvas::init() {
    const gfx::Size size = this->size();
    const int32_t screen = GLVirtualScreen::currentVirtualScreenIndex();
    sharedContext_ = gl::Context::create();
    if (sharedContext_) {
        bufferPool_ = KXGLKitBufferPool::initWithSharedContext(sharedContext_, size);
        if (bufferPool_) bufferPool_->setCurrentVirtualScreen(screen);
        KXBufferPool::setGlobalKXBufferPool(bufferPool_);
        if (!KXBufferCopier::globalKXBufferCopier())
            KXBufferCopier::createGlobalKXBufferCopierWithSharedContext(sharedContext_);
        // The control views draw their text labels on their own render loop: one pool (and one
        // context) serves both; glyph atlases and labels allocate from it.
        uiItemBufferPool_ = KXGLKitBufferPool::initWithSharedContext(sharedContext_, size);
        setTextLabelBufferPool(uiItemBufferPool_);
        CIGLScene::prepCommonCIBackendToRenderOnContext(sharedContext_, GLScene::defaultPixelFormat());
        QCGLScene::prepCommonQCBackendToRenderOnContext(sharedContext_, GLScene::defaultPixelFormat());
    } else {
        // Set-up goes on without a context: bufferPool_ stays null, the disabled picture is null
        // too, and renderCallback() skips the pool's housekeeping.
        KXLog("\t\terr: %s, no shared GL context", "-[Canvas init]");
    }
    // The ISF back end's own core-profile context, made for the first ISF host; its upkeep runs
    // every frame.
    ISFSceneRefWrapper::initializeGL4BackendOnFirstUse([] { return gl::createCoreProfileContext(); });
    renderservices::gl4Housekeeping.install([] { ISFSceneRefWrapper::performGL4BackendHousekeeping(); });

    // The callbacks below are kept by objects the canvas owns. A strong reference in them would
    // form a cycle and the canvas would never be freed.
    WeakRef<Canvas> weak = selfRef<Canvas>();
    canvasRenderThread_ = RenderThread::initWithTimeInterval(1.0 / double(defaultCanvasFPS()), weak,
                                                             [](Canvas& canvas) { canvas.renderCallback(); });
    sTap_ = KXTapSend::initWithName("Main Output", selfRef<Object>(), KXTapTypeCanvas);
    // Needs bufferPool_, set above, because the picture is loaded once and a null result would be
    // kept.
    if (skipCanvasRenderFlag() && sTap_) sTap_->setBuffer(canvasDisabledImage());
    glslRecipeHousekeepingThrottle_.store(0);

    compositor_ = Compositor::make();  // its scenes clear to opaque black (GL) and clear (images)
    compositor_->setTopLevelCompositor(true);

    groupController_ = LayerGroupController::initWithSizeSetter(
        [weak](gfx::Size newSize) {
            if (auto canvas = weak.lock()) canvas->setCanvasSize(newSize);
        },
        [weak](double interval) {
            auto canvas = weak.lock();
            // While the displays drive the rendering the request is dropped, and the controller
            // keeps the interval it had.
            if (!canvas || displayDrivenRenderer() || !canvas->canvasRenderThread_) return;
            canvas->canvasRenderThread_->setInterval(interval);
            canvas->groupController_->_setRenderInterval(interval);
        });
    groupController_->setControllerTabTitle("Canvas/Main Output controls");
    groupController_->updateUIItemDescriptionsWithLayerName(kCanvasName);
    groupController_->_setRenderSize(size);
    groupController_->_setRenderInterval(1.0 / double(defaultCanvasFPS()));
    // No layer is passed: these effects work on the composited frame in renderCallback().
    fxController_ = LayerFXController::initWithLayer(nullptr);
    fxController_->setControllerTabTitle("Canvas/Main Output FX");
    fxController_->updateUIItemDescriptionsWithLayerName(kCanvasName);

    screensToken_ = NotificationCenter::defaultCenter().addObserver(kApplicationDidChangeScreenParametersNotification,
                                                                    nullptr, [weak](const Notification&) {
                                                                        if (auto canvas = weak.lock())
                                                                            canvas->screensChangedNotification();
                                                                    });
    // Comes last, so the canvas is handed over with its thread, compositor and controllers in
    // place.
    canvasrender::setMainRenderer(selfRef<Canvas>());
}

void Canvas::prepareToBeDeleted() {
    if (objectDeleted()) return;
    screensToken_.reset();
    // The thread stops before the displays and the fetch workers go, since a pass under way may
    // use them. The displays are then torn down from a copy, without the array's lock held.
    if (canvasRenderThread_) canvasRenderThread_->stopAndWaitUntilDone();
    for (const auto& display : displayArray_->lockCreateArrayCopy()) display->prepareToBeDeleted();
    fetchWorkers_.set(nullptr);  // joins the workers; their contexts end on their own threads
    Object::prepareToBeDeleted();
}

// ---- displays

void Canvas::loadDisplayArray(const std::vector<Ref<CanvasDisplayPtr>>& displays) {
    // A full-screen output hides the pointer while it is over it; the window it was over may
    // close now without the pointer ever leaving it.
    cursors::safeUnhide();
    // Once rendering has stopped, new displays are torn down instead of loaded. An empty list
    // still passes, because stopRendering() uses it to clear the outputs.
    if (renderingStopped_.load() && !displays.empty()) {
        KXLog("\t\terr: %s, the canvas has stopped rendering", "-[Canvas loadDisplayArray:]");
        for (const auto& display : displays) display->prepareToBeDeleted();
        return;
    }
    screensToken_.reset();
    const bool displayDriven = displayDrivenRenderer();
    MutLockArray<CanvasDisplayPtr>::Array old;
    displayArray_->wrlock();
    if (displayDriven) canvasRenderThread_->pause();
    // Two loops on purpose: the links of all displays stop before the first window closes, so a
    // link still running does not meet a display already closed.
    for (const auto& display : displayArray_->array()) display->stopDisplayLink();
    for (const auto& display : displayArray_->array()) display->closeWindows();
    // The old displays leave the array under the write lock but are torn down after it is
    // released, so their tear-down does not run with the array locked.
    old.swap(displayArray_->array());
    displayArray_->addObjectsFromArray(displays);
    // The flag is tested again because stopRendering() comes through here with an empty list and
    // must not start the thread.
    if (!displayDriven && !renderingStopped_.load()) canvasRenderThread_->start();
    {
        std::lock_guard monitor(displayLoadLock_);
        for (const auto& display : displayArray_->array()) {
            display->startDisplayLink();
            display->openWindows();
        }
    }
    displayArray_->unlock();
    for (const auto& display : old) display->prepareToBeDeleted();
    old.clear();
    _updateNominalRenderingFPS();
}

void Canvas::stopRendering() {
    // Set before the call below, which would otherwise start the render thread again.
    renderingStopped_.store(true);
    loadDisplayArray({});
    // A frame under way would go on rendering while the process ends.
    canvasRenderThread_->pauseAndWait(10);
}

void Canvas::resumeRendering() {
    // The canvas outlives a shell's tear-down: the next shell is told its notices afresh.
    if (compositor_) compositor_->forgetToldNotices();
    // Only lifts the refusal; the displays and the thread come back with the next
    // loadDisplayArray().
    renderingStopped_.store(false);
}

void Canvas::_updateNominalRenderingFPS() {
    if (displayDrivenRenderer()) {
        // The first display that drives the canvas gives both rates and ends the walk; 30 stands
        // when none does.
        double rate = 30, nonDrop = 30;
        displayArray_->lockForEach([&](const Ref<CanvasDisplayPtr>& display) {
            if (!display->drivesCanvasRender()) return true;
            rate = display->nominalRenderingFPS();
            nonDrop = double(display->nominalNonDropRenderingFPS());
            return false;
        });
        nominalRenderingFPS_.store(rate);
        nominalNonDropRenderingFPS_.store(nonDrop);
    } else {
        const double interval = canvasRenderThread_->interval();
        // An interval of 0.02 s gives 50 frames per second; an interval of zero or less gives 30
        // instead of a division by zero.
        const double rate = interval > 0 ? 1.0 / interval : 30.0;
        nominalRenderingFPS_.store(rate);
        nominalNonDropRenderingFPS_.store(rate);
    }
}

// Call after init(), which makes the thread and the controller. A rate of 25 sets both to 0.04 s;
// a rate that is not valid changes neither and returns false.
bool Canvas::setRenderRate(double fps) {
    if (!validRate(fps)) return false;
    canvasRenderThread_->setInterval(1.0 / fps);
    groupController_->_setRenderInterval(1.0 / fps);
    return true;
}

void Canvas::screensChangedNotification() {
    // At once for the first change of a quiet period, once more at its end for later ones.
    if (screenChangePending_.exchange(true)) {
        // With changes at 0, 30 and 60 ms, the first refreshes at once, the other two only set
        // this flag, and a single refresh follows at about 100 ms.
        screenChangeTrailing_.store(true);
        return;
    }
    renderservices::forceDisplayRefresh();
    WeakRef<Canvas> weak = selfRef<Canvas>();
    dispatch::after(0.1, dispatch::main(), [weak] {
        Ref<Canvas> canvas = weak.lock();
        if (!canvas) return;
        canvas->screenChangePending_.store(false);
        if (canvas->screenChangeTrailing_.exchange(false)) renderservices::forceDisplayRefresh();
    });
}

// ---- frames

const Ref<KXBuffer>& Canvas::canvasDisabledImage() const {
    // Loaded at the first request and kept, a null result included, so a request made before
    // bufferPool_ exists would leave the canvas without the picture for good.
    std::call_once(canvasDisabledImageLoaded_, [this] { canvasDisabledImage_ = loadDisabledImage(bufferPool_); });
    return canvasDisabledImage_;
}

void Canvas::renderCallback() {
    if (!compositor_ || !layerArray_) return;
    // One snapshot serves the layers and the compositor, so a size or opacity changed during the
    // frame takes effect at the next one.
    const RenderPass pass = renderPass();
    if (skipCanvasRenderFlag()) {
        timingDescriptor_->clear();
        sTap_->setBuffer(canvasDisabledImage());
        // The layers go on rendering while the canvas is disabled; only the compositing and the
        // master effects are left out.
        renderLayers(pass);
    } else {
        timingDescriptor_->setTargetTime(canvasRenderThread_->interval());
        stopwatch_->start();
        renderLayers(pass);
        Ref<Object> spriteManager =
            groupController_ && groupController_->showHandles() ? groupController_->canvasSpriteManager() : nullptr;
        // Master effects may depend on time: with any of them every frame is drawn.
        compositor_->setReusesUnchangedFrames(reusesUnchangedFrames_.load() && !fxController_->hasEffects());
        const uint64_t drawnBefore = compositor_->framesDrawn();
        Ref<KXFrame> frame = compositor_->allocAndRenderFrameForCompositeeProtocolArray(pass, layerArray_,
                                                                                        pass.canvasSize, spriteManager);
        // If the count of drawn frames is the same before and after, say 120 and 120, the
        // compositor gave back an earlier picture. No frame at all does not count as a repeat.
        const bool repeated = frame && compositor_->framesDrawn() == drawnBefore;
        const double sourceTime = stopwatch_->timeSinceStart();
        timingDescriptor_->setSourceTime(sourceTime);
        if (frame) {
            fxController_->processFrame(frame);
            // The stopwatch runs on from the start of the layers: with 6 ms after compositing and
            // 8 ms here, the effects took 2 ms.
            timingDescriptor_->setFxTime(stopwatch_->timeSinceStart() - sourceTime);
        }
        sTap_->setBuffer(frame ? frame->img() : nullptr);
        // Recorders and outputs take a frame at every pass, the same picture included.
        if (repeated) sTap_->repeatBuffer();
        // This pass's reference goes before the total time is read and before the pool's
        // housekeeping below.
        frame.reset();
        timingDescriptor_->setTotalTime(stopwatch_->timeSinceStart());
    }
    if (!displayDrivenRenderer()) renderUpkeep();

    if (bufferPool_) bufferPool_->housekeeping();
    renderservices::gl4Housekeeping();
    // The counter climbs from 0 to 300 over 300 passes and the next pass cleans up and resets it,
    // so this runs at every 301st pass, about every 5 s at 60 frames per second.
    if (glslRecipeHousekeepingThrottle_.load() >= 300) {
        GLSLCompRecipe::housekeeping();
        glslRecipeHousekeepingThrottle_.store(0);
    } else {
        glslRecipeHousekeepingThrottle_.fetch_add(1);
    }
}

void Canvas::renderLayers(const RenderPass& pass) {
    // The movies' clocks read the instant the pass is shown at, wherever in it they are read.
    const double instant = passInstant();
    KXGLKitClock::FrameInstant held(instant);
    // The read lock covers the prefetch as well as the rendering, because prefetchMovieFrames()
    // takes no lock and keeps bare Layer pointers.
    layerArray_->rdlock();
    prefetchMovieFrames(instant);
    for (auto it = layerArray_->array().rbegin(); it != layerArray_->array().rend(); ++it) (*it)->renderCallback(pass);
    layerArray_->unlock();
}

double Canvas::passInstant() {
    // The output's host time is in nanoseconds: 2,500,000,000 becomes 2.5 s. Without an output
    // time the clock and grid below are used.
    if (displayDrivenRenderer())
        if (std::optional<gl::DisplayLinkTime> output = CanvasDisplayPtr::renderingOutputTime())
            return lastPassInstant_ = double(output->hostTime) * 1e-9;
    const double now = KXGLKitClock::system()->now();
    const double interval = canvasRenderThread_ ? canvasRenderThread_->interval() : 0;
    // Whole steps on from the last pass; a pass far off the grid (the first, a pause, a new
    // rate) starts it anew.
    double instant = now;
    if (interval > 0 && std::isfinite(lastPassInstant_)) {
        // With an interval of 0.020, a last instant of 10.000 and now at 10.043, two steps give
        // 10.040, which is used. At 10.005 the minimum of one step gives 10.020, more than half a
        // step away, so 10.005 is used and later steps count from there.
        const double steps = std::max(1.0, std::round((now - lastPassInstant_) / interval));
        const double onGrid = lastPassInstant_ + steps * interval;
        if (std::fabs(onGrid - now) < 0.5 * interval) instant = onGrid;
    }
    return lastPassInstant_ = instant;
}

void Canvas::prefetchMovieFrames(double instant) {
    std::vector<Layer*> movies;
    for (auto it = layerArray_->array().rbegin(); it != layerArray_->array().rend(); ++it)
        if ((*it)->fetchesMovieFrames()) movies.push_back(it->get());
    // One movie gains nothing from another thread: it fetches in its own pass.
    if (movies.size() < 2) return;
    // Made at the first pass with two or more movies, then kept for later passes.
    fetchWorkers_.setIfEmpty([&] { return std::make_shared<gl::ContextWorkers>(sharedContext_); });
    // A copy: a tear-down that drops the pool while this pass runs leaves it to this thread.
    const std::shared_ptr<gl::ContextWorkers> workers = fetchWorkers_.get();
    if (workers)
        workers->run(movies.size(), [&movies, instant](size_t i) {
            // Each task takes the hold itself, so a movie fetched on a worker reads the same
            // instant as the pass. run() must not return before its tasks end, as they use the
            // local list by reference.
            KXGLKitClock::FrameInstant held(instant);
            movies[i]->prefetchSourceFrame();
        });
}

void Canvas::renderUpkeep() {
    renderservices::controlTick();
    renderservices::windowInputs();
    renderservices::spriteDrawPass();
    renderservices::captureInputsToTaps();
    renderservices::blackmagicInputs();
    // Walks a copy, whose references keep the layers alive, so the array is not locked while they
    // work.
    for (const auto& layer : layerArray_->lockCreateArrayCopy()) layer->renderUpkeep();
    renderservices::compositionPlugins();
    renderservices::inspectorRender();
}

std::map<std::string, Ref<LayerTimingDescriptor>> Canvas::assembleTimingDescriptors() {
    std::map<std::string, Ref<LayerTimingDescriptor>> dict;
    // A copy, so the caller's figures do not change when the next frame is timed.
    dict["Canvas"] = timingDescriptor_->copy();
    layerArray_->lockForEach([&](const Ref<Layer>& layer) { layer->addTimingDescriptorToDict(dict); });
    return dict;
}

RenderPass Canvas::renderPass() const {
    RenderPass pass;
    pass.context = sharedContext_;
    pass.pool = bufferPool_;
    pass.canvasSize = size();
    pass.masterOpacity = masterOpacity();
    // Seconds on a steady clock with an arbitrary start: usable for differences between passes,
    // not as a time of day.
    pass.time = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    pass.applyFXToDuplicateFrames = applyFXToDuplicateFrames();
    return pass;
}

gfx::Size Canvas::size() const {
    std::lock_guard lock(sizeLock_);
    return canvasSize_;
}

void Canvas::setCanvasSize(gfx::Size newSize) {
    if (!validSize(newSize)) return;
    {
        std::lock_guard lock(sizeLock_);
        // Setting the same size again does nothing. This also ends the round trip if
        // _setRenderSize() below leads back here through the size setter given to the controller
        // in init().
        if (canvasSize_ == newSize) return;
        canvasSize_ = newSize;
    }
    // The size lock is released by now, so the controller, the layers and the observers can call
    // size() without a deadlock.
    if (groupController_) groupController_->_setRenderSize(newSize);
    layerArray_->lockForEach([&](const Ref<Layer>& layer) { layer->setLastCanvasSize(newSize); });
    NotificationCenter::defaultCenter().post(kCanvasSizeChangedNotification, selfRef<Object>());
}

void Canvas::setMasterOpacity(double opacity) {
    // NaN or infinity is ignored and the old value stays; stored, it would spread through the
    // product in masterOpacity().
    if (!std::isfinite(opacity)) return;
    masterOpacity_.set(opacity);
}

double Canvas::masterOpacity() const {
    double value = masterOpacity_.get();
    // The fade scales only the returned value: a stored 0.8 with a factor of 0.5 reads as 0.4, and
    // as 0.8 again once the fade is over.
    if (fadeSnapshot()) value *= renderservices::presetFadeFactor();
    return value;
}
