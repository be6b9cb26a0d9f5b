/*
 * Renders the current canvas's layers into a frame for one window, taking the render pass, layers
 * and editor from the shared render context at each call, so it keeps no canvas state between
 * frames.
 */
#include "app/outputs/windows/CanvasWindowCompositor.h"

#include "app/render/controllers/LayerGroupController.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"

Ref<CanvasWindowCompositor> CanvasWindowCompositor::make() {
    auto compositor = makeObject<CanvasWindowCompositor>();
    // A top-level compositor puts the master fade into its frame, so the view must not fade it
    // again.
    compositor->setTopLevelCompositor(true);
    return compositor;
}

Ref<KXFrame> CanvasWindowCompositor::allocFrameOfCanvasLayers() {
    Ref<RenderContext> canvas = RenderContext::current();
    if (!canvas || objectDeleted()) return nullptr;
    const RenderPass pass = canvas->renderPass();
    // While the canvas shows its handles, they are drawn on the windows as well.
    const Ref<LayerGroupController>& group = canvas->groupController();
    Ref<Object> editor = group && group->showHandles() ? group->canvasSpriteManager() : nullptr;
    return allocAndRenderFrameForCompositeeProtocolArray(pass, canvas->layerArray(), pass.canvasSize, editor);
}
