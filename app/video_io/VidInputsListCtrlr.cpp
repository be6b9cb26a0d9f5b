/*
 * Shows the live video inputs of one kind as a table and lets the user start, stop, record and
 * preview them. Rows are not stored here: the row count and each cell are read from the project's
 * list of that kind, so a row number holds only until that list changes. Clicks and buttons act on
 * the input itself and then reload the table. A selection change decides who feeds the preview:
 * the input's own tab if it has one, otherwise this controller through previewBuffer. Both build,
 * which makes the table, and the references it takes to the controller need a fully made object,
 * so initWithKind runs it after construction.
 */
#include "app/video_io/VidInputsListCtrlr.h"

#include "app/video_io/CaptureInput.h"
#include "app/video_io/LiveInputTab.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ScrollView.h"

// Run on a selection change while the table is in a window, before this list shows its own input.
Hook<void()> VidInputsListCtrlr::uninspectOtherSections{"VidInputsListCtrlr::uninspectOtherSections"};

Ref<VidInputsListCtrlr> VidInputsListCtrlr::initWithKind(LiveInputKind kind, const std::string& runningNotification) {
    Ref<VidInputsListCtrlr> c = makeObject<VidInputsListCtrlr>(kind);
    c->build(runningNotification);
    return c;
}

// The columns take 162 + 50 + 96 = 308 of the 312 points of width.
void VidInputsListCtrlr::build(const std::string& runningNotification) {
    const double w = 312, h = 330;
    view_ = ui::View::initWithFrame(gfx::Rect(0, 0, w, h));
    view_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    table_ = makeTable(gfx::Rect(0, 0, w, h));
    auto column = [&](const char* id, const char* title, double width) {
        Ref<ui::TableColumn> c = ui::TableColumn::initWithIdentifier(id);
        c->setTitle(title);
        c->setWidth(width);
        // Cells are not edited in place; the running state changes through the table's action,
        // which ends in setObjectValue.
        c->setEditable(false);
        table_->addTableColumn(c);
    };
    column(kNameColumn, "Name", w - 150);
    column(kEnableColumn, "Running", 50);
    column(kStatusColumn, "Status", 96);
    table_->setHeaderVisible(true);
    // The controller owns the table and buttons, so their actions hold it weakly; a strong capture
    // would be a cycle that keeps both alive.
    WeakRef<VidInputsListCtrlr> weak = weakSelf<VidInputsListCtrlr>();
    table_->setDelegate(WeakRef<ui::TableViewDelegate>(selfRef<VidInputsListCtrlr>()));
    table_->setAction(ui::Action([weak](Object*) {
        if (Ref<VidInputsListCtrlr> self = weak.lock()) self->tableClicked();
    }));
    // The capture list records the selected input.
    double bottom = 0;
    // Besides making a button, this raises bottom to 28, which moves the scroll view up. Kinds
    // without buttons leave bottom at 0 and the table fills all 330 points; with a button it gets
    // 302.
    auto button = [&](const char* title, double x, void (VidInputsListCtrlr::*fn)()) {
        Ref<ui::Button> b = ui::Button::buttonWithTitle(title, ui::Action([weak, fn](Object*) {
                                                            if (Ref<VidInputsListCtrlr> self = weak.lock())
                                                                (self.get()->*fn)();
                                                        }));
        b->setFrame(gfx::Rect(x, 2, 120, 22));
        view_->addSubview(b);
        bottom = 28;
        return b;
    };
    if (kind_ == LiveInputKind::Capture) {
        recordButton_ = button("Record", 4, &VidInputsListCtrlr::recordButtonUsed);
        stillButton_ = button("Still", 128, &VidInputsListCtrlr::stillButtonUsed);
    } else if (kind_ == LiveInputKind::Window) {
        windowsButton_ = button("Capture Windows", 4, &VidInputsListCtrlr::windowsButtonUsed);
    }
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, bottom, w, h - bottom));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setDocumentView(table_);
    view_->addSubview(scroll);
    // With an empty name nothing is observed, and a running change made elsewhere shows only at
    // the next reload.
    if (!runningNotification.empty())
        runningToken_ =
            NotificationCenter::defaultCenter().addObserver(runningNotification, nullptr, [weak](const Notification&) {
                // The table is touched on the main queue, whichever thread posts the notification.
                // The controller is looked up again there because it may be gone by then.
                dispatch::asyncMainOrNow([weak] {
                    if (Ref<VidInputsListCtrlr> self = weak.lock()) self->reloadData();
                });
            });
}

