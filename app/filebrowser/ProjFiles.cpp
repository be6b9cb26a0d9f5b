/*
 * Runs a browser tab with two tables, where the selected pages, the search text and the media type
 * decide which files the second table lists. These inputs meet in showSelection(), which reads
 * them afresh, loads the files table, sets the count label and hands a single page to the page
 * inspector. Library notices may arrive on other threads and are posted to the main thread before
 * they touch a view. make() builds the tab and installs it as the shared instance in place of the
 * previous one; inspectTheseFiles() works backwards, from files to their pages.
 */
#include "app/filebrowser/ProjFiles.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/filebrowser/MediaPageInspector.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/controls/KXNSSplitView.h"
#include "app/foundation/ground/AppServices.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/render/services/RenderContext.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// Guards the pointer below and nothing else. It is not recursive, so tabs are retired after it has
// been released.
std::mutex instanceLock;
Ref<ProjFiles> instance;  // the tab made last

// Search texts match ignoring case and diacritics.
bool contains(const std::string& text, const std::string& foldedNeedle) {
    // Only the text is folded here, so the needle must arrive folded already, as showSelection()
    // prepares it; an unfolded capital letter would not be found.
    return strings::foldedForSearch(text).find(foldedNeedle) != std::string::npos;
}
}  // namespace

// The pop-up's index selects a row of this list, so titles and types must stay in step. The -1 of
// "All Types" means no filter.
const std::vector<std::pair<std::string, long>>& ProjFilesPagesTableViewController::mediaTypes() {
    static const std::vector<std::pair<std::string, long>> types = {
        {"All Types", -1},
        {"Movies", kxfiletype::Movie},
        {"Images", kxfiletype::Image},
        {"Text", kxfiletype::Text},
        {"Live Inputs", kxfiletype::LiveInput},
        {"Web", kxfiletype::Web},
        {"Generators", kxfiletype::CIGenerator},
        {"ISF", kxfiletype::ISFGenerator},
    };
    return types;
}

Ref<ProjFilesPagesTableViewController> ProjFilesPagesTableViewController::make(
    const Ref<ui::TableView>& table, const Ref<FileBrowserTableViewController>& files, const Ref<ui::TextField>& search,
    const Ref<KXPopUpButton>& mediaType, const Ref<ui::TextField>& count) {
    // The links to the other controls are set before attach(), so they are in place once the table
    // starts to call this controller.
    auto c = makeObject<ProjFilesPagesTableViewController>();
    c->files_ = files;
    c->search_ = search;
    c->mediaType_ = mediaType;
    c->count_ = count;
    c->attach(table);
    return c;
}

std::vector<Ref<KXFile>> ProjFilesPagesTableViewController::selectedPages() const {
    std::vector<Ref<KXFile>> out;
    Ref<ui::TableView> table = tableView();
    if (!table) return out;
    for (long row : table->selectedRowIndexes())
        if (Ref<KXFile> page = fileAtRow(row)) out.push_back(page);
    return out;
}

void ProjFilesPagesTableViewController::tableViewSelectionDidChange(ui::TableView*) { showSelection(); }

