#pragma once
// The inspector pane of a MIDI sender: the channel, and one tab per sender type (single note,
// note range, controller) whose controls edit that type's settings. It shows one sender at a
// time; with several inspected it keeps its contents and its actions change the first one.
// platform/ui has no stepper or matrix: each stepper is an integer slider over the same range
// and each two-row matrix a pair of radio buttons. Main thread.

#include "app/control/senders/MIDISender.h"
#include "app/devices/SenderInspectorBase.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TextField.h"

class MIDISenderInspector : public SenderInspectorBase {
public:
    static Ref<MIDISenderInspector> make();
    // The one inspector, made on first use and installed in MIDISender's inspector slot.
    static Ref<MIDISenderInspector> install();

    // Actions (each on the first inspected sender).
    void channelItemUsed(Object* sender);
    void singleNoteItemUsed(Object* sender);
    void singleNoteThreshSliderUsed(Object* sender);
    void singleNoteOffItemUsed(Object* sender);
    void staticVelMatrixUsed(Object* sender);
    void staticVelFieldUsed(Object* sender);
    void noteRangeItemUsed(Object* sender);
    void ctrlItemUsed(Object* sender);

    // Outlets, set by the interface.
    Ref<ui::TextField> channelField, singleNoteField, singleNoteThreshField, staticVelField, staticVelLabel,
        noteOffVelField, rangeLowField, rangeHighField, rangeVelField, rangeVelLabel, rangeNoteOffVelField,
        rangeNoteOffVelLabel, ctrlField;
    Ref<ui::Stepper> channelStepper, singleNoteStepper, staticVelStepper, noteOffVelStepper, rangeLowStepper,
        rangeHighStepper, rangeVelStepper, rangeNoteOffVelStepper, ctrlStepper;
    Ref<ui::Slider> singleNoteThreshSlider;
    Matrix staticVelMatrix, rangeVelMatrix, noteOffModeMatrix;
    Ref<ui::Button> sendNoteOffsButton;

protected:
    MIDISenderInspector();
    friend struct ::ObjectFactory;

    int32_t senderTypeForTab(int index) const override;
    void showSender(MIDIOSCDMXSender& sender) override;

private:
    Ref<MIDISender> firstSender() const;
    void showVelocity(const MIDISender& s, Matrix& matrix, ui::TextField& field, ui::Stepper& stepper,
                      ui::TextField& label);
};
