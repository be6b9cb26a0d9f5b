/*
 * Browsing to an item loads it into the table and, unless the columns chose it, the columns too,
 * then refreshes the path controls and records the directory the table really shows in the
 * history. Back and forward only move an index along that history and show the entry again,
 * without recording it. A search runs the same way: it becomes a search item that is browsed to
 * like a directory. The history, the current path and the last search are guarded by lock_, which
 * is not recursive, so methods let go of it before calling others that take it.
 */
#include "app/filebrowser/FileBrowser.h"

#include <algorithm>

#include "app/filebrowser/FileBrowserBrowserController.h"
#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/filebrowser/RelinkRules.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/kinds/KXSearchFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace {
// Guards sharedBrowser only; the state inside a browser has its own lock_.
std::mutex sharedLock;
Ref<FileBrowser> sharedBrowser;

// The frame is set again after creation because the label branch is made without one. The parent
// is given the field here, so callers need not add it themselves.
Ref<ui::TextField> fieldIn(const Ref<ui::View>& parent, gfx::Rect frame, bool editable) {
    Ref<ui::TextField> f = editable ? ui::TextField::initWithFrame(frame) : ui::TextField::labelWithString("");
    f->setFrame(frame);
    parent->addSubview(f);
    return f;
}
// Two sheets, one over the other.
Ref<ui::Image> multipleDocumentsImage() {
    constexpr int kSide = 32;
    // The buffer starts as zeros, so every pixel outside the sheets has alpha 0 and stays
    // transparent.
    std::vector<uint8_t> px(size_t(kSide * kSide * 4), 0);
    // Paints one opaque sheet of 18 by 22 pixels, with a dark one-pixel border and a light inside.
    // A pixel's offset is (y * 32 + x) * 4, so the corner at 4, 2 starts at byte 272. There is no
    // bounds check: x0 may be at most 14 and y0 at most 10.
    auto sheet = [&](int x0, int y0) {
        for (int y = y0; y < y0 + 22; ++y)
            for (int x = x0; x < x0 + 18; ++x) {
                const bool edge = x == x0 || y == y0 || x == x0 + 17 || y == y0 + 21;
                uint8_t* p = &px[size_t((y * kSide + x) * 4)];
                p[0] = p[1] = p[2] = edge ? 90 : 245;
                p[3] = 255;
            }
    };
    sheet(4, 2);
    // Drawn second so that it covers the overlapping part of the first sheet. It ends at x 27 and
    // y 29, inside the 32-pixel square.
    sheet(10, 8);
    return ui::Image::makeWithRGBA(kSide, kSide, px.data());
}
}  // namespace

Ref<FileBrowser> FileBrowser::shared() {
    // Held through the whole setup, so a second thread waits for a finished browser. Nothing that
    // runs directly under makeWindow or reloadRootDirectory may call shared(), since that would
    // lock the same mutex twice.
    std::lock_guard guard(sharedLock);
    if (!sharedBrowser) {
        sharedBrowser = makeObject<FileBrowser>();
        // Done here and not in the constructor because the setup hands out weak and strong
        // references to the browser, which exist only once a shared pointer owns it. The window
        // comes first: reloadRootDirectory fills its views.
        sharedBrowser->makeWindow();
        sharedBrowser->reloadRootDirectory();
    }
    return sharedBrowser;
}

void FileBrowser::tearDown() {
    Ref<FileBrowser> old;
    {
        std::lock_guard guard(sharedLock);
        // The browser is taken out under the lock but shut down after it is released. A later call
        // of shared() then builds a new one.
        old.swap(sharedBrowser);
    }
    if (old) old->prepareToBeDeleted();
}

void FileBrowser::toggle() {
    Ref<FileBrowser> b = shared();
    if (b->window_->isVisible())
        b->window_->orderOut();
    else
        b->window_->makeKeyAndOrderFront();
}

