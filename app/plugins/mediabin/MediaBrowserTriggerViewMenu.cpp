// The grid's context menu: the cell it acts on, the selection, how its items are enabled and
// ticked as it shows, the library submenus whose items join the page at the clicked cell, and
// the column counts.
#include <algorithm>
#include <functional>

#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/items/KXFileTypes.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserPagesController.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Menu.h"
#include "platform/uitoolbox/KXSpriteManager.h"

using Outlet = MediaBrowserTriggerView::MenuOutlet;

namespace {
constexpr int kMostColumnsInMenu = 16;

// Items enabled only while something is selected.
bool needsSelection(Outlet o) {
    // Outlets not listed here are left by updateItem() as they are, unless it handles them by
    // name.
    switch (o) {
        case Outlet::SelectNone:
        case Outlet::Inspect:
        case Outlet::Duplicate:
        case Outlet::Reveal:
        case Outlet::AddToFavorites:
        case Outlet::ExportSelection:
        case Outlet::DeleteSelected:
        case Outlet::SortByRelativeSynopsis:
        case Outlet::SortByBestSynopsis:
        case Outlet::SortByFeatureSynopsis:
        case Outlet::SortByHashSynopsis:
        case Outlet::SortByColorsSynopsis:
        case Outlet::SortByHistogramSynopsis:
        case Outlet::SortByDescriptionsSynopsis:
        case Outlet::NewFilterByRelativeSynopsis: return true;
        default: return false;
    }
}
}  // namespace

