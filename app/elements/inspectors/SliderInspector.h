#pragma once
// "Slider Inspector": the one inspector of slider items. It shows the slider's name as its
// title and edits its value, envelope, curve, smoothing, mouse lock and mark-echo velocities;
// its five pages hold the receivers ("Receiving"), the senders, the marks, the per-item
// presets ("Presets") and the mark-echo velocities. It also adds its commands (learn, marks,
// presets, lock, echo, data sources) to the contextual menu of every slider control and
// carries them out on the inspected slider. Typed values must give finite numbers, SMPTE text
// is read only at a rounded frame rate of at least 1, and smoothing durations must be finite
// and not below 0: anything else is refused with a log line and the slider keeps its state.

#include "app/elements/inspectors/ItemInspector.h"
#include "app/elements/inspectors/SliderInspectorMarksController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Stepper.h"

class SliderInspector : public ItemInspector<SliderUIObject> {
public:
    enum Page : int { kReceivers = 0, kSenders = 1, kMarks = 2, kPresets = 3, kSettings = 4 };

    static Ref<SliderInspector> make();
    // The one inspector, made on first use, registered with the inspector chain, installed in
    // the sliders' slot and as the slider controls' contextual commands.
    static Ref<SliderInspector> install();

    bool refresh() override;
    void tabViewElementChanged() override;
    void setUIItemDescription(const std::string& description) override;

    // Actions.
    void sliderModePopUpButtonUsed(Object*);
    // The curve chosen (0 linear, 1 logarithmic; other values are ignored).
    void sliderModeChosen(long mode);
    void sliderValFieldUsed(Object* sender);
    void smoothElementUsed(Object* sender);
    void lockUIUsed(Object*);
    void echoReceiverUIItemUsed(Object*);
    void echoVelocityUIItemUsed(Object* sender);

    // Contextual-menu commands of sliders only.
    void menuAddMark();
    void menuLockSlider();
    void menuDisableAllNumFXChains();
    void menuCopy() { copyFirstInspectedObject(); }
    void menuPaste() { pasteFirstInspectedObject(); }
    // Appends the commands to a slider control's contextual menu.
    void addContextualCommands(ui::Menu& menu);

    // Outlets.
    Ref<SliderInspectorMarksController> marksController;
    Ref<KXNSTableView> marksTable;
    Ref<ui::TextField> minEnvField, maxEnvField, valueField, smoothField;
    Ref<ui::Button> smoothGlobalToggle, lockUIButton, echoReceiversButton;
    Ref<ui::Slider> smoothSlider;
    Ref<KXPopUpButton> sliderModePopUpButton;
    Ref<ui::TextField> echoMarkMIDINoteOnVelField, echoMarkMIDINoteOffVelField;
    Ref<ui::Stepper> echoMarkMIDINoteOnVelStepper, echoMarkMIDINoteOffVelStepper;

protected:
    SliderInspector() : ItemInspector("Slider Inspector") {}
    friend struct ::ObjectFactory;
};
