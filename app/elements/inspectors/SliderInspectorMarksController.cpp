/*
 * Supplies the slider's side of the shared inspector table: the overrides tell it how many marks
 * there are and what each row shows, and take typed values and row choices back. Marks are not
 * copied here. Each call goes to the inspected slider's mark array through its lock accessors, so
 * a row number is only an index into that array at the time of the call. Adding, deleting, spacing
 * and revaluing marks end in refresh, which follows the current slider and works out the echo
 * button again.
 */
#include "app/elements/inspectors/SliderInspectorMarksController.h"

#include <algorithm>
#include <cmath>

#include "app/control/inspectors/InspectorControls.h"
#include "platform/foundation/Log.h"

namespace {
constexpr const char* kSetValueCaller =
    "-[SliderInspectorMarksController tableView:setObjectValue:forTableColumn:row:]";
}  // namespace

// The controller must exist before its detection run, because the run is given the controller
// itself as its source of rows.
Ref<SliderInspectorMarksController> SliderInspectorMarksController::make() {
    auto c = makeObject<SliderInspectorMarksController>();
    c->run_ = DetectRun::make("Slider Mark Inspector 'Detect' Receiver", std::static_pointer_cast<DetectRunRows>(c));
    return c;
}

void SliderInspectorMarksController::awakeFromNib() {
    // Outlets that are unset or lack the protocol cast to null and are passed over, so a partly
    // connected panel still wakes.
    for (const auto& c :
         std::initializer_list<Ref<Object>>{deleteButton, addButton, autoSpaceMarksButton, detectStylePUB})
        if (auto p = std::dynamic_pointer_cast<InspectorControlProtocol>(c)) p->setPreventClickInspect(true);
    wakeLearnControls();
    if (detectStylePUB) detectStylePUB->selectItemAtIndex(DetectRun::kContinuous, false);
    if (tableView) tableView->tableRedrawNotification();
}

// An item that is not a slider counts as having no rows; the other row methods guard with the same
// cast.
long SliderInspectorMarksController::rowsOf(KXUIObject& item) const {
    auto* s = dynamic_cast<SliderUIObject*>(&item);
    return s ? static_cast<long>(s->markArray()->lockCount()) : 0;
}

Ref<KXNodeReceiver> SliderInspectorMarksController::triggerOf(KXUIObject& item, long row) const {
    auto* s = dynamic_cast<SliderUIObject*>(&item);
    auto m = s ? s->markArray()->lockObjectAtIndex(row) : nullptr;
    return m ? m->nodeReceiver() : nullptr;
}

// The mark is looked up only for a slider and the value column, so one null check covers a wrong
// item, another column and a row without a mark. Each of these gives a null Value.
Value SliderInspectorMarksController::rowValue(KXUIObject& item, ui::TableColumn* column, long row) const {
    auto* s = dynamic_cast<SliderUIObject*>(&item);
    auto m = s && column == valColumn.get() ? s->markArray()->lockObjectAtIndex(row) : nullptr;
    return m ? Value(m->markValue()) : Value();
}

void SliderInspectorMarksController::setRowValue(KXUIObject& item, ui::TableColumn* column, long row,
                                                 const Value& value) {
    auto* s = dynamic_cast<SliderUIObject*>(&item);
    auto m = s && column == valColumn.get() ? s->markArray()->lockObjectAtIndex(row) : nullptr;
    if (!m) return;
    std::optional<double> v;
    if (value.isNumber())
        v = value.toDouble();
    else
        v = inspectorcontrols::parseNumber(value.toString());
    // This must come before the clamp: NaN is neither below nor above a limit, so it would pass
    // through the clamp and be stored.
    if (!v || !std::isfinite(*v)) {
        KXLog("\t\terr: mark value is not a finite number, %s", kSetValueCaller);
        return;
    }
    // The range may run downwards, and std::clamp needs its lower bound first. With minRange 100
    // and maxRange 0, lo is 0 and hi is 100, so a typed 120 is logged and stored as 100.
    const double lo = std::min(s->minRange(), s->maxRange()), hi = std::max(s->minRange(), s->maxRange());
    if (*v < lo || *v > hi) KXLog("\t\terr: mark value %f clamped to %f..%f, %s", *v, lo, hi, kSetValueCaller);
    m->setMarkValue(std::clamp(*v, lo, hi));
    refresh();
}