// Cuts the browser off from the library before its controllers are shut down. A repeated call
// returns at once.
void FileBrowser::prepareToBeDeleted() {
    if (objectDeleted()) return;
    std::vector<Ref<KXFile>> history;
    Ref<KXFile> favorites;
    {
        std::lock_guard guard(lock_);
        // Swapped out so that the delegates can be removed without holding lock_.
        // fileWillBeDeleted takes the same lock and would deadlock if it were called back on this
        // thread.
        history.swap(history_);
        favorites.swap(favorites_);
    }
    // The lock gives null when no owner is left, as during destruction. There is then no reference
    // to hand to removeDelegate, and the step is skipped.
    if (Ref<Object> self = weak_from_this().lock()) {
        for (const Ref<KXFile>& f : history) f->removeDelegate(self);
        if (favorites) favorites->removeDelegate(self);
    }
    KXFileManager::defaultManager()->purgeFiles(history);
    if (table_) table_->prepareToBeDeleted();
    if (sideBar_) sideBar_->prepareToBeDeleted();
    if (columns_) columns_->prepareToBeDeleted();
    if (window_) window_->orderOut();
    Object::prepareToBeDeleted();
}

std::vector<std::string> FileBrowser::defaultFavoriteFolders() {
    return {paths::expandTilde("~/Documents/JEXO Media"), paths::expandTilde("~/Desktop"),
            paths::expandTilde("~/Movies"), paths::expandTilde("~/Pictures")};
}

double FileBrowser::rowHeightForZoom(int zoom) { return zoom >= 0 && zoom <= 2 ? 17 + 8 * zoom : 12; }

