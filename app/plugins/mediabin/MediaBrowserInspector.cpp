/*
 * Connects the controls of a tabbed options panel to the one inspected clip grid. A refresh takes
 * pending requests from the grid and the inspector, then brings the front tab up to date and
 * closes detail inspectors that belong to the tabs behind it. The tab controllers look the grid up
 * again through a weak link to the inspector and do little or nothing when no single live grid is
 * found. Learning trigger rows is the involved part: a run owns a separate receiver whose callback
 * appends rows to the grid, so the run's state sits behind a lock and the interface work is passed
 * to the main thread. The Sending tab also keeps the grid's state sender and its own inspector in
 * step with two device pop-ups.
 */
#include "app/plugins/mediabin/MediaBrowserInspector.h"

#include <cstdlib>
#include <functional>

#include "app/control/inspectors/DragPayloads.h"
#include "app/control/senders/SenderOutputs.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/controls/KXNSTableColumn.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/mediabin/MBStateSenderInspector.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
// A control that is not connected reads as off.
bool on(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }

// The overloads of show() write state into controls during a refresh, and a null control is
// skipped so that a partly connected interface still refreshes.
void show(const Ref<ui::Button>& b, bool flag) {
    if (b) b->setState(flag ? ui::ControlState::On : ui::ControlState::Off);
}

// Passes false as the output argument, because this displays a state and is not a press.
void show(const Ref<KXButton>& b, bool flag) {
    if (b) b->setBoolValueAndOutput(flag, false);
}

// Yields null when the inspector is gone, is of another class, or does not have exactly one live
// grid, so callers need a single null test for these cases.
Ref<MediaBrowserTriggerView> gridOf(const WeakRef<InspectorObject>& inspector) {
    auto i = std::dynamic_pointer_cast<MediaBrowserInspector>(inspector.lock());
    return i ? i->grid() : nullptr;
}
// For controllers that hold the inspector by its own class, where no cast is needed.
Ref<MediaBrowserTriggerView> gridOf(const WeakRef<MediaBrowserInspector>& inspector) {
    auto i = inspector.lock();
    return i ? i->grid() : nullptr;
}

// The grid's senders as the send table reads them.
class GridSenders : public DataProviderSenderProtocol {
public:
    // The grid is held weakly, so the adapter does not extend its life. Once the grid is gone the
    // list is null, the count is 0, and creating, deleting and inspecting do nothing.
    explicit GridSenders(const Ref<MediaBrowserTriggerView>& grid) : grid_(grid) {}
    Ref<MutLockArray<DataSender>> senderArray() const override {
        auto g = grid_.lock();
        return g ? g->senderList() : nullptr;
    }
    Ref<DataSender> createDataSender() override {
        auto g = grid_.lock();
        return g ? g->createNewSender() : nullptr;
    }
    Ref<DataSender> dataSenderAtIndex(int32_t index) const override {
        auto list = senderArray();
        return list ? list->lockObjectAtIndex(index) : nullptr;
    }
    void deleteDataSenderAtIndex(int32_t index) override {
        if (auto g = grid_.lock()) g->deleteSenderAtIndex(index);
    }
    int32_t dataSenderCount() const override {
        auto list = senderArray();
        return list ? int32_t(list->lockCount()) : 0;
    }
    void inspectSenderAtIndex(int64_t index) override {
        // Translates the table code's "no cell" value into -1, which the grid takes as "inspect no
        // sender".
        if (auto g = grid_.lock()) g->inspectSenderAtIndex(index == cellinspector::kNone ? -1 : long(index));
    }

private:
    WeakRef<MediaBrowserTriggerView> grid_;
};
}  // namespace

// ---- the inspector

MediaBrowserInspector::MediaBrowserInspector() {
    setName("Media Bin Options");
    setWorkspaceInspector(true);
    // Leaving hardware-learn mode ends the run it started; either way the tabs catch up.
    hardwareLearnToken_ = NotificationCenter::defaultCenter().addObserver(
        kHardwareLearnFlagChangedNotification, nullptr, [this](const Notification&) {
            // Ending the run needs both the controller and a single inspected grid. The refresh
            // request after it is made in either case and is carried out by the next refresh().
            if (!appservices::hardwareLearnFlag() && itemController && grid()) itemController->stopDetecting();
            setTablesNeedRefresh();
        });
}

void MediaBrowserInspector::didInspect(const Ref<MediaBrowserTriggerView>&) {
    // Selects the Triggers tab because tabViewElementChanged() starts or resumes a learn run there
    // while the mode is on.
    if (appservices::hardwareLearnFlag() && tabView) tabView->selectTabViewItemAtIndex(kTriggers);
}

const Ref<MediaBrowserInspector>& MediaBrowserInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static const auto* inspector = new Ref<MediaBrowserInspector>([] {
        // Creation and registration share one static initialiser, so they happen once, on the
        // first call, even if several threads make it together.
        auto i = makeElement<MediaBrowserInspector>();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *inspector;
}

Ref<MediaBrowserTriggerView> MediaBrowserInspector::grid() const {
    // Exactly one object must be inspected. With two grids selected this is null, so an edit made
    // in the panel changes neither of them.
    if (deleted() || countOfObjectsInInspector() != 1) return nullptr;
    auto g = inspectedObject();
    return g && !g->deleted() ? g : nullptr;
}

// Builds a readable path for the controls from the inspector's own description. With "Bin" as the
// description, the detect style pop-up gets "Bin -> 'Triggers' -> Detect Style".
void MediaBrowserInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    // Reads the text back from the base class, so the controls follow what was stored there and
    // not the raw argument.
    const std::string d = uiItemDescription();
    // Accepts plain objects of mixed classes. The cast gives null for a missing control or for one
    // that takes no description, and both are skipped.
    auto describe = [](std::initializer_list<Ref<Object>> controls, const std::string& text) {
        for (const Ref<Object>& c : controls)
            if (auto described = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(c))
                described->setUIItemDescription(text);
    };
    if (tabView) tabView->setUIItemDescription(d + ", Tab View");
    if (auto c = itemController) {
        const std::string t = d + " -> 'Triggers'";
        describe({c->deleteButton, c->addButton, c->deleteAllButton, c->detectButton}, t);
        describe({c->detectStylePUB}, t + " -> Detect Style");
        describe({c->detectKindButton}, t + " -> Detect Kind");
    }
    if (auto c = navController) {
        const std::string t = d + " -> 'Control'";
        describe({c->detectButton}, t);
        describe({c->detectKindButton}, t + " -> Detect Kind");
    }
    if (auto c = layerController) {
        const std::string t = d + " -> 'Menus'";
        describe({c->menuSelectionMenu}, t + " -> Sync Device Type");
        describe({c->voiceModePopUpButton}, t + " -> Auto Layer");
    }
    if (auto c = senderController) {
        const std::string t = d + " -> 'Sending'";
        describe({c->deleteButton, c->addButton}, t);
        describe({c->syncDeviceTypeMenu}, t + " -> Sync Device Type");
        describe({c->syncDeviceMenu}, t + " -> Sync Device");
    }
    if (auto c = displayController) describe({c->displayModePopUpButton}, d + " -> 'Options' -> Display Mode");
}

