/*
 * Joins the parts of a media bin: the clip grid, the page and search controllers, the local
 * presets and the split view. create() names and registers a bin, awakeFromNib() connects its
 * parts, and prepareToBeDeleted() takes them down again. Saved projects and local presets share
 * one set of keys, written by createLocalPresetSnapshot() and read by applyLocalPresetKeys(). The
 * grid is looked up at each use and may be absent, in which case the methods skip its share of the
 * work.
 */
#include "app/plugins/mediabin/MediaBrowser.h"

#include <algorithm>

#include "app/foundation/windows/DragTabWindow.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

JEXO_REGISTER_KIND(
    MediaBrowser, "KXPlugin", [] { return MediaBrowser::create(); },
    (ClassRegistry::Kind{std::nullopt, 10, PluginKind{{{10, "Media Bin"}}}}))

Hook<bool()> MediaBrowser::lockScreenActive("MediaBrowser::lockScreenActive");
Hook<void(const std::vector<Ref<KXFile>>&)> MediaBrowser::inspectingFiles("MediaBrowser::inspectingFiles");
Hook<void()> MediaBrowser::openingFileBrowser("MediaBrowser::openingFileBrowser");

void MediaBrowser::openFileBrowser() { openingFileBrowser(); }

MediaBrowser::MediaBrowser() { inspectButtonVisibility_ = true; }

const Ref<MutNRLockArray<MediaBrowser>>& MediaBrowser::registry() {
    // Made on the heap and not freed, so the list can still be used while the process exits.
    static const auto* bins = weakregistry::make<MediaBrowser>();
    return *bins;
}

std::vector<std::string> MediaBrowser::mediaBrowsersNamesArray() {
    std::vector<std::string> names;
    // Walks a copy, so the registry is not locked while names are read. An entry that no longer
    // yields a bin is skipped.
    for (const auto& holder : registry()->lockCreateArrayCopy())
        if (auto bin = basics::fromObject<MediaBrowser>(holder->object())) names.push_back(bin->pluginName());
    return names;
}

bool MediaBrowser::appendFilesToFirstPage(const std::vector<std::string>& paths) {
    Ref<KXPageController> pages = KXPageController::defaultController();
    Ref<KXMediaPage> first = pages ? pages->firstPage() : nullptr;
    // False means no library, no first page or no paths; true says only that the paths were handed
    // to the page.
    if (!first || paths.empty()) return false;
    first->moveFilesAtPathsToIndex(paths, -1);
    return true;
}

Ref<MediaBrowser> MediaBrowser::create() {
    Ref<MediaBrowser> bin = makePanel<MediaBrowser>();
    bin->nameFromBase("Media Bin");
    // Registered after naming and before the notification, so an observer that lists the bins
    // finds this one already there.
    registry()->lockAddObject(bin);
    NotificationCenter::defaultCenter().post(kMediaBrowserCreatedNotification, bin);
    bin->setMinViewSize({100, 100});
    return bin;
}

void MediaBrowser::awakeFromNib() {
    KXPlugin::awakeFromNib();
    if (Ref<LocalPresetUIObject> list = localPresetList()) {
        list->addPresetTarget(selfRef<Object>(), "mb");
        list->setPresetTypeString("MB");
    }
    if (Ref<MediaBrowserTriggerView> grid = triggerView()) {
        // The grid gets its plugin before it wakes. The page is selected last because it is read
        // from the grid's current directory.
        grid->setPlugin(selfRef<KXPlugin>());
        grid->awakeFromNib();
        if (pagesController_) pagesController_->selectPages({grid->currentDirectoryFile()});
    }
}

void MediaBrowser::prepareToBeDeleted() {
    if (deleted()) return;
    if (inspected()) KXPlugin::uninspectThisObject(selfRef<KXPlugin>());
    // Leaves the registry before the notification, so an observer that lists the bins no longer
    // gets this one.
    weakregistry::leave(registry(), this);
    NotificationCenter::defaultCenter().post(kMediaBrowserDeletedNotification, selfRef<Object>());
    if (Ref<MediaBrowserTriggerView> grid = triggerView()) grid->prepareToBeDeleted();
    // Moving the two controllers out empties the members first, so code that runs during the
    // teardown finds null and passes over them.
    if (Ref<MediaBrowserSearchController> search = std::move(searchController_)) search->prepareToBeDeleted();
    if (Ref<MediaBrowserPagesController> pages = std::move(pagesController_)) pages->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
}