void FileBrowser::makeWindow() {
    window_ = ui::Window::initWithContentRect(
        gfx::Rect(80, 80, 820, 720), ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kResizableWindowMask);
    window_->setTitle(kWindowTitle);
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 820, 720));
    window_->setContentView(content);
    WeakRef<FileBrowser> weak = weakSelf<FileBrowser>();
    // Wraps a method as a button action. The browser holds the buttons, so a strong capture would
    // form a cycle that keeps it alive for good; with the weak one the action does nothing once
    // the browser is gone.
    auto act = [weak](void (FileBrowser::*f)()) {
        return ui::Action([weak, f](Object*) {
            if (Ref<FileBrowser> self = weak.lock()) ((*self).*f)();
        });
    };
    back_ = ui::Button::buttonWithTitle("<", act(&FileBrowser::goBack));
    back_->setFrame(gfx::Rect(10, 684, 30, 26));
    content->addSubview(back_);
    forward_ = ui::Button::buttonWithTitle(">", act(&FileBrowser::goForward));
    forward_->setFrame(gfx::Rect(44, 684, 30, 26));
    content->addSubview(forward_);
    pathPopUp_ = ui::PopUpButton::initWithFrame(gfx::Rect(80, 684, 250, 26));
    content->addSubview(pathPopUp_);
    pathField_ = fieldIn(content, gfx::Rect(340, 686, 260, 22), true);
    pathField_->setPlaceholderString("Go to folder");
    pathField_->setAction(ui::Action([weak](Object*) {
        if (Ref<FileBrowser> self = weak.lock()) self->goToPath(self->pathField_->stringValue());
    }));
    searchFieldMenu_ = ui::Menu::initWithTitle("Search");
    searchFieldMenu_->setAutoenablesItems(false);
    // The items are added in the order of searchKindTitles, because an item's index in this menu
    // is the search kind.
    for (const std::string& title : searchKindTitles())
        searchFieldMenu_->addItemWithTitle(title, ui::Action([weak](Object* sender) {
                                               Ref<FileBrowser> self = weak.lock();
                                               if (auto* item = dynamic_cast<ui::MenuItem*>(sender); self && item)
                                                   self->searchKindChanged(*item);
                                           }));
    // Matches the initial searchKind_ of 0.
    searchFieldMenu_->itemAtIndex(0)->setState(ui::ControlState::On);
    searchKindButton_ = ui::Button::buttonWithTitle(
        "\u25BE", ui::Action([weak](Object*) {
            Ref<FileBrowser> self = weak.lock();
            if (!self) return;
            self->searchFieldMenu_->popUpMenuPositioningItem(nullptr, {0, 0}, self->searchKindButton_.get());
        }));
    searchKindButton_->setToolTip("Search Kind");
    searchKindButton_->setFrame(gfx::Rect(610, 684, 26, 26));
    content->addSubview(searchKindButton_);
    searchField_ = fieldIn(content, gfx::Rect(640, 686, 170, 22), true);
    searchField_->setPlaceholderString("Search");
    searchField_->setAction(ui::Action([weak](Object*) {
        if (Ref<FileBrowser> self = weak.lock()) self->searchFieldUsed(self->searchField_->stringValue());
    }));

    sideBar_ = FileBrowserTableViewController::make(
        FileBrowserTableViewController::makeTableIn(content, gfx::Rect(10, 40, 160, 636), {{"fileName", "Name"}}, 156));
    sideBar_->setSelfNavigation(false);
    // A directory in the side bar is browsed to and recorded; any other item is only previewed,
    // and the table stays as it was.
    sideBar_->setDelegate([weak](const Ref<KXFile>& item) {
        if (Ref<FileBrowser> self = weak.lock()) item->isDirectory() ? self->browseTo(item) : self->preview(item);
    });

    columns_ = FileBrowserBrowserController::make(content, gfx::Rect(180, 476, 630, 200));
    columns_->setSelectionHandler([weak](const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& selected) {
        if (Ref<FileBrowser> self = weak.lock()) self->columnsChose(directory, selected);
    });

    countLabel_ = fieldIn(content, gfx::Rect(180, 12, 200, 20), false);
    Ref<ui::TableView> middle = FileBrowserTableViewController::makeTableIn(
        content, gfx::Rect(180, 40, 400, 436),
        {{"fileName", "Name"}, {"kind", "Kind"}, {"fileDescription", "Description"}}, 180, true);
    table_ = FileBrowserDirectoryController::make(middle, countLabel_);
    table_->setSelfNavigation(false);
    table_->setDelegate([weak](const Ref<KXFile>& item) {
        Ref<FileBrowser> self = weak.lock();
        if (!self) return;
        // The preview and the inspector follow the table's files to act on, which can be more than
        // the single item passed in. The item itself is used only when there are fewer than two
        // such files.
        std::vector<Ref<KXFile>> files = self->table_->filesToActOn();
        files.size() > 1 ? self->previewFiles(files) : self->preview(item);
        // The first file goes to inspectThisObject and the rest to inspectThisObjectToo. Three
        // files make one call of the former, then two of the latter.
        for (size_t i = 0; i < files.size(); ++i)
            i == 0 ? KXFile::inspectThisObject(files[i]) : KXFile::inspectThisObjectToo(files[i]);
    });
    table_->setTarget([weak](const Ref<KXFile>& item) {
        if (Ref<FileBrowser> self = weak.lock(); self && item->isDirectory()) self->browseTo(item);
    });
    middle->setDoubleAction(ui::Action([weak](Object*) {
        if (Ref<FileBrowser> self = weak.lock()) self->table_->tableViewDoubleClicked();
    }));

    previewImage_ = ui::ImageView::initWithFrame(gfx::Rect(590, 316, 220, 150));
    content->addSubview(previewImage_);
    previewPath_ = fieldIn(content, gfx::Rect(590, 290, 220, 20), false);
    previewDescription_ = ui::TextView::initWithFrame(gfx::Rect(590, 40, 220, 244));
    content->addSubview(previewDescription_);
    zoom_ = ui::Slider::initWithFrame(gfx::Rect(590, 12, 120, 20));
    zoom_->setMinValue(0);
    zoom_->setMaxValue(2);
    zoom_->setDoubleValue(0);
    zoom_->setAction(ui::Action([weak](Object*) {
        // The slider gives fractions between 0 and 2, so adding 0.5 before the cast rounds to the
        // nearest step: 1.4 becomes 1 and 1.5 becomes 2.
        if (Ref<FileBrowser> self = weak.lock()) self->setZoom(int(self->zoom_->doubleValue() + 0.5));
    }));
    content->addSubview(zoom_);
    pathPopUp_->setAction(ui::Action([weak](Object*) {
        Ref<FileBrowser> self = weak.lock();
        if (!self) return;
        const std::string path = self->pathPopUp_->titleOfSelectedItem();
        Ref<KXFile> current = self->currentFile();
        if (!current) return;
        // The titles are names; the items are found again among the directory's ancestors and
        // the root's items.
        std::vector<Ref<KXFile>> items = current->pathComponents();
        // This list must be built in the same order as in updatePathMenu, since the chosen index
        // is applied to it. With three path components, index 4 is the second of the root's items.
        if (Ref<KXFile> root = KXFileManager::fileAtPath("/Root")) {
            std::vector<Ref<KXFile>> top = root->contents();
            items.insert(items.end(), top.begin(), top.end());
        }
        // The library may have changed since the menu was filled. The index is therefore checked
        // against the new list and the name against the chosen title, and a mismatch leaves the
        // browser where it is.
        const long index = self->pathPopUp_->indexOfSelectedItem();
        if (index >= 0 && size_t(index) < items.size() && items[size_t(index)]->fileName() == path)
            self->browseTo(items[size_t(index)]);
    }));
}

