/*
 * Runs the effects tab for either a layer or the canvas. One tab class serves both: the canvas's
 * tab has no layer and holds its controller weakly, while a layer's tab goes through its layer,
 * and the other methods rely on controller() to choose. Picking from the list leads through
 * effectListUsed to addEffectNamed, which appends to the chain.
 */
#include "app/render/panels/LayerFXTab.h"

#include "app/effects/factory/VidFXChainManager.h"
#include "app/effects/views/VidFXScrollView.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/layers/Layer.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/Log.h"

JEXO_DEFINE_LAYER_TAB_INSPECTOR(LayerFXControllerInspector)

Ref<LayerFXTab> LayerFXTab::initWithLayer(const Ref<Layer>& layer) {
    if (!layer) return nullptr;
    Ref<LayerFXTab> tab = makePanel<LayerFXTab>(layer);
    tab->updateControllerTabTitle();
    return tab;
}

Ref<LayerFXTab> LayerFXTab::initForCanvas(const Ref<Canvas>& canvas) {
    if (!canvas || !canvas->fxController()) return nullptr;
    Ref<LayerFXTab> tab = makePanel<LayerFXTab>(nullptr, canvas->fxController());
    tab->updateControllerTabTitle();
    return tab;
}

Ref<LayerFXController> LayerFXTab::controller() const {
    // The canvas's controller comes first; for a layer's tab this weak reference is empty, so the
    // layer decides.
    if (Ref<LayerFXController> canvas = canvasController_.lock()) return canvas;
    Ref<Layer> l = layer();
    return l ? l->fxController() : nullptr;
}

void LayerFXTab::updateControllerTabTitle() {
    Ref<LayerFXController> canvas = canvasController_.lock();
    setControllerTabTitle(canvas ? canvas->controllerTabTitle() : layerNameOr("???") + " FX");
}

// Adds the name of the last effect chain, as in "Layer 1 FX: Blur"; with no such name the plain
// tab title is used.
std::string LayerFXTab::controllerWindowTitle() const {
    Ref<LayerFXController> fx = controller();
    const std::string last = fx ? fx->lastFXChainName() : std::string();
    return last.empty() ? controllerTabTitle() : controllerTabTitle() + ": " + last;
}

std::vector<std::string> LayerFXTab::listedEffectNames() { return CIFilter::filterNamesInCategory(kCICategoryVideo); }

bool LayerFXTab::addEffectNamed(const std::string& filterName) {
    Ref<LayerFXController> fx = controller();
    if (deleted() || !fx || !fx->chain()) return false;
    // The effect is made from a small snapshot dictionary, with the filter's name as its
    // resourcePath. When none can be made, the chain stays as it was.
    Ref<VidFXObject> effect = VidFXChainManager::mainManager()->allocEffectFromSnap(
        Value::dictionary({{"className", "CIFXObject"}, {"resourcePath", filterName}}));
    if (!effect) return false;
    fx->chain()->addObject(effect);
    if (chainScrollView) chainScrollView->scrollToShowLastElement();
    return true;
}

void LayerFXTab::effectListUsed() {
    if (!effectListPopUpButton) return;
    // Menu items are one ahead of effectListNames: item 3 adds the name at position 2. The upper
    // bound covers a menu longer than the names.
    const long index = effectListPopUpButton->indexOfSelectedItem();
    // Item 0 is the list's title; the list goes back to it.
    if (index >= 1 && size_t(index) <= effectListNames.size()) addEffectNamed(effectListNames[size_t(index) - 1]);
    effectListPopUpButton->selectItemAtIndex(0);
}
