/*
 * Runs the mappings window: a repeating timer rebuilds the row tree, the filter derives a second
 * tree from it, and the outline reads that second tree through the data source methods.
 * reloadTimer_ doubles as the "displaying" flag, so those methods answer with no rows once it is
 * gone. propLock_ guards the trees, the filter and the expanded paths, and timerLock_ guards the
 * timer; no method here holds both. Each reload replaces the rows, so expansion is remembered by
 * path and applied again afterwards.
 */
#include "app/control/inspectors/WorkspaceDSOutlineViewCtrlr.h"

#include <sstream>

#include "app/control/receivers/KXNodeReceiver.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Timer.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
// Gives nullptr for node rows, which have no holder, and for delegates that are not a
// KXNodeReceiver, so edits and the delete key pass over them.
Ref<KXNodeReceiver> receiverOf(const Ref<Object>& item) {
    auto row = std::dynamic_pointer_cast<WorkspaceDSObject>(item);
    auto holder = row ? row->delegate() : nullptr;
    return holder ? std::dynamic_pointer_cast<KXNodeReceiver>(holder->object()) : nullptr;
}
}  // namespace

Ref<WorkspaceDSOutlineViewCtrlr> WorkspaceDSOutlineViewCtrlr::make() {
    auto c = makeObject<WorkspaceDSOutlineViewCtrlr>();
    c->dataSourceMappingsWindow = ui::Window::initWithContentRect(
        gfx::Rect(200, 200, 360, 480), ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kResizableWindowMask);
    c->dataSourceMappingsWindow->setTitle("Data Source Mappings");
    c->dataSourceMappingsWindow->setClosesOnEscape(true);
    auto content = ui::View::initWithFrame(gfx::Rect(0, 0, 360, 480));
    c->searchField = ui::TextField::initWithFrame(gfx::Rect(8, 452, 344, 22));
    c->searchField->setAction(ui::Action::bind(c, &WorkspaceDSOutlineViewCtrlr::searchFieldUsed));
    content->addSubview(c->searchField);
    c->outlineScrollView = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, 360, 446));
    c->outlineView = KXNSOutlineView::initWithFrame(gfx::Rect(0, 0, 360, 446));
    auto column = ui::TableColumn::initWithIdentifier("MainCell");
    column->setWidth(340);
    column->setEditable(true);
    c->outlineView->addTableColumn(column);
    c->outlineView->setRowHeight(20);
    c->outlineView->setOutlineDataSource(c);
    c->outlineView->setDelegate(c);
    c->outlineScrollView->setDocumentView(c->outlineView);
    content->addSubview(c->outlineScrollView);
    c->dataSourceMappingsWindow->setContentView(content);
    c->dataSourceMappingsWindowMenuItem = ui::MenuItem::initWithTitle("Data Source Mappings");
    return c;
}

// Invalidating stops the repeating timer; dropping the reference makes isDisplaying false.
void WorkspaceDSOutlineViewCtrlr::prepareToBeDeleted() {
    std::lock_guard lk(timerLock_);
    if (reloadTimer_) reloadTimer_->invalidate();
    reloadTimer_.reset();
}

