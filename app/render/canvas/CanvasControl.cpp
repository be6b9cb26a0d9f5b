/*
 * Forwards the requests of the shell and the output setup to the canvas singleton, which is looked
 * up afresh on each call, so nothing here holds on to the canvas. start has to come first, because
 * it makes the singleton; before that the lookups give null, an empty string or a null Value. The
 * only state kept here is a weak pointer to the master fader, guarded by its own mutex and
 * independent of the canvas.
 */
#include "app/render/canvas/CanvasControl.h"

#include <mutex>

#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/uiobjects/slider/SliderUIObject.h"

namespace canvascontrol {

void start() {
    // The singleton must exist before it is looked up, and rendering must be resumed before
    // displays are loaded, because a canvas that was stopped refuses them. The resume matters on a
    // second start, when the old canvas is used again.
    Canvas::initialize();
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->resumeRendering();
    loadDisplays({});
}

void loadDisplays(const std::vector<Ref<CanvasDisplayPtr>>& displays) {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->loadDisplayArray(displays);
}

void stop() {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->stopRendering();
}

void updateFileAttributes() {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->updateFileAttributes();
}

void newProject() {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->newProject();
}

Ref<Layer> addTestPatternLayer() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    if (!canvas) return nullptr;
    Ref<Layer> layer = Layer::create();
    // The size is read once, so the pattern and the layer agree even if the canvas is resized
    // meanwhile.
    const gfx::Size size = canvas->size();
    layer->srcController()->replaceFilePlayer(ColorFrameSource::makeTestPattern(size));
    layer->setLayerSize(size);
    layer->setLayerName(canvas->generateUniqueLayerName());
    // Index 0 without a group is the front-most place of the top level.
    canvas->insertLayers({layer}, 0, nullptr);
    return layer;
}

void insertLayers(const std::vector<Ref<Layer>>& layers, long index, const Ref<Layer>& inLayer) {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->insertLayers(layers, index, inLayer);
}

void deleteLayer(const Ref<Layer>& layer) {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->deleteLayer(layer);
}

void deleteAllLayers() {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->deleteAllLayers();
}

std::string uniqueLayerName() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    return canvas ? canvas->generateUniqueLayerName() : std::string();
}

std::string uniqueGroupName() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    return canvas ? canvas->generateUniqueGroupName() : std::string();
}

void setMasterOpacity(double opacity) {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->setMasterOpacity(opacity);
}

void setFadeSnapshot(bool flag) {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->setFadeSnapshot(flag);
}

Value createSnapshot() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    return canvas ? canvas->createSnapshot() : Value();
}

void loadSnapshot(const Value& snap) {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->loadSnapshot(snap);
}

void removeMasterEffects() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    if (canvas && canvas->fxController()) canvas->fxController()->removeAllEffects();
}

Ref<LayerFXController> masterEffects() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    return canvas ? canvas->fxController() : nullptr;
}

namespace {
std::mutex gMasterFaderLock;
// Weak, so this registration does not keep the fader alive after its owner lets it go.
WeakRef<SliderUIObject> gMasterFader;
}  // namespace

void setMasterFader(const Ref<SliderUIObject>& fader) {
    std::lock_guard guard(gMasterFaderLock);
    gMasterFader = fader;
}

Ref<SliderUIObject> masterFader() {
    std::lock_guard guard(gMasterFaderLock);
    // The strong reference is taken under the lock and keeps the fader alive while the caller uses
    // it.
    return gMasterFader.lock();
}

}  // namespace canvascontrol