// The state sender's inspector is a shared object of its own, so it has to be emptied here or it
// would go on showing a sender of a grid no longer inspected.
void MediaBrowserInspector::didUninspect() { MBStateSenderInspector::shared()->uninspectAll(); }

// Returns true when the tables were rebuilt, otherwise whatever the base class reported.
bool MediaBrowserInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    Ref<MediaBrowserTriggerView> g = grid();
    // Leaves before either request flag is taken, so a pending rebuild waits until a single grid
    // is inspected again.
    if (!g) return changed;
    // Merges the grid's request with the inspector's own. A false answer must not clear a request
    // already made here, hence the conditional set.
    if (g->takeInspectorTablesNeedRefresh()) tablesNeedRefresh_ = true;
    // Reading and clearing in one step makes several requests since the last pass lead to one
    // rebuild.
    if (!tablesNeedRefresh_.exchange(false)) return changed;
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        if (Ref<KXPlugin> p = g->plugin()) view->setRightJustifiedStringTitle("(" + p->pluginName() + ")");
    // Done whichever tab is in front, since this refresh also ends a learn run that was started on
    // another grid.
    if (itemController) itemController->refresh();
    tabViewElementChanged();
    return true;
}

// Runs when the front tab or its contents may have changed. It first withdraws what the other tabs
// had put in detail inspectors, then refreshes the front tab's controller and lets it show its own
// selection.
void MediaBrowserInspector::tabViewElementChanged() {
    Ref<MediaBrowserTriggerView> g = grid();
    if (!tabView) return;
    const int tab = tabviews::indexOfSelectedTabViewItem(*tabView);
    if (g) {
        // An index of -1 inspects nothing, which closes the detail of a tab that is no longer in
        // front.
        if (tab != kTriggers) g->inspectRowReceiverAtIndex(-1);
        if (tab != kControl) g->inspectNavReceiverAtIndex(-1);
        if (tab != kSending) g->inspectSenderAtIndex(-1);
    }
    // Outside the grid test, so the state sender's inspector is emptied even when no grid is
    // inspected.
    if (tab != kSending) MBStateSenderInspector::shared()->uninspectAll();
    // A learn run does not outlast its tab: its receiver would otherwise go on adding rows while
    // its prompts and button are out of sight.
    if (tab != kTriggers && itemController) itemController->stopDetecting();
    switch (tab) {
        case kTriggers:
            if (itemController) {
                itemController->refresh();
                // While learning, the run's receiver belongs in the detail inspector. Breaking out
                // here skips the selection push below, which would put a table row in its place.
                if (g && (appservices::hardwareLearnFlag() || itemController->detectingCont() ||
                          itemController->detectingRange())) {
                    itemController->startContinuousDetect();
                    break;
                }
                // The remembered row has to be selected first, because the push after it reads the
                // table's current selection.
                itemController->popLatentTableSelectionIndex();
                itemController->pushTableSelectionToInspector();
            }
            break;
        case kControl:
            if (navController) {
                navController->refresh();
                navController->popLatentTableSelectionIndex();
                navController->pushTableSelectionToInspector();
            }
            break;
        case kMenus:
            if (layerController) layerController->refresh();
            break;
        case kSending:
            if (senderController) {
                senderController->refresh();
                senderController->popLatentTableSelectionIndex();
                senderController->pushTableSelectionToInspector();
                // Comes after the row selection has been pushed, and sets up the state sender's
                // inspector and the two device pop-ups.
                senderController->refreshStateSender();
            }
            break;
        case kOptions:
            if (displayController) displayController->refresh();
            break;
        default: break;
    }
    // The front tab has just been rebuilt, so a request left standing would only repeat the work
    // on the next refresh().
    tablesNeedRefresh_ = false;
}

// ---- Triggers

Ref<KXNodeReceiver> MBInspectorTriggerItemController::receiverAtRow(long row) const {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    // Negative rows, such as "no selection", are answered with null here and do not reach the
    // grid.
    return g && row >= 0 ? g->rowReceiverAtIndex(row) : nullptr;
}

// While a range run waits, one more row asks for the next press.
long MBInspectorTriggerItemController::numberOfRowsInTableView(ui::TableView*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    // With 3 receivers there are 3 rows, and during a range run 4; the prompt is then row 3, the
    // index equal to the receiver count.
    return g ? g->rowReceiverCount() + (detectingRange() ? 1 : 0) : 0;
}

Value MBInspectorTriggerItemController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    // The prompt row has no receiver behind it, so its cells are made up here and the layer column
    // stays empty.
    if (g && column && row == g->rowReceiverCount() && detectingRange()) {
        bool corner = false;
        {
            // The learn callback changes last_ under this lock. The answer is copied out so that
            // the lock is not held while the cell value is built.
            std::lock_guard guard(detectLock_);
            corner = last_.has_value();
        }
        if (column == nameColumn.get()) return Value(std::string(corner ? "Press Bottom-Right" : "Press Top-Left"));
        if (column == pathColumn.get()) return Value(std::string("Detecting"));
        if (column == enabledColumn.get()) return Value(int64_t(0));
        return {};
    }
    Ref<MBTriggerReceiver> r = g && row >= 0 ? g->rowReceiverAtIndex(row) : nullptr;
    if (!r || !column) return {};
    if (column == nameColumn.get()) return Value(std::to_string(row + 1));
    if (column == pathColumn.get()) return Value(r->srcString());
    if (column == layerColumn.get()) {
        const std::string name = r->layerName();
        const Ref<ui::Menu> menu = layersMenu();
        // The cell's value is an index into the layer menu: 0 for an empty name, which is
        // "<Default>", and from 2 on for layers, because 1 is the separator. Without a menu it is
        // kNotFound.
        return Value(int64_t(name.empty() ? 0 : menu ? menu->indexOfItemWithTitle(name) : kNotFound));
    }
    if (column == enabledColumn.get()) return Value(int64_t(r->enabled() ? 1 : 0));
    return {};
}

