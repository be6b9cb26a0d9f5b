#pragma once
// The "DMX Fixtures" plug-in: a panel with the local preset strip along the top, the fixture's
// modes pop-up under it and the controller's UI builder (one item per channel description of
// the chosen mode) below; its controller's definition is written into the DMX outputs on every
// send pass. Inspecting the plug-in inspects its fixture definition. Main thread.

#include "app/devices/DMXFixturesController.h"
#include "app/plugins/base/KXPlugin.h"

class LocalPresetUIObjectControl;
class PopUpButtonUIObjectControl;
class UIBuilderView;

class DMXFixturesPlugin : public KXPlugin {
    friend struct ::ObjectFactory;

public:
    static Ref<DMXFixturesPlugin> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;

    const Ref<DMXFixturesController>& fixturesController() const { return controller_; }
    // The window's views: the modes pop-up, the panel's view and the preset strip.
    const Ref<PopUpButtonUIObjectControl>& modesPopUp() const { return modesPopUp_; }
    const Ref<UIBuilderView>& builderView() const { return builderView_; }
    const Ref<LocalPresetUIObjectControl>& presetStrip() const { return presetStrip_; }
    // The panel's item views, in its order.
    std::vector<Ref<ui::View>> controlViews() const;
    // The interface's outlets.
    void setPanelViews(Ref<PopUpButtonUIObjectControl> modes, Ref<UIBuilderView> builder,
                       Ref<LocalPresetUIObjectControl> strip);

protected:
    DMXFixturesPlugin();

private:
    Ref<DMXFixturesController> controller_;
    Ref<PopUpButtonUIObjectControl> modesPopUp_;
    Ref<UIBuilderView> builderView_;
    Ref<LocalPresetUIObjectControl> presetStrip_;
};
