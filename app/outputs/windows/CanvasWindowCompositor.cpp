#include "app/outputs/windows/CanvasWindowCompositor.h"

#include "app/render/canvas/Canvas.h"

Ref<CanvasWindowCompositor> CanvasWindowCompositor::make() {
    auto compositor = makeObject<CanvasWindowCompositor>();
    compositor->setTopLevelCompositor(true);
    return compositor;
}

Ref<KXFrame> CanvasWindowCompositor::allocFrameOfCanvasLayers() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    if (!canvas || objectDeleted()) return nullptr;
    const RenderPass pass = canvas->renderPass();
    return allocAndRenderFrameForCompositeeProtocolArray(pass, canvas->layerArray(), pass.canvasSize, nullptr);
}