void MBInspectorTriggerItemController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                      const Value& value) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    // A null value carries no edit and leaves the receiver as it was.
    if (!g || !column || value.isNull()) return;
    if (column == pathColumn.get()) setPathCell(row, value);
    if (column == enabledColumn.get()) setEnabledCell(row, value);
    if (column == layerColumn.get() && value.isNumber())
        if (Ref<MBTriggerReceiver> r = g->rowReceiverAtIndex(row)) {
            const long index = long(value.toInt(kNotFound));
            const Ref<ui::Menu> menu = layersMenu();
            // Index 0 is handled apart, as it means an empty layer name and not the title
            // "<Default>". Negative indexes and the separator give no usable item and leave
            // through the return below, without a redraw.
            const Ref<ui::MenuItem> item = index > 0 && menu ? menu->itemAtIndex(index) : nullptr;
            if (index == 0)
                r->setLayerName("");
            else if (item && !item->isSeparatorItem())
                r->setLayerName(item->title());
            else
                return;
            g->requestRedraw();
        }
}

void MBInspectorTriggerItemController::awakeFromNib() {
    // The observer and the block it queues both hold the controller weakly, so neither keeps it
    // alive, and a block that runs after its end does nothing.
    WeakRef<MBInspectorTriggerItemController> weak = selfRef<MBInspectorTriggerItemController>();
    layersObserver_ = NotificationCenter::defaultCenter().addObserver(
        kCanvasLayersChangedNotification, nullptr, [weak](const Notification&) {
            // The menu and the table belong to the main thread, whereas the notification may be
            // posted from elsewhere.
            dispatch::asyncMainOrNow([weak] {
                if (Ref<MBInspectorTriggerItemController> self = weak.lock()) self->updateLayersMenu();
            });
        });
    // The observer covers later changes only, so the menu is filled once by hand.
    updateLayersMenu();
}

// The menu belongs to the column's data cell. The result is null when the column is of another
// class or has no cell yet, and callers test for that.
Ref<ui::Menu> MBInspectorTriggerItemController::layersMenu() const {
    auto* column = dynamic_cast<KXNSTableColumn*>(layerColumn.get());
    return column && column->dataCell() ? column->dataCell()->menu() : nullptr;
}

// Builds a complete new menu and then swaps it into the cell, so the cell is not seen with a
// half-filled one.
void MBInspectorTriggerItemController::updateLayersMenu() {
    auto* column = dynamic_cast<KXNSTableColumn*>(layerColumn.get());
    auto* cell = column ? dynamic_cast<KXNSPopUpButtonCell*>(column->dataCell().get()) : nullptr;
    if (!cell) return;
    Ref<ui::Menu> menu = ui::Menu::initWithTitle("Layer");
    // These two fixed items set the index scheme that reading and writing the layer column rely
    // on: 0 is the default, 1 the separator, and layers start at 2.
    menu->addItemWithTitle("<Default>");
    menu->addSeparatorItem();
    // Groups stand for their own layers, in tree order.
    std::function<void(const Ref<MutLockArray<Layer>>&)> add = [&](const Ref<MutLockArray<Layer>>& layers) {
        // A layer without an array of its own ends the recursion here.
        if (!layers) return;
        // Walks a copy, so a layer list is not locked while its sublayers are visited. For layer
        // A, group G holding B and C, then layer D, the menu gets A, B, C and D at 2 to 5.
        for (const Ref<Layer>& layer : layers->lockCreateArrayCopy()) {
            if (!layer->groupFlag()) menu->addItemWithTitle(layer->layerNameString());
            add(layer->layerArray());
        }
    };
    // Without a current canvas the menu keeps just its two fixed items.
    if (Ref<RenderContext> canvas = RenderContext::current()) add(canvas->layerArray());
    cell->setMenu(menu);
    // The layer cells hold menu indexes, which may have shifted with the new menu, so they are
    // asked for again.
    if (tableView) tableView->reloadData();
}

void MBInspectorTriggerItemController::installSourceColumn() {
    if (!tableView) return;
    // Captured weakly by the column's callbacks. The controller owns the column, so a strong
    // capture would form a cycle and neither would be released.
    WeakRef<MBInspectorTriggerItemController> weak = selfRef<MBInspectorTriggerItemController>();
    sourceColumn = ReceiverSourceColumn::make(tableView,
                                              [weak](long row) -> Ref<KXNodeReceiver> {
                                                  Ref<MBInspectorTriggerItemController> self = weak.lock();
                                                  return self ? self->receiverAtRow(row) : nullptr;
                                              },
                                              {"path", true, "-[MBInspectorTriggerItemController oscNodeChosen:]"});
    // A chosen source changes both the row's text and what the grid may draw for that receiver, so
    // both are brought up to date.
    sourceColumn->setChoiceHandler([weak] {
        Ref<MBInspectorTriggerItemController> self = weak.lock();
        if (!self) return;
        if (self->tableView) self->tableView->reloadData();
        if (Ref<MediaBrowserTriggerView> g = gridOf(self->inspector)) g->requestRedraw();
    });
}

bool MBInspectorTriggerItemController::drawCell(ui::TableView* table, ui::TableColumn* column, long row,
                                                const gfx::Rect& rect, gfx::Context& ctx) {
    // The prompt row of a range run keeps its text.
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g || row >= g->rowReceiverCount()) return false;
    return sourceColumn && sourceColumn->drawCell(table, column, row, rect, ctx);
}

void MBInspectorTriggerItemController::tableViewMouseDown(ui::TableView* table, const ui::Event& e) {
    if (sourceColumn) sourceColumn->tableViewMouseDown(table, e);
}

void MBInspectorTriggerItemController::refresh() {
    // A run belongs to the grid it started on.
    bool elsewhere = false;
    {
        // The comparison is made under the lock, but the stop comes after it is released, since
        // stopDetecting() takes the same lock.
        std::lock_guard guard(detectLock_);
        elsewhere = detectRxr_ && detectGrid_.lock() != gridOf(inspector);
    }
    if (elsewhere) stopDetecting();
    updateLayersMenu();
    CellInspectorTableController::refresh();
    if (Ref<MediaBrowserTriggerView> g = gridOf(inspector))
        show(ignoreReceiversIfNotVisibleButton, g->ignoreReceiversIfNotVisible());
}

void MBInspectorTriggerItemController::pushTableSelectionToInspector() {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) {
        KXLog("\t\terr, inspectedCell nil %s", __func__);
        return;
    }
    // Without a selection the index passed is the row count, one past the last receiver. During a
    // range run this is also the index of the prompt row.
    g->inspectRowReceiverAtIndex(selectedRow() < 0 ? g->rowReceiverCount() : selectedRow());
}

