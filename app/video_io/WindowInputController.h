#pragma once
// The tab of a window input: its grab rate, the four crop margins (a field and a stepper each),
// the size limit (on/off, width, height) and the size published, "size: <w> x <h>". Its
// snapshot is empty: margins and limit live in the window position memory. Main thread.

#include <string>

#include "app/video_io/LiveInputTab.h"
#include "platform/ui/Button.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TextField.h"

class WindowInput;

JEXO_LIVE_INPUT_TAB_INSPECTOR(WindowInputInspector)

class WindowInputController : public LiveInputTab {
public:
    static Ref<WindowInputController> initWithWindowInput(const Ref<WindowInput>& input);
    Ref<InspectorObject> inspectorInstance() const override { return WindowInputInspector::sharedInspector(); }
    Ref<WindowInput> windowInput() const;

    // The actions (sender: the control used).
    void buttonUsed(Object* sender);
    void textFieldUsed(Object* sender);
    void stepperUsed(Object* sender);

    Value createSnapshot() override { return Value::dictionary(); }
    void loadSnapshot(const Value&) override { refresh(); }

    // Outlets: the margin fields and steppers in the order top, left, bottom, right.
    Ref<ui::TextField> fpsField, sizeLabel, wField, hField;
    Ref<ui::TextField> padFields[4];
    Ref<ui::Stepper> padSteppers[4];
    Ref<ui::Button> sizeButton;

protected:
    ~WindowInputController() override;
    explicit WindowInputController(const Ref<WindowInput>& input);
    friend struct ::ObjectFactory;
    void refreshControls() override;
};
