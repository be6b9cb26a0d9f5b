// What the grid does to its clips: duplicate, delete (asked first), inspect, add to the
// favourites, write the selection as a collection file, sort and close gaps, filter by a search
// text, and the play buttons. The similarity controls read their reference clip and mode but
// no measure is defined, so they leave the order and the filter as they are.
#include <algorithm>
#include <cmath>
#include <random>

#include <unistd.h>

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFilePredicateAttributes.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/mediabin/MBConfirmRemoval.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "app/plugins/mediabin/MediaBrowserPagesController.h"
#include "app/plugins/mediabin/MediaBrowserSearchController.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ThreadOwn.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/metadata/MDPredicate.h"
#include "platform/ui/Event.h"
#include "platform/ui/SavePanel.h"

namespace {
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The dot must come after the last slash, so "/a.fcol/b" is refused although a folder has the
// extension. The comparison is case-sensitive: "set.FCOL" is refused too, and callers would make
// it "set.FCOL.fcol".
bool isCollectionPath(const std::string& path) {
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && path.substr(dot + 1) == "fcol";
}

struct RandomClips {  // the random pick's engine, one for each thread that picks
    std::mt19937 engine{std::random_device{}()};
};
}  // namespace

// This can change the selection: if nothing is selected, the cell last clicked becomes selected.
// An existing selection wins over the click, even if it holds placeholders only and the result is
// empty.
std::vector<Ref<KXFile>> MediaBrowserTriggerView::selectionOrClickedFiles() {
    if (selectedIndexes().empty() && mouseDownIndex_ != -1) selectIndexes({mouseDownIndex_}, false);
    return selectedFiles();
}

// Gives the current page alone, or the pages chosen in the pages controller when the current
// directory is not a page. Items that are not media pages are skipped, and an empty result tells
// callers that there is nothing to work on.
std::vector<Ref<KXMediaPage>> MediaBrowserTriggerView::shownPages() const {
    std::vector<Ref<KXMediaPage>> out;
    Ref<KXFile> current = currentDirectoryFile();
    if (!current) return out;
    if (auto page = std::dynamic_pointer_cast<KXMediaPage>(current)) {
        out.push_back(page);
    } else if (Ref<MediaBrowserPagesController> controller = pagesController_.get().lock()) {
        for (const Ref<KXFile>& f : controller->selectedPages())
            if (auto page = std::dynamic_pointer_cast<KXMediaPage>(f)) out.push_back(page);
    }
    return out;
}

// The merged view is built from several pages, so it has to be rebuilt as a whole; a single page
// is reloaded and its clips then refresh their status.
void MediaBrowserTriggerView::afterPagesChanged(bool merged) {
    if (merged) {
        rebuildMergedView();
        return;
    }
    reloadData();
    for (const Ref<KXFile>& f : displayedFiles())
        if (f) f->updateStatus();
}

// Works on a single page only: in the merged view the cast gives null and nothing is copied. The
// page is checked before selectionOrClickedFiles, which could otherwise alter the selection for
// nothing.
void MediaBrowserTriggerView::duplicateSelectedFiles() {
    auto page = std::dynamic_pointer_cast<KXMediaPage>(currentDirectoryFile());
    if (deleted() || !page) return;
    std::vector<std::string> paths;
    for (const Ref<KXFile>& f : selectionOrClickedFiles())
        if (const std::string p = f->filePath(); !p.empty()) paths.push_back(p);
    if (!paths.empty()) page->copyFilesAtPathsToIndex(paths, -1);
}

