// The page and layer items behind the grid's pop-ups, the current layer and its cycling, and the
// workspace preset notifications.
#include <algorithm>
#include <unordered_map>

#include "app/library/items/KXFileTypes.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/layers/Layer.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/foundation/Dispatch.h"

namespace {
// Items keep their list order, so reordering the list reorders the pop-up titles. An inactive item
// stays in the list but gets no title.
template <class T>
std::vector<std::string> activeNames(const std::vector<Ref<T>>& items) {
    std::vector<std::string> names;
    for (const Ref<T>& item : items)
        if (item->active()) names.push_back(item->itemName());
    return names;
}

// Drops the named items into the gap before row dropRow, in the order of the names, and returns
// true if at least one was found. The gap is counted with the items still in place. With A B C D,
// names A and C and dropRow 3, A goes to index 2 (B C A D), dropRow stays 3, then C goes to index
// 2 and A to 1 (B A C D).
template <class T>
bool moveNamedAbove(std::vector<Ref<T>>& items, const std::vector<std::string>& names, long dropRow) {
    bool found = false;
    for (const std::string& name : names) {
        auto it = std::find_if(items.begin(), items.end(), [&](const Ref<T>& i) { return i->itemName() == name; });
        if (it == items.end()) continue;
        found = true;
        const long at = long(it - items.begin());
        // This copy holds the item across the erase, which destroys the reference inside the
        // vector and invalidates the iterator.
        Ref<T> moved = *it;
        items.erase(it);
        // Taking an item out from above the gap shifts the gap up by one; an item from below
        // leaves it where it was.
        long to = at < dropRow ? dropRow - 1 : dropRow;
        // The size is already one smaller here, so a drop row far past the end puts the item last:
        // 99 in a list of four ends at index 3.
        to = std::clamp(to, 0L, long(items.size()));
        items.insert(items.begin() + to, moved);
        // The next name lands below this one.
        dropRow = to + 1;
    }
    return found;
}

// An empty name finds nothing, even if an item's own name is empty. Among items of the same name
// the first one wins.
template <class T>
Ref<T> firstNamed(const std::vector<Ref<T>>& items, const std::string& name) {
    if (name.empty()) return nullptr;
    for (const Ref<T>& item : items)
        if (item->itemName() == name) return item;
    return nullptr;
}
}  // namespace

// ---- pages

std::vector<Ref<MBPageItem>> MediaBrowserTriggerView::pagesArray() const {
    // The lock covers only the copying, so callers walk their own list without holding it. The
    // items themselves are shared, so a change to one shows in every copy.
    std::lock_guard guard(itemsLock_);
    return pages_;
}

Ref<MBPageItem> MediaBrowserTriggerView::pageItemForPageNamed(const std::string& name) const {
    return firstNamed(pagesArray(), name);
}

// Rebuilds the page items from the controller's contents, on the main thread. A page that had an
// item under its name keeps that item and so its active flag; items whose page has gone drop out.
void MediaBrowserTriggerView::updatePageItems() {
    if (deleted()) return;
    if (!dispatch::isMainThread()) {
        // Calls from other threads collapse into one: while an update is queued, further calls
        // return here.
        if (pageItemsReloading_.exchange(true)) return;
        WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<MediaBrowserTriggerView> self = weak.lock()) self->updatePageItems();
        });
        return;
    }
    // Cleared before the contents are read, so a page change that arrives during the rebuild
    // queues another pass instead of being lost.
    pageItemsReloading_ = false;
    Ref<KXFile> controller;
    {
        std::lock_guard guard(itemsLock_);
        // The controller is looked up once and the delegate registered with it. If there was none
        // yet, the next update tries again.
        if (!pageController_) {
            pageController_ = KXPageController::defaultController();
            if (pageController_) pageController_->addDelegate(selfRef<Object>(), false);
        }
        controller = pageController_;
    }
    std::vector<Ref<MBPageItem>> items;
    if (controller) {
        const std::vector<Ref<MBPageItem>> old = pagesArray();
        for (const Ref<KXFile>& page : controller->contents()) {
            Ref<MBPageItem> reuse;
            for (const Ref<MBPageItem>& o : old)
                if (o->itemName() == page->fileName()) reuse = o;
            if (!reuse) {
                reuse = MBPageItem::createWithPage(page);
                if (!reuse) continue;
                // The auto-add setting applies to new items only; a reused one keeps the flag it
                // had.
                reuse->setActive(autoAddPages());
            }
            // A reused item needs this too, since a page of the same name may be a different
            // object by now.
            reuse->setPage(page);
            items.push_back(reuse);
        }
    }
    {
        // The list is built without the lock and put in place whole, so readers on other threads
        // see the old list or the new one, not a partial one.
        std::lock_guard guard(itemsLock_);
        pages_ = items;
    }
    // An opened project replaces the pages: a grid whose page went with them shows the first one.
    if (!currentDirectoryFile())
        if (auto pages = std::dynamic_pointer_cast<KXPageController>(controller))
            if (Ref<KXMediaPage> first = pages->firstPage()) setCurrentDirectoryFile(first);
    // Comes after the current page has been settled, because the menu chooses that page's title.
    updatePageMenu();
    refreshInspectorTables();  // the Menus tab lists the page items
}

