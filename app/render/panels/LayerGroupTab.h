#pragma once
// A group layer's group tab as a panel: the render size its sub-layers composite at, typed
// into its fields (the group controller checks the texts), and the editor view of its
// sub-layers' corner pins with its zoom buttons. The canvas's own group tab also sets the
// canvas's render rate and has the switch that shows the handles on the output windows. Main
// thread.

#include "app/render/panels/LayerWinUIController.h"
#include "platform/ui/TextField.h"

class ButtonUIObjectControl;

class Canvas;
class LayerGroupController;

JEXO_LAYER_TAB_INSPECTOR(LayerGroupControllerInspector)

class LayerGroupTab : public LayerWinUIController {
public:
    // nullptr for a layer that is no group.
    static Ref<LayerGroupTab> initWithLayer(const Ref<Layer>& layer);
    // The canvas's tab ("Canvas/Main Output controls"): size and rate; nullptr without a canvas.
    static Ref<LayerGroupTab> initForCanvas(const Ref<Canvas>& canvas);
    Ref<InspectorObject> inspectorInstance() const override { return LayerGroupControllerInspector::sharedInspector(); }
    // "<layer> Group Controls", or the canvas controller's title.
    void updateControllerTabTitle() override;
    void refreshFromModel() override;
    Ref<LayerGroupController> controller() const;
    bool isCanvasTab() const { return !canvasController_.expired(); }

    // Outlets.
    RenderSizeFields sizeFields;
    Ref<ui::TextField> rateField;                  // the canvas's tab only
    Ref<ui::TextField> showHandlesLabel;           // the canvas's tab only
    Ref<ButtonUIObjectControl> showHandlesToggle;  // the canvas's tab only
    Ref<ButtonUIObjectControl> zoomInButton, zoomOutButton;
    Ref<ui::View> sublayerSpriteView;  // the group controller's, nullptr when none is made
    void sizeFieldUsed();
    void rateFieldUsed();

protected:
    // canvasController: the canvas's own controller, for the canvas's tab (no layer).
    explicit LayerGroupTab(const Ref<Layer>& layer, const Ref<LayerGroupController>& canvasController = nullptr)
        : LayerWinUIController(layer), canvasController_(canvasController) {}
    friend struct ::ObjectFactory;
    std::string controlsKind() const override { return "Group"; }

private:
    WeakRef<LayerGroupController> canvasController_;
};