void MediaBrowserTriggerView::deleteSelectedFiles() {
    if (deleted() || !currentDirectoryFile()) return;
    const std::vector<Ref<KXFile>> doomed = selectionOrClickedFiles();
    if (doomed.empty()) return;
    // This check has to come before confirmRemoval, which puts a question to the user: a modal
    // hidden behind a fullscreen canvas could not be answered.
    if (RenderContext::willFullscreenHideAModal()) {
        KXLog("err: attempted file delete when Canvas willFullscreenHideAModal");
        return;
    }
    if (!confirmRemoval(doomed, "files")) return;
    {
        // The random pick reads and edits this list on another thread, so it is cleared under
        // itemsLock_. The lock is released before the deletion is queued.
        std::lock_guard guard(itemsLock_);
        recentlyTriggered_.clear();
    }
    // Each page replaces its clips by placeholders, so the cells stay; off the main thread, as
    // a page may unload media meanwhile.
    dispatch::async(dispatch::global(), [doomed] {
        // The clips are grouped so that each page gets one call with all of its clips: A1, B1, A2
        // become page A with A1 and A2, and page B with B1. Clips whose parent is not a media page
        // are left out. The lambda holds its own references to the clips and does not use the
        // view.
        std::vector<std::pair<Ref<KXMediaPage>, std::vector<Ref<KXFile>>>> byPage;
        for (const Ref<KXFile>& clip : doomed) {
            auto page = std::dynamic_pointer_cast<KXMediaPage>(clip->parent());
            if (!page) continue;
            auto it = std::find_if(byPage.begin(), byPage.end(), [&](const auto& e) { return e.first == page; });
            if (it == byPage.end())
                byPage.push_back({page, {clip}});
            else
                it->second.push_back(clip);
        }
        for (auto& [page, clips] : byPage) page->deleteFilesFromArray(clips, true);
        // Queued from the worker after the last page is done, so the inspector is cleared on the
        // main thread once the deletions have been made.
        dispatch::async(dispatch::main(), [] { KXFile::uninspectAll(); });
    });
}

void MediaBrowserTriggerView::inspectSelectedFiles() {
    if (deleted() || !currentDirectoryFile()) return;
    const std::vector<Ref<KXFile>> clips = selectionOrClickedFiles();
    // An installed hook takes over completely and is called even with an empty list. Without one,
    // the first clip is inspected by itself and the others are added to it, so the order of the
    // two calls matters.
    if (MediaBrowser::inspectingFiles.installed()) {
        MediaBrowser::inspectingFiles(clips);
        return;
    }
    if (clips.empty()) return;
    KXFile::inspectThisObject(clips.front());
    for (size_t k = 1; k < clips.size(); ++k) KXFile::inspectThisObjectToo(clips[k]);
}

void MediaBrowserTriggerView::inspectView() {
    Ref<KXPlugin> bin = plugin();
    if (deleted() || !bin) return;
    // The window's inspect button brings the bin forward in the workspace inspector.
    if (Ref<DragTabWindow> window = bin->dragTabWindow()) DragTabWindow::selectedControllerInspector(*window, *bin);
    if (!bin->inspected()) KXPlugin::inspectThisObject(bin);
    const Ref<MediaBrowserInspector>& inspector = MediaBrowserInspector::shared();
    // The bin's state is read a second time because the request just above need not have led to
    // its being inspected. The tab is changed only when the bin is inspected and the tab view
    // exists.
    if (!bin->inspected() || !inspector->tabView) return;
    appservices::uninspectLowLevelUIItems();
    inspector->setTablesNeedRefresh();
    if (tabviews::indexOfSelectedTabViewItem(*inspector->tabView) != MediaBrowserInspector::kTriggers)
        inspector->tabView->selectTabViewItemAtIndex(MediaBrowserInspector::kTriggers);
}

// Nothing happens unless favorites_ holds a collection. That is tested before
// selectionOrClickedFiles, so a missing collection leaves the selection alone.
void MediaBrowserTriggerView::addSelectionToFavorites() {
    auto favorites = std::dynamic_pointer_cast<KXFileCollection>(favorites_.get());
    if (deleted() || !currentDirectoryFile() || !favorites) return;
    const std::vector<Ref<KXFile>> clips = selectionOrClickedFiles();
    if (!clips.empty()) favorites->moveFilesToIndex(clips, -1);
}