Ref<ui::TableView> VidInputsListCtrlr::makeTable(const gfx::Rect& frame) {
    Ref<ui::TableView> table = ui::TableView::initWithFrame(frame);
    table->setDataSource(WeakRef<ui::TableViewDataSource>(selfRef<VidInputsListCtrlr>()));
    return table;
}

void VidInputsListCtrlr::prepareToBeDeleted() {
    // A second call does nothing, so the observer is removed and the base teardown run once.
    if (objectDeleted()) return;
    if (Ref<Object> self = weak_from_this().lock(); self && previewing_)
        AssetRefBufferViewInspector::mainInstance()->uninspectThisObject(self);
    previewing_ = false;
    if (runningToken_) NotificationCenter::defaultCenter().removeObserver(runningToken_);
    runningToken_ = nullptr;
    Object::prepareToBeDeleted();
}

// Works on a fresh copy of the list, so a row that went stale gives nullptr rather than a wrong
// access: with 3 inputs, rows -1 and 3 both do. Callers must check the result.
Ref<LiveInput> VidInputsListCtrlr::inputAtRow(long row) const {
    if (row < 0) return nullptr;
    const auto inputs = ProjVideoInputs::inputsOfKind(kind_);
    return size_t(row) < inputs.size() ? inputs[size_t(row)] : nullptr;
}

Ref<LiveInput> VidInputsListCtrlr::selectedInput() const { return inputAtRow(table_->selectedRow()); }

void VidInputsListCtrlr::reloadData() {
    if (table_) table_->reloadData();
    updateButtons();
}

void VidInputsListCtrlr::windowsButtonUsed() {
    if (Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance())
        list->setWindowInputsRunning(!list->windowInputsRunning());
    reloadData();
}

void VidInputsListCtrlr::updateButtons() {
    if (windowsButton_) {
        Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance();
        windowsButton_->setTitle(list && list->windowInputsRunning() ? "Stop Capturing" : "Capture Windows");
    }
    // The record and still buttons are made together, for the capture kind only, so this one check
    // covers both.
    if (!recordButton_) return;
    auto* capture = dynamic_cast<CaptureInput*>(selectedInput().get());
    recordButton_->setTitle(capture && capture->isRecording() ? "Stop Recording" : "Record");
    recordButton_->setEnabled(capture != nullptr);
    // A still needs a running input, while Record is enabled for any selected capture input.
    stillButton_->setEnabled(capture && capture->isRunning());
}

void VidInputsListCtrlr::recordButtonUsed() {
    // This reference keeps the input alive while the raw pointer below is used, even if the list
    // drops it meanwhile.
    Ref<LiveInput> input = selectedInput();
    auto* capture = dynamic_cast<CaptureInput*>(input.get());
    if (!capture) return;
    if (capture->isRecording())
        capture->stopRecording();
    else
        capture->startRecording();
    reloadData();
}

void VidInputsListCtrlr::stillButtonUsed() {
    Ref<LiveInput> input = selectedInput();
    if (auto* capture = dynamic_cast<CaptureInput*>(input.get())) capture->captureStillImage();
}

// The selection handler is called by hand so that the preview and tabs follow the list now shown,
// even when the selected row did not move.
void VidInputsListCtrlr::madeCurrent() {
    reloadData();
    tableViewSelectionDidChange(table_.get());
}

// Stops the inputs but leaves them in the list. The loop runs over a copy, so the list may change
// meanwhile.
void VidInputsListCtrlr::newProject() {
    for (const Ref<LiveInput>& input : ProjVideoInputs::inputsOfKind(kind_)) input->stop();
}

void VidInputsListCtrlr::showAndInspectInputNamed(const std::string& name) {
    if (name.empty()) return;
    // Deselecting before the look-up means an unknown name ends with no selection, while an empty
    // name leaves the selection as it was.
    table_->deselectAll();
    Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance();
    Ref<LiveInput> input = list ? list->inputWithJEXOName(kind_, name) : nullptr;
    if (!input) {
        KXLog("\t\terr: %s, input nil.  name %s", "-[VidInputsListCtrlr showAndInspectInputNamed:]", name.c_str());
        return;
    }
    selectItemInList(input);
}

