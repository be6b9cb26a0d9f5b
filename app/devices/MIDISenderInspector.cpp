/*
 * Carries settings both ways between a MIDISender and the pane's controls. showSender() fills the
 * channel and then only the controls of the sender's current type, while the action methods read
 * the control that called them and write to firstSender(). A field and its stepper share one
 * action, which is why values are read from the sender argument rather than from a fixed outlet.
 * Without a MIDISender in first place the actions do nothing.
 */
#include "app/devices/MIDISenderInspector.h"

#include "platform/foundation/Log.h"

namespace {
void show(ui::TextField& field, ui::Stepper& stepper, int value) {
    field.setIntValue(value);
    stepper.setDoubleValue(value);
}
}  // namespace

MIDISenderInspector::MIDISenderInspector() { setName("MIDI Sender"); }

Ref<MIDISenderInspector> MIDISenderInspector::make() { return makeElement<MIDISenderInspector>(); }

Ref<MIDISenderInspector> MIDISenderInspector::install() { return installOnce<MIDISenderInspector, MIDISender>(); }

// Null when nothing is inspected or the first object is not a MIDISender, so callers test the
// result before using it.
Ref<MIDISender> MIDISenderInspector::firstSender() const {
    return std::dynamic_pointer_cast<MIDISender>(firstInspectedObject());
}

void MIDISenderInspector::showVelocity(const MIDISender& s, Matrix& matrix, ui::TextField& field, ui::Stepper& stepper,
                                       ui::TextField& label) {
    // Row 0 is the fixed velocity, row 1 the velocity from the value. The number and the label
    // exclude each other; while hidden, the number controls are not updated.
    const bool fixed = s.staticVelFlag();
    matrix.selectRow(fixed ? 0 : 1);
    field.setHidden(!fixed);
    stepper.setHidden(!fixed);
    label.setHidden(fixed);
    if (fixed) show(field, stepper, s.staticVel());
}

// One bit per tab: index 0 gives 1, 1 gives 2, 2 gives 4, and an index outside the three tabs
// gives 0.
int32_t MIDISenderInspector::senderTypeForTab(int index) const { return index >= 0 && index < 3 ? 1 << index : 0; }

void MIDISenderInspector::showSender(MIDIOSCDMXSender& sender) {
    auto* s = dynamic_cast<MIDISender*>(&sender);
    if (!s) return;
    // The channel is stored from 0 and shown from 1: a stored 9 reads 10, and channelItemUsed()
    // subtracts the 1 again.
    show(*channelField, *channelStepper, s->channel() + 1);
    switch (s->midiType()) {
        case MIDISenderType::SingleNote:
            show(*singleNoteField, *singleNoteStepper, s->singleNote());
            singleNoteThreshSlider->setDoubleValue(s->singleNoteThresh());
            singleNoteThreshField->setIntValue(s->singleNoteThresh());
            showVelocity(*s, staticVelMatrix, *staticVelField, *staticVelStepper, *staticVelLabel);
            show(*noteOffVelField, *noteOffVelStepper, s->noteOffVel());
            break;
        case MIDISenderType::NoteRange: {
            show(*rangeLowField, *rangeLowStepper, s->noteRangeLow());
            show(*rangeHighField, *rangeHighStepper, s->noteRangeHigh());
            // The note-off velocity is one setting shown on both note tabs; either tab's controls
            // change it through singleNoteOffItemUsed().
            show(*rangeNoteOffVelField, *rangeNoteOffVelStepper, s->noteOffVel());
            noteOffModeMatrix.selectRow(s->noteRangeMutexNoteoffs() ? 1 : 0);
            // The mode and velocity of note-offs matter only while they are sent, so those
            // controls are hidden together with the checkbox off.
            const bool offs = s->noteRangeSendNoteoffs();
            sendNoteOffsButton->setState(offs ? ui::ControlState::On : ui::ControlState::Off);
            noteOffModeMatrix.setHidden(!offs);
            rangeNoteOffVelField->setHidden(!offs);
            rangeNoteOffVelStepper->setHidden(!offs);
            rangeNoteOffVelLabel->setHidden(!offs);
            showVelocity(*s, rangeVelMatrix, *rangeVelField, *rangeVelStepper, *rangeVelLabel);
            break;
        }
        case MIDISenderType::Controller: show(*ctrlField, *ctrlStepper, s->ctrl()); break;
        case MIDISenderType::Unfinished: KXLog("\terr: not done, at all!"); break;
        default: break;
    }
}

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
    // Both note tabs send this action. A negative row means the button is not in the first matrix,
    // so the range tab's is searched next; row 0 in either one means fixed.
    if (row < 0) row = rangeVelMatrix.rowOf(sender);
    s->setStaticVelFlag(row == 0);
}

void MIDISenderInspector::staticVelFieldUsed(Object* sender) {
    if (auto s = firstSender()) s->setStaticVel(intValueOf(sender));
}

void MIDISenderInspector::noteRangeItemUsed(Object* sender) {
    auto s = firstSender();
    // A null sender must be turned away before the comparisons below, since it would equal an
    // outlet that is not set.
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
