#pragma once
// The "DMX Fixtures" plug-in: a panel with the fixture's modes pop-up and one control per
// channel description of the chosen mode; its controller's definition is written into the DMX
// outputs on every send pass. Inspecting the plug-in inspects its fixture definition. Main
// thread.

#include "app/devices/DMXFixturesController.h"
#include "app/plugins/base/KXPlugin.h"

class PopUpButtonUIObjectControl;

class DMXFixturesPlugin : public KXPlugin {
    friend struct ::ObjectFactory;

public:
    static Ref<DMXFixturesPlugin> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setInspected(bool inspected) override;

    const Ref<DMXFixturesController>& fixturesController() const { return controller_; }
    // The window's views: the modes pop-up and one view per control, top to bottom.
    const Ref<PopUpButtonUIObjectControl>& modesPopUp() const { return modesPopUp_; }
    std::vector<Ref<ui::View>> controlViews() const { return controlViews_; }
    // Lays the control views out again from the controller's controls.
    void rebuildControlViews();
    void setContent(const Ref<ui::View>& content) { content_ = content; }

protected:
    DMXFixturesPlugin() = default;

private:
    Ref<DMXFixturesController> controller_;
    Ref<ui::View> content_;
    Ref<PopUpButtonUIObjectControl> modesPopUp_;
    std::vector<Ref<ui::View>> controlViews_;
};