void MediaBrowserTriggerView::revealInFileManager() {
    if (deleted() || !currentDirectoryFile()) return;
    std::vector<std::string> paths;
    // The loop variable is a copy, so it can be replaced by the clip's media file without touching
    // the selection. The media file is what gets revealed when there is one; items that are not on
    // disk or have no path are dropped.
    for (Ref<KXFile> f : selectedFiles()) {
        if (auto clip = std::dynamic_pointer_cast<KXFileClip>(f))
            if (Ref<KXFile> media = clip->mediaFile()) f = media;
        if (f->isDiskBased() && !f->filePath().empty()) paths.push_back(f->filePath());
    }
    if (!paths.empty()) fileviewer::revealPaths(paths);
}

// The path is taken by value because the extension may be added to it. The result tells whether
// the write succeeded; a failed write has already been logged and shown to the user, so callers
// need not report it again.
bool MediaBrowserTriggerView::writeFilesAsCollection(const std::vector<Ref<KXFile>>& files, std::string path) {
    if (files.empty() || path.empty()) return false;
    if (!isCollectionPath(path)) path += ".fcol";
    // A new collection of exactly these clips, never the one the library may hold for that file.
    Ref<KXFileCollection> collection = KXFileCollection::createWithPath(path);
    if (!collection) return false;
    collection->setIsReadOnly(false);
    collection->moveFilesToIndex(files, -1);
    const bool written = collection->writeToDisk();
    if (Ref<KXFileManager> manager = KXFileManager::defaultManager()) {
        // The temporary collection is purged before the manager is asked what it holds for the
        // path. The refresh depends on a successful write, so a failed one does not make the held
        // item read the file again.
        manager->purgeFile(collection);
        // An item the library holds for that file reads it again.
        if (Ref<KXFile> held = manager->registeredFileAtPath(path); held && written) held->refresh();
    }
    if (!written) {
        KXLog("\t\terr: the selection could not be written to %s", path.c_str());
        KXRunAlertPanel("Warning", "The selection could not be written to " + path + ".", "OK", "");
    }
    return written;
}

// Asks for a place until the user cancels, there is nothing to write, or a file has been
// attempted. Answering No to the overwrite question opens a new panel. The take function supplies
// the clips, so that they are collected after the panel closes and not before it opens.
void MediaBrowserTriggerView::saveCollectionFromPanel(const std::function<std::vector<Ref<KXFile>>()>& take,
                                                      const std::string& folder, const char* erased) {
    for (;;) {
        Ref<ui::SavePanel> panel = ui::SavePanel::savePanel();
        panel->setTitle("Write Selection as Collection");
        panel->setAllowedFileTypes({"fcol"});
        panel->setDirectory(folder.empty() ? UserDefaults::standard().stringForKey("lastBrowsedProjectFolder")
                                           : folder);
        if (panel->runModal() != ui::kModalResponseOK) return;
        const std::vector<Ref<KXFile>> items = take();
        std::string path = panel->path();
        if (items.empty() || path.empty()) return;
        // The extension is added before the existence test, so that the test sees the name that
        // will be written: "set" is checked as "set.fcol". writeFilesAsCollection then finds the
        // extension in place and adds no second one.
        if (!isCollectionPath(path)) path += ".fcol";
        if (exists(path) && KXRunAlertPanel("Warning",
                                            std::string("A file already exists at that location- are you sure you "
                                                        "want to erase it and save your ") +
                                                erased + " over it?",
                                            "Yes", "No") != kAlertDefaultReturn)
            continue;
        writeFilesAsCollection(items, path);
        return;
    }
}

void MediaBrowserTriggerView::writeSelectedFilesToDisk() {
    if (deleted() || !currentDirectoryFile() || selectedFiles().empty()) return;
    // The view may go away while the panel is open, so the callback holds it weakly. If the view
    // or its directory is gone by then, the callback returns an empty list, which ends the save
    // without writing.
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    saveCollectionFromPanel([weak] {
        Ref<MediaBrowserTriggerView> self = weak.lock();
        return self && !self->deleted() && self->currentDirectoryFile() ? self->selectedFiles()
                                                                        : std::vector<Ref<KXFile>>();
    });
}

// ---- sorting and gaps

