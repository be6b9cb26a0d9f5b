#pragma once
// The inspector pane of a DMX sender: the start channel and bit depth above a value tab (the
// integer range and its flags) and a colour tab (the colour and alpha layouts). It shows one
// sender at a time; with several inspected it keeps its contents and its actions change the
// first one. The channel stepper is an integer slider over 1 to 512. The colour and alpha
// pop-ups are described pop-ups (their receivers and presets carry the inspector's description);
// their actions run where the choice is made (a receiver's thread too), read it there and set
// the sender on the main thread. Main thread otherwise.

#include "app/control/senders/DMXSender.h"
#include "app/devices/SenderInspectorBase.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TextField.h"

class DMXSenderInspector : public SenderInspectorBase {
public:
    static Ref<DMXSenderInspector> make();
    // The one inspector, made on first use and installed in DMXSender's inspector slot.
    static Ref<DMXSenderInspector> install();

    // Actions (each on the first inspected sender).
    void channelItemUsed(Object* sender);
    void bitDepthPopUpUsed(Object* sender);
    void lowIntFieldUsed(Object* sender);
    void highIntFieldUsed(Object* sender);
    void intInvertButtonUsed(Object* sender);
    void normalizeAndScaleButtonUsed(Object* sender);
    void colorModePopUpUsed(Object* sender);
    void alphaModePopUpUsed(Object* sender);

    void setUIItemDescription(const std::string& description) override;

    // Outlets, set by the interface.
    Ref<ui::TextField> channelField, lowIntField, highIntField;
    Ref<ui::Stepper> channelStepper;
    Ref<ui::PopUpButton> bitDepthPopUp;
    Ref<KXPopUpButton> colorModePopUp, alphaModePopUp;
    Ref<ui::Button> intInvertButton, normalizeAndScaleButton;

protected:
    DMXSenderInspector();
    friend struct ::ObjectFactory;

    int32_t senderTypeForTab(int index) const override;
    void showSender(MIDIOSCDMXSender& sender) override;
};