void MBInspectorTriggerItemController::newButtonUsed(Object*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return;
    if (Ref<MBTriggerReceiver> r = g->createRowReceiver()) {
        // Rows made in this inspector start with latch and toggle off, whether they come from this
        // button or from learning.
        r->setLatchFlag(false);
        r->setToggleOnInputFlag(false);
    }
    // The new receiver is taken to be the last row: with 2 rows before, this is 2. It is noted
    // before the refresh and selected after it, when the table knows the row.
    latent_ = g->rowReceiverCount() - 1;
    refresh();
    popLatentTableSelectionIndex();
}

void MBInspectorTriggerItemController::deleteButtonUsed(Object*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g || selectedRow() < 0) return;
    g->removeRowReceiverAtIndex(selectedRow());
    refresh();
}

void MBInspectorTriggerItemController::deleteAllButtonUsed(Object*) {
    if (Ref<MediaBrowserTriggerView> g = gridOf(inspector)) g->removeAllRowReceivers();
    refresh();
}

void MBInspectorTriggerItemController::ignoreButtonUsed(Object*) {
    if (Ref<MediaBrowserTriggerView> g = gridOf(inspector))
        g->setIgnoreReceiversIfNotVisible(on(ignoreReceiversIfNotVisibleButton));
}

void MBInspectorTriggerItemController::prepareToBeDeleted() {
    // Releasing the token first ends the layer updates before the rest is torn down. The run is
    // stopped next, while the base class is still intact.
    layersObserver_ = {};
    stopDetecting();
    CellInspectorTableController::prepareToBeDeleted();
}

bool MBInspectorTriggerItemController::detectingCont() const {
    // The run's flags are also changed from the receiver's callback, so even a single read takes
    // the lock.
    std::lock_guard guard(detectLock_);
    return cont_;
}

bool MBInspectorTriggerItemController::detectingRange() const {
    std::lock_guard guard(detectLock_);
    return range_;
}

Ref<BoolNodeReceiver> MBInspectorTriggerItemController::detectReceiver() const {
    std::lock_guard guard(detectLock_);
    // Hands out a strong reference taken under the lock, so the receiver stays alive for the
    // caller even if the run ends meanwhile.
    return detectRxr_;
}

// Can be called off the main thread and when no run exists. The state is cleared as one step,
// after which a late callback from the old receiver fails the identity test in
// boolReceiverEnableFlagChanged().
void MBInspectorTriggerItemController::stopDetecting() {
    Ref<BoolNodeReceiver> gone;
    {
        std::lock_guard guard(detectLock_);
        cont_ = range_ = false;
        last_.reset();
        seen_.clear();
        // Moved out so that teardown happens after the lock is released. Tearing it down inside
        // could call back into code that wants the lock.
        gone = std::move(detectRxr_);
    }
    if (gone) dispatch::asyncMainOrNow([gone] { gone->prepareToBeDeleted(); });
    // Controls are touched on the main thread alone; a caller elsewhere leaves the button as it
    // is.
    if (dispatch::isMainThread()) show(detectButton, false);
}

void MBInspectorTriggerItemController::startContinuousDetect() {
    // A run under way, continuous or range, is kept with its learnt addresses, and its receiver is
    // merely shown again. This lets repeated tab refreshes pass through here without restarting
    // it.
    if (Ref<BoolNodeReceiver> rxr = detectReceiver()) {
        BoolNodeReceiver::inspectorInstance().inspectThisObject(rxr);
        return;
    }
    // The button goes on first because detectButtonUsed() reads an off button during a run as a
    // request to stop.
    show(detectButton, true);
    detectButtonUsed(nullptr);
}

void MBInspectorTriggerItemController::appendRow(MediaBrowserTriggerView& grid, const Value& snapshot) {
    if (Ref<MBTriggerReceiver> r = grid.createRowReceiver()) {
        // The snapshot may carry latch and toggle settings, so the two resets have to follow it.
        r->loadSnapshot(snapshot);
        r->setLatchFlag(false);
        r->setToggleOnInputFlag(false);
    }
}

void MBInspectorTriggerItemController::appendRow(MediaBrowserTriggerView& grid, const std::string& address,
                                                 const std::string& echo) {
    if (Ref<MBTriggerReceiver> r = grid.createRowReceiver()) {
        r->setLatchFlag(false);
        r->setToggleOnInputFlag(false);
        r->setSrcString(address);
        // An empty echo name leaves the new receiver's own output setting alone.
        if (!echo.empty()) r->setEchoOutPortName(echo);
        // Enabled last, once the source and the echo output are in place.
        r->setEnabled(true);
    }
}

// Gathers the reloads of a burst of presses into one block on the main thread; ended also switches
// the detect button off there.
void MBInspectorTriggerItemController::reloadOnMain(bool ended) {
    // Set before the pending test, so when a block is already queued and this call returns early,
    // that block still finds the request.
    if (ended) endPending_ = true;
    if (reloadPending_.exchange(true)) return;
    WeakRef<MBInspectorTriggerItemController> weak = selfRef<MBInspectorTriggerItemController>();
    dispatch::async(dispatch::main(), [weak] {
        Ref<MBInspectorTriggerItemController> self = weak.lock();
        if (!self) return;
        // Cleared before the refresh, so a press that arrives while it runs queues another block
        // and is not lost.
        self->reloadPending_ = false;
        if (self->endPending_.exchange(false)) show(self->detectButton, false);
        self->refresh();
    });
}

// After learning from a controller, a state sender with no output lights the pads of the
// controller the press came from: MIDI to the source's echo destination, OSC to the output
// that answers the sender, each with that device's default templates.
void MBInspectorTriggerItemController::autoSetUpStateSender(MediaBrowserTriggerView& grid, KXNodeReceiver& x) {
    const Ref<MBStateSender> s = grid.stateSender();
    // A sender type that has already been chosen is left alone, so learning more controls does not
    // overwrite the user's setup.
    if (!s || s->dataSender()->dataSenderType() != kDataSenderTypeNone) return;
    const int64_t kind = x.srcType();
    // Other kinds of source give no output to look for, so the sender stays as it is.
    if (kind != kNodeReceiverSrcMIDI && kind != kNodeReceiverSrcOSC) return;
    // The name is brought up to date before it is read, as the next line depends on the source
    // just learnt.
    x.refreshEchoOutPortName();
    const std::string echo = x.echoOutPortName();
    const Ref<SenderOutputs> outputs = SenderOutputs::shared();
    // Stays at -1 when the echo name is empty or matches no output; the sender type is still
    // chosen below. If the second of three outputs matches, the index is 1, and the first match
    // wins.
    long index = -1;
    if (outputs && !echo.empty()) {
        if (kind == kNodeReceiverSrcMIDI) {
            const std::vector<Ref<MIDIOutput>> all = outputs->midiDestinations();
            for (size_t k = 0; k < all.size() && index < 0; ++k)
                if (all[k] && all[k]->fullName() == echo) index = long(k);
        } else {
            const std::vector<Ref<OSCOutPort>> all = outputs->oscOutputs();
            for (size_t k = 0; k < all.size() && index < 0; ++k)
                if (all[k] && all[k]->portLabel() == echo) index = long(k);
        }
    }
    const Ref<DataSender>& d = s->dataSender();
    if (kind == kNodeReceiverSrcMIDI)
        d->useMIDI();
    else
        d->useOSC();
    // The type has to be set before this, as the index counts within that type's outputs. The
    // defaults come last, so they are loaded for the chosen type and output.
    d->switchToOutPortAtIndex(index);
    s->resetToDefault();
}

