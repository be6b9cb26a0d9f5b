/*
 * Feeds an outline with the window inputs grouped by application, and turns clicks in its running
 * column into forced enabling of those inputs. The outline pulls its content: asking for the
 * root's child count regroups the inputs into apps_, and later child and value calls read that
 * grouping. Expansion is kept by application name in expanded_, which the expand and collapse
 * callbacks and selectItemInList write and reloadData replays.
 */
#include "app/video_io/WindowVidInputsCtrlr.h"

#include <strings.h>

#include <algorithm>

#include "app/video_io/ProjVideoInputs.h"

namespace {
// Names that differ just in case compare as equal here: neither is less than the other.
bool lessCaseInsensitive(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }
}  // namespace

Ref<WindowVidInputsCtrlr> WindowVidInputsCtrlr::make() {
    Ref<WindowVidInputsCtrlr> c = makeObject<WindowVidInputsCtrlr>();
    c->build(kWinVidInputListChangedNotification);
    return c;
}

Ref<ui::TableView> WindowVidInputsCtrlr::makeTable(const gfx::Rect& frame) {
    Ref<KXNSOutlineView> outline = KXNSOutlineView::initWithFrame(frame);
    // The data source is passed as a weak reference and outline_ is weak too, so this link makes
    // no ownership cycle. outlineView() can therefore return null, which its users check.
    outline->setOutlineDataSource(WeakRef<KXNSOutlineViewDataSource>(selfRef<WindowVidInputsCtrlr>()));
    outline_ = outline;
    return outline;
}

// Rebuilds apps_ from the current window inputs. An application without inputs loses its row, but
// its entry in expanded_ stays, so it opens again if it comes back under the same name.
void WindowVidInputsCtrlr::regroup() {
    std::map<std::string, Ref<AppRow>> old;
    for (const Ref<AppRow>& a : apps_) old[a->name] = a;
    std::map<std::string, std::vector<Ref<WindowInput>>> windows;
    for (const Ref<LiveInput>& input : ProjVideoInputs::inputsOfKind(LiveInputKind::Window))
        if (auto w = std::dynamic_pointer_cast<WindowInput>(input)) windows[w->application()].push_back(w);
    apps_.clear();
    for (auto& [name, list] : windows) {
        std::sort(list.begin(), list.end(), [](const Ref<WindowInput>& a, const Ref<WindowInput>& b) {
            return lessCaseInsensitive(a->uniqueID(), b->uniqueID());
        });
        // The same row object for the same application, so that it stays expanded.
        auto it = old.find(name);
        Ref<AppRow> row = it != old.end() ? it->second : makeObject<AppRow>();
        row->name = name;
        row->windows = std::move(list);
        apps_.push_back(row);
    }
    // The map delivers names in byte order and the stable sort keeps that order for names equal
    // but for case: "Mail" and "mail" are separate rows, always in that order.
    std::stable_sort(apps_.begin(), apps_.end(),
                     [](const Ref<AppRow>& a, const Ref<AppRow>& b) { return lessCaseInsensitive(a->name, b->name); });
}

Ref<WindowVidInputsCtrlr::AppRow> WindowVidInputsCtrlr::appRow(const std::string& name) const {
    for (const Ref<AppRow>& a : apps_)
        if (a->name == name) return a;
    return nullptr;
}

int WindowVidInputsCtrlr::runningState(const Ref<Object>& item) {
    if (auto* w = dynamic_cast<WindowInput*>(item.get())) return w->isRunning() ? 1 : 0;
    auto* app = dynamic_cast<AppRow*>(item.get());
    if (!app || app->windows.empty()) return 0;
    const auto running = std::count_if(app->windows.begin(), app->windows.end(),
                                       [](const Ref<WindowInput>& w) { return w->isRunning(); });
    // Of three windows, none running gives 0, all three give 1, and one or two give -1.
    return running == 0 ? 0 : size_t(running) == app->windows.size() ? 1 : -1;
}

void WindowVidInputsCtrlr::reloadData() {
    if (Ref<KXNSOutlineView> outline = outlineView()) {
        // The reload comes first so that the expansion is restored on the rows it grouped.
        outline->reloadData();
        fixExpandStates();
    }
    updateButtons();
}

void WindowVidInputsCtrlr::fixExpandStates() {
    Ref<KXNSOutlineView> outline = outlineView();
    if (!outline || fixingExpandStates_) return;
    std::vector<Ref<Object>> open;
    for (const Ref<AppRow>& a : apps_)
        if (auto it = expanded_.find(a->name); it != expanded_.end() && it->second) open.push_back(a);
    // While the flag is set, the expand and collapse callbacks leave expanded_ alone and a nested
    // call returns at once, so restoring cannot overwrite what is being restored.
    fixingExpandStates_ = true;
    outline->setExpandedItems(std::move(open));
    fixingExpandStates_ = false;
}

