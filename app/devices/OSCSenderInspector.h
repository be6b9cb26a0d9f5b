#pragma once
// The inspector pane of an OSC sender: the message address above one tab per sender type
// (boolean, integer, float, string, colour, momentary) whose controls edit that type's
// settings. It shows one sender at a time; with several inspected it keeps its contents and
// its actions change the first one. The momentary choice is a pair of radio buttons.
// Main thread.

#include "app/control/senders/OSCSender.h"
#include "app/devices/SenderInspectorBase.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

class OSCSenderInspector : public SenderInspectorBase {
public:
    static Ref<OSCSenderInspector> make();
    // The one inspector, made on first use and installed in OSCSender's inspector slot.
    static Ref<OSCSenderInspector> install();

    // Actions (each on the first inspected sender).
    void msgAddressFieldUsed(Object* sender);
    void boolThreshSliderUsed(Object* sender);
    void boolInvertButtonUsed(Object* sender);
    void lowIntFieldUsed(Object* sender);
    void highIntFieldUsed(Object* sender);
    void intInvertButtonUsed(Object* sender);
    void longLongToggleUsed(Object* sender);
    void normalizeToggleUsed(Object* sender);
    void floatInvertButtonUsed(Object* sender);
    void exprButtonUsed(Object* sender);
    // A text that does not parse, or does not evaluate with $VAL at 0.5, is refused.
    void exprFieldUsed(Object* sender);
    void doubleToggleUsed(Object* sender);
    void momentaryMatrixUsed(Object* sender);

    // Outlets, set by the interface.
    Ref<ui::TextField> msgAddressField, lowIntField, highIntField, exprField;
    Ref<ui::Slider> boolThreshSlider;
    Ref<ui::Button> boolInvertButton, intInvertButton, longLongToggle, normalizeToggle, floatInvertButton, exprButton,
        doubleToggle;
    Matrix momentaryMatrix;

protected:
    OSCSenderInspector();
    friend struct ::ObjectFactory;

    int32_t senderTypeForTab(int index) const override;
    void showSender(MIDIOSCDMXSender& sender) override;
};