// The one place that brings the files table, the count and the inspectors in line with the pages'
// selection. It can be called from any thread and as often as needed, as it keeps no state of the
// last call.
void ProjFilesPagesTableViewController::showSelection() {
    if (!dispatch::isMainThread()) {
        ++offMain_;
        showSelectionOnMain();
        return;
    }
    Ref<ui::TableView> table = tableView();
    Ref<FileBrowserTableViewController> files = files_.lock();
    Ref<ui::TextField> count = count_.lock();
    // Without a loaded list or with a table already gone there is nothing to show; a missing count
    // label alone does not stop the work.
    if (!currentFile() || !table || !files) return;
    if (appservices::uninspectLowLevelUIItems.installed()) appservices::uninspectLowLevelUIItems();
    const std::vector<Ref<KXFile>> pages = selectedPages();
    auto setCount = [&](const std::string& text) {
        if (count) count->setStringValue(text);
    };
    // No page selected is a state of its own: the files table is emptied so that it does not go on
    // showing the last page's files.
    if (pages.empty()) {
        files->loadFiles({});
        KXFile::uninspectAll();
        setCount(kNoSelection);
        return;
    }
    Ref<ui::TextField> search = search_.lock();
    Ref<KXPopUpButton> popUp = mediaType_.lock();
    // Folded once here, as contains() expects, and not again for each file.
    const std::string text = search ? strings::foldedForSearch(search->stringValue()) : std::string();
    const long index = popUp ? popUp->indexOfSelectedItem() : -1;
    // An index outside the list, such as -1 for no item, falls back to no filter. Index 0 gives -1
    // as well, and index 1 gives Movie.
    const long type = index >= 0 && size_t(index) < mediaTypes().size() ? mediaTypes()[size_t(index)].second : -1;
    // A single page without filters is loaded as a directory, so the table stands for the page
    // itself. Otherwise a plain list of the matches is collected and loaded.
    if (pages.size() == 1 && text.empty() && type == -1) {
        files->loadFile(pages[0]);
        setCount(std::to_string(pages[0]->recursiveFilteredContentsUsingPredicate(nullptr, false).size()) +
                 " files on '" + pages[0]->fileName() + "'");
    } else {
        std::vector<Ref<KXFile>> found;
        for (const Ref<KXFile>& page : pages)
            for (const Ref<KXFile>& f : page->recursiveFilteredContentsUsingPredicate(nullptr, false)) {
                if (type >= 1 && f->mediaFileType() != type) continue;
                // The text may match the name or the description; a file is dropped only when both
                // fail.
                if (!text.empty() && !contains(f->fileName(), text) && !contains(f->fileDescription(), text)) continue;
                found.push_back(f);
            }
        files->loadFiles(found);
        // Counts what passed the filters, not what the pages hold: 12 matches from three pages
        // read "12 results on 3 pages".
        setCount(std::to_string(found.size()) + " results on " + std::to_string(pages.size()) + " pages");
    }
    // The old inspection is cleared before the single page is handed over. With several pages
    // selected none is passed to the page inspector.
    KXFile::uninspectAll();
    if (pages.size() == 1) MediaPageInspector::shared()->inspectThisObject(pages[0]);
}

// Library callbacks come from loader threads and from threads deleting clips: the tab's work
// always runs on the main thread.
void ProjFilesPagesTableViewController::showSelectionOnMain() {
    // Held weakly, so a tab closed before the main thread gets to the block is not kept alive by
    // it and the block does nothing.
    WeakRef<ProjFilesPagesTableViewController> weak =
        std::dynamic_pointer_cast<ProjFilesPagesTableViewController>(weak_from_this().lock());
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<ProjFilesPagesTableViewController> self = weak.lock()) self->showSelection();
    });
}

void ProjFilesPagesTableViewController::deleteSelectedFiles() {
    Ref<KXFile> dir = currentFile();
    Ref<ui::TableView> table = tableView();
    // Works only while the list shown is a page controller, since deletePages() belongs to that
    // class.
    auto pages = std::dynamic_pointer_cast<KXPageController>(dir);
    if (!pages || !table) return;
    // The clicked row joins the selected ones, and the set removes a repeat: rows 1 and 3 selected
    // with 3 clicked give two pages, not three.
    std::set<long> rows(table->selectedRowIndexes().begin(), table->selectedRowIndexes().end());
    if (table->clickedRow() >= 0) rows.insert(table->clickedRow());
    std::vector<Ref<KXFile>> doomed;
    // Rows are turned into pages before the question is asked, so the answer applies to the pages
    // named in it even if rows move while the panel is open.
    for (long row : rows)
        if (Ref<KXFile> p = fileAtRow(row)) doomed.push_back(p);
    if (doomed.empty()) return;
    // A question hidden behind full-screen output could not be answered, so nothing is deleted.
    if (RenderContext::willFullscreenHideAModal()) {
        KXLog("err: attempted file delete when Canvas willFullscreenHideAModal");
        return;
    }
    if (lockScreenActive()) return;
    const std::string message = doomed.size() == 1
                                    ? "Are you sure you want to remove " + doomed[0]->fileName() + "?"
                                    : "Are you sure you want to remove " + std::to_string(doomed.size()) + " pages?";
    // Any answer but the default button, "Yes", leaves the pages alone.
    if (KXRunAlertPanel("Warning!", message, "Yes", "Cancel") != kAlertDefaultReturn) return;
    // Done before the pages go, so no selected row is left pointing at a removed page or at the
    // one that takes its place.
    table->deselectAll();
    pages->deletePages(doomed, false);
    KXFile::uninspectAll();
    reloadOnMain();
}

