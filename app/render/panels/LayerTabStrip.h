#pragma once
// The workspace inspector's head over a layer's tabs shown in their inspectors: the layer's name
// in its title bar, a tab strip with one tab per inspected tab (a click brings that tab's pane
// into view, opened again when it was collapsed, the strip staying above it while both fit) and a button that moves the tabs into their
// window. Inspects a LayerPanels; one for the process, in the workspace chain. Main thread.

#include <string>
#include <vector>

#include "app/foundation/inspectors/InspectorObject.h"

class KXNSTabView;
class LayerPanels;
class LayerWinUIController;
class ButtonUIObject;
class ButtonUIObjectControl;
namespace ui {
class View;
}

class LayerTabStripInspector : public InspectorObject {
public:
    static Ref<LayerTabStripInspector> sharedInspector();

    bool refresh() override;
    Ref<LayerPanels> panels() const;
    // The tabs the strip offers, in order, and their labels ("Source", "FX", ...).
    std::vector<Ref<LayerWinUIController>> shownTabs() const { return tabs_; }
    std::vector<std::string> labels() const;
    const Ref<KXNSTabView>& tabView() const { return tabView_; }
    const Ref<ButtonUIObjectControl>& windowButton() const { return windowButton_; }
    // The strip's choice (also a click on the tab chosen already): the tab's pane, expanded,
    // scrolled into view under the strip while both fit.
    void showTab(long index);
    void windowButtonUsed();

protected:
    LayerTabStripInspector() = default;
    friend struct ::ObjectFactory;

private:
    void buildViews();
    void rebuildStrip(const std::vector<std::string>& labels);

    Ref<ui::View> stripHolder_;
    Ref<KXNSTabView> tabView_;
    Ref<ButtonUIObject> windowModel_;
    Ref<ButtonUIObjectControl> windowButton_;
    std::vector<Ref<LayerWinUIController>> tabs_;
    std::vector<std::string> labels_;
};