void FileBrowser::setZoom(int zoom) {
    const double h = rowHeightForZoom(zoom);
    // The table and the side bar take a row height, while the columns take the zoom step itself
    // and size themselves from it. The views are reloaded so that their rows are made again at the
    // new height.
    for (const Ref<FileBrowserTableViewController>& c : {Ref<FileBrowserTableViewController>(table_), sideBar_})
        if (Ref<ui::TableView> t = c->tableView()) {
            t->setRowHeight(h);
            t->reloadData();
        }
    columns_->setZoom(zoom);
}

void FileBrowser::reloadRootDirectory() {
    Ref<KXFile> favorites = KXFileManager::fileAtPath("/Favorites");
    if (favorites) {
        {
            std::lock_guard guard(lock_);
            // Stored before the delegate is added, because fileDidLoad recognises the favourites
            // by comparing with this member. A load ending in between would otherwise pass
            // unnoticed.
            favorites_ = favorites;
        }
        favorites->addDelegate(selfRef<Object>());
        // Covers favourites that are already loaded. If they are still loading, this call does
        // nothing and fileDidLoad makes it again.
        addFavoriteDefaultsIfEmpty();
    }
    if (Ref<KXFile> root = KXFileManager::fileAtPath("/Root")) {
        sideBar_->loadFile(root);
        browseTo(root);
    }
}

// Only once the favourites have loaded: a collection still loading reads as empty, and the
// defaults must never go in beside (or be saved over) the user's own favourites.
void FileBrowser::addFavoriteDefaultsIfEmpty() {
    Ref<KXFile> favorites;
    {
        std::lock_guard guard(lock_);
        favorites = favorites_;
    }
    auto collection = std::dynamic_pointer_cast<KXFileCollection>(favorites);
    if (!collection) return;
    const int64_t s = collection->status();
    if (s != kxfilestatus::Loaded && s != kxfilestatus::LoadedAndCached) return;
    // Placed after the status check, so that a call made too early does not use up the one chance.
    // The exchange lets a single caller through even when two threads arrive together. The flag is
    // set for a filled collection too, so favourites emptied later are not refilled by this
    // browser.
    if (favoritesChecked_.exchange(true)) return;
    if (collection->contentsCount() == 0) collection->moveFilesAtPathsToIndex(defaultFavoriteFolders(), 0);
}

Ref<KXFile> FileBrowser::currentFile() const { return table_ ? table_->currentFile() : nullptr; }

std::string FileBrowser::currentPath() const {
    std::lock_guard guard(lock_);
    return currentPath_;
}

// Leaves the history alone, which lets goToHistoryIndex use it; callers showing a new place call
// record afterwards.
void FileBrowser::show(const Ref<KXFile>& directory, bool fromColumns) {
    if (!fromColumns) columns_->loadFile(directory);
    table_->loadFile(directory);
    // Read back from the table because it may show something other than what was passed, such as
    // the parent of a plain file. The path, the field and the menu all follow what is really
    // shown.
    Ref<KXFile> shown = table_->currentFile();
    {
        std::lock_guard guard(lock_);
        currentPath_ = shown ? shown->filePath() : std::string();
        // The search text stays only while the last search is the item shown. Browsing anywhere
        // else clears it, and with it lastSearchString_, so the same words can be searched for
        // again.
        if (currentPath_ != lastSearchPath_) {
            lastSearchString_.clear();
            searchField_->setStringValue("");
        }
    }
    // Items that are not on disk leave the field empty.
    pathField_->setStringValue(shown && shown->isDiskBased() ? shown->filePath() : std::string());
    updatePathMenu();
    if (Ref<ui::TableView> side = sideBar_->tableView()) side->deselectAll();
}

void FileBrowser::columnsChose(const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& selected) {
    if (!directory || objectDeleted()) return;
    // A selection inside the directory already shown changes only the preview. For another
    // directory, show is told that the columns chose it, so they are not reloaded in the middle of
    // their own selection.
    if (directory != table_->currentFile()) {
        show(directory, true);
        record(table_->currentFile());
    }
    selected.empty() ? preview(directory) : previewFiles(selected);
}

