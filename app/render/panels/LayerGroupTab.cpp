/*
 * Shows and edits the render size of a group layer, or the size and rate of the canvas, through
 * one tab class. Typed texts go to the group controller, and the fields are then filled from the
 * model. The canvas's tab is made without a layer and holds its controller weakly.
 */
#include "app/render/panels/LayerGroupTab.h"

#include <cstdio>

#include "app/render/canvas/Canvas.h"
#include "app/render/layers/Layer.h"

JEXO_DEFINE_LAYER_TAB_INSPECTOR(LayerGroupControllerInspector)

Ref<LayerGroupTab> LayerGroupTab::initWithLayer(const Ref<Layer>& layer) {
    if (!layer || !layer->groupController()) return nullptr;
    Ref<LayerGroupTab> tab = makePanel<LayerGroupTab>(layer);
    tab->updateControllerTabTitle();
    tab->refreshFromModel();
    return tab;
}

Ref<LayerGroupTab> LayerGroupTab::initForCanvas(const Ref<Canvas>& canvas) {
    if (!canvas || !canvas->groupController()) return nullptr;
    Ref<LayerGroupTab> tab = makePanel<LayerGroupTab>(nullptr, canvas->groupController());
    tab->updateControllerTabTitle();
    tab->refreshFromModel();
    return tab;
}

Ref<LayerGroupController> LayerGroupTab::controller() const {
    if (Ref<LayerGroupController> canvas = canvasController_.lock()) return canvas;
    Ref<Layer> l = layer();
    return l ? l->groupController() : nullptr;
}

void LayerGroupTab::updateControllerTabTitle() {
    Ref<LayerGroupController> canvas = canvasController_.lock();
    setControllerTabTitle(canvas ? canvas->controllerTabTitle() : layerNameOr("???") + " Group Controls");
}

void LayerGroupTab::refreshFromModel() {
    Ref<LayerGroupController> group = controller();
    if (!group) return;
    sizeFields.show(group->renderSize());
    // The size is shown first, since a tab without a rate field stops here.
    if (!rateField) return;
    const double interval = group->renderInterval();
    char text[32];
    // The model keeps an interval, the field a rate: 0.04 s shows as "25", and an interval of 0
    // shows as "0" instead of dividing by it.
    std::snprintf(text, sizeof text, "%g", interval > 0 ? 1.0 / interval : 0.0);
    rateField->setStringValue(text);
}

void LayerGroupTab::sizeFieldUsed() {
    Ref<LayerGroupController> group = controller();
    if (deleted() || !group) return;
    // The second function reads the size back from the controller, so the fields can show what it
    // took.
    sizeFields.apply([&](const std::string& w, const std::string& h) { group->sizeFieldsUsed(w, h); },
                     [&] { return group->renderSize(); });
}

void LayerGroupTab::rateFieldUsed() {
    Ref<LayerGroupController> group = controller();
    if (deleted() || !group || !rateField) return;
    group->rateFieldUsed(rateField->stringValue());
    // Puts the controller's actual rate back into the field, whatever was typed.
    refreshFromModel();
}