void MediaBrowser::setPluginName(const std::string& name) {
    Ref<MediaBrowserTriggerView> grid = triggerView();
    // A first name has no earlier one to move nodes from, so it is set directly and no rename is
    // posted.
    if (pluginName().empty()) {
        KXPlugin::setPluginName(name);
        if (grid) grid->prepareDataSources();
        return;
    }
    // When the move fails, the data sources are left alone and observers are not told.
    if (!setPluginNameMovingNodes(name)) return;
    if (grid) grid->prepareDataSources();
    NotificationCenter::defaultCenter().post(kMediaBrowserRenamedNotification, selfRef<Object>());
}

void MediaBrowser::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    Ref<MediaBrowserTriggerView> grid = triggerView();
    if (!grid) return;
    // The grid shows in "Media Bin Options" while its bin is inspected.
    if (inspected)
        MediaBrowserInspector::shared()->inspectThisObject(grid);
    else if (grid->inspected())
        MediaBrowserInspector::shared()->uninspectThisObject(grid);
    // Must come after the branches above: clearing the grid's flag first would make its
    // inspected() test fail and leave the grid in the inspector.
    grid->setInspected(inspected);
}

Ref<LocalPresetUIObject> MediaBrowser::localPresetList() const {
    Ref<LocalPresetControl> control = localPresetControl();
    return control ? control->localPresetUIObject() : nullptr;
}

void MediaBrowser::setSplitView(const Ref<KXNSSplitView>& split, const Ref<ui::View>& pages, const Ref<ui::View>& bin) {
    splitView_ = split;
    pagesSubview_ = pages;
    binSubview_ = bin;
    if (!split) return;
    split->setSubviewCollapsible(bin.get(), false);
    // The split view stores these callbacks, so they hold the bin weakly and do not keep it alive.
    WeakRef<MediaBrowser> weak = selfRef<MediaBrowser>();
    split->setDidResizeSubviews([weak](ui::SplitView*) {
        if (Ref<MediaBrowser> self = weak.lock()) self->splitViewDividerMoved();
    });
    // Only the pages pane collapses on a double click on the divider.
    split->setShouldCollapseOnDoubleClick([weak](ui::SplitView*, const ui::View* subview, long) {
        Ref<MediaBrowser> self = weak.lock();
        return self && subview == self->splitViewPagesSubview().get();
    });
}

void MediaBrowser::splitViewDividerMoved() {
    Ref<KXNSSplitView> split = splitView();
    Ref<ui::View> pages = splitViewPagesSubview();
    // A collapsed pane is left alone; clamping its divider would pull it open again.
    if (!split || !pages || split->isSubviewCollapsed(pages.get())) return;
    const double at = split->positionOfDividerAtIndex(0);
    const double kept = std::clamp(at, kMinPagesDivider, kMaxPagesDivider);
    // Moving the divider may bring the resize callback back here; the position is then within the
    // limits, so the comparison ends the round.
    if (kept != at) split->setPositionOfDividerAtIndex(kept, 0);
}

void MediaBrowser::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (Ref<LocalPresetUIObject> list = localPresetList()) list->setUIItemDescription(description);
    if (Ref<MediaBrowserTriggerView> grid = triggerView()) grid->setUIItemDescription(description);
}

Ref<MBPopUp> MediaBrowser::layersButton() const {
    Ref<MediaBrowserTriggerView> grid = triggerView();
    return grid ? grid->layerPopUpButton() : nullptr;
}

Ref<MBPopUp> MediaBrowser::pagesButton() const {
    Ref<MediaBrowserTriggerView> grid = triggerView();
    return grid ? grid->pagesPopUpButton() : nullptr;
}