std::vector<std::string> WorkspaceDSOutlineViewCtrlr::splitWords(const std::string& text) {
    std::vector<std::string> words;
    // Extraction skips runs of whitespace, so "  a   b " gives "a" and "b", and blank text gives
    // no words.
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

void WorkspaceDSOutlineViewCtrlr::redrawWorkspaceDSTimer() {
    auto tree = WorkspaceDSObject::createObjectForOSCNode(OSCAddressSpace::mainAddressSpace());
    // With no delegates in the whole address space there is no tree, so a root with one message
    // row stands in for it. That row has no description and therefore shows its name.
    if (!tree) {
        tree = WorkspaceDSObject::createWithName("", "/", nullptr);
        tree->addObjectAsSubNode(WorkspaceDSObject::createWithName(kNoDataSourcesTitle, "", nullptr));
    }
    {
        // Both trees change under one lock, so a reader never gets a filtered tree that belongs to
        // an older data_.
        std::lock_guard lk(propLock_);
        data_ = tree;
        filteredData_ =
            filterString_ ? WorkspaceDSObject::createObjectForObject(tree, splitWords(*filterString_)) : tree;
    }
    // Called after the lock is released: reloading leads to shownTree and restoreExpandStates,
    // which take propLock_ again, and a std::mutex must not be locked twice by one thread.
    reloadData();
}

void WorkspaceDSOutlineViewCtrlr::setFilterString(const std::optional<std::string>& text) {
    bool changed = false;
    {
        std::lock_guard lk(propLock_);
        changed = filterString_ != text;
        // No filter shares data_ itself. A filter without a match gives nullptr, which the outline
        // shows as no rows. Before the first rebuild data_ is null, and the copy is null too.
        if (changed) filteredData_ = text ? WorkspaceDSObject::createObjectForObject(data_, splitWords(*text)) : data_;
        filterString_ = text;
    }
    if (changed) reloadData();
}

void WorkspaceDSOutlineViewCtrlr::searchFieldUsed(Object*) {
    if (!searchField) return;
    const std::string text = searchField->stringValue();
    // An empty field means no filter, not a filter with no words, which would match nothing.
    setFilterString(text.empty() ? std::nullopt : std::optional<std::string>(text));
}

void WorkspaceDSOutlineViewCtrlr::beginDisplaying() {
    if (!dispatch::isMainThread()) {
        // The strong capture keeps the controller alive until the main queue has run the call.
        dispatch::main()->async([self = selfRef<WorkspaceDSOutlineViewCtrlr>()] { self->beginDisplaying(); });
        return;
    }
    {
        std::lock_guard lk(timerLock_);
        // Showing the window a second time keeps the running timer instead of starting another. It
        // must be set before the reloads below, since the data source methods return nothing
        // without it.
        if (!reloadTimer_) {
            // A strong capture would form a cycle, with the controller holding the timer and the
            // timer holding the controller.
            WeakRef<WorkspaceDSOutlineViewCtrlr> weak = selfRef<WorkspaceDSOutlineViewCtrlr>();
            reloadTimer_ = Timer::scheduledTimer(1.0, true, [weak](Timer&) {
                if (auto self = weak.lock()) self->redrawWorkspaceDSTimer();
            });
        }
    }
    resetOutlineExpandStates();
    if (searchField) searchField->setStringValue("");
    setFilterString(std::nullopt);
    if (dataSourceMappingsWindow) {
        dataSourceMappingsWindow->setDelegate(selfRef<WorkspaceDSOutlineViewCtrlr>());
        dataSourceMappingsWindow->makeKeyAndOrderFront();
    }
    // Fills the window at once instead of after the timer's first second.
    redrawWorkspaceDSTimer();
    updateMenuItem();
}

void WorkspaceDSOutlineViewCtrlr::endDisplaying() {
    if (!dispatch::isMainThread()) {
        dispatch::main()->async([self = selfRef<WorkspaceDSOutlineViewCtrlr>()] { self->endDisplaying(); });
        return;
    }
    {
        std::lock_guard lk(timerLock_);
        if (reloadTimer_) reloadTimer_->invalidate();
        // The timer goes before the reload, so numberOfChildrenOfItem returns 0 and the outline
        // lets go of its rows.
        reloadTimer_.reset();
    }
    reloadData();
    if (dataSourceMappingsWindow) {
        // Detached before the window is ordered out, so hiding it here sends no window callbacks
        // back to this controller.
        dataSourceMappingsWindow->setDelegate({});
        dataSourceMappingsWindow->orderOut();
    }
    updateMenuItem();
}

bool WorkspaceDSOutlineViewCtrlr::isDisplaying() const {
    std::lock_guard lk(timerLock_);
    return reloadTimer_ != nullptr;
}

void WorkspaceDSOutlineViewCtrlr::toggleDisplaying() {
    if (isDisplaying())
        endDisplaying();
    else
        beginDisplaying();
}

// Closing the window by its own controls has to stop the timer as well, or the rebuild would go on
// unseen.
void WorkspaceDSOutlineViewCtrlr::windowWillClose(ui::Window*) {
    endDisplaying();
    updateMenuItem();
}

void WorkspaceDSOutlineViewCtrlr::updateMenuItem() {
    if (!dispatch::isMainThread()) {
        dispatch::main()->async([self = selfRef<WorkspaceDSOutlineViewCtrlr>()] { self->updateMenuItem(); });
        return;
    }
    if (dataSourceMappingsWindowMenuItem)
        dataSourceMappingsWindowMenuItem->setState(isDisplaying() ? ui::ControlState::On : ui::ControlState::Off);
}

void WorkspaceDSOutlineViewCtrlr::resetOutlineExpandStates() {
    std::lock_guard lk(propLock_);
    expandStateDict_.clear();
}

Ref<WorkspaceDSObject> WorkspaceDSOutlineViewCtrlr::shownTree() const {
    std::lock_guard lk(propLock_);
    return filteredData_;
}

bool WorkspaceDSOutlineViewCtrlr::isPathExpanded(const std::string& path) const {
    std::lock_guard lk(propLock_);
    return expandStateDict_.count(path) > 0;
}

// A null item stands for the root, whose children are those of the shown tree.
long WorkspaceDSOutlineViewCtrlr::numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) {
    if (!isDisplaying()) return 0;
    auto row = item ? std::dynamic_pointer_cast<WorkspaceDSObject>(item) : shownTree();
    return row ? row->numberOfChildren() : 0;
}

Ref<Object> WorkspaceDSOutlineViewCtrlr::childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) {
    if (!isDisplaying()) return nullptr;
    auto row = item ? std::dynamic_pointer_cast<WorkspaceDSObject>(item) : shownTree();
    return row ? row->subNodeAtIndex(index) : nullptr;
}

