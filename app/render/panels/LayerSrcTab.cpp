/*
 * Keeps a layer's source tab and its source controller in step. A refresher hooked up at creation
 * carries the controller's changes to the title and then the fields, while typed texts go the
 * other way, as strings, to the controller. The controller is looked up through the layer on each
 * use, so the methods allow for either being gone.
 */
#include "app/render/panels/LayerSrcTab.h"

#include <cmath>

#include "app/render/layers/Layer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/View.h"

JEXO_DEFINE_LAYER_TAB_INSPECTOR(LayerSrcControllerInspector)

Ref<LayerSrcTab> LayerSrcTab::initWithLayer(const Ref<Layer>& layer) {
    if (!layer) return nullptr;
    Ref<LayerSrcTab> tab = makePanel<LayerSrcTab>(layer);
    if (Ref<LayerSrcController> src = tab->controller()) {
        WeakRef<LayerSrcTab> weak = tab;
        // The refresh may run after the tab has gone, so both lambdas hold it weakly and test it
        // again when they run.
        src->setPanelRefresher([weak] {
            dispatch::asyncMainOrNow([weak] {
                Ref<LayerSrcTab> t = weak.lock();
                if (!t || t->deleted()) return;
                t->updateControllerTabTitle();
                t->refreshFromModel();
            });
        });
    }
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
    // The controller renews its own title first, since the next line reads it.
    if (src) src->updateControllerTabTitle();
    const std::string title = src ? src->controllerTabTitle() : std::string();
    setControllerTabTitle(title.empty() ? layerNameOr("???") + " Source" : title);
}

std::string LayerSrcTab::controllerWindowTitle() const {
    Ref<LayerSrcController> src = controller();
    return src ? src->controllerWindowTitle() : controllerTabTitle();
}

void LayerSrcTab::refreshFromModel() {
    Ref<Layer> l = layer();
    Ref<LayerSrcController> src = controller();
    // The size comes from the layer, so it shows even without a source controller.
    if (l) sizeFields.show(l->layerSize());
    if (!src) return;
    const LayerSrcController::EditableFields editable = src->editableFields();
    for (const Ref<ui::TextField>& f : {sizeFields.width, sizeFields.height})
        if (f) f->setEnabled(editable.size);
    if (!fpsField) return;
    fpsField->setEnabled(editable.fps);
    // Without a file player the field keeps the rate it last showed.
    if (Ref<LayerFrameSource> source = src->filePlayer()) fpsField->setDoubleValue(source->playerFPS());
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