void MediaBrowserTriggerView::updatePageMenu() {
    if (deleted()) return;
    pagesPopUp_->setItemTitles(activeNames(pagesArray()));
    if (Ref<KXFile> current = currentDirectoryFile()) pagesPopUp_->chooseTitle(current->fileName(), false);
}

// A title without an item, or an item without a page, leaves the current page as it is.
void MediaBrowserTriggerView::pagesMenuUsed(MBPopUp& popUp) {
    if (Ref<MBPageItem> item = pageItemForPageNamed(popUp.selectedTitle()))
        if (Ref<KXFile> page = item->page()) setCurrentDirectoryFile(page);
}

// ---- layers

std::vector<Ref<MBLayerItem>> MediaBrowserTriggerView::layersArray() const {
    std::lock_guard guard(itemsLock_);
    return layers_;
}

Ref<MBLayerItem> MediaBrowserTriggerView::layerItemForLayerName(const std::string& name) const {
    return firstNamed(layersArray(), name);
}

Ref<MBLayerItem> MediaBrowserTriggerView::layerItemForFilePath(const std::string& path) const {
    if (path.empty()) return nullptr;
    for (const Ref<MBLayerItem>& item : layersArray())
        if (item->filePath() == path) return item;
    return nullptr;
}

bool MediaBrowserTriggerView::moveListItemsAbove(bool layers, const std::vector<std::string>& names, long dropRow) {
    if (deleted() || dropRow < 0) return false;
    bool found = false;
    {
        std::lock_guard guard(itemsLock_);
        found = layers ? moveNamedAbove(layers_, names, dropRow) : moveNamedAbove(pages_, names, dropRow);
    }
    // The menus are rebuilt after the lock is released, since both read their list through an
    // accessor that takes itemsLock_ itself.
    if (found) {
        updateLayerMenu();
        updatePageMenu();
    }
    return found;
}

// Makes one item per tap name, in the order of the names. Known names keep their item with its
// active flag, new ones start with the auto-add setting, and items whose name has gone are left
// out.
void MediaBrowserTriggerView::updateLayerItems() {
    if (deleted()) return;
    const std::vector<std::string> names = KXTapSend::tapNamesMatchingType(2).value_or(std::vector<std::string>());
    // One look-up table per update: this runs for every layer made, so a search per name made a
    // project of many layers cubic to open.
    std::unordered_map<std::string, Ref<MBLayerItem>> existing;
    // emplace keeps the first item when two share a name, the same choice that firstNamed makes.
    for (const Ref<MBLayerItem>& item : layersArray()) existing.emplace(item->itemName(), item);
    std::vector<Ref<MBLayerItem>> items;
    for (const std::string& name : names) {
        const auto found = name.empty() ? existing.end() : existing.find(name);
        Ref<MBLayerItem> item = found == existing.end() ? nullptr : found->second;
        if (!item) {
            item = MBLayerItem::createWithLayerName(name);
            if (!item) continue;
            item->setActive(autoAddLayers());
        }
        items.push_back(item);
    }
    {
        std::lock_guard guard(itemsLock_);
        layers_ = items;
    }
    layerPopUp_->setItemTitles(activeNames(items));
    refreshInspectorTables();  // the Menus tab lists the layer items
}

void MediaBrowserTriggerView::updateLayerMenu() {
    if (deleted()) return;
    layerPopUp_->setItemTitles(activeNames(layersArray()));
    // With nothing selected, a successful choice of the first title ends the update. If a
    // selection survived the new titles, or no title could be chosen, the call below resolves the
    // current layer again from the pop-up.
    if (layerPopUp_->selectedItemIndex() < 0 && layerPopUp_->chooseIndex(0, true)) return;
    layerMenuUsed(*layerPopUp_);
}

void MediaBrowserTriggerView::updateMetadataLayerPopUpButton() {
    if (deleted()) return;
    // The fixed entry comes first, so layer names start at index 1, and it is the sole entry when
    // there are no layers.
    std::vector<std::string> titles{"<Target>"};
    for (const std::string& name : KXTapSend::tapNamesMatchingType(2).value_or(std::vector<std::string>()))
        titles.push_back(name);
    metadataLayerPopUp_->setItemTitles(titles);
}

