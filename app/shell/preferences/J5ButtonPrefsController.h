#pragma once
// The "Buttons" section: the soft takeover of buttons (MIDI and OSC sources, other sources)
// and the MIDI values new buttons echo for on and off. The echo fields take arithmetic
// expressions; a result that is not finite keeps the old value, and results are clamped to
// the MIDI value range 0-127.

#include <atomic>

#include "app/shell/preferences/PrefsPane.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/ui/TextField.h"

class J5ButtonPrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    static Ref<J5ButtonPrefsController> make();
    // Reads the echo values from the defaults into the variables (what the model class does
    // when it is first used).
    static void loadClassSettings();
    // An echo value as stored: the integer part, clamped to 0-127.
    static int32_t echoValue(double evaluated);
    void awakeFromNib() override;

    void uiElementMIDIOSCUsed(Object* sender);
    void uiElementDSUsed(Object* sender);
    void echoFieldUsed(Object* sender);

    Ref<RadioMatrix> radioMatrixMIDIOSC, radioMatrixDS;
    Ref<ui::TextField> defaultEchoNoteOnField, defaultEchoNoteOffField;

protected:
    J5ButtonPrefsController() = default;
    Ref<ui::View> makePane() override;
};
