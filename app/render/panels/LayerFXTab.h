#pragma once
// A layer's effects tab as a panel: the effects list to add from (the image filters made for
// video) and the strip of the chain's local presets above the layer's effect chain, whose
// stacked effect views it shows. Main thread.

#include <string>
#include <vector>

#include "app/render/panels/LayerWinUIController.h"
#include "platform/ui/PopUpButton.h"

class Canvas;
class LayerFXController;
class LocalPresetUIObjectControl;
class VidFXScrollView;
class PopUpButtonUIObjectControl;
class ButtonUIObjectControl;

JEXO_LAYER_TAB_INSPECTOR(LayerFXControllerInspector)

class LayerFXTab : public LayerWinUIController {
public:
    static Ref<LayerFXTab> initWithLayer(const Ref<Layer>& layer);
    // The canvas's master effects ("Canvas/Main Output FX"); nullptr without a canvas.
    static Ref<LayerFXTab> initForCanvas(const Ref<Canvas>& canvas);
    Ref<InspectorObject> inspectorInstance() const override { return LayerFXControllerInspector::sharedInspector(); }
    void updateControllerTabTitle() override;
    std::string controllerWindowTitle() const override;
    Ref<LayerFXController> controller() const;

    // The effects the list offers, by filter name, in the list's order (after its title item).
    static std::vector<std::string> listedEffectNames();
    // Appends the effect of that filter to the chain; false when none can be made.
    bool addEffectNamed(const std::string& filterName);

    // Outlets.
    Ref<ui::PopUpButton> effectListPopUpButton;
    // The asset library's effects and saved chains (choosing one appends it), and the buttons
    // that save the chain as an asset and show the assets.
    Ref<PopUpButtonUIObjectControl> assetPopUpControl;
    Ref<ButtonUIObjectControl> saveAssetControl, showAssetsControl;
    std::vector<std::string> effectListNames;  // the filter of each item after the title
    Ref<VidFXScrollView> chainScrollView;
    // The strip of the chain's local presets.
    Ref<LocalPresetUIObjectControl> presetStrip;
    void effectListUsed();

protected:
    // canvasController: the canvas's master effects, for the canvas's tab (no layer).
    explicit LayerFXTab(const Ref<Layer>& layer, const Ref<LayerFXController>& canvasController = nullptr)
        : LayerWinUIController(layer), canvasController_(canvasController) {}
    friend struct ::ObjectFactory;
    std::string controlsKind() const override { return "FX"; }

private:
    WeakRef<LayerFXController> canvasController_;
};