void MediaBrowserTriggerView::layerMenuUsed(MBPopUp& popUp) {
    if (deleted()) return;
    setCurrentLayer(canvasLayerNamed(popUp.selectedTitle()));
    statesNeedRefresh_ = true;
    requestRedraw();
}

void MediaBrowserTriggerView::layersChangedNotification(const Notification& note) {
    if (deleted()) return;
    const Value& info = note.userInfo;
    if (info.isDictionary() && info.has("oldLayerName") && info.has("newLayerName")) {
        const std::string was = info["oldLayerName"].toString(), now = info["newLayerName"].toString();
        // The item is renamed before the list is rebuilt. When A becomes B, updateLayerItems then
        // finds an item called B and keeps it with its active flag; otherwise it would make a new
        // one. This also runs during a preset load, ahead of the check below.
        if (Ref<MBLayerItem> item = layerItemForLayerName(was)) item->setItemName(now);
        // The rows aimed at the layer follow it under its new name.
        for (const Ref<MBTriggerReceiver>& row : triggerRowReceivers())
            if (row->layerName() == was) row->setLayerName(now);
    }
    // For a preset load, presetDoneNotification does the rebuilding once at the end.
    if (presetLoading() || snapshotLoading()) return;
    updateLayerItems();
    updateMetadataLayerPopUpButton();
    Ref<Layer> current = currentLayer();
    if (current && info.isDictionary() && current->layerNameString() == info["newLayerName"].toString())
        layerPopUp_->chooseTitle(current->layerNameString(), true);
    // With no title selected, the first one is chosen. With one selected but no current layer, the
    // layer is looked up from that title.
    if (layerPopUp_->selectedItemIndex() < 0)
        layerPopUp_->chooseIndex(0, true);
    else if (!current)
        layerMenuUsed(*layerPopUp_);
}

void MediaBrowserTriggerView::layerPrepareToBeDeletedNotification(const Notification& note) {
    if (deleted()) return;
    Ref<Layer> layer = std::dynamic_pointer_cast<Layer>(note.object);
    // Done even while a preset or snapshot loads, so that the view lets go of the layer in every
    // case.
    if (layer && layer == currentLayer()) setCurrentLayer(nullptr);
    // All layers going at once say so once, when the canvas's tree has changed.
    if (!presetLoading() && !snapshotLoading() && !KXTapSend::notificationsSuspended()) updateLayerItems();
}

// Chooses the next active item below the current layer and wraps to the top. With A, B inactive
// and C, it goes from A to C and from C back to A. The current layer's position counts even if its
// own item is inactive.
void MediaBrowserTriggerView::cycleToNextLayer() {
    Ref<Layer> current = currentLayer();
    if (current) {
        const std::vector<Ref<MBLayerItem>> items = layersArray();
        bool after = false;
        for (const Ref<MBLayerItem>& item : items) {
            // Tested before the name check below sets the flag, so the current layer cannot be
            // chosen as its own successor.
            if (after && item->active()) {
                layerPopUp_->chooseTitle(item->itemName(), true);
                return;
            }
            if (item->itemName() == current->layerNameString()) after = true;
        }
    }
    // Reached at the end of the list, without a current layer, or if it has no item. Index 0 is
    // the first active item, as the pop-up holds active names only.
    layerPopUp_->chooseIndex(0, true);
}

// Searches from the top of the list, not from the current layer, for an active item whose file
// player has no file. An item waiting for its trigger is passed over, though its player may still
// be empty. If none is free, it cycles instead.
void MediaBrowserTriggerView::updateCurrentLayerToNextAvailable() {
    for (const Ref<MBLayerItem>& item : layersArray()) {
        if (!item->active() || item->waitingForTrigger()) continue;
        Ref<FilePlayer> player = filePlayerOf(canvasLayerNamed(item->itemName()));
        if (player && !player->currentFile()) {
            layerPopUp_->chooseTitle(item->itemName(), true);
            return;
        }
    }
    cycleToNextLayer();
}

// ---- presets

void MediaBrowserTriggerView::presetStartNotification() { presetLoading_ = true; }

// A recall may have changed the layers and the pages: the items, pop-ups and clips catch up.
void MediaBrowserTriggerView::presetDoneNotification() {
    // Cleared before the deleted check, so the flag does not stay set whatever state the view is
    // in.
    presetLoading_ = false;
    if (deleted()) return;
    if (Ref<KXFile> current = currentDirectoryFile()) current->updateStatus();
    // The items must be renewed before updateLayerMenu, which takes its titles from them and then
    // sets the current layer.
    updateLayerItems();
    updatePageItems();
    updateLayerMenu();
    updateMetadataLayerPopUpButton();
    reloadData();
}