void MediaBrowserTriggerView::sortShownPages(const std::function<Value(const Ref<KXFile>&)>& key, bool reverse) {
    // Each page is sorted by itself, so clips do not move from one page to another. Read-only
    // pages keep their order.
    const std::vector<Ref<KXMediaPage>> pages = shownPages();
    if (deleted() || pages.empty()) return;
    const bool merged = !std::dynamic_pointer_cast<KXMediaPage>(currentDirectoryFile());
    for (const Ref<KXMediaPage>& page : pages) {
        if (page->isReadOnly()) continue;
        // Placeholders go first, so they take no part in the sort, and the gaps they made are
        // lost. The reversal works on the sorted contents and so has to come last.
        page->trimAllEmptyFiles();
        page->sortContentsByKey(key, true);
        if (reverse) page->reverseOrder();
    }
    afterPagesChanged(merged);
    if (reverse) setScrollPosition(0);
}

void MediaBrowserTriggerView::sortByName() {
    sortShownPages([](const Ref<KXFile>& f) { return Value(f->fileName()); });
}
void MediaBrowserTriggerView::sortByPath() {
    sortShownPages([](const Ref<KXFile>& f) { return Value(f->mediaFilePath()); });
}
void MediaBrowserTriggerView::sortByDate() {
    // The date comes from the item the library has registered for the clip's media file, and from
    // the clip itself when none is registered.
    sortShownPages([](const Ref<KXFile>& f) {
        Ref<KXFile> media = KXFileManager::defaultManager()->registeredFileAtPath(f->mediaFilePath());
        return (media ? media : f)->metaDataForKey("kMDItemContentModificationDate");
    });
}

void MediaBrowserTriggerView::trimAllEmptyFiles() {
    const std::vector<Ref<KXMediaPage>> pages = shownPages();
    if (deleted() || pages.empty()) return;
    for (const Ref<KXMediaPage>& page : pages) page->trimAllEmptyFiles();
    afterPagesChanged(!std::dynamic_pointer_cast<KXMediaPage>(currentDirectoryFile()));
}

void MediaBrowserTriggerView::trimEmptyFilesAtClickedIndex() {
    if (deleted() || mouseDownIndex_ < 0) return;
    // The clicked cell is translated because a page counts its own contents: in a merged view,
    // cell 12 of a page starting at cell 10 is index 2 there.
    std::optional<PageSlot> slot = pageSlotForCell(mouseDownIndex_);
    if (!slot || slot->index < 0) return;
    slot->page->trimExcessEmptyFilesAtIndex(size_t(slot->index));
    afterPagesChanged(!std::dynamic_pointer_cast<KXMediaPage>(currentDirectoryFile()));
}

// ---- the grid's filter

std::string MediaBrowserTriggerView::filterQueryFor(const std::string& text) {
    // The quoted text goes into all three comparisons, so a match in any one field keeps the clip.
    // [cd] ignores case and accents: "ete" also finds "Été".
    const std::string q = MediaBrowserSearchController::quoted(text);
    return "(fileName CONTAINS[cd] " + q + ") OR (fileDescription CONTAINS[cd] " + q +
           ") OR (kMDItemKeywords CONTAINS[cd] " + q + ")";
}

// An empty text and a text starting with one of the similarity prefixes both store a null filter,
// which makes shownContentsOf return the full contents.
void MediaBrowserTriggerView::searchFieldUsed(const std::string& text) {
    if (deleted()) return;
    std::shared_ptr<mdpredicate::Predicate> filter;
    bool similarity = false;
    for (const char* prefix : {":hybrid:=", ":histogram:=", ":features:="})
        if (text.rfind(prefix, 0) == 0) similarity = true;
    if (!text.empty() && !similarity) {
        std::string error;
        // A text that cannot be parsed returns before filter_ is set, so the filter in use and the
        // grid stay as they were.
        filter = mdpredicate::Predicate::parse(filterQueryFor(text), &error);
        if (!filter) {
            KXLog("\t\terr: the filter '%s' makes no query: %s", text.c_str(), error.c_str());
            return;
        }
    }
    filter_.set(filter);
    // A single page, or a grid without a pages controller, only needs its own contents loaded and
    // laid out again. Otherwise the cells come from several pages and the merged view is rebuilt.
    if (std::dynamic_pointer_cast<KXMediaPage>(currentDirectoryFile()) || !pagesController_.get().lock()) {
        reloadData();
        layOutOnMain();
    } else {
        rebuildMergedView();
    }
}

