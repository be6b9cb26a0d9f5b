#pragma once
// The clock settings: one workspace inspector, "Clock Settings", for all clocks. It edits what
// the clock panel does not show: the mode with its MIDI source or audio input, beats per
// measure, divisions per beat, the tempo display, the tempo-sharing switch and, in audio
// mode, the input level and the gain, silence-threshold and anti-delay sliders. Each clock
// panel has a small controller that stands for it in the inspector's list. Main thread.

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"

class KXButton;
class KXMenuItemRep;
class KXPopUpButton;
class PopUpButtonUIObject;
class SliderUIObjectControl;

namespace ui {
class Button;
class Slider;
class TextField;
class View;
}  // namespace ui
class AudioDeviceBackend;
class ClockPlugin;

class ClockSettingsController : public Object, public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<ClockSettingsController> make(const Ref<ClockPlugin>& plugin);
    Ref<ClockPlugin> plugin() const { return plugin_.lock(); }
    Ref<InspectorObject> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_ = inspected; }
    bool inspected() const override { return inspected_.load(); }

protected:
    explicit ClockSettingsController(const Ref<ClockPlugin>& plugin) : plugin_(plugin) {}

private:
    WeakRef<ClockPlugin> plugin_;
    std::atomic<bool> inspected_{false};
};

class ClockSettingsInspector : public InspectorObject {
    friend struct ::ObjectFactory;

public:
    // Made and registered with the inspector chains once.
    static Ref<ClockSettingsInspector> shared();

    // The MIDI sources the mode menu offers: {name, full name}, from the MIDI manager.
    static Hook<std::vector<std::pair<std::string, std::string>>()> midiSources;

    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;

    Ref<ClockPlugin> plugin() const;
    // Rebuilds every clock's mode menu (also when the MIDI setup or the audio devices change).
    void updateModesMenu();
    // Main thread: gives a clock's mode menu the modes, MIDI sources and audio inputs there are,
    // keeping its choice; a menu that offers them already is left alone.
    static void fillModesMenu(const Ref<PopUpButtonUIObject>& model);
    // The clock's mode menu's choice, applied to its engine (any thread).
    static void applyModeChoice(ClockPlugin& clock);
    void updateLevelViewValue();
    double levelValue() const { return level_; }
    std::string linkLabelText() const;

    // Actions.
    void clockModeMenuUsed();
    void displayTimeModeButtonUsed();
    void setBeatsPerMeasure();
    void setDivisions();
    void abletonLinkButtonUsed();

    const Ref<ui::TextField>& beatsTextField() const { return beatsField_; }
    const Ref<ui::TextField>& divisionsTextField() const { return divisionsField_; }
    const Ref<KXPopUpButton>& modeButton() const { return modeButton_; }
    // The mode menu's item at that index (nullptr past its end).
    Ref<KXMenuItemRep> modeItemAt(int32_t index) const;
    const Ref<KXPopUpButton>& displayTimeModeButton() const { return displayButton_; }
    const Ref<KXButton>& abletonLinkButton() const { return linkButton_; }
    const Ref<ui::TextField>& abletonLinkLabel() const { return linkLabel_; }
    // Item sliders that show the inspected clock's own three sliders.
    const Ref<SliderUIObjectControl>& audioGainSlider() const { return gainSlider_; }
    const Ref<SliderUIObjectControl>& audioThresholdSlider() const { return thresholdSlider_; }
    const Ref<SliderUIObjectControl>& antiDelaySlider() const { return antiDelaySlider_; }

protected:
    ClockSettingsInspector() = default;

private:
    void buildViews();
    // Checks the audio-input item (or "<Default>") the inspected clock listens to.
    void markChosenAudioInput();
    static Ref<KXMenuItemRep> itemAt(const PopUpButtonUIObject& model, int32_t index);
    // A count field's text as a whole number, or nothing (logged) for text that is none.
    static std::optional<int> countFrom(const std::string& text, const char* what);

    Ref<ui::TextField> beatsField_, divisionsField_, linkLabel_;
    Ref<KXPopUpButton> modeButton_, displayButton_;
    Ref<KXButton> linkButton_;
    Ref<SliderUIObjectControl> gainSlider_, thresholdSlider_, antiDelaySlider_;
    // What a control was last set to show. The refresh sets a control only when the engine's
    // value changed since: a choice made meanwhile (a receiver's, applied after it is made) is
    // not put back.
    template <class T>
    struct Shown {
        std::optional<T> last;
        bool changed(const T& now) {
            if (last == now) return false;
            last = now;
            return true;
        }
        void forget() { last.reset(); }
    };
    struct ShownMode {
        const void* menu;
        int64_t mode;
        std::string midiSource, audioInput;
        bool operator==(const ShownMode&) const = default;
    };
    Shown<ShownMode> shownMode_;
    Shown<std::pair<const void*, bool>> shownLink_;
    Shown<std::pair<const void*, int>> shownDisplay_;
    Ref<ui::View> levelView_;
    double level_ = 0;
    NotificationToken midiSetupChanged_;
    WeakRef<AudioDeviceBackend> listenedBackend_;
    int audioListener_ = 0;
};
