#include "app/render/panels/LayerSrcTab.h"

#include <cmath>

#include "app/render/layers/Layer.h"
#include "platform/ui/View.h"

JEXO_DEFINE_LAYER_TAB_INSPECTOR(LayerSrcControllerInspector)

Ref<LayerSrcTab> LayerSrcTab::initWithLayer(const Ref<Layer>& layer) {
    if (!layer) return nullptr;
    Ref<LayerSrcTab> tab = makePanel<LayerSrcTab>(layer);
    tab->updateControllerTabTitle();
    tab->refreshFromModel();
    return tab;
}

Ref<LayerSrcController> LayerSrcTab::controller() const {
    Ref<Layer> l = layer();
    return l ? l->srcController() : nullptr;
}

void LayerSrcTab::updateControllerTabTitle() {
    Ref<LayerSrcController> src = controller();
    const std::string title = src ? src->controllerTabTitle() : std::string();
    setControllerTabTitle(title.empty() ? layerNameOr("???") + " Source" : title);
}

void LayerSrcTab::refreshFromModel() {
    if (Ref<Layer> l = layer()) sizeFields.show(l->layerSize());
}

void LayerSrcTab::sizeFieldUsed() {
    Ref<LayerSrcController> src = controller();
    Ref<Layer> l = layer();
    if (deleted() || !src || !l) return;
    sizeFields.apply([&](const std::string& w, const std::string& h) { src->sizeFieldsUsed(w, h); },
                     [&] { return l->layerSize(); });
}

void LayerSrcTab::fpsFieldUsed() {
    Ref<LayerSrcController> src = controller();
    if (!deleted() && src) src->rateFieldUsed(fpsField->stringValue());
}
