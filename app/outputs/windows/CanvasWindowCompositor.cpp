#include "app/outputs/windows/CanvasWindowCompositor.h"

#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/LayerGroupController.h"

Ref<CanvasWindowCompositor> CanvasWindowCompositor::make() {
    auto compositor = makeObject<CanvasWindowCompositor>();
    compositor->setTopLevelCompositor(true);
    return compositor;
}

Ref<KXFrame> CanvasWindowCompositor::allocFrameOfCanvasLayers() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    if (!canvas || objectDeleted()) return nullptr;
    const RenderPass pass = canvas->renderPass();
    // While the canvas shows its handles, they are drawn on the windows as well.
    const Ref<LayerGroupController>& group = canvas->groupController();
    Ref<Object> editor = group && group->showHandles() ? group->canvasSpriteManager() : nullptr;
    return allocAndRenderFrameForCompositeeProtocolArray(pass, canvas->layerArray(), pass.canvasSize, editor);
}