// Called as the delegate of a run's receiver when its enabled flag changes; a change to on with an
// address means a control was learnt. The decision is made under the lock, and the grid is changed
// after it is released.
void MBInspectorTriggerItemController::boolReceiverEnableFlagChanged(BoolNodeReceiver* x) {
    // Switching off is ignored, which also covers the call this method causes itself when it
    // disables the receiver before arming it again.
    if (!x || !x->enabled()) return;
    const std::string address = x->srcString();
    if (address.empty()) return;
    // Keeps the receiver alive to the end of the method, since a range run gives up its reference
    // below and stopDetecting() may do so at the same time.
    auto hold = std::static_pointer_cast<BoolNodeReceiver>(x->shared_from_this());
    std::optional<std::string> first;
    bool add = false, rearm = false, ended = false;
    Ref<BoolNodeReceiver> gone;
    Ref<MediaBrowserTriggerView> grid;
    {
        std::lock_guard guard(detectLock_);
        // A receiver whose run has ended or been replaced may still report, and is ignored.
        if (detectRxr_.get() != x) return;
        grid = detectGrid_.lock();
        const bool repeat = last_ && *last_ == address;
        const bool seen = std::find(seen_.begin(), seen_.end(), address) != seen_.end();
        if (!seen) seen_.push_back(address);
        if (cont_) {
            // An address gets one row per run. Pressing A, A, B, A adds A, nothing, B, nothing,
            // and the receiver is armed again after each press.
            add = !repeat && !seen;
            last_ = address;
            rearm = true;
        } else if (range_) {
            // The first press, or the same control again, counts as the first corner and keeps
            // waiting. A different address is the second corner, and last_ still holds the first
            // one.
            if (!last_ || *last_ == address) {
                last_ = address;
                rearm = true;
            } else {
                first = last_;
            }
        } else {
            return;
        }
    }
    // The run holds its grid weakly; if the grid is gone there is nowhere to put rows.
    if (!grid) return;
    if (add) {
        // The run's receiver as learnt: its source, its echo output and the settings made in
        // its inspector while the run went on.
        appendRow(*grid, x->createSnapshot());
        autoSetUpStateSender(*grid, *x);
    }
    if (first) {
        std::optional<std::vector<std::string>> addresses =
            strings::calculateInterimAddressesStartingAt(*first, address);
        // Exactly kMostRangeRows addresses are still accepted. The test comes before the first row
        // is made, so a refused range adds nothing.
        if (!addresses || addresses->size() > kMostRangeRows) {
            // Refused: the run waits for another pair of presses.
            KXLog("		err: range %s to %s refused (more than %zu rows or no range), %s", first->c_str(),
                  address.c_str(), kMostRangeRows, __func__);
            std::lock_guard guard(detectLock_);
            // Forgets the first corner but leaves the run on, so the next press starts a new pair
            // and the prompt returns to "Press Top-Left".
            last_.reset();
            rearm = true;
        } else {
            // Read once from the last message and given to every row of the range, as the
            // addresses between the corners were not pressed themselves.
            const std::string echo = x->defaultEchoNameForLastMessage();
            autoSetUpStateSender(*grid, *x);
            for (const std::string& a : *addresses) {
                OSCAddressSpace::mainAddressSpace()->findNodeForAddress(a, true);
                appendRow(*grid, a, echo);
            }
            // The lock is taken again only now, so the grid calls above ran without it. This ends
            // the run and takes its receiver out for teardown.
            std::lock_guard guard(detectLock_);
            range_ = false;
            last_.reset();
            gone = std::move(detectRxr_);
            ended = true;
        }
    }
    if (rearm) {
        // The receiver is on at this point. It has to go off first so that the next press is again
        // a change to on, which is what triggers this callback.
        x->setEnabled(false);
        arm(*x);
    }
    // Queued even when already on the main thread, because this is the receiver's own callback and
    // it must return before the receiver is torn down.
    if (gone) dispatch::async(dispatch::main(), [gone] { gone->prepareToBeDeleted(); });
    // Wanted even when no row was added: after the first corner of a range, the prompt changes to
    // "Press Bottom-Right".
    reloadOnMain(ended);
}

void MBInspectorTriggerItemController::detectButtonUsed(Object*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return;
    // The toggle switched off ends the run under way.
    if (detectButton && !detectButton->boolValue() && (detectingCont() || detectingRange())) {
        stopDetecting();
        refresh();
        return;
    }
    // Hardware-learn mode learns every control pressed, whatever the style.
    const long style = appservices::hardwareLearnFlag() ? 1
                       : detectStylePUB                 ? detectStylePUB->indexOfSelectedItem()
                                                        : 0;
    // Stores the chosen kind before arm() reads it further down.
    detectKindUsed(nullptr);
    // Style 1 learns control after control and style 2 learns a range from two corners. Anything
    // else learns one source into the selected row.
    if (style == 1 || style == 2) {
        // Clears what an earlier run left behind. It also switches the button off, which is why
        // the button is shown on again below.
        stopDetecting();
        // This receiver belongs to the run and is not a row of the grid; learnt addresses are
        // copied from it into new rows.
        Ref<BoolNodeReceiver> rxr = MBTriggerReceiver::createWithSrc("", false);
        rxr->setLatchFlag(false);
        rxr->setToggleOnInputFlag(false);
        // Without the delegate a press would not reach boolReceiverEnableFlagChanged().
        rxr->setDelegate(selfRef<Object>());
        {
            // The run is described completely before the receiver is armed. If arming came first,
            // an early press could fail the identity test and be dropped.
            std::lock_guard guard(detectLock_);
            cont_ = style == 1;
            range_ = style == 2;
            detectRxr_ = rxr;
            detectGrid_ = g;
        }
        show(detectButton, true);
        arm(*rxr);
        BoolNodeReceiver::inspectorInstance().inspectThisObject(rxr);
        refresh();
        return;
    }
    show(detectButton, false);  // one learn on the selected row: nothing stays on
    long row = selectedRow();
    // An empty table has nothing to select, so a row is made first. The refresh lets the table
    // know of it before row 0 is selected.
    if (g->rowReceiverCount() == 0) {
        g->createRowReceiver();
        refresh();
        selectRow(0);
        row = 0;
    }
    Ref<MBTriggerReceiver> r = row >= 0 ? g->rowReceiverAtIndex(row) : nullptr;
    if (!r) return;
    arm(*r);
    BoolNodeReceiver::inspectorInstance().inspectThisObject(r);
    refresh();
}

