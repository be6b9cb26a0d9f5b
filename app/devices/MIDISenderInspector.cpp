#include "app/devices/MIDISenderInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/foundation/Log.h"

namespace {
void mark(const Ref<Object>& obj, bool on) {
    if (auto s = std::dynamic_pointer_cast<MIDIOSCDMXSender>(obj)) s->setInspected(on);
}

void show(ui::TextField& field, ui::Slider& stepper, int value) {
    field.setIntValue(value);
    stepper.setDoubleValue(value);
}
}  // namespace

int MIDISenderInspector::Matrix::selectedRow() const {
    for (int r = 0; r < 2; ++r)
        if (rows[r] && rows[r]->state() == ui::ControlState::On) return r;
    return -1;
}

void MIDISenderInspector::Matrix::selectRow(int row) {
    for (int r = 0; r < 2; ++r)
        if (rows[r]) rows[r]->setState(r == row ? ui::ControlState::On : ui::ControlState::Off);
}

void MIDISenderInspector::Matrix::setHidden(bool hidden) {
    for (auto& b : rows)
        if (b) b->setHidden(hidden);
}

int MIDISenderInspector::Matrix::rowOf(const Object* control) const {
    for (int r = 0; r < 2; ++r)
        if (rows[r].get() == control) return r;
    return -1;
}

MIDISenderInspector::MIDISenderInspector() { setName("MIDI Sender"); }

Ref<MIDISenderInspector> MIDISenderInspector::make() { return makeElement<MIDISenderInspector>(); }

Ref<MIDISenderInspector> MIDISenderInspector::install() {
    static Ref<MIDISenderInspector> instance = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        MIDISender::inspectorSlot().set(std::make_shared<InspectorSlotHook<MIDISenderInspector>>(i));
        return i;
    }();
    return instance;
}

void MIDISenderInspector::inspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    auto former = inspectedObjects()->lockCreateArrayCopy();
    InspectorObject::inspectThisObject(object);
    for (const auto& old : former)
        if (old != object) mark(old, false);
    mark(object, true);
}

void MIDISenderInspector::inspectThisObjectToo(const Ref<Object>& object) {
    if (deleted() || !object) return;
    InspectorObject::inspectThisObjectToo(object);
    mark(object, true);
}

void MIDISenderInspector::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    InspectorObject::uninspectThisObject(object);
    mark(object, false);
}

void MIDISenderInspector::uninspectAll() {
    if (deleted()) return;
    auto former = inspectedObjects()->lockCreateArrayCopy();
    InspectorObject::uninspectAll();
    for (const auto& old : former) mark(old, false);
}

void MIDISenderInspector::awakeFromNib() {
    if (tabView) {
        tabView->setPreventClickInspect(true);
        tabView->setAction(ui::Action::bind(selfRef<MIDISenderInspector>(), &MIDISenderInspector::tabViewUsed));
    }
    InspectorObject::awakeFromNib();
}

void MIDISenderInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    if (tabView) tabView->setUIItemDescription(uiItemDescription() + ", Tab View");
}

Ref<MIDISender> MIDISenderInspector::firstSender() const {
    return std::dynamic_pointer_cast<MIDISender>(firstInspectedObject());
}

void MIDISenderInspector::showVelocity(const MIDISender& s, Matrix& matrix, ui::TextField& field, ui::Slider& stepper,
                                       ui::TextField& label) {
    const bool fixed = s.staticVelFlag();
    matrix.selectRow(fixed ? 0 : 1);
    field.setHidden(!fixed);
    stepper.setHidden(!fixed);
    label.setHidden(fixed);
    if (fixed) show(field, stepper, s.staticVel());
}

