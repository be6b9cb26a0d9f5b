#pragma once
// The workspace inspector: the pane of the workspace window, six tabs for the project's
// sections (media files and pages, video inputs, assets, workspace presets, layers, plug-ins).
// It lives in the workspace chain, remembers a panel height per tab (keeping the panel's top
// edge when the tab changes) and saves its tab view under "WITabView" at termination. The
// sections fill their tabs as their subsystems arrive. Main thread.

#include <string>

#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/NotificationCenter.h"

class KXNSTabView;
class Layer;
class ProjLayers;
class ProjPresets;

class WorkspaceInspector : public InspectorObject {
    friend struct ::ObjectFactory;

public:
    static constexpr int kTabCount = 6;
    static constexpr int kPresetsTab = 3;
    static constexpr int kLayersTab = 4;
    static constexpr const char* kTabIdentifiers[kTabCount] = {"Files",   "Vid In", "Assets",
                                                               "Presets", "Layers", "Plugins"};

    // Makes the singleton once, registers it and puts it first in the workspace chain.
    static void initialize();
    static Ref<WorkspaceInspector> mainInstance();
    // Drops the singleton (the application's teardown).
    static void tearDown();
    // Brings the window forward on the "Assets" tab (the video-effect assets).
    bool makeVisibleAndPresentVidFX() { return makeVisibleOnTab("Assets"); }

    void awakeFromNib() override;
    const Ref<KXNSTabView>& tabView() const { return tabView_; }
    void setTabView(const Ref<KXNSTabView>& v) { tabView_ = v; }
    // The layer list of the "Layers" tab.
    const Ref<ProjLayers>& projLayers() const { return projLayers_; }
    void setProjLayers(const Ref<ProjLayers>& layers) { projLayers_ = layers; }
    // The workspace presets of the "Presets" tab.
    const Ref<ProjPresets>& projPresets() const { return projPresets_; }
    void setProjPresets(const Ref<ProjPresets>& presets) { projPresets_ = presets; }

    void tabViewUsed(Object* sender);
    void tabViewUsed(Object* sender, bool forceWindowOpen);
    void _userResizedObjectView() override;
    // The inspector's own description, then its tab view's and sections' under it.
    void setUIItemDescription(const std::string& description) override;
    int rememberedHeight(int tab) const;
    bool refresh() override;

    // Brings the window forward on the tab with that identifier; false without a window.
    bool makeVisibleOnTab(const std::string& identifier);
    void makeVisibleAndInspectCanvas();
    // Bring the window forward on the origin's tab and select the named origin there: a layer
    // on "Layers" (selected in the layer list and kept as selectedLayer()), a plug-in in the
    // plug-in list on "Plugins". The live inputs only bring "Vid In" forward: that tab has no
    // section yet.
    void makeVisibleAndInspectLayerNamed(const std::string& name);
    void makeVisibleAndInspectPluginNamed(const std::string& name);
    void makeVisibleAndInspectCaptureInputNamed(const std::string& name);
    void makeVisibleAndInspectBMVideoInputNamed(const std::string& name);
    void makeVisibleAndInspectDisplayNamed(const std::string& name);
    void makeVisibleAndInspectWindowNamed(const std::string& name);
    void makeVisibleAndInspectNDINamed(const std::string& name);
    Ref<Layer> selectedLayer() const { return selectedLayer_.lock(); }

    void presetDoneNotification();
    // The project's title, right-justified in the pane's header.
    void showProjectTitle(const std::string& title);
    void applicationWillTerminateNotification();

protected:
    WorkspaceInspector() = default;

private:
    void init();

    Ref<KXNSTabView> tabView_;
    Ref<ProjLayers> projLayers_;
    Ref<ProjPresets> projPresets_;
    std::vector<int> tabHeights_;
    mutable std::mutex heightLock_;
    NotificationToken presetToken_, titleToken_;
    WeakRef<Layer> selectedLayer_;
    int shownTab_ = -1;  // the tab the last tabViewUsed showed
};
