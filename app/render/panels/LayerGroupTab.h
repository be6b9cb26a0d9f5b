#pragma once
// A group layer's group tab as a panel: the render size its sub-layers composite at, typed
// into its fields (the group controller checks the texts). Main thread.

#include "app/render/panels/LayerWinUIController.h"
#include "platform/ui/TextField.h"

class LayerGroupController;

JEXO_LAYER_TAB_INSPECTOR(LayerGroupControllerInspector)

class LayerGroupTab : public LayerWinUIController {
public:
    // nullptr for a layer that is no group.
    static Ref<LayerGroupTab> initWithLayer(const Ref<Layer>& layer);
    Ref<InspectorObject> inspectorInstance() const override { return LayerGroupControllerInspector::sharedInspector(); }
    // "<layer> Group Controls".
    void updateControllerTabTitle() override;
    void refreshFromModel() override;
    Ref<LayerGroupController> controller() const;

    // Outlets.
    RenderSizeFields sizeFields;
    void sizeFieldUsed();

protected:
    using LayerWinUIController::LayerWinUIController;
    friend struct ::ObjectFactory;
};