void MediaBrowserTriggerView::buildContextMenu() {
    // The view owns the menu and the menu's items own their actions. A strong reference in those
    // actions would keep the view alive for good.
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    contextMenu_ = ui::Menu::initWithTitle("Media Bin");
    // Items are enabled by updateItem() instead, which the delegate set below makes possible.
    contextMenu_->setAutoenablesItems(false);
    contextMenu_->setDelegate(selfRef<Object>());
    using Run = std::function<void(MediaBrowserTriggerView&, ui::MenuItem&)>;
    // Makes one item. An item with an outlet is recorded so that menuItem() and outletOf() can
    // find it later; one without an action serves as a container or is filled in afterwards.
    auto add = [&](const Ref<ui::Menu>& menu, const std::string& title, std::optional<Outlet> outlet, Run action) {
        Ref<ui::MenuItem> item = menu->addItemWithTitle(title);
        if (action)
            item->setAction(ui::Action([weak, action](Object* sender) {
                Ref<MediaBrowserTriggerView> self = weak.lock();
                // The menu may outlive the view or be used while it is being deleted, so both are
                // checked before the action runs.
                if (auto* chosen = dynamic_cast<ui::MenuItem*>(sender); self && chosen && !self->deleted())
                    action(*self, *chosen);
            }));
        if (outlet) outlets_.emplace_back(item, *outlet);
        return item;
    };
    auto submenu = [&](const Ref<ui::MenuItem>& item) {
        Ref<ui::Menu> menu = ui::Menu::initWithTitle(item->title());
        menu->setAutoenablesItems(false);
        // Each submenu needs its own delegate, or its items would not be updated as it opens.
        menu->setDelegate(selfRef<Object>());
        item->setSubmenu(menu);
        return menu;
    };
    using V = MediaBrowserTriggerView;
    auto call = [](void (V::*fn)()) { return Run([fn](V& v, ui::MenuItem&) { (v.*fn)(); }); };
    // Only the pointer is captured, so the prefix must live as long as the menu. String literals
    // do.
    auto filterBy = [](const char* prefix) {
        return Run([prefix](V& v, ui::MenuItem&) { v.newFilterBySynopsisRelativeToClip(prefix); });
    };
    // Compares with the first of the selected clips, and does nothing when none is selected.
    auto sortRelative = [](int mode) {
        return Run([mode](V& v, ui::MenuItem&) {
            const std::vector<Ref<KXFile>> clips = v.selectedFiles();
            if (!clips.empty()) v.sortMediaBySynopsisRelativeToClip(clips.front(), mode);
        });
    };
    const Ref<ui::Menu>& m = contextMenu_;
    add(m, "Select All", Outlet::SelectAll, call(&V::selectAll));
    add(m, "Select None", Outlet::SelectNone, call(&V::selectNone));
    m->addSeparatorItem();
    add(m, "Inspect", Outlet::Inspect, call(&V::inspectSelectedFiles));
    add(m, "Duplicate", Outlet::Duplicate, call(&V::duplicateSelectedFiles));
    add(m, "Reveal in File Manager", Outlet::Reveal, call(&V::revealInFileManager));
    add(m, "Add to Favorites", Outlet::AddToFavorites, call(&V::addSelectionToFavorites));
    add(m, "Write Selection as Collection...", Outlet::ExportSelection, call(&V::writeSelectedFilesToDisk));
    add(m, "Delete", Outlet::DeleteSelected, call(&V::deleteSelectedFiles));
    m->addSeparatorItem();
    // The four library items are placeholders: attachLibraryMenu() finds them by outlet and gives
    // them their submenus when the menu is first opened.
    add(m, "Favorites", Outlet::Favorites, nullptr);
    add(m, "Sources", Outlet::Sources, nullptr);
    add(m, "Recent Files", Outlet::RecentFiles, nullptr);
    add(m, "Recent Places", Outlet::RecentPlaces, nullptr);
    add(m, "Open File Browser", Outlet::OpenFileBrowser, [](V&, ui::MenuItem&) { MediaBrowser::openFileBrowser(); });
    m->addSeparatorItem();
    add(m, "Close Gap", Outlet::CloseGap, call(&V::trimEmptyFilesAtClickedIndex));
    add(m, "Close All Gaps", Outlet::CloseAllGaps, call(&V::trimAllEmptyFiles));
    Ref<ui::Menu> sort = submenu(add(m, "Sort", std::nullopt, nullptr));
    add(sort, "By Name", Outlet::SortByName, call(&V::sortByName));
    add(sort, "By Path", Outlet::SortByPath, call(&V::sortByPath));
    add(sort, "By Date", Outlet::SortByDate, call(&V::sortByDate));
    add(sort, "By Hue", Outlet::SortByHue, nullptr);
    add(sort, "By Saturation", Outlet::SortBySat, nullptr);
    add(sort, "By Brightness", Outlet::SortByBrightness, nullptr);
    sort->addSeparatorItem();
    add(sort, "Relative to Selection", Outlet::SortByRelativeSynopsis, nullptr);
    add(sort, "Best Match", Outlet::SortByBestSynopsis, sortRelative(0));
    add(sort, "Features", Outlet::SortByFeatureSynopsis, sortRelative(4));
    add(sort, "Hash", Outlet::SortByHashSynopsis, nullptr);
    add(sort, "Motion", Outlet::SortByMotionSynopsis, nullptr);
    add(sort, "Histogram", Outlet::SortByHistogramSynopsis, sortRelative(2));
    add(sort, "Colors", Outlet::SortByColorsSynopsis, nullptr);
    add(sort, "Descriptions", Outlet::SortByDescriptionsSynopsis, sortRelative(6));
    Ref<ui::Menu> similar = submenu(add(m, "Filter by Similarity", std::nullopt, nullptr));
    add(similar, "Relative to Selection", Outlet::NewFilterByRelativeSynopsis, nullptr);
    add(similar, "Best Match", Outlet::NewFilterByBestSynopsis, filterBy(":hybrid:="));
    add(similar, "Features", Outlet::NewFilterByFeatureSynopsis, filterBy(":features:="));
    add(similar, "Motion", Outlet::NewFilterByMotionSynopsis, nullptr);
    add(similar, "Histogram", Outlet::NewFilterByHistogramSynopsis, filterBy(":histogram:="));
    add(similar, "Matching Colors", Outlet::NewFilterByMatchingColorsSynopsis, nullptr);
    add(similar, "Complementary Colors", Outlet::NewFilterByComplimentaryColorsSynopsis, nullptr);
    add(similar, "Descriptions", Outlet::NewFilterByDescriptionsSynopsis, filterBy(":descriptions:="));
    m->addSeparatorItem();
    Ref<ui::MenuItem> columns = add(m, "Columns", Outlet::Columns, nullptr);
    columnsMenu_ = submenu(columns);
    // The tag carries the column count; the title is only its text. updateItem() compares the tag
    // to set the tick, and columnsMenuUsed() reads it.
    for (int c = 1; c <= kMostColumnsInMenu; ++c)
        add(columnsMenu_, std::to_string(c), std::nullopt, [](V& v, ui::MenuItem& i) {
            v.columnsMenuUsed(i);
        })->setTag(c);
    // Uses the same handler as the counts, which recognises this item by identity and not by its
    // tag.
    add(m, "Auto Columns", Outlet::AutoColumns, [](V& v, ui::MenuItem& i) { v.columnsMenuUsed(i); });
}