std::vector<Ref<KXFile>> MediaBrowserTriggerView::shownContentsOf(const Ref<KXFile>& item) const {
    if (!item) return {};
    // The local pointer keeps this predicate alive for the whole pass, even if searchFieldUsed
    // stores another one meanwhile.
    std::shared_ptr<mdpredicate::Predicate> filter = filter_.get();
    if (!filter) return item->contents();
    std::vector<Ref<KXFile>> out = item->contents();
    const std::vector<std::string> names = filter->attributes();
    // A filter also removes placeholders, so the remaining clips close up and a cell number no
    // longer equals the position in the page. pageSlotForCell allows for this by looking up the
    // clip. Only the attributes the predicate names are requested for each clip.
    std::erase_if(out, [&](const Ref<KXFile>& f) {
        return f->isEmptyFile() || !filter->evaluate(predicateAttributesNamed(*f, names));
    });
    return out;
}

// ---- similarity controls (no measure: the order and the filter stay)

void MediaBrowserTriggerView::sortMediaBySynopsisRelativeToClip(const Ref<KXFile>&, int) {}

void MediaBrowserTriggerView::newFilterBySynopsisRelativeToClip(const std::string& prefix) {
    const std::vector<Ref<KXFile>> clips = selectedFiles();
    if (deleted() || clips.empty()) return;
    searchFieldUsed(prefix + clips.front()->fileName());
}

Ref<Layer> MediaBrowserTriggerView::similarityLayer() const {
    std::string title = metadataLayerPopUp_->selectedTitle();
    // "<Target>" is an entry of the pop-up and not a layer name; like an empty title, it hands the
    // choice to layerPopUp_.
    if (title.empty() || title == "<Target>") title = layerPopUp_->selectedTitle();
    return canvasLayerNamed(title);
}

void MediaBrowserTriggerView::sortButtonUsed() {
    if (deleted()) return;
    Ref<FilePlayer> player = filePlayerOf(similarityLayer());
    sortMediaBySynopsisRelativeToClip(player ? player->currentFile() : nullptr,
                                      int(metadataModePopUp_->selectedItemIndex()));
}

void MediaBrowserTriggerView::playRandomByMetadataButtonUsed() {
    if (deleted() || !currentDirectoryFile()) return;
    Ref<FilePlayer> player = filePlayerOf(similarityLayer());
    if (!player || !player->currentFile()) return;
    // The pick runs on a background queue and holds the view weakly while waiting, so a view
    // released in the meantime is simply skipped.
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    dispatch::async(dispatch::global(), [weak] {
        if (Ref<MediaBrowserTriggerView> self = weak.lock()) self->playRandomBySimilarity();
    });
}