// Matches by identity, not by name; an input that is not in the list leaves the selection alone.
void VidInputsListCtrlr::selectItemInList(const Ref<LiveInput>& input) {
    const auto inputs = ProjVideoInputs::inputsOfKind(kind_);
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i] == input) {
            table_->deselectAll();
            table_->selectRowIndex(long(i));
            return;
        }
}

long VidInputsListCtrlr::numberOfRowsInTableView(ui::TableView*) {
    return long(ProjVideoInputs::listOfKind(kind_)->lockCount());
}

// An input that vanished since the rows were counted gives an empty cell.
Value VidInputsListCtrlr::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    Ref<LiveInput> input = inputAtRow(row);
    if (!input || !column) return {};
    if (column->identifier() == kNameColumn) return input->JEXOName();
    if (column->identifier() == kEnableColumn) return int64_t(input->isRunning() ? 1 : 0);
    if (column->identifier() == kStatusColumn) return std::string(LiveInput::statusText(input->status()));
    return {};
}

void VidInputsListCtrlr::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    Ref<LiveInput> input = inputAtRow(row);
    if (!input || !column || column->identifier() != kEnableColumn) return;
    // Only 1 starts the input; other values stop it.
    if (value.toInt(0) == 1)
        input->start();
    else
        input->stop();
    reloadData();
}

void VidInputsListCtrlr::willDisplayCell(ui::TableView*, ui::TableColumn* column, long row, ui::CellAppearance& cell) {
    if (!column || column->identifier() != kEnableColumn) return;
    Ref<LiveInput> input = inputAtRow(row);
    cell.text = input && input->isRunning() ? "On" : "Off";
}

// A click in the running column switches the input.
void VidInputsListCtrlr::tableClicked() {
    const long row = table_->clickedRow(), column = table_->clickedColumn();
    // Clicks outside the rows or in another column switch nothing.
    if (row < 0 || column != table_->columnWithIdentifier(kEnableColumn)) return;
    runningClicked(row);
}

void VidInputsListCtrlr::runningClicked(long row) {
    Ref<LiveInput> input = inputAtRow(row);
    if (!input) return;
    Ref<ui::TableColumn> c = table_->tableColumnWithIdentifier(kEnableColumn);
    // Sends the opposite of the present state through setObjectValue, so a running input gets 0
    // and stops, and the reload there updates the row.
    setObjectValue(table_.get(), c.get(), row, Value(int64_t(input->isRunning() ? 0 : 1)));
}

void VidInputsListCtrlr::tableViewSelectionDidChange(ui::TableView*) {
    // The table can still report a selection change during teardown, hence the check.
    if (objectDeleted() || !table_) return;
    // A list that is not on screen must not clear what other sections inspect.
    if (table_->window()) uninspectOtherSections();
    Ref<LiveInput> input = selectedInput();
    // Set before any inspector call, since previewBuffer reads this and not the table's selection.
    previewed_.set(input);
    updateButtons();
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    // An input with a tab shows it in its kind's inspector, and the tab feeds the preview.
    if (Ref<LiveInputTab> tab = input ? input->controller() : nullptr) {
        // This controller gives up the preview before the tab takes it over; previewing_ must
        // match, because teardown uses it to decide whether to uninspect.
        if (previewing_) preview->uninspectThisObject(selfRef<VidInputsListCtrlr>());
        previewing_ = false;
        tab->inspect();
        return;
    }
    // The new selection has no tab, so a tab of this kind left from the previous one is cleared.
    if (Ref<InspectorObject> tabs = LiveInputTab::inspectorOfKind(kind_)) tabs->uninspectAll();
    if (input) {
        preview->inspectThisObject(selfRef<VidInputsListCtrlr>());
        previewing_ = true;
    } else if (previewing_) {
        preview->uninspectThisObject(selfRef<VidInputsListCtrlr>());
        previewing_ = false;
    }
}

Ref<KXBuffer> VidInputsListCtrlr::previewBuffer() {
    // The input is held weakly, so the preview does not keep a dropped one alive; a vanished input
    // or one without a tap gives nullptr.
    Ref<LiveInput> input = previewed_.get().lock();
    Ref<KXTapSend> tap = input ? input->sTap() : nullptr;
    return tap ? tap->allocAndSafelyGetBuffer() : nullptr;
}