void MBInspectorTriggerItemController::detectKindUsed(Object*) {
    // Kept as a copy because arm() also runs from the receiver's callback, where the pop-up should
    // not be read. Without a pop-up the previous kind stays.
    if (detectKindButton) kind_ = detectKindButton->indexOfSelectedItem();
}

void MBInspectorTriggerItemController::arm(BoolNodeReceiver& r) const {
    // Receivers of another class have no trigger detection and are left alone.
    if (auto* t = dynamic_cast<MBTriggerReceiver*>(&r)) t->startTriggerDetect(kind_.load());
}

void MBInspectorTriggerItemController::registerRowDrags() {
    if (tableView)
        tableView->setRowDrags(
            tableviews::rowDragsTo(selfRef<MBInspectorTriggerItemController>(), {mbinspector::kTriggerItemDragType}));
}

bool MBInspectorTriggerItemController::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    // One row is dragged at a time: the first of the selection. The prompt row of a range run lies
    // at the receiver count and is turned away here.
    if (!g || rows.empty() || rows.front() < 0 || rows.front() >= g->rowReceiverCount()) return false;
    // The payload names the row together with its table and grid. Casting to void gives the
    // address of the complete object, so the comparison on the drop does not depend on the
    // pointer's class.
    std::optional<Value::Data> data =
        dragpayloads::encodeRow(rows.front(), tableView.get(), dynamic_cast<const void*>(g.get()));
    if (!data) return false;
    pb.declareTypes({mbinspector::kTriggerItemDragType});
    pb.setData(*data, mbinspector::kTriggerItemDragType);
    return true;
}

bool MBInspectorTriggerItemController::acceptDrop(const ui::Pasteboard& pb, long row) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    std::optional<Value::Data> data = pb.dataForType(mbinspector::kTriggerItemDragType);
    if (!g || !data) return false;
    // Checked against the same table and grid and the current number of rows, since the pasteboard
    // may hold a row from elsewhere or one deleted since.
    std::optional<long> from =
        dragpayloads::decodeRow(*data, tableView.get(), dynamic_cast<const void*>(g.get()), g->rowReceiverCount());
    if (!from) {
        KXLog("\t\terr: a trigger row drop that is no row of this table was refused, %s", __func__);
        return false;
    }
    if (!g->moveRowReceiver(*from, row)) return false;
    refresh();
    // The drop position counts rows before the move. Dragging row 1 to position 4 removes it
    // first, so it ends at 3; dragging row 4 up to position 1 leaves it at 1.
    selectRow(*from < row ? row - 1 : row);
    return true;
}

// ---- Control

Ref<LocalPresetNavigationProtocol> MBInspectorNavController::navigationTarget() const {
    // A conversion to one of the grid's base classes, so no run-time check is needed; without a
    // grid the result is null.
    return std::static_pointer_cast<LocalPresetNavigationProtocol>(gridOf(inspector));
}

void MBInspectorNavController::installSourceColumn() {
    if (!tableView) return;
    WeakRef<MBInspectorNavController> weak = selfRef<MBInspectorNavController>();
    sourceColumn = ReceiverSourceColumn::make(tableView,
                                              [weak](long row) -> Ref<KXNodeReceiver> {
                                                  Ref<MBInspectorNavController> self = weak.lock();
                                                  return self ? self->receiverAtRow(row) : nullptr;
                                              },
                                              {"path", true, "-[MBInspectorNavController oscNodeChosen:]"});
    // Reloads the table alone; unlike the trigger rows, a new source here asks for no redraw of
    // the grid.
    sourceColumn->setChoiceHandler([weak] {
        if (Ref<MBInspectorNavController> self = weak.lock(); self && self->tableView) self->tableView->reloadData();
    });
}

bool MBInspectorNavController::drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& rect,
                                        gfx::Context& ctx) {
    return sourceColumn && sourceColumn->drawCell(table, column, row, rect, ctx);
}

void MBInspectorNavController::tableViewMouseDown(ui::TableView* table, const ui::Event& e) {
    if (sourceColumn) sourceColumn->tableViewMouseDown(table, e);
}

// ---- Menus

bool MBInspectorLayerController::showsLayers() const {
    // A missing pop-up, no selection and the first item all mean layers; a later item means pages.
    return !menuSelectionMenu || menuSelectionMenu->indexOfSelectedItem() <= 0;
}

// Makes a fresh list of names and flags on each call, so the table shows the grid's present state
// and has no copy to keep in step.
std::vector<MBInspectorLayerController::Row> MBInspectorLayerController::rows() const {
    std::vector<Row> out;
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return out;
    if (showsLayers())
        for (const Ref<MBLayerItem>& item : g->layersArray()) out.push_back({item->itemName(), item->active()});
    else
        for (const Ref<MBPageItem>& item : g->pagesArray()) out.push_back({item->itemName(), item->active()});
    return out;
}

long MBInspectorLayerController::numberOfRowsInTableView(ui::TableView*) { return long(rows().size()); }

Value MBInspectorLayerController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    const std::vector<Row> all = rows();
    // The list may have become shorter since the table last counted it, so the row is checked
    // against the list just made.
    if (!column || row < 0 || size_t(row) >= all.size()) return {};
    if (column == layerNameColumn.get()) return Value(all[size_t(row)].name);
    if (column == activeButtonColumn.get()) return Value(int64_t(all[size_t(row)].active ? 1 : 0));
    return {};
}

void MBInspectorLayerController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g || column != activeButtonColumn.get() || value.isNull() || row < 0) return;
    // A value other than 1 counts as off.
    const bool flag = value.toInt() == 1;
    if (showsLayers()) {
        const auto all = g->layersArray();
        if (size_t(row) < all.size()) all[size_t(row)]->setActive(flag);
    } else {
        const auto all = g->pagesArray();
        if (size_t(row) < all.size()) all[size_t(row)]->setActive(flag);
    }
    // Follows the change of the flag, so the grid's menu is rebuilt from the new state.
    updateGridMenu();
}

