#pragma once
// The media bin plug-in: a panel with a clip grid of the project's media pages that triggers
// clips onto layers. Every live bin is listed (weakly, in creation order) in the class registry;
// creation, rename and deletion are announced. Its nodes lie below "/<plug-in name>".
//
// Made, named and torn down on the main thread; the registry may be read from any thread.

#include <string>
#include <vector>

#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/controls/KXNSSplitView.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/mediabin/MediaBrowserPagesController.h"
#include "app/plugins/mediabin/MediaBrowserSearchController.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

inline constexpr const char* kMediaBrowserCreatedNotification = "MediaBrowserCreatedNotification";
inline constexpr const char* kMediaBrowserRenamedNotification = "MediaBrowserRenamedNotification";
inline constexpr const char* kMediaBrowserDeletedNotification = "MediaBrowserDeletedNotification";

class MediaBrowser : public KXPlugin, public LocalPresetTargetProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaBrowser> create();
    static const Ref<MutNRLockArray<MediaBrowser>>& registry();
    static std::vector<std::string> mediaBrowsersNamesArray();
    // Files the application was asked to open join the end of the project's first media page,
    // where the bins show them; false without a page or files.
    static bool appendFilesToFirstPage(const std::vector<std::string>& paths);
    // Whether the lock screen is up (the shell installs it): pages are not removed meanwhile.
    static Hook<bool()> lockScreenActive;
    // Brings the workspace inspector's "Files" tab forward and selects the clips there (the
    // shell installs it); without it the clips go to the file inspector.
    static Hook<void(const std::vector<Ref<KXFile>>& clips)> inspectingFiles;
    // Brings the file browser window to the front (the shell installs it).
    static Hook<void()> openingFileBrowser;
    static void openFileBrowser();

    void awakeFromNib() override;
    void prepareToBeDeleted() override;
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    void openInNewWindow() override;

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // The bin's part of its own local presets (under "mb"): the grid, its two pop-ups, the split
    // view and, with two or more pages selected, the selected pages' unique IDs.
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;

    // The pages pane beside the grid pane: only the pages pane collapses, and its divider stays
    // between these positions otherwise.
    static constexpr double kMinPagesDivider = 50, kMaxPagesDivider = 150;
    Ref<KXNSSplitView> splitView() const { return splitView_.lock(); }
    void setSplitView(const Ref<KXNSSplitView>& split, const Ref<ui::View>& pages, const Ref<ui::View>& bin);
    Ref<ui::View> splitViewPagesSubview() const { return pagesSubview_.lock(); }
    Ref<ui::View> splitViewBinSubview() const { return binSubview_.lock(); }
    // A divider moved: one outside the limits goes back inside them (a collapsed pane stays).
    void splitViewDividerMoved();
    // The bin's local preset list and its strip.
    Ref<LocalPresetControl> localPresetControl() const { return localPresetControl_.lock(); }
    void setLocalPresetControl(const Ref<LocalPresetControl>& control) { localPresetControl_ = control; }
    Ref<LocalPresetUIObject> localPresetList() const;

    // Outlets of the interface.
    Ref<MediaBrowserTriggerView> triggerView() const { return triggerView_.lock(); }
    void setTriggerView(const Ref<MediaBrowserTriggerView>& view) { triggerView_ = view; }
    Ref<MBPopUp> layersButton() const;
    Ref<MBPopUp> pagesButton() const;
    const Ref<MediaBrowserPagesController>& pagesController() const { return pagesController_; }
    void setPagesController(const Ref<MediaBrowserPagesController>& c) { pagesController_ = c; }
    const Ref<MediaBrowserSearchController>& searchController() const { return searchController_; }
    Ref<ui::TextField> searchField() const { return searchField_.lock(); }
    // The glass beside the search field: it pops up the search kinds.
    Ref<ui::Button> searchKindButton() const { return searchKindButton_.lock(); }
    void setSearchKindButton(const Ref<ui::Button>& b) { searchKindButton_ = b; }
    // The grid's filter field.
    Ref<ui::TextField> filterField() const { return filterField_.lock(); }
    void setFilterField(const Ref<ui::TextField>& field) { filterField_ = field; }
    // The window's item pop-ups showing the grid's pages, target layer, quantisation, similarity
    // layer and mode, and its manual trigger button.
    enum WindowPopUp {
        kPagesPopUp,
        kLayerPopUp,
        kQuantizationPopUp,
        kMetadataLayerPopUp,
        kMetadataModePopUp,
        kWindowPopUpCount
    };
    Ref<KXPopUpButton> windowPopUp(WindowPopUp which) const { return windowPopUps_[which].lock(); }
    void setWindowPopUp(WindowPopUp which, const Ref<KXPopUpButton>& p) { windowPopUps_[which] = p; }
    Ref<KXButton> windowTriggerButton() const { return windowTriggerButton_.lock(); }
    void setWindowTriggerButton(const Ref<KXButton>& b) { windowTriggerButton_ = b; }
    void setSearchController(const Ref<MediaBrowserSearchController>& c, const Ref<ui::TextField>& field) {
        searchController_ = c;
        searchField_ = field;
    }

protected:
    MediaBrowser();

private:
    void applyLocalPresetKeys(const Value& snap);

    WeakRef<MediaBrowserTriggerView> triggerView_;
    Ref<MediaBrowserPagesController> pagesController_;
    Ref<MediaBrowserSearchController> searchController_;
    WeakRef<ui::TextField> searchField_, filterField_;
    WeakRef<ui::Button> searchKindButton_;
    WeakRef<KXPopUpButton> windowPopUps_[kWindowPopUpCount];
    WeakRef<KXButton> windowTriggerButton_;
    WeakRef<KXNSSplitView> splitView_;
    WeakRef<ui::View> pagesSubview_, binSubview_;
    WeakRef<LocalPresetControl> localPresetControl_;
};
