/*
 * Runs the pages of the button grid inspector, above all a list of receivers that learning can
 * extend and a fixed page of three navigation receivers. A page change or table refresh enters
 * through tabViewElementChanged, which drops what was inspected and shows the selected page,
 * unless a learn is waiting there. Continuous and range learns run in a DetectRun that calls back
 * into the receiver controller; the group being learnt is held weakly under learnLock_. The
 * receiver controller has to come from make(), since its table methods use run_ without a check.
 */
#include "app/elements/inspectors/MBGInspector.h"

#include "platform/foundation/Dispatch.h"

namespace {
bool on(const Ref<KXButton>& b) { return b && b->boolValue(); }

// A control that is null or lacks the protocol fails the cast and is passed over, so unset outlets
// may be listed.
void preventClickInspect(std::initializer_list<Ref<Object>> controls) {
    for (const auto& c : controls)
        if (auto p = std::dynamic_pointer_cast<InspectorControlProtocol>(c)) p->setPreventClickInspect(true);
}

void describe(const Ref<Object>& control, const std::string& d) {
    if (auto p = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(control)) p->setUIItemDescription(d);
}
}  // namespace

// ---- receiver page

Ref<MBGInspectorReceiverController> MBGInspectorReceiverController::make() {
    auto c = makeObject<MBGInspectorReceiverController>();
    // The run needs a shared pointer to its rows, which cannot be had inside the constructor, so
    // it is attached once the object exists.
    c->run_ =
        DetectRun::make("Multi-Button Group Inspecter 'Detect' Receiver", std::static_pointer_cast<DetectRunRows>(c));
    return c;
}

void MBGInspectorReceiverController::prepareToBeDeleted() {
    if (run_) run_->stop();
    CellInspectorReceiverController::prepareToBeDeleted();
}

void MBGInspectorReceiverController::awakeFromNib() {
    CellInspectorReceiverController::awakeFromNib();
    preventClickInspect({clearButton, detectStylePUB});
    // Continuous is the starting style: pressing Detect with the pop-up untouched adds a receiver
    // for each detection.
    if (detectStylePUB) detectStylePUB->selectItemAtIndex(DetectRun::kContinuous, false);
}

long MBGInspectorReceiverController::numberOfRowsInTableView(ui::TableView* t) {
    if (!group()) return 0;
    return CellInspectorReceiverController::numberOfRowsInTableView(t) + (run_->detectingRange() ? 1 : 0);
}

Value MBGInspectorReceiverController::objectValueForTableColumn(ui::TableView* t, ui::TableColumn* column, long row) {
    auto g = group();
    if (!g) return {};
    // Rows count from zero, so the row equal to the receiver count lies just past the last
    // receiver: with 5 receivers, row 5 is the prompt. It asks for the top-left press until an
    // address has been detected, then for the bottom-right one.
    if (run_->detectingRange() && row == long(g->receiverArray()->lockCount())) {
        if (column == enabledColumn.get()) return Value(0);
        if (column != pathColumn.get()) return {};
        return Value(
            std::string(run_->lastDetectedAddress() ? mbginspector::kPressBottomRight : cellinspector::kPressTopLeft));
    }
    return CellInspectorReceiverController::objectValueForTableColumn(t, column, row);
}

void MBGInspectorReceiverController::setObjectValue(ui::TableView* t, ui::TableColumn* column, long row,
                                                    const Value& value) {
    auto g = group();
    if (!g) return;
    // The prompt row has no receiver behind it, so an edit there must not reach the base.
    if (run_->detectingRange() && row >= long(g->receiverArray()->lockCount())) return;
    CellInspectorReceiverController::setObjectValue(t, column, row, value);
}

void MBGInspectorReceiverController::stopLearning() {
    run_->stop();
    if (detectButton) detectButton->setBoolValueAndOutput(false, false);
}

void MBGInspectorReceiverController::refresh() {
    CellInspectorReceiverController::refresh();
    auto g = group();
    // The old group is only compared by address, never dereferenced, so the pointer may outlive
    // it. Going from a group to none counts as a change too.
    if (g.get() != lastInspectedObj_ && (run_->detectingCont() || run_->detectingRange())) stopLearning();
    lastInspectedObj_ = g.get();
}

void MBGInspectorReceiverController::detectButtonUsed(Object*) {
    auto g = group();
    if (!detectButton) return;
    if (!on(detectButton)) {
        run_->stop();
        if (tableView) tableView->reloadData();
        return;
    }
    const int style = detectStylePUB ? int(detectStylePUB->indexOfSelectedItem()) : DetectRun::kSingle;
    // Without a group, or in any style but continuous and range, no run starts and the button is
    // released at once. The base then handles the single learn if there is a group.
    if (!g || (style != DetectRun::kContinuous && style != DetectRun::kRange)) {
        detectButton->setBoolValueAndOutput(false, false);
        if (g) CellInspectorReceiverController::detectButtonUsed(nullptr);
        if (tableView) tableView->reloadData();
        return;
    }
    {
        // The group is stored before the run starts, because a detection may call detectAssign
        // from an input thread as soon as the run is live.
        std::lock_guard lk(learnLock_);
        learnGroup_ = g;
    }
    run_->start(style, detectKind());
    if (tableView) tableView->reloadData();
}