namespace {
// Makes a snapshot of the list's order for comparison. The raw pointers own nothing and may
// outlive their pages, so compare them but do not dereference them; a null list gives an empty
// snapshot.
std::vector<const KXFile*> pagesOf(const Ref<KXFile>& list) {
    std::vector<const KXFile*> pages;
    if (list)
        for (const Ref<KXFile>& page : list->contents()) pages.push_back(page.get());
    return pages;
}
}  // namespace

long ProjFilesPagesTableViewController::numberOfRowsInTableView(ui::TableView* table) {
    // The table asks for its rows whenever it reloads, so this keeps the snapshot equal to what is
    // on screen. It is written on the main thread only, where fileDidChange() reads it.
    if (dispatch::isMainThread()) shownPages_ = pagesOf(currentFile());
    return FileBrowserTableViewController::numberOfRowsInTableView(table);
}

void ProjFilesPagesTableViewController::fileDidChange(const Ref<KXFile>& file) {
    if (!dispatch::isMainThread()) {
        WeakRef<ProjFilesPagesTableViewController> weak =
            std::dynamic_pointer_cast<ProjFilesPagesTableViewController>(weak_from_this().lock());
        // The file is captured by a strong reference and so still exists when the main thread
        // takes up the notice.
        dispatch::async(dispatch::main(), [weak, file] {
            if (Ref<ProjFilesPagesTableViewController> self = weak.lock()) self->fileDidChange(file);
        });
        return;
    }
    // Only pages added, removed or reordered clear the selection; the list's other news (its
    // loads) keep it, or a new page would lose its selection when they come late. Read before
    // the base class reloads the table.
    const bool listChanged = file && file == currentFile() && pagesOf(file) != shownPages_;
    FileBrowserTableViewController::fileDidChange(file);
    Ref<KXFile> dir = currentFile();
    if (!dir || !file) return;
    if (file == dir) {
        if (Ref<ui::TableView> table = tableView()) {
            table->reloadData();
            // Row numbers mean other pages after a change: with A, B, C shown and A removed, a
            // selected row 1 would pass from B to C.
            if (listChanged) table->deselectAll();
        }
        if (listChanged) showSelection();
        return;
    }
    const std::vector<Ref<KXFile>> pages = selectedPages();
    // A selected page is shown again when it or a file directly in it changed. With several pages
    // selected the files table is left as it is.
    if (pages.size() == 1 && (file == pages[0] || file->parent() == pages[0])) showSelection();
}

