#pragma once
// The "Sliders" section: the global smoothing time and the soft takeover of sliders, once for
// MIDI, OSC and DMX sources and once for the other sources. Each control sets the process-wide
// value at once and stores its key for the next launch.

#include "app/shell/preferences/PrefsPane.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

class J5SliderPrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    static Ref<J5SliderPrefsController> make();
    void awakeFromNib() override;

    void smoothUIItemUsed(Object* sender);
    void uiElementMIDIOSCUsed(Object* sender);
    void uiElementDSUsed(Object* sender);

    Ref<ui::TextField> smoothField;
    Ref<ui::Slider> smoothSlider;
    Ref<RadioMatrix> radioMatrixMIDIOSC, radioMatrixDS;
    Ref<ui::Slider> toleranceSliderMIDIOSC, speedSliderMIDIOSC, toleranceSliderDS, speedSliderDS;

protected:
    J5SliderPrefsController() = default;
    Ref<ui::View> makePane() override;
};