// Runs on the background queue when started by the button. Returns the clip it triggered, or null
// if fewer than two clips are shown or none is left after the recent ones are removed.
Ref<KXFile> MediaBrowserTriggerView::playRandomBySimilarity() {
    if (deleted()) return nullptr;
    // No measure: the candidates are the shown clips in grid order.
    std::vector<Ref<KXFile>> candidates = displayedFiles();
    std::erase_if(candidates, [](const Ref<KXFile>& f) { return !f || f->isEmptyFile(); });
    if (candidates.size() <= 1) return nullptr;
    // Live recent clips are copied under the lock, and the copy decides what is excluded below,
    // whatever happens to the list itself. Entries whose clip no longer exists are not counted.
    std::vector<Ref<KXFile>> recents;
    {
        std::lock_guard guard(itemsLock_);
        for (const WeakRef<KXFile>& w : recentlyTriggered_)
            if (Ref<KXFile> f = w.lock()) recents.push_back(f);
        // With 10 candidates and 6 recents, 6 < 9 holds and the oldest entry is dropped, so it can
        // be picked next time. With 5 candidates and 4 recents, 4 < 4 fails and the list is
        // emptied; this pick still has the one clip that is not recent.
        if (recents.size() < candidates.size() - 1) {
            if (recents.size() >= 6 && !recentlyTriggered_.empty())
                recentlyTriggered_.erase(recentlyTriggered_.begin());
        } else {
            recentlyTriggered_.clear();
        }
    }
    std::erase_if(candidates,
                  [&](const Ref<KXFile>& f) { return std::find(recents.begin(), recents.end(), f) != recents.end(); });
    if (candidates.empty()) {
        KXLog("err: no matching clips on the current page after removing recent files!");
        return nullptr;
    }
    // The pick is among the first six remaining clips at most. With m = 6 and unit 0.5, floor(2.5)
    // + 1 gives index 3, and the range is 1 to 5. With a single clip left, m - 1 is 0 and the
    // minimum brings the index back to 0.
    const long m = std::min<long>(long(candidates.size()), 6);
    // The engine belongs to the calling thread, so drawing from it needs no lock.
    const double unit = std::uniform_real_distribution<double>(0.0, 1.0)(threadOwn<RandomClips>().engine);
    const long index = std::min(long(std::floor(unit * double(m - 1))) + 1, m - 1);
    const Ref<KXFile> chosen = candidates[size_t(index)];
    triggerFile(chosen, true, {}, layerPopUp_->selectedTitle());
    requestRedraw();
    return chosen;
}

// ---- play buttons

void MediaBrowserTriggerView::playNextButtonUsed() {
    if (!deleted()) triggerNextOnLayer(currentLayer(), skipClipsOnOtherLayers());
}

void MediaBrowserTriggerView::playRandButtonUsed() {
    if (!deleted() && currentDirectoryFile() && currentLayer()) triggerRandOnLayer(currentLayer());
}

void MediaBrowserTriggerView::playPrevButtonUsed() {
    Ref<KXFile> directory = currentDirectoryFile();
    Ref<Layer> layer = currentLayer();
    if (deleted() || !directory || !layer) return;
    const std::vector<Ref<KXFile>> L = nonEmptyClips();
    const long n = long(L.size());
    if (n == 0) return;
    // The clip to step back from is the one recorded in the layer's item; the player's current
    // file is used when that gives none.
    Ref<KXFile> reference;
    if (Ref<MBLayerItem> item = layerItemForLayerName(layer->layerName().value_or(""));
        item && !item->filePath().empty())
        reference = KXFileManager::fileAtPath(item->filePath());
    if (!reference)
        if (Ref<FilePlayer> player = filePlayerOf(layer)) reference = player->currentFile();
    // e is the position to step back from. A reference at position 3 gives e = 3 and p = 2. If the
    // reference is first, unknown or has another parent, e stays n and p is the last clip, which
    // makes the button wrap round.
    long e = n;
    if (reference && reference->parent() == directory)
        if (auto it = std::find(L.begin(), L.end(), reference); it != L.end() && it != L.begin())
            e = long(it - L.begin());
    long p = ((e - 1) % n + n) % n;
    // Goes back from p to the first clip with no delegate display names. With n = 5 and p = 2 it
    // tries 2, 1, 0 and 4; the last of these is taken whatever its state, so something always
    // plays. Position 3, where the step began, is not tried.
    if (skipClipsOnOtherLayers() && n >= 2)
        for (long tried = 0; tried < n - 1; ++tried) {
            const long k = ((p - tried) % n + n) % n;
            if (L[size_t(k)]->delegateDisplayNames().empty() || tried == n - 2) {
                p = k;
                break;
            }
        }
    triggerFile(L[size_t(p)], true);
    requestRedraw();
}

void MediaBrowserTriggerView::keyDown(const ui::Event& e) {
    // Delete is used up here and does not reach the base class; other keys, and every key once the
    // view is deleted, are passed on.
    if (!deleted() && e.keyCode == ui::keycode::Delete) {
        deleteSelectedFiles();
        return;
    }
    ThreadedCallbackSpriteView::keyDown(e);
}
