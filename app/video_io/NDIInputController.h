#pragma once
// The tab of an NDI input: the trademark notice, receiving in RGB, the play-through of the
// source's sound to an output device ("No Play-Thru" or a device, by its UID), its volume and
// mute, the last three item controls. Its snapshot is the input's entry in the project
// ("enabled", "rgb" and the three play-through controls' snapshots), so loading one also starts
// or stops the input. NDIInputInspector shows
// the tab in the workspace inspector while it is in no window, named after the input.
// Main thread.

#include <vector>

#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "app/video_io/LiveInputTab.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class NDIInput;

class NDIInputController : public LiveInputTab {
public:
    static constexpr const char* kNoPlayThru = "No Play-Thru";
    static constexpr const char* kTrademark = "NDI\u2122 is a trademark of NewTek, Inc.";
    static Ref<NDIInputController> initWithNDIInput(const Ref<NDIInput>& input);

    Ref<NDIInput> videoInput() const;
    Ref<InspectorObject> inspectorInstance() const override;
    void refresh();
    void rgbToggleUsed();
    void audioOutputMenuUsed();
    void volumeSliderUsed();
    void updateAudioOutputsMenu();
    // The UIDs of the menu's devices, in menu order after "No Play-Thru".
    std::vector<std::string> menuDeviceUIDs() const;

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void prepareToBeDeleted() override;

    // Shows the tab in the inspector (nothing while it is in a window); uninspects every tab.
    static void inspectThisObject(const Ref<NDIInputController>& controller);
    static void uninspectAll();

    // Outlets.
    Ref<ui::TextField> trademarkField;
    Ref<ui::Button> rgbToggle;
    Ref<KXPopUpButton> audioOutputsPopUpButton;
    Ref<KXSliderControl> audioOutputVolumeSlider;
    Ref<KXButton> audioOutputMuteButton;

protected:
    explicit NDIInputController(const Ref<NDIInput>& input);
    friend struct ::ObjectFactory;
    void awakeFromNib() override;

private:
    NotificationToken devicesToken_;
};

JEXO_LIVE_INPUT_TAB_INSPECTOR(NDIInputInspector)