void FileBrowser::browseTo(const Ref<KXFile>& item) {
    if (!item || objectDeleted()) return;
    show(item);
    // Records the table's directory and not the item, so browsing to a plain file puts a directory
    // in the history.
    record(table_->currentFile());
}

void FileBrowser::record(const Ref<KXFile>& directory) {
    if (!directory) return;
    std::vector<Ref<KXFile>> dropped;
    {
        std::lock_guard guard(lock_);
        // Showing the current entry again adds nothing and keeps the forward entries.
        if (!history_.empty() && historyIndex_ < history_.size() && history_[historyIndex_] == directory) return;
        if (!history_.empty() && historyIndex_ + 1 < history_.size()) {
            // A new visit replaces everything ahead of the current entry. With A, B, C, D and the
            // index on B, recording E drops C and D and leaves A, B, E with the index at 2.
            dropped.assign(history_.begin() + long(historyIndex_) + 1, history_.end());
            history_.resize(historyIndex_ + 1);
        }
        history_.push_back(directory);
        if (history_.size() > kMaxHistory) {
            // At the 51st entry the oldest one goes, so the index ends at 49.
            dropped.push_back(history_.front());
            history_.erase(history_.begin());
        }
        historyIndex_ = history_.size() - 1;
    }
    directory->addDelegate(selfRef<Object>());
    auto self = selfRef<Object>();
    for (const Ref<KXFile>& f : dropped) {
        bool stillListed;
        {
            std::lock_guard guard(lock_);
            // A directory can stand in the history more than once. Its delegate is removed only
            // when no entry for it remains, or the browser would miss changes to a directory still
            // listed.
            stillListed = std::find(history_.begin(), history_.end(), f) != history_.end();
        }
        if (!stillListed) f->removeDelegate(self);
    }
    KXFileManager::defaultManager()->purgeFiles(dropped);
}

void FileBrowser::goToHistoryIndex(size_t index) {
    Ref<KXFile> entry;
    {
        std::lock_guard guard(lock_);
        // The caller worked out the index under an earlier lock, and a deletion may have shortened
        // the history since then.
        if (index >= history_.size()) return;
        historyIndex_ = index;
        entry = history_[index];
    }
    // A directory already on show is not loaded again; only the index moves.
    if (entry && entry->isDirectory() && entry != currentFile()) show(entry);
    if (Ref<ui::TableView> side = sideBar_->tableView()) side->deselectAll();
}

void FileBrowser::goBack() {
    size_t index;
    {
        std::lock_guard guard(lock_);
        if (history_.empty()) return;
        // The index is unsigned, so 0 is kept as it is instead of wrapping round to a huge value.
        index = historyIndex_ == 0 ? 0 : historyIndex_ - 1;
    }
    goToHistoryIndex(index);
}

void FileBrowser::goForward() {
    size_t index;
    {
        std::lock_guard guard(lock_);
        if (history_.empty()) return;
        // Stops at the newest entry: with three entries and the index at 2, the result is min(3,
        // 2), which is 2. The empty check above keeps the subtraction from wrapping.
        index = std::min(historyIndex_ + 1, history_.size() - 1);
    }
    goToHistoryIndex(index);
}

bool FileBrowser::canBrowseBack() const {
    std::lock_guard guard(lock_);
    return historyIndex_ != 0;
}

bool FileBrowser::canBrowseForward() const {
    std::lock_guard guard(lock_);
    return !history_.empty() && historyIndex_ + 1 < history_.size();
}

std::vector<std::string> FileBrowser::historyPaths() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    for (const Ref<KXFile>& f : history_) out.push_back(f->filePath());
    return out;
}

bool FileBrowser::goToPath(const std::string& typed) {
    std::string path = paths::expandTilde(typed);
    // Empty text is refused without a lookup. On every refusal the history and the table stay
    // untouched, and the field goes back to the folder shown.
    Ref<KXFile> item = path.empty() ? nullptr : KXFileManager::fileAtPath(path);
    if (!item || !item->isDirectory() || item->status() == kxfilestatus::Missing) {
        KXLog("err: no folder at \"%s\": the browser stays where it was", typed.c_str());
        Ref<KXFile> shown = currentFile();
        pathField_->setStringValue(shown && shown->isDiskBased() ? shown->filePath() : std::string());
        return false;
    }
    browseTo(item);
    return true;
}

