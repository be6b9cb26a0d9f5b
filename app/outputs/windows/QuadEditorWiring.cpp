#include "app/outputs/windows/QuadEditorWiring.h"

#include "app/outputs/editors/LayerQuadEditTarget.h"
#include "app/outputs/windows/QuadHandleOverlay.h"
#include "app/render/compositing/Compositor.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/layers/Layer.h"

namespace quadediting {
namespace {
LayerGroupController::GroupEditor makeGroupEditor(LayerGroupController& controller) {
    Ref<LayerGroupSpriteManager> manager = LayerGroupSpriteManager::make();
    manager->setTarget(std::make_shared<LayerQuadEditTarget>(controller.layer()));
    WeakRef<LayerGroupSpriteManager> weak = manager;
    return {manager, [weak] {
                if (auto m = weak.lock()) m->setSpritesNeedUpdate();
            }};
}

// On the render thread: lays the editor out for this frame's size when it can, then draws.
void drawQuadUI(const Ref<Object>& object, gfx::Size frameSize, const std::vector<Compositor::QuadUIInput>& inputs) {
    auto manager = std::dynamic_pointer_cast<LayerGroupSpriteManager>(object);
    if (!manager) return;
    manager->setLastGroupSize(frameSize);
    manager->tryUpdateSprites();
    std::vector<quadoverlay::Input> overlay;
    overlay.reserve(inputs.size());
    for (const auto& in : inputs) {
        auto* layer = dynamic_cast<Layer*>(in.input.get());
        const auto name = layer ? layer->layerName() : std::nullopt;
        if (!name) continue;  // only layers get handles
        overlay.push_back({*name, in.visible, quadoverlay::inspectedCorners(LayerQuadEditTarget::quadInUse(*layer))});
    }
    quadoverlay::drawQuadUI(manager.get(), overlay);
}
}  // namespace

QuadSpriteViewEditor::QuadSpriteViewEditor() : view_(CompositeeQuadSpriteView::initWithFrame({0, 0, 320, 240})) {}

QuadSpriteViewEditor::~QuadSpriteViewEditor() { view_->prepareToBeDeleted(); }

void install() {
    LayerGroupController::groupEditorMaker.install(makeGroupEditor);
    Compositor::quadUIDrawer.install(drawQuadUI);
    CompositeeController::quadEditorViewLoader.install([] { return std::make_shared<QuadSpriteViewEditor>(); });
}
}  // namespace quadediting