void ProjFilesPagesTableViewController::fileWillBeDeleted(const Ref<KXFile>& file) {
    FileBrowserTableViewController::fileWillBeDeleted(file);
    if (!dispatch::isMainThread()) {
        WeakRef<ProjFilesPagesTableViewController> weak =
            std::dynamic_pointer_cast<ProjFilesPagesTableViewController>(weak_from_this().lock());
        // The parent is read now and carried along, because the file may have left its page by the
        // time the block runs.
        Ref<KXFile> parent = file ? file->parent() : nullptr;
        dispatch::async(dispatch::main(), [weak, file, parent] {
            Ref<ProjFilesPagesTableViewController> self = weak.lock();
            if (!self) return;
            // The selection is read inside the block, since the table belongs to the main thread.
            const std::vector<Ref<KXFile>> pages = self->selectedPages();
            const bool page = std::find(pages.begin(), pages.end(), file) != pages.end();
            if (page)
                if (Ref<ui::TableView> table = self->tableView()) table->deselectAll();
            // A null parent matches nothing, as selectedPages() returns no null entries.
            if (page || std::find(pages.begin(), pages.end(), parent) != pages.end()) self->showSelection();
        });
        return;
    }
    const std::vector<Ref<KXFile>> pages = selectedPages();
    const bool page = std::find(pages.begin(), pages.end(), file) != pages.end();
    // A page about to go is deselected first, so showSelection() does not list its files again.
    // For a file on a selected page the selection stays and only the files are shown anew.
    if (page)
        if (Ref<ui::TableView> table = tableView()) table->deselectAll();
    if (page || (file && std::find(pages.begin(), pages.end(), file->parent()) != pages.end())) showSelection();
}

// ---- the tab

Ref<ProjFiles> ProjFiles::mainInstance() {
    std::lock_guard guard(instanceLock);
    return instance;
}

void ProjFiles::tearDown() {
    Ref<ProjFiles> old;
    {
        std::lock_guard guard(instanceLock);
        // Swapped out under the lock but retired outside it, so code run by prepareToBeDeleted()
        // can call mainInstance() without a deadlock.
        old.swap(instance);
    }
    if (old) old->prepareToBeDeleted();
}

void ProjFilesPagesTableViewController::setSplitView(const Ref<KXNSSplitView>& split, const Ref<ui::View>& pages) {
    split_ = split;
    splitPages_ = pages;
    if (!split) return;
    // Only the pages pane may collapse; the files pane stays open. The panes must already be in
    // the split view, as this loop visits those present now.
    for (const Ref<ui::View>& pane : split->subviews())
        if (pane != pages) split->setSubviewCollapsible(pane.get(), false);
    WeakRef<ProjFilesPagesTableViewController> weak = weakSelf<ProjFilesPagesTableViewController>();
    // The callbacks stay with the split view, so they hold this controller weakly and do nothing
    // once it is gone.
    split->setDidResizeSubviews([weak](ui::SplitView*) {
        if (auto self = weak.lock()) self->splitViewDividerMoved();
    });
    split->setShouldCollapseOnDoubleClick([weak](ui::SplitView*, const ui::View* subview, long) {
        auto self = weak.lock();
        return self && subview == self->splitViewPagesSubview().get();
    });
}

void ProjFilesPagesTableViewController::splitViewDividerMoved() {
    Ref<KXNSSplitView> split = splitView();
    Ref<ui::View> pages = splitViewPagesSubview();
    // A collapsed pages pane is left alone, as pushing its divider back inside the margin would
    // open it again.
    if (!split || !pages || split->isSubviewCollapsed(pages.get())) return;
    const double at = split->positionOfDividerAtIndex(0);
    // The lower limit is also the least value of the upper one. In a view too narrow for both
    // margins std::clamp would otherwise get crossed limits, which is undefined.
    const double most = std::max(kDividerMargin, split->bounds().width() - kDividerMargin);
    const double kept = std::clamp(at, kDividerMargin, most);
    // Moved only when out of range, so a resize callback caused by this move finds the divider in
    // place and the calls end.
    if (kept != at) split->setPositionOfDividerAtIndex(kept, 0);
}