void FileBrowser::updatePathMenu() {
    pathPopUp_->removeAllItems();
    Ref<KXFile> current = currentFile();
    if (!current) return;
    // The order of the calls below is shared with the pop-up's action in makeWindow, which finds
    // the item by index; change both together.
    auto add = [this](const Ref<KXFile>& f) {
        pathPopUp_->addItemWithTitle(f->fileName());
        const Value::Data icon = f->iconForDisplay();
        if (Ref<ui::MenuItem> item = pathPopUp_->lastItem(); item && !icon.empty())
            item->setImage(fbcell::fittedImage(ui::Image::imageWithData(icon), {kPathMenuIconSide, kPathMenuIconSide}));
    };
    for (const Ref<KXFile>& f : current->pathComponents()) add(f);
    if (Ref<KXFile> root = KXFileManager::fileAtPath("/Root"))
        for (const Ref<KXFile>& f : root->contents()) add(f);
    pathPopUp_->selectItemAtIndex(0);
}

const std::vector<std::string>& FileBrowser::searchKindTitles() {
    static const std::vector<std::string> titles = {"All Fields", "Name", "Keywords", "Descriptors"};
    return titles;
}

int FileBrowser::searchKind() const {
    std::lock_guard guard(lock_);
    return searchKind_;
}

void FileBrowser::searchKindChanged(const ui::MenuItem& chosen) {
    int kind = -1;
    for (long i = 0; i < searchFieldMenu_->numberOfItems(); ++i) {
        const Ref<ui::MenuItem> item = searchFieldMenu_->itemAtIndex(i);
        // Items are compared by title, so titles must be unique. Every item is visited, which
        // clears the old check mark as the new one is set. Choosing "Keywords" gives kind 2.
        const bool same = item->title() == chosen.title();
        item->setState(same ? ui::ControlState::On : ui::ControlState::Off);
        if (same && kind < 0) kind = int(i);
    }
    if (kind < 0) return;
    {
        std::lock_guard guard(lock_);
        if (kind == searchKind_) return;
        searchKind_ = kind;
    }
    // Calls updateFilter directly because searchFieldUsed would ignore text equal to the last
    // search. It runs after the lock is released, as updateFilter takes it too.
    updateFilter(searchField_->stringValue());
}

void FileBrowser::searchFieldUsed(const std::string& text) {
    if (text.empty()) {
        // Must come before the guard below, since goBack locks the same mutex.
        goBack();
        std::lock_guard guard(lock_);
        lastSearchString_.clear();
        lastSearchPath_.clear();
        return;
    }
    {
        std::lock_guard guard(lock_);
        // Sending the same text twice in a row does not start a second search.
        if (text == lastSearchString_) return;
        lastSearchString_ = text;
    }
    updateFilter(text);
}

// The query does not depend on the search kind.
void FileBrowser::updateFilter(const std::string& text) {
    if (text.empty()) return;
    // The text is a literal inside both queries, never a part of their syntax.
    const std::string literal = relinkrules::escapeQueryText(text);
    std::string query, local;
    for (const char* key : {"kMDItemDisplayName", "video_synopsis_descriptors", "kMDItemKeywords", "fileName"}) {
        // For the text cat, the first term is (kMDItemDisplayName == "*cat*"cd), with the terms
        // joined by ||. The local predicate says the same as kMDItemDisplayName CONTAINS[cd]
        // "cat", joined by OR. In both, c and d ignore case and accents, and a match in any one of
        // the four keys is enough.
        query += std::string(query.empty() ? "" : "||") + "(" + key + " == \"*" + literal + "*\"cd)";
        local += std::string(local.empty() ? "" : " OR ") + key + " CONTAINS[cd] \"" + literal + "\"";
    }
    Ref<KXSearchFile> search = KXSearchFile::createWithQueryString(query);
    if (!search) return;
    search->setLocalPredicate(local);
    const std::string name = "search: " + text;
    search->setFileName(name);
    {
        std::lock_guard guard(lock_);
        // Set before browseTo, because show compares the path with it to decide whether to clear
        // the search field.
        lastSearchPath_ = search->filePath();
    }
    auto recent = std::dynamic_pointer_cast<KXFileCollection>(KXFileManager::fileAtPath("/Recent Searches"));
    if (recent) {
        // The collection is opened for the edit and then given back its earlier state, whichever
        // branch runs.
        const bool readOnly = recent->isReadOnly();
        recent->setIsReadOnly(false);
        std::vector<Ref<KXFile>> items = recent->contents();
        auto same =
            std::find_if(items.begin(), items.end(), [&](const Ref<KXFile>& f) { return f->fileName() == name; });
        // An earlier search of the same name moves to the top instead of being listed twice. The
        // new search item is still the one browsed to below.
        if (same != items.end()) {
            recent->moveFilesToIndex({*same}, 0);
        } else {
            recent->moveFilesToIndex({search}, 0);
            search->setParent(recent);
            // Removes from index 10 on, so entries 0 to 9 stay: after an eleventh search the
            // oldest one goes.
            recent->removeFilesFromIndex(kMaxRecentSearches);
        }
        recent->setIsReadOnly(readOnly);
    }
    browseTo(search);
    // Puts the text back in case show has cleared the field.
    searchField_->setStringValue(text);
}

