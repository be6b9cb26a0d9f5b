#include "app/render/canvas/CanvasControl.h"

#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/controllers/LayerSrcController.h"

namespace canvascontrol {

void start() {
    Canvas::initialize();
    Canvas::setDisplayDrivenRenderer(false);
    loadDisplays({});
}

void loadDisplays(const std::vector<Ref<CanvasDisplayPtr>>& displays) {
    if (Ref<Canvas> canvas = Canvas::mainCanvas()) canvas->loadDisplayArray(displays);
}

void stop() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    if (!canvas) return;
    canvas->loadDisplayArray({});
    if (const Ref<RenderThread>& render = canvas->canvasRenderThread()) render->pause();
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
    const gfx::Size size = canvas->size();
    layer->srcController()->setFilePlayer(ColorFrameSource::makeTestPattern(size));
    layer->setLayerSize(size);
    layer->setLayerName(canvas->generateUniqueLayerName());
    canvas->insertLayers({layer}, 0, nullptr);
    return layer;
}

}  // namespace canvascontrol