bool MIDISenderInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    if (countOfObjectsInInspector() != 1 || !tabView) return changed;
    auto s = firstSender();
    if (!s) return changed;
    // Showing a tab (or the enable mask moving the selection) is not the user's choice.
    refreshing_ = true;
    show(*channelField, *channelStepper, s->channel() + 1);
    switch (s->midiType()) {
        case MIDISenderType::SingleNote:
            tabView->selectTabViewItemAtIndex(0);
            show(*singleNoteField, *singleNoteStepper, s->singleNote());
            singleNoteThreshSlider->setDoubleValue(s->singleNoteThresh());
            singleNoteThreshField->setIntValue(s->singleNoteThresh());
            showVelocity(*s, staticVelMatrix, *staticVelField, *staticVelStepper, *staticVelLabel);
            show(*noteOffVelField, *noteOffVelStepper, s->noteOffVel());
            break;
        case MIDISenderType::NoteRange: {
            tabView->selectTabViewItemAtIndex(1);
            show(*rangeLowField, *rangeLowStepper, s->noteRangeLow());
            show(*rangeHighField, *rangeHighStepper, s->noteRangeHigh());
            show(*rangeNoteOffVelField, *rangeNoteOffVelStepper, s->noteOffVel());
            noteOffModeMatrix.selectRow(s->noteRangeMutexNoteoffs() ? 1 : 0);
            const bool offs = s->noteRangeSendNoteoffs();
            sendNoteOffsButton->setState(offs ? ui::ControlState::On : ui::ControlState::Off);
            noteOffModeMatrix.setHidden(!offs);
            rangeNoteOffVelField->setHidden(!offs);
            rangeNoteOffVelStepper->setHidden(!offs);
            rangeNoteOffVelLabel->setHidden(!offs);
            showVelocity(*s, rangeVelMatrix, *rangeVelField, *rangeVelStepper, *rangeVelLabel);
            break;
        }
        case MIDISenderType::Controller:
            tabView->selectTabViewItemAtIndex(2);
            show(*ctrlField, *ctrlStepper, s->ctrl());
            break;
        case MIDISenderType::Unfinished: KXLog("\terr: not done, at all!"); break;
        default: break;
    }
    tabView->setButtonEnableMask(s->supportedTypesMask());
    refreshing_ = false;
    return changed;
}

void MIDISenderInspector::tabViewUsed(Object*) {
    auto s = firstSender();
    if (!s || !tabView || refreshing_) return;
    static constexpr MIDISenderType kTypes[] = {MIDISenderType::SingleNote, MIDISenderType::NoteRange,
                                                MIDISenderType::Controller};
    const int index = tabView->selectedTabViewIndex();
    if (index >= 0 && index < 3 && s->midiType() != kTypes[index]) s->setSenderType(senderTypeNumber(kTypes[index]));
}

namespace {
int intValueOf(Object* control) {
    auto c = dynamic_cast<ui::Control*>(control);
    return c ? c->intValue() : 0;
}
}  // namespace

void MIDISenderInspector::channelItemUsed(Object* sender) {
    if (auto s = firstSender()) s->setChannel(intValueOf(sender) - 1);
}

void MIDISenderInspector::singleNoteItemUsed(Object* sender) {
    if (auto s = firstSender()) s->setSingleNote(intValueOf(sender));
}

void MIDISenderInspector::singleNoteThreshSliderUsed(Object* sender) {
    if (auto s = firstSender()) s->setSingleNoteThresh(intValueOf(sender));
}

void MIDISenderInspector::singleNoteOffItemUsed(Object* sender) {
    if (auto s = firstSender()) s->setNoteOffVel(intValueOf(sender));
}

void MIDISenderInspector::staticVelMatrixUsed(Object* sender) {
    auto s = firstSender();
    if (!s) return;
    int row = staticVelMatrix.rowOf(sender);
    if (row < 0) row = rangeVelMatrix.rowOf(sender);
    s->setStaticVelFlag(row == 0);
}

void MIDISenderInspector::staticVelFieldUsed(Object* sender) {
    if (auto s = firstSender()) s->setStaticVel(intValueOf(sender));
}

void MIDISenderInspector::noteRangeItemUsed(Object* sender) {
    auto s = firstSender();
    if (!s || !sender) return;
    if (sender == rangeLowField.get() || sender == rangeLowStepper.get())
        s->setNoteRangeLow(intValueOf(sender));
    else if (sender == rangeHighField.get() || sender == rangeHighStepper.get())
        s->setNoteRangeHigh(intValueOf(sender));
    else if (sender == sendNoteOffsButton.get())
        s->setNoteRangeSendNoteoffs(sendNoteOffsButton->state() == ui::ControlState::On);
    else if (int row = noteOffModeMatrix.rowOf(sender); row >= 0)
        s->setNoteRangeMutexNoteoffs(row != 0);
}

void MIDISenderInspector::ctrlItemUsed(Object* sender) {
    if (auto s = firstSender()) s->setCtrl(intValueOf(sender));
}
