#pragma once
// The inspector pane of a DMX sender: the start channel and bit depth above a value tab (the
// integer range and its flags) and a colour tab (the colour and alpha layouts). It shows one
// sender at a time; with several inspected it keeps its contents and its actions change the
// first one. The channel stepper is an integer slider over 1 to 512. Main thread.

#include "app/control/senders/DMXSender.h"
#include "app/devices/SenderInspectorBase.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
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

    // Outlets, set by the interface.
    Ref<ui::TextField> channelField, lowIntField, highIntField;
    Ref<ui::Slider> channelStepper;
    Ref<ui::PopUpButton> bitDepthPopUp, colorModePopUp, alphaModePopUp;
    Ref<ui::Button> intInvertButton, normalizeAndScaleButton;

protected:
    DMXSenderInspector();
    friend struct ::ObjectFactory;

    int32_t senderTypeForTab(int index) const override;
    void showSender(MIDIOSCDMXSender& sender) override;
};