Ref<ProjFiles> ProjFiles::make(const gfx::Rect& frame) {
    auto tab = makeObject<ProjFiles>();
    // For a frame of 800 by 600, left is 320: the search field runs from 4 to 316 and the pop-up
    // from 320 to 796.
    const double w = frame.size.width, h = frame.size.height, left = std::floor(w * 0.4);
    tab->view_ = ui::View::initWithFrame(frame);
    tab->search_ = ui::TextField::initWithFrame(gfx::Rect(4, h - 26, left - 8, 22));
    tab->search_->setPlaceholderString("Search");
    tab->view_->addSubview(tab->search_);
    tab->mediaType_ = KXPopUpButton::initWithFrame(gfx::Rect(left, h - 26, w - left - 4, 22));
    for (const auto& [title, type] : ProjFilesPagesTableViewController::mediaTypes())
        tab->mediaType_->addItemWithTitle(title);
    tab->mediaType_->selectItemAtIndex(0, false);
    tab->mediaType_->setPreventClickInspect(true);
    tab->mediaType_->popUpButtonUIObject()->setTriggerOnMain(true);  // it reloads the tables
    tab->view_->addSubview(tab->mediaType_);
    tab->count_ = ui::TextField::labelWithString(ProjFilesPagesTableViewController::kNoSelection);
    tab->count_->setFrame(gfx::Rect(left, 4, w - left - 4, 20));
    tab->view_->addSubview(tab->count_);

    // The tables sit in the panes of a split view: the pages on the left, their files on the right.
    const double th = h - 58;
    Ref<KXNSSplitView> split = KXNSSplitView::initWithFrame(gfx::Rect(4, 28, w - 8, th));
    split->setDividerThickness(KXNSSplitView::kDividerThickness);
    split->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    // The two panes and the divider add up to the split view's width, w - 8. At 800 the pages get
    // 312 and the files 480 less the divider.
    const double pagesW = left - 8, filesW = w - 8 - pagesW - KXNSSplitView::kDividerThickness;
    Ref<ui::View> pagesPane = ui::View::initWithFrame(gfx::Rect(0, 0, pagesW, th));
    Ref<ui::View> filesPane =
        ui::View::initWithFrame(gfx::Rect(pagesW + KXNSSplitView::kDividerThickness, 0, filesW, th));
    split->addSubview(pagesPane);
    split->addSubview(filesPane);
    tab->view_->addSubview(split);
    Ref<ui::TableView> files = FileBrowserTableViewController::makeTableIn(
        filesPane, gfx::Rect(0, 0, filesW, th), {{"fileName", "File"}, {"kind", "Kind"}}, filesW * 0.6);
    tab->files_ = FileBrowserTableViewController::make(files);
    tab->files_->setTableViewPath(kFilesListPath);
    Ref<ui::TableView> pages = FileBrowserTableViewController::makeTableIn(pagesPane, gfx::Rect(0, 0, pagesW, th),
                                                                           {{"fileName", "Page"}}, pagesW - 2);
    tab->pages_ =
        ProjFilesPagesTableViewController::make(pages, tab->files_, tab->search_, tab->mediaType_, tab->count_);
    // Called after both panes were added, since it walks the split view's subviews.
    tab->pages_->setSplitView(split, pagesPane);
    WeakRef<ProjFiles> weak = tab;
    // The search field and the media type share one action: either change simply runs the whole
    // selection again.
    auto again = ui::Action([weak](Object*) {
        if (Ref<ProjFiles> self = weak.lock()) self->pages_->showSelection();
    });
    tab->search_->setAction(again);
    tab->mediaType_->setAction(again);
    tab->plus_ = ui::Button::buttonWithTitle("+", ui::Action([weak](Object*) {
                                                 if (Ref<ProjFiles> self = weak.lock()) self->addNewEmptyPage();
                                             }));
    tab->plus_->setFrame(gfx::Rect(4, 2, 24, 22));
    tab->view_->addSubview(tab->plus_);
    tab->minus_ = ui::Button::buttonWithTitle("-", ui::Action([weak](Object*) {
                                                  if (Ref<ProjFiles> self = weak.lock())
                                                      self->pages_->deleteSelectedFiles();
                                              }));
    tab->minus_->setFrame(gfx::Rect(30, 2, 24, 22));
    tab->view_->addSubview(tab->minus_);
    // The tab is laid out for the frame it was made with, then fitted into its tab view: the
    // right column takes a change of width, the tables a change of height.
    const auto scrollOf = [](const Ref<ui::TableView>& table) {
        // Looks upwards for the scroll view that holds a table, since that is what must stretch
        // with the pane; null when there is none.
        ui::View* v = table->superview();
        while (v && !dynamic_cast<ui::ScrollView*>(v)) v = v->superview();
        return v;
    };
    tab->search_->setAutoresizingMask(ui::kViewMinYMargin);
    tab->mediaType_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    tab->count_->setAutoresizingMask(ui::kViewWidthSizable);
    for (const Ref<ui::TableView>& t : {files, pages})
        if (ui::View* v = scrollOf(t)) v->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    // The pages pane grows in height only, so a wider tab gives its extra width to the files.
    pagesPane->setAutoresizingMask(ui::kViewHeightSizable);
    filesPane->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    // Without a library item at this path the tab is still made, with nothing loaded in its
    // tables.
    if (Ref<KXFile> controller = KXFileManager::fileAtPath("/Pages")) {
        tab->pages_->loadFile(controller);
        tab->pages_->setSelfNavigation(false);
        tab->files_->setSelfNavigation(false);
    }
    Ref<ProjFiles> old;
    {
        std::lock_guard guard(instanceLock);
        // Installed last, so mainInstance() does not hand out a half-built tab. The previous one
        // is retired after the lock is released, as in tearDown().
        old = std::exchange(instance, tab);
    }
    if (old) old->prepareToBeDeleted();
    return tab;
}