// The list holds weak references, so the result is null if the item is gone as well as if the
// outlet was not recorded. Callers must check.
Ref<ui::MenuItem> MediaBrowserTriggerView::menuItem(MenuOutlet outlet) const {
    for (const auto& [item, o] : outlets_)
        if (o == outlet) return item.lock();
    return nullptr;
}

// The reverse lookup. Library entries, the column counts and containers such as "Sort" have no
// outlet and give nullopt.
std::optional<MediaBrowserTriggerView::MenuOutlet> MediaBrowserTriggerView::outletOf(const ui::MenuItem* item) const {
    for (const auto& [weak, o] : outlets_)
        if (weak.lock().get() == item) return o;
    return std::nullopt;
}

// Prepares the menu for the cell under the mouse: it remembers the index for items that insert
// there and adds the clip to the selection. A click outside the cells changes neither.
Ref<ui::Menu> MediaBrowserTriggerView::menuForEvent(const ui::Event& e) {
    if (deleted()) return nullptr;
    prepareLibraryMenusOnce();
    const gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Sprite rects are in backing units, so the view point is scaled to match. At a multiplier of
    // 2 the point (10, 20) becomes (20, 40).
    const double k = localToBackingBoundsMultiplier();
    if (Ref<KXSprite> sprite = fileSpriteAtPoint({p.x * k, p.y * k})) {
        const long i = long(sprite->userInfo().toInt(-1));
        mouseDownIndex_ = i;
        Ref<KXFile> f = std::dynamic_pointer_cast<KXFile>(sprite->NRUserInfo());
        // Extends the selection instead of replacing it, so a right click on one clip keeps the
        // others for the menu's commands. An empty cell adds nothing.
        if (f && !f->isEmptyFile()) selectIndexes({i}, true);
    }
    requestRedraw();
    return contextMenu_;
}

void MediaBrowserTriggerView::rightMouseDown(const ui::Event& e) {
    if (deleted()) return;
    if (Ref<ui::Menu> menu = menuForEvent(e)) menu->popUpContextMenu(e, this);
}

// Reports the count the menu already has, so the menu keeps its items and updateItem() only
// adjusts them.
long MediaBrowserTriggerView::numberOfItemsInMenu(ui::Menu* menu) { return menu ? menu->numberOfItems() : 0; }

bool MediaBrowserTriggerView::updateItem(ui::Menu* menu, ui::MenuItem* item, long, bool) {
    if (!item || deleted()) return true;
    const bool selection = !selectedIndexes().empty();
    if (menu == columnsMenu_.get()) {
        // Ticks the count in use. In automatic mode the counts are all disabled, since the layout
        // picks the number itself.
        item->setState(item->tag() == columns() ? ui::ControlState::On : ui::ControlState::Off);
        item->setEnabled(!autoSize());
        return true;
    }
    const std::optional<Outlet> outlet = outletOf(item);
    if (!outlet) {
        // Library entries (and containers of the grid's own menu) act at the clicked cell.
        if (item->isEnabled() && !item->isSeparatorItem() && !item->action()) {
            WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
            item->setAction(ui::Action([weak](Object* sender) {
                Ref<MediaBrowserTriggerView> self = weak.lock();
                if (auto* chosen = dynamic_cast<ui::MenuItem*>(sender); self && chosen) self->addFilesMenuUsed(*chosen);
            }));
        }
        // Passes the delegate down one level, so entries in a nested library menu are wired in
        // turn when that menu opens.
        if (const Ref<ui::Menu>& sub = item->submenu()) sub->setDelegate(selfRef<Object>());
        return true;
    }
    if (*outlet == Outlet::SelectAll) {
        item->setEnabled(true);
    } else if (*outlet == Outlet::AutoColumns) {
        item->setState(autoSize() ? ui::ControlState::On : ui::ControlState::Off);
    } else if (needsSelection(*outlet)) {
        // Each listed command follows whether something is selected at the moment the menu shows.
        item->setEnabled(selection);
    }
    return true;
}