void MBInspectorLayerController::setAllActive(bool flag) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return;
    if (showsLayers())
        for (const Ref<MBLayerItem>& item : g->layersArray()) item->setActive(flag);
    else
        for (const Ref<MBPageItem>& item : g->pagesArray()) item->setActive(flag);
    // Called once after the loop, so a long list rebuilds the grid's menu a single time.
    updateGridMenu();
    if (menuItemsTableView) menuItemsTableView->reloadData();
}

void MBInspectorLayerController::updateGridMenu() {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return;
    if (showsLayers())
        g->updateLayerMenu();
    else
        g->updatePageMenu();
}

void MBInspectorLayerController::refresh() {
    // Reloaded before the grid is tested, so the table empties when no single grid is inspected.
    if (menuItemsTableView) menuItemsTableView->reloadData();
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return;
    show(stopOnNoteOffButton, g->stopOnNoteOff());
    show(stopOnEmptyFileButton, g->ejectOnEmptyClip());
    show(autoAddLayersButton, g->autoAddLayers());
    show(autoAddPagesButton, g->autoAddPages());
    if (voiceModePopUpButton) voiceModePopUpButton->selectItemAtIndex(g->voiceMode(), false);
}

// The accepted drag type depends on which list is shown, so this has to run again when the list
// changes. That keeps a dragged layer from being dropped among pages.
void MBInspectorLayerController::registerRowDrags() {
    if (menuItemsTableView)
        menuItemsTableView->setRowDrags(
            tableviews::rowDragsTo(selfRef<MBInspectorLayerController>(),
                                   {showsLayers() ? mbinspector::kLayerDragType : mbinspector::kPageDragType}));
}

// Rows travel by name, several at once. Rows outside the list are skipped, and the drag is refused
// when no name remains.
bool MBInspectorLayerController::writeRowsToPasteboard(const std::vector<long>& dragged, ui::Pasteboard& pb) {
    const std::vector<Row> all = rows();
    Value::Array names;
    for (long r : dragged)
        if (r >= 0 && size_t(r) < all.size()) names.push_back(Value(all[size_t(r)].name));
    if (names.empty()) return false;
    const char* type = showsLayers() ? mbinspector::kLayerDragType : mbinspector::kPageDragType;
    pb.declareTypes({type});
    return pb.setPropertyList(Value(names), type);
}

bool MBInspectorLayerController::acceptDrop(const ui::Pasteboard& pb, long row) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    const bool layers = showsLayers();
    std::optional<Value> list =
        pb.propertyListForType(layers ? mbinspector::kLayerDragType : mbinspector::kPageDragType);
    // An absent or empty list, or a negative row, refuses the drop before the grid is asked.
    if (!g || !list || !list->isArray() || list->asArray().empty() || row < 0) return false;
    std::vector<std::string> names;
    for (const Value& v : list->asArray())
        if (v.isString()) names.push_back(v.toString());
    // The grid finds the items by name and decides on the move; if it declines, the table is left
    // as it is.
    if (!g->moveListItemsAbove(layers, names, row)) return false;
    if (menuItemsTableView) menuItemsTableView->reloadData();
    return true;
}

void MBInspectorLayerController::menuSelectionMenuUsed(Object*) {
    // Comes first so the table takes drags of the list it is about to show.
    registerRowDrags();
    if (menuItemsTableView) menuItemsTableView->reloadData();
}

// Writes the four switches together whichever one was clicked, so it relies on refresh() having
// shown the grid's values in the others.
void MBInspectorLayerController::switchesUsed(Object*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return;
    g->setStopOnNoteOff(on(stopOnNoteOffButton));
    g->setEjectOnEmptyClip(on(stopOnEmptyFileButton));
    g->setAutoAddLayers(on(autoAddLayersButton));
    g->setAutoAddPages(on(autoAddPagesButton));
}

void MBInspectorLayerController::voiceModePopUpButtonUsed(Object*) {
    if (voiceModePopUpButton) voiceModeChosen(voiceModePopUpButton->indexOfSelectedItem());
}

void MBInspectorLayerController::voiceModeChosen(long mode) {
    // A negative mode, as when the pop-up has no selection, changes nothing.
    if (Ref<MediaBrowserTriggerView> g = gridOf(inspector); g && mode >= 0) g->setVoiceMode(int32_t(mode));
}

// ---- Sending

void MBInspectorSenderController::awakeFromNib() {
    // The base goes first so that its observers are registered ahead of those below, which copy
    // from the menus it rebuilds.
    DataProviderSenderController::awakeFromNib();
    WeakRef<MBInspectorSenderController> weak = selfRef<MBInspectorSenderController>();
    // After the base has rebuilt the output menus (its observers come first).
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name : {"OSCOutPortsChangedNotification", "OSCInPortsChangedNotification",
                             "KXOSCOutPortDeletionNotification", "JEXO5MIDISetupChangedNotification"})
        outputObservers_.push_back(center.addObserver(name, nullptr, [weak](const Notification&) {
            // The device menu is updated on the main thread, and a controller that has gone in the
            // meantime is skipped.
            dispatch::asyncMainOrNow([weak] {
                if (Ref<MBInspectorSenderController> self = weak.lock()) self->updateSyncDeviceMenu();
            });
        }));
}

// Presents the inspected grid as a sender provider. The adapter is replaced when another grid is
// inspected; the grid it was made for is remembered weakly, so an ended grid does not match a new
// one.
std::shared_ptr<DataProviderSenderProtocol> MBInspectorSenderController::provider() const {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return nullptr;
    // One adapter per grid, so a row drag names the same provider when it comes back.
    if (adapted_.lock() != g || !adapter_) {
        adapter_ = std::make_shared<GridSenders>(g);
        adapted_ = g;
    }
    return adapter_;
}

void MBInspectorSenderController::pushTableSelectionToInspector() {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return;
    const long row = tableView ? tableView->selectedRow() : kNotFound;
    // Without a selected row the grid gets -1, which closes the sender's detail.
    g->inspectSenderAtIndex(row < 0 ? -1 : row);
}

