/*
 * Builds the composition tab for a layer and titles it after that layer. The controller is looked
 * up through the layer at each call, so a tab without a layer answers nullptr.
 */
#include "app/render/panels/CompositeeTab.h"

#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/layers/Layer.h"

JEXO_DEFINE_LAYER_TAB_INSPECTOR(CompositeeControllerInspector)

Ref<CompositeeTab> CompositeeTab::initWithLayer(const Ref<Layer>& layer) {
    if (!layer) return nullptr;
    Ref<CompositeeTab> tab = makePanel<CompositeeTab>(layer);
    tab->updateControllerTabTitle();
    return tab;
}

Ref<CompositeeController> CompositeeTab::controller() const {
    Ref<Layer> l = layer();
    return l ? l->compController() : nullptr;
}

void CompositeeTab::updateControllerTabTitle() { setControllerTabTitle(layerNameOr("???") + " Composition"); }