void MediaBrowserTriggerView::selectNone() {
    // Clearing alone does not redraw, so the request follows here.
    deselectAll();
    requestRedraw();
}

// ---- library submenus

void MediaBrowserTriggerView::prepareLibraryMenusOnce() {
    // The exchange lets only the first call through. Later changes reach the submenus through
    // libraryMenusFollow().
    if (libraryMenusPrepared_.exchange(true)) return;
    prepareFavoritesMenu();
    prepareRecentFilesMenu();
    prepareRecentPlacesMenu();
    prepareSourcesMenu();
}

// Looks the item up once and keeps it in the slot. The view becomes its delegate at that point,
// and releaseLibraryMenuItems() undoes this. A failed lookup is not stored, so the next call tries
// again.
Ref<KXFile> MediaBrowserTriggerView::libraryItem(LockedValue<Ref<KXFile>>& slot, const char* path) {
    if (Ref<KXFile> known = slot.get()) return known;
    Ref<KXFile> item = KXFileManager::fileAtPath(path);
    if (!item) return nullptr;
    item->addDelegate(selfRef<Object>(), false);
    slot.set(item);
    return item;
}

void MediaBrowserTriggerView::attachLibraryMenu(Outlet outlet, const std::vector<Ref<KXFile>>& files, unsigned depth) {
    Ref<ui::MenuItem> item = menuItem(outlet);
    if (!item || deleted()) return;
    // Builds a fresh submenu each time and swaps it in. If none can be made, the item keeps the
    // one it had.
    Ref<ui::Menu> menu = KXFileManager::menuForFiles(files, depth, selfRef<Object>());
    if (!menu) return;
    menu->setAutoenablesItems(false);
    // Makes updateItem() run for these entries, which is where they get the action that inserts
    // their file.
    menu->setDelegate(selfRef<Object>());
    item->setSubmenu(menu);
}

void MediaBrowserTriggerView::prepareFavoritesMenu() {
    if (Ref<KXFile> f = libraryItem(favorites_, "/Favorites")) attachLibraryMenu(Outlet::Favorites, f->contents(), 2);
}

void MediaBrowserTriggerView::prepareRecentFilesMenu() {
    if (Ref<KXFile> f = libraryItem(recentFiles_, "/Recent Files"))
        attachLibraryMenu(Outlet::RecentFiles, f->contents(), 2);
}

void MediaBrowserTriggerView::prepareRecentPlacesMenu() {
    if (Ref<KXFile> f = libraryItem(recentPlaces_, "/Recent Places"))
        attachLibraryMenu(Outlet::RecentPlaces, f->contents(), 1);
}

void MediaBrowserTriggerView::prepareSourcesMenu() {
    if (presetLoading() || snapshotLoading()) return;
    // Cleared before the sources are read, so a change that comes during the rebuild can queue
    // another one.
    sourcesMenuReloading_ = false;
    std::vector<Ref<KXFile>> sources;
    {
        // The lock is needed because libraryMenusFollow() reads the list from other threads. The
        // menu is built from a copy after the lock is released.
        std::lock_guard guard(itemsLock_);
        // Filled once, so the view is added as delegate only one time for each source.
        if (builtInSources_.empty()) {
            builtInSources_ = KXFileManager::limitedBuiltInSourceFiles();
            for (const Ref<KXFile>& s : builtInSources_) s->addDelegate(selfRef<Object>(), false);
        }
        sources = builtInSources_;
    }
    attachLibraryMenu(Outlet::Sources, sources, 3);
}