void FileBrowser::previewFiles(const std::vector<Ref<KXFile>>& files) {
    // This method and preview call each other, but never endlessly: one null file goes to preview,
    // comes back as an empty list and ends in the branch below.
    if (files.size() == 1) return preview(files.front());
    if (files.empty()) {
        previewImage_->setImage(nullptr);
        previewPath_->setStringValue("No File Selected");
        return;
    }
    previewImage_->setImage(multipleDocumentsImage());
    previewPath_->setStringValue("Multiple Paths");
    previewDescription_->setString("Selected: " + std::to_string(files.size()) + " Items");
}

void FileBrowser::preview(const Ref<KXFile>& file) {
    if (!file) return previewFiles({});
    previewPath_->setStringValue(file->isDiskBased() ? file->filePath() : file->fileName());
    // The plain description stands in when there is no extended one.
    previewDescription_->setString(file->extendedFileDescription().empty() ? file->fileDescription()
                                                                           : file->extendedFileDescription());
    Value::Data icon = file->iconForDisplay();
    // An item without an icon clears the image, so that the previous item's icon does not stay
    // beside its text.
    previewImage_->setImage(icon.empty() ? nullptr : ui::Image::imageWithData(icon));
}

void FileBrowser::fileDidLoad(const Ref<KXFile>& file) {
    bool favorites;
    {
        std::lock_guard guard(lock_);
        // The null test matters: without it a null file would match while favorites_ is still
        // unset.
        favorites = file && file == favorites_;
    }
    if (favorites) {
        WeakRef<FileBrowser> weak = weakSelf<FileBrowser>();
        // Library callbacks may come on other threads, while the browser's own work belongs on the
        // main one. The weak reference lets the browser go away before the block runs.
        dispatch::asyncMainOrNow([weak] {
            if (Ref<FileBrowser> self = weak.lock()) self->addFavoriteDefaultsIfEmpty();
        });
    }
    fileDidChange(file);
}

void FileBrowser::fileDidChange(const Ref<KXFile>& file) {
    // Delegates are set on every directory in the history, but only a change to the one on show
    // affects the menu. The comparison is by path, so another object for the same path counts as
    // well.
    if (!file || file->filePath() != currentPath()) return;
    WeakRef<FileBrowser> weak = weakSelf<FileBrowser>();
    dispatch::asyncMainOrNow([weak] {
        if (Ref<FileBrowser> self = weak.lock()) self->updatePathMenu();
    });
}

int64_t FileBrowser::statusForFile(const Ref<KXFile>& file) {
    // Directories and searches are the items the browser wants loaded. Everything else, null
    // included, gets NotLoaded.
    return file && (file->isDirectory() || file->type() == kxfiletype::Search) ? kxfilestatus::Loaded
                                                                               : kxfilestatus::NotLoaded;
}

void FileBrowser::fileWillBeDeleted(const Ref<KXFile>& file) {
    std::lock_guard guard(lock_);
    auto at = std::find(history_.begin(), history_.end(), file);
    if (at == history_.end()) return;
    const size_t index = size_t(at - history_.begin());
    history_.erase(at);
    // Keeps the index on the same entry when an earlier one goes: with A, B, C and the index at 2,
    // deleting B leaves A, C and index 1, still C. If the current entry itself goes, the index
    // steps back to the one before it, or stays at 0.
    if (historyIndex_ >= index && historyIndex_ > 0) --historyIndex_;
}
