#pragma once
// A layer's source tab as a panel: the render size and rate of the layer's source, typed into
// its fields (the source controller checks the texts), which are editable as the kind of source
// loaded allows. Its window's title names the item playing. Main thread.

#include "app/render/panels/LayerWinUIController.h"
#include "platform/ui/TextField.h"

class LayerSrcController;

JEXO_LAYER_TAB_INSPECTOR(LayerSrcControllerInspector)

class LayerSrcTab : public LayerWinUIController {
public:
    static Ref<LayerSrcTab> initWithLayer(const Ref<Layer>& layer);
    Ref<InspectorObject> inspectorInstance() const override { return LayerSrcControllerInspector::sharedInspector(); }
    // "<layer> Source" ("<layer> Src" while the source plays an item).
    void updateControllerTabTitle() override;
    std::string controllerWindowTitle() const override;
    // The size and rate of the source in the fields, and which of them may be edited.
    void refreshFromModel() override;
    Ref<LayerSrcController> controller() const;

    // Outlets.
    RenderSizeFields sizeFields;
    Ref<ui::TextField> fpsField;
    void sizeFieldUsed();
    void fpsFieldUsed();

protected:
    using LayerWinUIController::LayerWinUIController;
    friend struct ::ObjectFactory;
    std::string controlsKind() const override { return "Src"; }
};