// A library item the submenus show changed (any thread): rebuild them on main.
bool MediaBrowserTriggerView::libraryMenusFollow(const Ref<KXFile>& file) {
    // Until the menu has been opened once there are no submenus to keep up to date.
    if (!libraryMenusPrepared_ || !file) return false;
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    // A change to a direct child counts as well, as it alters the list its parent shows. Deeper
    // descendants are not matched.
    const Ref<KXFile> parent = file->parent();
    // Pairs each stored item with the method that rebuilds its submenu. The first match queues
    // that rebuild and ends the search.
    for (auto [slot, prepare] : {std::pair{&favorites_, &MediaBrowserTriggerView::prepareFavoritesMenu},
                                 {&recentFiles_, &MediaBrowserTriggerView::prepareRecentFilesMenu},
                                 {&recentPlaces_, &MediaBrowserTriggerView::prepareRecentPlacesMenu}}) {
        Ref<KXFile> item = slot->get();
        if (item && (file == item || parent == item)) {
            dispatch::async(dispatch::main(), [weak, prepare] {
                if (Ref<MediaBrowserTriggerView> self = weak.lock(); self && !self->deleted()) ((*self).*prepare)();
            });
            return true;
        }
    }
    bool source = false;
    {
        std::lock_guard guard(itemsLock_);
        for (const Ref<KXFile>& s : builtInSources_)
            if (file == s || parent == s) source = true;
    }
    // The flag merges bursts: if 50 changes arrive before the main thread gets to the rebuild, one
    // block is queued. The result is still true for each, since the file does belong to the menu.
    if (source && !sourcesMenuReloading_.exchange(true))
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<MediaBrowserTriggerView> self = weak.lock(); self && !self->deleted()) self->prepareSourcesMenu();
        });
    return source;
}

// The counterpart of libraryItem() and prepareSourcesMenu(): removes the view as delegate from
// each item they registered with and empties the slots, after which libraryMenusFollow() finds no
// match.
void MediaBrowserTriggerView::releaseLibraryMenuItems() {
    Ref<Object> self = selfRef<Object>();
    for (LockedValue<Ref<KXFile>>* slot : {&favorites_, &recentFiles_, &recentPlaces_})
        if (Ref<KXFile> item = slot->get()) {
            item->removeDelegate(self, false);
            slot->set(nullptr);
        }
    std::vector<Ref<KXFile>> sources;
    {
        std::lock_guard guard(itemsLock_);
        // Moved out under the lock, so the delegates can be removed without holding it.
        sources = std::move(builtInSources_);
    }
    for (const Ref<KXFile>& s : sources) s->removeDelegate(self, false);
}

void MediaBrowserTriggerView::addFilesMenuUsed(ui::MenuItem& item) {
    if (deleted()) return;
    auto path = std::dynamic_pointer_cast<KXFilePathObject>(item.representedObject());
    // Entries that stand for no path, such as plain containers, end here without effect.
    if (!path || path->path().empty()) return;
    // Without a clicked cell the file goes to the first one. The index is then reset, so a later
    // use does not insert at a stale place.
    const long index = mouseDownIndex_ < 0 ? 0 : mouseDownIndex_;
    mouseDownIndex_ = -1;
    Ref<KXFile> current = currentDirectoryFile();
    if (!current || !insertPathsAtCell({path->path()}, index, false)) return;
    // A page needs no more work here; for other kinds of directory the merged view is rebuilt.
    if (current->type() == kxfiletype::Page) return;
    rebuildMergedView();
}

void MediaBrowserTriggerView::rebuildMergedView() {
    // Comes first, so that the loop below updates the files of the new list and not those of the
    // old one.
    reloadData();
    for (const Ref<KXFile>& f : displayedFiles())
        if (f) f->updateStatus();
    // The controller is held weakly and may be gone. It is told that its selection changed, with
    // no sender, so that it follows the rebuilt view.
    if (Ref<MediaBrowserPagesController> controller = pagesController_.get().lock())
        controller->tableViewSelectionDidChange(nullptr);
}

// ---- columns

void MediaBrowserTriggerView::columnsMenuUsed(ui::MenuItem& item) {
    if (deleted()) return;
    // Compared by identity, because Auto Columns has no column count in its tag.
    if (menuItem(Outlet::AutoColumns).get() == &item) {
        if (autoSize()) {
            setAutoSize(false);
            // Turning automatic mode off passes the present count on as the fixed one, so the grid
            // keeps the columns it has.
            setColumns(columns());
        } else {
            layOutOnMain();
            requestRedraw();
            setAutoSize(true);
        }
        return;
    }
    // Keeps the count within 1 and kMaxColumns, since the layout divides by it.
    setColumns(int32_t(std::clamp<long>(item.tag(), 1, kMaxColumns)));
}