void MediaBrowser::openInNewWindow() {
    if (deleted()) return;
    KXPlugin::openInNewWindow();  // the window keeps the panel's size, where the cascade puts it
    // The window shares its width out between the panes when it is laid out: the pages pane
    // goes back inside its limits then.
    splitViewDividerMoved();
    WeakRef<MediaBrowser> weak = selfRef<MediaBrowser>();
    // The second pass waits in the main queue, to catch a layout that comes after this call
    // returns. The bin may be gone by then, hence the weak reference.
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<MediaBrowser> self = weak.lock()) self->splitViewDividerMoved();
    });
}

// ---- snapshots

Value MediaBrowser::createLocalPresetSnapshot() {
    Value snap = Value::dictionary({});
    Ref<MediaBrowserTriggerView> grid = triggerView();
    // An empty dictionary rather than null, so that createSnapshot() has nothing to merge but can
    // still walk it.
    if (!grid) return snap;
    snap.set("triggerView", grid->createSnapshot());
    snap.set("pagesButton", grid->pagesPopUpButton()->createSnapshot());
    snap.set("layersButton", grid->layerPopUpButton()->createSnapshot());
    if (Ref<KXNSSplitView> split = splitView()) snap.set("splitView", split->createSnapshot());
    const std::vector<Ref<KXFile>> selected =
        pagesController_ ? pagesController_->selectedPages() : std::vector<Ref<KXFile>>{};
    // With one page or none the key is left out, and loading then makes no page selection of its
    // own.
    if (selected.size() >= 2) {
        Value ids = Value::array();
        for (const Ref<KXFile>& page : selected)
            if (page) ids.push_back(Value(page->uniqueFileID()));
        snap.set("selectedPages", ids);
    }
    return snap;
}

Value MediaBrowser::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXPlugin::createSnapshot();
    const Value local = createLocalPresetSnapshot();
    // The local keys sit at the top level beside the plugin's, and replace a plugin key of the
    // same name. The preset list is added separately below, so a local preset does not contain the
    // presets themselves.
    for (const auto& [key, value] : local.asDictionary()) snap.set(key, value);
    if (Ref<LocalPresetUIObject> list = localPresetList()) snap.set("lclPrsts", list->createSnapshot());
    return snap;
}

// Each key is optional, and a missing one leaves its part unchanged. The page selection comes
// last, after the grid and its menus have loaded.
void MediaBrowser::applyLocalPresetKeys(const Value& snap) {
    Ref<MediaBrowserTriggerView> grid = triggerView();
    if (!grid || !snap.isDictionary()) return;
    if (snap.has("triggerView")) grid->loadSnapshot(snap["triggerView"]);
    if (snap.has("pagesButton")) grid->pagesPopUpButton()->loadSnapshot(snap["pagesButton"]);
    if (snap.has("layersButton")) grid->layerPopUpButton()->loadSnapshot(snap["layersButton"]);
    if (Ref<KXNSSplitView> split = splitView(); split && snap.has("splitView")) split->loadSnapshot(snap["splitView"]);
    Ref<KXPageController> library = KXPageController::defaultController();
    if (!pagesController_ || !library || !snap["selectedPages"].isArray()) return;
    std::vector<Ref<KXFile>> pages;
    // Ids the library no longer knows are dropped: saved pages 3 and 7 with 7 gone select 3 alone.
    // If none is left, the present selection stays.
    for (const Value& id : snap["selectedPages"].asArray())
        if (id.isInteger())
            if (Ref<KXFile> page = library->fileForUniqueID(id.toInt())) pages.push_back(page);
    if (!pages.empty()) pagesController_->selectPages(pages);
}

void MediaBrowser::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    // When this returns false, only the plugin's own part has been loaded.
    if (!restoreContent()) return;
    if (Ref<LocalPresetUIObject> list = localPresetList(); list && snap.has("lclPrsts"))
        list->loadSnapshot(snap["lclPrsts"]);
    // Applied after the preset list, so the state saved with the bin has the last word over
    // anything loading the list changes.
    applyLocalPresetKeys(snap);
}

// Touches just the shared keys: the plugin's own state and the preset list stay as they are.
void MediaBrowser::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted()) return;
    applyLocalPresetKeys(snap);
}