// Takes no notice of the row, as each address is appended. The lock is held just long enough to
// turn the weak reference into a strong one, which keeps the group alive for the rest of the call.
void MBGInspectorReceiverController::detectAssign(long, const std::string& address, const std::string& echoName) {
    Ref<MultiButtonGroup> g;
    {
        std::lock_guard lk(learnLock_);
        g = learnGroup_.lock();
    }
    if (!g || g->deleted()) return;
    auto r = g->makeReceiverWithSrc(kNoSrcChosen, false);
    r->setReceiverDescription(g->uiItemDescription());
    r->setDelegate(g);
    if (!echoName.empty()) r->setEchoOutPortName(echoName);
    r->setSrcString(address);
    r->setEnabled(true);
    // The receiver joins the array only after its source, delegate and echo port are set, so
    // readers of the list do not meet it half configured.
    g->receiverArray()->lockAddObject(r);
    g->inspector().setTablesNeedRefresh();
}

void MBGInspectorReceiverController::detectRunChanged(std::optional<long>, bool ended) {
    // Reloading on each change makes the prompt row appear, switch its text and vanish again.
    if (ended && detectButton) detectButton->setBoolValueAndOutput(false, false);
    if (tableView) tableView->reloadData();
}

void MBGInspectorReceiverController::clearButtonUsed(Object*) {
    if (auto g = group()) g->deleteAllReceivers();
    if (tableView) tableView->reloadData();
}

void MBGInspectorReceiverController::setUIItemDescription(const std::string& description) {
    // A description of "Grid" gives the buttons "Grid, 'Triggers' Tab" and the style pop-up "Grid,
    // 'Triggers' Tab -> Detect Style".
    const std::string t = description + ", 'Triggers' Tab";
    for (const Ref<Object>& c :
         {Ref<Object>(addButton), Ref<Object>(deleteButton), Ref<Object>(detectButton), Ref<Object>(clearButton)})
        describe(c, t);
    describe(detectKindButton, t + " -> Detect Kind");
    describe(detectStylePUB, t + " -> Detect Style");
}

// ---- navigation page

Ref<MBGInspectorNavController> MBGInspectorNavController::make() { return makeObject<MBGInspectorNavController>(); }

void MBGInspectorNavController::awakeFromNib() {
    wakeLearnControls();
    if (tableView) tableView->tableRedrawNotification();
}

Ref<KXNodeReceiver> MBGInspectorNavController::receiverAtRow(long row) const {
    auto g = group();
    // The range is tested before the row is narrowed to 32 bits. Null stands for no group as well
    // as for a row outside 0 to 2, so callers need one test only.
    return g && row >= 0 && row < 3 ? g->navReceiverAtIndex(int32_t(row)) : nullptr;
}

Value MBGInspectorNavController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    auto r = receiverAtRow(row);
    if (!column || !r) return {};
    // receiverAtRow has already limited the row to 0 to 2, which keeps this index inside the three
    // names.
    if (column == nameColumn.get()) return std::string(mbginspector::kNavRowNames[row]);
    if (column == pathColumn.get()) return cellinspector::pathCell(*r);
    if (column == enabledColumn.get()) return r->enabled() ? 1 : 0;
    return {};
}

void MBGInspectorNavController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    // An edit of the name column passes this test but matches neither column below, so the names
    // stay fixed.
    if (!column || value.isNull() || !receiverAtRow(row)) return;
    if (column == pathColumn.get()) setPathCell(row, value);
    if (column == enabledColumn.get()) setEnabledCell(row, value);
}

void MBGInspectorNavController::pushTableSelectionToInspector() {
    auto g = group();
    if (!g) return;
    const long row = selectedRow();
    // A selection outside the three rows becomes -1, the value tabViewElementChanged also passes
    // to drop the inspected receiver.
    g->inspectNavReceiverAtIndex(row >= 0 && row < 3 ? int32_t(row) : -1);
}

void MBGInspectorNavController::detectButtonUsed(Object*) {
    if (auto r = receiverAtRow(selectedRow())) r->startDetect(detectKind());
}

void MBGInspectorNavController::setUIItemDescription(const std::string& description) {
    const std::string t = description + ", 'Nav' Tab";
    describe(detectButton, t);
    describe(detectKindButton, t + " -> Detect Kind");
}

// ---- the inspector

void MBGInspector::tabViewElementChanged() {
    // Without a tab view the page is -1, which matches no case below: inspections are cleared and
    // no page is shown.
    const int page = tabView ? tabView->selectedTabViewIndex() : -1;
    auto g = item();
    // A learn the user started on a receiver of the shown page waits for its input: uninspecting
    // the receiver would end it, so a refresh of the tables keeps what the page inspects.
    bool learning = false;
    if (g && page == kReceivers) learning = receiverLearnWaiting(*g);
    if (g && page == kNavigation)
        for (int32_t row = 0; row < 3; ++row)
            if (auto r = g->navReceiverAtIndex(row)) learning |= r->detectWaiting();
    if (g) {
        // The exemption holds for the shown page only. A learn waiting on the receivers page keeps
        // its receiver inspected, while senders and navigation receivers are still let go.
        if (!(learning && page == kReceivers)) g->inspectReceiverAtIndex(cellinspector::kNone);
        g->inspectSenderAtIndex(cellinspector::kNone);
        if (!(learning && page == kNavigation)) g->inspectNavReceiverAtIndex(-1);
    }
    switch (page) {
        case kReceivers:
            if (!learning)
                showTablePage(receiverController);
            else if (receiverController)
                receiverController->refresh();
            break;
        case kNavigation:
            if (!learning)
                showLearnTablePage(navController, navTable, g != nullptr);
            else if (navController)
                navController->refresh();
            break;
        case kSenders: showSendersPage(); break;
        case kEcho: showEchoPage(echoController); break;
        default: break;
    }
    tablesNeedRefresh_.store(false);
}

void MBGInspector::setUIItemDescription(const std::string& description) {
    ItemInspector::setUIItemDescription(description);
    describeTables(uiItemDescription(), receiverController, navController);
}
