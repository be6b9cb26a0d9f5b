#pragma once
// The tabbed panels of one layer (source, group for a group layer, effects, composition), made
// on first use and kept while the layer lives, and the canvas's own (its group tab with size and
// rate, its master effects). They open together in a drag-tab window, or show in their
// inspectors while they are in no window. Main thread.

#include <vector>

#include "app/render/panels/CompositeeTab.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/render/panels/LayerGroupTab.h"
#include "app/render/panels/LayerSrcTab.h"
#include "platform/foundation/NotificationCenter.h"

class LayerPanels : public Object {
public:
    // The layer's panels (made the first time); nullptr for no layer or a deleted one.
    static Ref<LayerPanels> panelsForLayer(const Ref<Layer>& layer);
    // The panels of a layer when made, else nullptr.
    static Ref<LayerPanels> existingPanelsForLayer(const Layer* layer);
    // The main canvas's group and effects tabs (made the first time); nullptr without a canvas.
    static Ref<LayerPanels> panelsForCanvas();
    // The main canvas's tabs when made for the canvas there is now, else nullptr.
    static Ref<LayerPanels> existingPanelsForCanvas();

    const Ref<LayerSrcTab>& srcTab() const { return srcTab_; }
    const Ref<LayerGroupTab>& groupTab() const { return groupTab_; }
    const Ref<LayerFXTab>& fxTab() const { return fxTab_; }
    const Ref<CompositeeTab>& compositeeTab() const { return compositeeTab_; }
    // Source, group (when there is one), effects, composition.
    std::vector<Ref<LayerWinUIController>> tabs() const;

    // The panels that are in no window move, in order, into one new window, which comes to the
    // front with the first of them selected; a window that holds one of them already comes to
    // the front. Answers the window.
    Ref<DragTabWindow> openInWindow();
    // Shows each panel that is in no window in its inspector.
    void inspect();
    // The inspection of a selected layer: each tab class's inspector shows that layer's tab when
    // the tab is in no window, and empties otherwise (also for no layer, or a plain layer's
    // group inspector); the strip and the shown tabs follow the workspace's own pane. Answers
    // the layer's panels (nullptr for none).
    // A selected layer's tabs that are in windows come into view first: each window holding some
    // of them shows the one of them it ranks first.
    static Ref<LayerPanels> inspectOnly(const Ref<Layer>& layer);
    void selectWindowTabs();
    // The same for the canvas: its group and effects tabs, the group tab brought into view; the
    // source and composition inspectors empty.
    static Ref<LayerPanels> inspectCanvasOnly();
    void updateTabTitles();
    void prepareToBeDeleted() override;

protected:
    LayerPanels() = default;
    friend struct ::ObjectFactory;

private:
    static Ref<LayerPanels> inspectPanelsOnly(const Ref<LayerPanels>& panels);

    Ref<LayerSrcTab> srcTab_;
    Ref<LayerGroupTab> groupTab_;
    Ref<LayerFXTab> fxTab_;
    Ref<CompositeeTab> compositeeTab_;
    NotificationToken deletedToken_, layersChangedToken_;
};