void WindowVidInputsCtrlr::selectItemInList(const Ref<LiveInput>& input) {
    Ref<KXNSOutlineView> outline = outlineView();
    auto* window = dynamic_cast<WindowInput*>(input.get());
    if (!outline || !window) return;
    // Reloading first lets an input added since the last walk get its application row. The
    // application is then expanded before the row lookup, because a window under a collapsed
    // application is not displayed. If no row is found, the selection stays empty.
    reloadData();
    if (Ref<AppRow> app = appRow(window->application())) {
        expanded_[app->name] = true;
        outline->expandItem(app);
    }
    outline->deselectAll();
    if (const long row = outline->rowForItem(input); row != kNotFound) outline->selectRowIndex(row);
}

Ref<LiveInput> WindowVidInputsCtrlr::inputAtRow(long row) const {
    Ref<KXNSOutlineView> outline = outlineView();
    // An application row is no LiveInput, so the cast gives null for it.
    return outline ? std::dynamic_pointer_cast<LiveInput>(outline->itemAtRow(row)) : nullptr;
}

// ----- the outline

long WindowVidInputsCtrlr::numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) {
    if (objectDeleted()) return 0;
    if (!item) {  // a walk of the whole outline begins
        // Counting the root has a side effect: apps_ and the window lists of reused rows are
        // replaced here, so indexes from an earlier walk no longer apply.
        regroup();
        return long(apps_.size());
    }
    auto* app = dynamic_cast<AppRow*>(item.get());
    return app ? long(app->windows.size()) : 0;
}

Ref<Object> WindowVidInputsCtrlr::childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) {
    if (objectDeleted() || index < 0) return nullptr;
    if (!item) return size_t(index) < apps_.size() ? apps_[size_t(index)] : nullptr;
    auto* app = dynamic_cast<AppRow*>(item.get());
    return app && size_t(index) < app->windows.size() ? app->windows[size_t(index)] : nullptr;
}

// The null item stands for the root. Applications can be expanded, windows cannot.
bool WindowVidInputsCtrlr::isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) {
    return !item || dynamic_cast<AppRow*>(item.get());
}

Value WindowVidInputsCtrlr::objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn* column,
                                                            const Ref<Object>& item) {
    if (!column || !item) return {};
    auto* window = dynamic_cast<WindowInput*>(item.get());
    auto* app = dynamic_cast<AppRow*>(item.get());
    if (column->identifier() == kNameColumn) return window ? window->title() : app ? app->name : std::string();
    if (column->identifier() == kEnableColumn) return int64_t(runningState(item));
    if (column->identifier() == kStatusColumn && window) return std::string(LiveInput::statusText(window->status()));
    return {};
}

void WindowVidInputsCtrlr::setObjectValueForTableColumnByItem(KXNSOutlineView*, const Value& value,
                                                              ui::TableColumn* column, const Ref<Object>& item) {
    if (!column || column->identifier() != kEnableColumn) return;
    // Any non-zero number means on, -1 included.
    const bool on = value.toInt(0) != 0;
    if (auto w = std::dynamic_pointer_cast<WindowInput>(item)) w->setForceEnabled(on);
    // The loop runs over a copy of the list, since regroup() replaces the row's own vector and
    // would invalidate the iteration if switching an input led to a new walk.
    if (auto* app = dynamic_cast<AppRow*>(item.get()))
        for (const Ref<WindowInput>& w : std::vector<Ref<WindowInput>>(app->windows)) w->setForceEnabled(on);
    reloadData();
}

void WindowVidInputsCtrlr::runningClicked(long row) {
    Ref<KXNSOutlineView> outline = outlineView();
    Ref<Object> item = outline ? outline->itemAtRow(row) : nullptr;
    if (!item) return;
    Ref<ui::TableColumn> column = outline->tableColumnWithIdentifier(kEnableColumn);
    // State 1 switches off, 0 and -1 switch on: with two of three windows running, the first click
    // turns all three on and the next turns all off.
    setObjectValueForTableColumnByItem(outline.get(), Value(int64_t(runningState(item) == 1 ? 0 : 1)), column.get(),
                                       item);
}

void WindowVidInputsCtrlr::outlineViewItemDidExpand(KXNSOutlineView*, const Ref<Object>& item) {
    if (auto* app = dynamic_cast<AppRow*>(item.get()); app && !fixingExpandStates_) expanded_[app->name] = true;
}

void WindowVidInputsCtrlr::outlineViewItemDidCollapse(KXNSOutlineView*, const Ref<Object>& item) {
    // A stored false and a missing name count the same in fixExpandStates().
    if (auto* app = dynamic_cast<AppRow*>(item.get()); app && !fixingExpandStates_) expanded_[app->name] = false;
}

void WindowVidInputsCtrlr::willDisplayCell(ui::TableView*, ui::TableColumn* column, long row,
                                           ui::CellAppearance& cell) {
    Ref<KXNSOutlineView> outline = outlineView();
    if (!outline || !column || column->identifier() != kEnableColumn) return;
    Ref<Object> item = outline->itemAtRow(row);
    if (!item) return;
    const int state = runningState(item);
    cell.text = state == 1 ? "On" : state == 0 ? "Off" : "Mixed";
}