void ProjFiles::prepareToBeDeleted() {
    // A repeated call stops here. The two controllers are taken down before the object itself.
    if (objectDeleted()) return;
    if (pages_) pages_->prepareToBeDeleted();
    if (files_) files_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

void ProjFiles::inspectTheseFiles(const std::vector<Ref<KXFile>>& files) {
    // An empty list changes nothing, so the present selection stays.
    if (files.empty()) return;
    // Collects each parent once, in order of first appearance: files from pages A, B, A give A, B.
    // Null files and files without a parent add nothing.
    std::vector<Ref<KXFile>> parents;
    for (const Ref<KXFile>& f : files)
        if (Ref<KXFile> p = f ? f->parent() : nullptr;
            p && std::find(parents.begin(), parents.end(), p) == parents.end())
            parents.push_back(p);
    pages_->selectFiles(parents);
    // Fills the files table from the new page selection; the files can be selected below only once
    // their rows are there.
    pages_->showSelection();
    // With clips of several pages the page inspector still shows the first of them.
    if (!parents.empty()) MediaPageInspector::shared()->inspectThisObject(parents[0]);
    files_->selectFiles(files);
}

void ProjFiles::deselectBrowserTableView() {
    // Clears the files table only; the pages keep their selection.
    if (Ref<ui::TableView> t = files_->tableView()) t->deselectAll();
}

void ProjFiles::refresh() {
    pages_->showSelection();
    Ref<ui::TableView> t = pages_->tableView();
    // Falls back to the first page when none is selected, after the current state has been shown.
    if (t && t->numberOfSelectedRows() == 0) t->selectRowIndex(0);
}

void ProjFiles::setUIItemDescription(const std::string& description) {
    // Given "Tab" the pop-up becomes "Tab -> Media Type".
    if (mediaType_ && mediaType_->popUpButtonUIObject())
        mediaType_->popUpButtonUIObject()->setUIItemDescription(description + " -> Media Type");
}

void ProjFiles::addNewEmptyPage() {
    Ref<KXPageController> controller = KXPageController::defaultController();
    if (!controller || FileBrowserTableViewController::lockScreenActive()) return;
    Ref<KXFile> page = controller->addNewEmptyPage();
    Ref<ui::TableView> t = pages_->tableView();
    if (!t) return;
    // The reload brings the new page into the row count before the last row is chosen: five rows
    // select row 4. This relies on the controller adding new pages at the end.
    t->reloadData();
    t->selectRowIndex(t->numberOfRows() - 1);
}
