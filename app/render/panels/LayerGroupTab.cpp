#include "app/render/panels/LayerGroupTab.h"

#include "app/render/layers/Layer.h"

JEXO_DEFINE_LAYER_TAB_INSPECTOR(LayerGroupControllerInspector)

Ref<LayerGroupTab> LayerGroupTab::initWithLayer(const Ref<Layer>& layer) {
    if (!layer || !layer->groupController()) return nullptr;
    Ref<LayerGroupTab> tab = makePanel<LayerGroupTab>(layer);
    tab->updateControllerTabTitle();
    tab->refreshFromModel();
    return tab;
}

Ref<LayerGroupController> LayerGroupTab::controller() const {
    Ref<Layer> l = layer();
    return l ? l->groupController() : nullptr;
}

void LayerGroupTab::updateControllerTabTitle() { setControllerTabTitle(layerNameOr("???") + " Group Controls"); }

void LayerGroupTab::refreshFromModel() {
    if (Ref<LayerGroupController> group = controller()) sizeFields.show(group->renderSize());
}

void LayerGroupTab::sizeFieldUsed() {
    Ref<LayerGroupController> group = controller();
    if (deleted() || !group) return;
    sizeFields.apply([&](const std::string& w, const std::string& h) { group->sizeFieldsUsed(w, h); },
                     [&] { return group->renderSize(); });
}