bool WorkspaceDSOutlineViewCtrlr::isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) {
    if (!item) return true;
    auto row = std::dynamic_pointer_cast<WorkspaceDSObject>(item);
    return row && row->isExpandable();
}

Value WorkspaceDSOutlineViewCtrlr::objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn*,
                                                                   const Ref<Object>& item) {
    auto row = std::dynamic_pointer_cast<WorkspaceDSObject>(item);
    if (!row) return {};
    // Delegate rows show path and description, as in "/a/b  Opacity"; node rows show their name
    // alone.
    return row->delegateDescription() ? row->path() + "  " + *row->delegateDescription() : row->name();
}

void WorkspaceDSOutlineViewCtrlr::setObjectValueForTableColumnByItem(KXNSOutlineView*, const Value& value,
                                                                     ui::TableColumn*, const Ref<Object>& item) {
    auto r = receiverOf(item);
    // Only text that begins with '/' is taken as a path: "/a/b" retargets the receiver, while
    // "a/b" or an empty edit changes nothing.
    if (!r || !value.isString() || value.asString().empty() || value.asString().front() != '/') return;
    r->setSrcString(value.asString());
    r->setEnabled(true);
    // Rebuilt at once, because the receiver may now belong under another node.
    redrawWorkspaceDSTimer();
}

void WorkspaceDSOutlineViewCtrlr::tableViewDeleteKeyPressed(ui::TableView*) {
    if (!outlineView) return;
    auto r = receiverOf(outlineView->itemAtRow(outlineView->selectedRow()));
    if (!r) return;
    // Switched off before its source is replaced, the reverse of the order used when a path is
    // edited.
    r->setEnabled(false);
    r->setSrcString(kNoSrcChosen);
    redrawWorkspaceDSTimer();
}

Ref<WorkspaceDSView> WorkspaceDSOutlineViewCtrlr::viewForItem(const Ref<WorkspaceDSObject>& item) {
    if (!isDisplaying() || !item) return nullptr;
    auto view = WorkspaceDSView::initWithFrame(gfx::Rect(0, 0, 340, 20));
    // The view keeps this closure, so it holds the controller weakly and does nothing after the
    // controller is gone.
    WeakRef<WorkspaceDSOutlineViewCtrlr> weak = selfRef<WorkspaceDSOutlineViewCtrlr>();
    view->toggleExpand = [weak](const Ref<WorkspaceDSObject>& row) {
        auto self = weak.lock();
        if (!self || !row || !self->outlineView) return;
        if (self->outlineView->isItemExpanded(row))
            self->collapseItem(row);
        else
            self->expandItem(row);
    };
    view->refreshUIWithWorkspaceDSObject(item);
    return view;
}

void WorkspaceDSOutlineViewCtrlr::expandItem(const Ref<WorkspaceDSObject>& item) {
    if (!item) return;
    {
        std::lock_guard lk(propLock_);
        // Rows opened while a filter is active are not recorded, so clearing the filter brings
        // back the expansion from before it.
        if (!filterString_ || filterString_->empty()) expandStateDict_[item->path()] = true;
    }
    // The outline is called outside the lock, since it may ask this controller for rows, which
    // needs propLock_.
    if (outlineView) outlineView->expandItem(item);
}

void WorkspaceDSOutlineViewCtrlr::collapseItem(const Ref<WorkspaceDSObject>& item) {
    if (!item) return;
    {
        std::lock_guard lk(propLock_);
        if (!filterString_ || filterString_->empty()) expandStateDict_.erase(item->path());
    }
    if (outlineView) outlineView->collapseItem(item);
}

void WorkspaceDSOutlineViewCtrlr::reloadData() {
    if (!outlineView) return;
    // Taken before the reload and put back after the rows are expanded again; earlier, the content
    // could be too short to scroll that far.
    const gfx::Point origin = outlineScrollView ? scrollviews::scrollOrigin(*outlineScrollView) : gfx::Point{0, 0};
    outlineView->reloadData();
    restoreExpandStates();
    if (outlineScrollView) scrollviews::scrollToPoint(*outlineScrollView, origin);
}

void WorkspaceDSOutlineViewCtrlr::restoreExpandStates() {
    // Working on copies lets the loop below expand rows without holding propLock_.
    std::optional<std::string> filter;
    std::map<std::string, bool> expanded;
    {
        std::lock_guard lk(propLock_);
        filter = filterString_;
        expanded = expandStateDict_;
    }
    // A non-empty filter opens everything, so that matches deep in the tree are visible.
    const bool all = filter && !filter->empty();
    // Rows are counted anew on each pass because expanding one inserts its children right after
    // it. If row 0 is /a and opens, /a/b becomes row 1 and is tested next, so nested rows open in
    // a single walk. The first index without a row ends it.
    for (long row = 0;; ++row) {
        auto item = std::dynamic_pointer_cast<WorkspaceDSObject>(outlineView->itemAtRow(row));
        if (!item) break;
        if (item->isExpandable() && (all || expanded.count(item->path())) && !outlineView->isItemExpanded(item))
            outlineView->expandItem(item);
    }
}