void SliderInspectorMarksController::inspectRow(KXUIObject& item, int64_t row) {
    if (auto* s = dynamic_cast<SliderUIObject*>(&item)) s->inspectMarkAtIndex(row);
}

void SliderInspectorMarksController::refresh() {
    CellInspectorTableController::refresh();
    auto s = slider();
    // Called before the early return, so it is also told when no slider is inspected.
    followItem(s);
    if (!s || !echoItemsButton) return;
    // e is 0 when every receiver's echo is off, 1 when every one is on, and -1 when they differ or
    // there is no receiver. Once -1 it stays so, since no flag equals it: flags 1, 0, 1 give 1,
    // -1, -1. Marks without a receiver have no say.
    int e = -1;
    bool first = true;
    s->markArray()->lockForEach([&](const Ref<SliderUIObjectMark>& m) {
        auto r = m ? m->nodeReceiver() : nullptr;
        if (!r) return;
        const int flag = r->echoEnabled() ? 1 : 0;
        if (first)
            e = flag;
        else if (e != flag)
            e = -1;
        first = false;
    });
    // Mixed is allowed first, since the state set next may be Mixed.
    echoItemsButton->setAllowsMixedState(true);
    echoItemsButton->setState(e < 0 ? ui::ControlState::Mixed : (e ? ui::ControlState::On : ui::ControlState::Off));
}

void SliderInspectorMarksController::newButtonUsed(Object*) {
    auto s = slider();
    if (!s) return;
    auto m = s->createMarkWithRangedValue(s->rangedValue());
    // The search is by pointer, so it finds the row of this very mark even if another mark has the
    // same value.
    const long index = m ? s->markArray()->lockIndexOfIdenticalPtr(m) : kNotFound;
    if (index != kNotFound) setLatent(index);
    refresh();
}

void SliderInspectorMarksController::deleteButtonUsed(Object*) {
    auto s = slider();
    const long row = selectedRow();
    // A negative row means there is nothing to delete; a row above INT32_MAX would change its
    // value in the cast below.
    if (!s || row < 0 || row > INT32_MAX) return;
    s->deleteMarkAtIndex(static_cast<int32_t>(row));
    refresh();
}

// Goes through the slider class, so it needs no inspected slider. An unset button takes the unlock
// branch.
void SliderInspectorMarksController::marksButtonUsed(Object*) {
    if (lockMarksButton && lockMarksButton->state() == ui::ControlState::On)
        SliderUIObject::classLockMarks();
    else
        SliderUIObject::classUnlockMarks();
}

void SliderInspectorMarksController::autoSpaceButtonUsed(Object*) {
    if (auto s = slider()) s->autoSpaceMarks();
    refresh();
}

void SliderInspectorMarksController::echoItemsButtonUsed(Object*) {
    auto s = slider();
    if (!s || !echoItemsButton) return;
    // Refresh lets the button show Mixed, and Mixed counts as on here: only a plain Off turns the
    // echoes off.
    const bool on = echoItemsButton->state() != ui::ControlState::Off;
    s->markArray()->lockForEach([&](const Ref<SliderUIObjectMark>& m) {
        auto r = m ? m->nodeReceiver() : nullptr;
        if (!r) return;
        const bool was = r->echoEnabled();
        r->setEchoEnabled(on);
        // Only a receiver whose echo was off until now resends, which is why its old state is read
        // before it is set. With one receiver on and one off, switching on makes just the second
        // resend.
        if (on && !was) r->resendLastEchoMsg();
    });
}

// The argument is ignored: the text is built from the inspector's own description, which must
// therefore be set first. If that is "A", the buttons get "A, 'Marks' Tab" and the kind control
// "A, 'Marks' Tab -> Detect Kind".
void SliderInspectorMarksController::setUIItemDescription(const std::string&) {
    auto i = inspector.lock();
    const std::string d = (i ? i->uiItemDescription() : std::string()) + ", 'Marks' Tab";
    for (const auto& c :
         std::initializer_list<Ref<Object>>{addButton, deleteButton, detectButton, autoSpaceMarksButton})
        if (auto p = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(c)) p->setUIItemDescription(d);
    if (auto p = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(detectKindButton))
        p->setUIItemDescription(d + " -> Detect Kind");
    if (auto p = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(detectStylePUB))
        p->setUIItemDescription(d + " -> Detect Style");
}
