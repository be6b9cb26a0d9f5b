/*
 * Keeps the table of card inputs in step with hardware notices and fills its cells. make()
 * subscribes first, then starts the detector and adds the inputs already present, so inputAdded()
 * can meet the same input twice and drops the repeat. The notice handlers only queue work on the
 * main thread, and each queued block checks again that the controller still lives. The input list
 * belongs to ProjVideoInputs and is changed under its lock, while removed inputs are stopped after
 * that lock is released. The render hook and the observers set up by make() are taken away in
 * prepareToBeDeleted().
 */
#include "app/video_io/BMVidInputsCtrlr.h"

#include "app/render/services/RenderServices.h"
#include "app/video_io/BMVideoInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Dispatch.h"

Ref<BMVidInputsCtrlr> BMVidInputsCtrlr::make() {
    Ref<BMVidInputsCtrlr> c = makeObject<BMVidInputsCtrlr>();
    c->build(kBMInputRunningChangedNotification);
    WeakRef<BMVidInputsCtrlr> weak = c;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    c->kitTokens_.push_back(center.addObserver(kKXBMHWAddedNotification, nullptr, [weak](const Notification& n) {
        auto input = std::dynamic_pointer_cast<KXBMInput>(n.object);
        if (!input) return;  // outputs
        // The block holds the input strongly and the controller weakly: the input is still there
        // when the block runs, and a pending block doesn't keep a closed list alive.
        dispatch::async(dispatch::main(), [weak, input] {
            if (Ref<BMVidInputsCtrlr> self = weak.lock(); self && !self->objectDeleted()) self->inputAdded(input);
        });
    }));
    c->kitTokens_.push_back(
        center.addObserver(kKXBMHWWillBeRemovedNotification, nullptr, [weak](const Notification& n) {
            auto input = std::dynamic_pointer_cast<KXBMInput>(n.object);
            if (!input) return;
            dispatch::async(dispatch::main(), [weak, input] {
                if (Ref<BMVidInputsCtrlr> self = weak.lock(); self && !self->objectDeleted())
                    self->inputRemoved(input.get());
            });
        }));
    c->kitTokens_.push_back(center.addObserver(kDecklinkHWChangedNotification, nullptr, [weak](const Notification&) {
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<BMVidInputsCtrlr> self = weak.lock(); self && !self->objectDeleted()) self->reloadData();
        });
    }));
    renderservices::blackmagicInputs.install([] { BMVidInputsCtrlr::fetchNewFrames(); });
    KXBMHWDetector::start();
    // Comes after the observers, so an input that appears in between isn't missed.
    for (const Ref<KXBMInput>& input : allBMInputs()->lockCreateArrayCopy()) c->inputAdded(input);
    return c;
}

void BMVidInputsCtrlr::fetchNewFrames() {
    // Every card input is asked; one that isn't smoothing returns at once from fetchNewFrame().
    for (const Ref<LiveInput>& input : ProjVideoInputs::bmInputs())
        if (auto* bm = dynamic_cast<BMVideoInput*>(input.get())) bm->fetchNewFrame();
}

void BMVidInputsCtrlr::inputAdded(const Ref<KXBMInput>& input) {
    const auto& list = ProjVideoInputs::listOfKind(LiveInputKind::Blackmagic);
    // Inputs are told apart by their kit object, not by name.
    for (const Ref<LiveInput>& in : list->lockCreateArrayCopy())
        if (auto* bm = dynamic_cast<BMVideoInput*>(in.get()); bm && bm->kitInput() == input) return;
    if (Ref<BMVideoInput> made = BMVideoInput::initWithKXBMInput(input)) {
        list->lockAddObject(made);
        // The kit's change notice came before the input was in the list: listings made on it
        // (the library's "Live Inputs") look again now.
        NotificationCenter::defaultCenter().post(kVideoInputDevicesReloadedNotification,
                                                 ProjVideoInputs::mainInstance());
    }
    reloadData();
}

void BMVidInputsCtrlr::inputRemoved(const KXBMInput* input) {
    const auto& list = ProjVideoInputs::listOfKind(LiveInputKind::Blackmagic);
    std::vector<Ref<LiveInput>> removed;
    // One write lock spans the search and the removal. The matches are gathered first because
    // removing while iterating would disturb the loop.
    list->wrlock();
    for (const Ref<LiveInput>& in : list->array())
        if (auto* bm = dynamic_cast<BMVideoInput*>(in.get()); bm && bm->kitInput().get() == input)
            removed.push_back(in);
    for (const Ref<LiveInput>& in : removed) list->removeObject(in);
    list->unlock();
    // Done outside the lock, so other users of the list don't wait while a card stops.
    for (const Ref<LiveInput>& in : removed) {
        in->stop();
        in->prepareToBeDeleted();
    }
    if (!removed.empty())
        NotificationCenter::defaultCenter().post(kVideoInputDevicesReloadedNotification,
                                                 ProjVideoInputs::mainInstance());
    reloadData();
    // The selected row may have been the removed one, so the inspector is set again from the
    // present selection.
    tableViewSelectionDidChange(tableView().get());
}

Value BMVidInputsCtrlr::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) {
    auto* input = dynamic_cast<BMVideoInput*>(inputAtRow(row).get());
    if (!input || !column) return {};
    if (column->identifier() == kEnableColumn)
        return int64_t(KXBMInput::isStatusRunning(input->kitInput()->status()) ? 1 : 0);
    if (column->identifier() == kStatusColumn) return BMVideoInput::listStatusText(input->kitInput()->status());
    return VidInputsListCtrlr::objectValueForTableColumn(table, column, row);
}

void BMVidInputsCtrlr::willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row,
                                       ui::CellAppearance& cell) {
    if (!column || column->identifier() != kEnableColumn) return;
    // A row without an input gives an empty value, which reads as 0 and so as "Off".
    cell.text = objectValueForTableColumn(table, column, row).toInt(0) == 1 ? "On" : "Off";
}

void BMVidInputsCtrlr::tableViewSelectionDidChange(ui::TableView* table) {
    VidInputsListCtrlr::tableViewSelectionDidChange(table);
    if (objectDeleted()) return;
    auto* input = dynamic_cast<BMVideoInput*>(selectedInput().get());
    Ref<BMInputController> tab = input ? input->controller() : nullptr;
    // A tab with a drag window of its own isn't inspected here as well; the inspector is emptied,
    // as it is with no selection.
    if (!tab || tab->dragTabWindow()) {
        BMInputInspector::sharedInspector()->uninspectAll();
        return;
    }
    tab->inspect();
}

void BMVidInputsCtrlr::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The hook goes first, so the render upkeep stops asking for frames before the list is torn
    // down.
    renderservices::blackmagicInputs.reset();
    for (const NotificationToken& t : kitTokens_) NotificationCenter::defaultCenter().removeObserver(t);
    kitTokens_.clear();
    VidInputsListCtrlr::prepareToBeDeleted();
}