void MBInspectorSenderController::updateSyncDeviceMenu() {
    if (!syncDeviceMenu || !syncDeviceTypeMenu) return;
    // The choice is kept by title, not index, since outputs may come and go and shift the
    // positions.
    const std::string chosen = syncDeviceMenu->titleOfSelectedItem();
    syncDeviceMenu->removeAllItems();
    const int32_t type = senderTypeForItem(syncDeviceTypeMenu->indexOfSelectedItem());
    // Titles are copied in the order of the type's output menu, because the index chosen here is
    // later handed to the sender as an output index. With no type the menu stays empty.
    if (type > 0)
        if (const Ref<KXNSPopUpButtonCell>& cell = cellForType(type); cell && cell->menu())
            for (const Ref<ui::MenuItem>& item : cell->menu()->items()) syncDeviceMenu->addItemWithTitle(item->title());
    syncDeviceMenu->selectItemWithTitle(chosen, false);
}

// The state sender's inspector shows a sender once it has a type, and is emptied when there is no
// grid, no sender or no type.
void MBInspectorSenderController::showStateSender() {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    const Ref<MBStateSender> s = g ? g->stateSender() : nullptr;
    if (s && s->dataSender()->dataSenderType() != kDataSenderTypeNone)
        MBStateSenderInspector::shared()->inspectThisObject(s);
    else
        MBStateSenderInspector::shared()->uninspectAll();
}

void MBInspectorSenderController::refreshStateSender() {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    const Ref<DataSender> d = g && g->stateSender() ? g->stateSender()->dataSender() : nullptr;
    showStateSender();
    // Set before the device menu is rebuilt, because updateSyncDeviceMenu() reads the type from
    // this pop-up. Without a sender it shows item 0, which stands for none.
    if (syncDeviceTypeMenu)
        syncDeviceTypeMenu->selectItemAtIndex(d ? int32_t(itemForSenderType(d->dataSenderType())) : 0, false);
    updateSyncDeviceMenu();
    if (!d || !syncDeviceMenu) return;
    // MIDI and OSC outputs are found by their label, whereas for DMX the port number itself serves
    // as the menu index.
    if (d->dataSenderType() == kDataSenderTypeMIDI) {
        if (auto m = d->midiSender()) syncDeviceMenu->selectItemWithTitle(m->outputLabel(), false);
    } else if (d->dataSenderType() == kDataSenderTypeOSC) {
        if (auto o = d->oscSender()) syncDeviceMenu->selectItemWithTitle(o->outputLabel(), false);
    } else if (d->dataSenderType() == kDataSenderTypeDMX) {
        if (auto x = d->dmxSender()) syncDeviceMenu->selectItemAtIndex(int32_t(x->portNumber()), false);
    }
}

void MBInspectorSenderController::syncDeviceTypeMenuUsed(Object*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g || !g->stateSender() || !syncDeviceTypeMenu) return;
    const Ref<DataSender>& d = g->stateSender()->dataSender();
    // The cases follow the order of the pop-up's items. No selection, or an item beyond these,
    // leaves the sender untouched.
    switch (syncDeviceTypeMenu->indexOfSelectedItem()) {
        case 0: d->useNone(); break;
        case 1: d->useOSC(); break;
        case 2: d->useMIDI(); break;
        case 3: d->useDMX(); break;
        default: return;
    }
    // Comes after the type change so that the defaults loaded are those of the new type. The
    // receiver states follow last, when the sender is set up.
    g->stateSender()->resetToDefault();
    showStateSender();
    updateSyncDeviceMenu();
    g->updateAllReceiverStates();
}

void MBInspectorSenderController::syncDeviceMenuUsed(Object*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    // A rebuilt menu may have nothing selected, and a negative index is not passed on as an
    // output.
    if (!g || !g->stateSender() || !syncDeviceMenu || syncDeviceMenu->indexOfSelectedItem() < 0) return;
    const Ref<DataSender>& d = g->stateSender()->dataSender();
    d->switchToOutPortAtIndex(syncDeviceMenu->indexOfSelectedItem());
    // Another output also starts from the defaults, but a sender without a type is not reset.
    if (d->dataSenderType() != kDataSenderTypeNone) g->stateSender()->resetToDefault();
    showStateSender();
    g->updateAllReceiverStates();
}

// ---- Options

void MBInspectorDisplayController::refresh() {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return;
    if (columnsField) columnsField->setStringValue(std::to_string(g->columns()));
    show(autoSizeButton, g->autoSize());
    if (displayModePopUpButton) displayModePopUpButton->selectItemAtIndex(g->displayMode(), false);
    show(drawReceiverTitlesButton, g->drawReceiverTitles());
    show(preloadFilesButton, g->preloadFiles());
    if (iconAspectRatioField) {
        char text[32];
        // Shows three significant digits, so 1.7778 appears as 1.78; the grid's own value is not
        // changed by showing it.
        std::snprintf(text, sizeof text, "%.3g", g->iconAspectRatio());
        iconAspectRatioField->setStringValue(text);
    }
    show(skipClipsOnOtherLayersButton, g->skipClipsOnOtherLayers());
}

void MBInspectorDisplayController::columnsFieldUsed(Object*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g || !columnsField) return;
    // Text without a leading number gives 0, which the clamp turns into 1; "4x" gives 4, and
    // numbers above kMaxColumns give kMaxColumns.
    const long n = std::strtol(columnsField->stringValue().c_str(), nullptr, 10);
    g->setColumns(int32_t(std::clamp<long>(n, 1, MediaBrowserTriggerView::kMaxColumns)));
    // Writes the value now in force back into the field, so corrected input becomes visible.
    refresh();
}

void MBInspectorDisplayController::aspectFieldUsed(Object*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g || !iconAspectRatioField) return;
    // Text without a number is passed on as 0. The refresh afterwards shows the ratio the grid
    // then reports.
    g->setIconAspectRatio(std::strtod(iconAspectRatioField->stringValue().c_str(), nullptr));
    refresh();
}

void MBInspectorDisplayController::displayModePopUpButtonUsed(Object*) {
    if (displayModePopUpButton) displayModeChosen(displayModePopUpButton->indexOfSelectedItem());
}

void MBInspectorDisplayController::displayModeChosen(long mode) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g || mode < 0) return;
    g->setDisplayMode(int32_t(mode));
    // A display mode can change the space the grid needs, so it is resized before it is redrawn.
    g->resizeView();
    g->requestRedraw();
}

void MBInspectorDisplayController::switchesUsed(Object*) {
    Ref<MediaBrowserTriggerView> g = gridOf(inspector);
    if (!g) return;
    // As with the menu switches, one click writes the whole group, and a button that is not
    // connected counts as off. The layout and redraw follow once, after the four values are in
    // place.
    g->setAutoSize(on(autoSizeButton));
    g->setDrawReceiverTitles(on(drawReceiverTitlesButton));
    g->setPreloadFiles(on(preloadFilesButton));
    g->setSkipClipsOnOtherLayers(on(skipClipsOnOtherLayersButton));
    g->resizeView();
    g->requestRedraw();
}
