#pragma once
// The clock plug-in: owns one tempo engine that publishes below the plug-in's name. The class
// keeps the process-wide list of live clocks (held weakly, in creation order), answers the
// clock look-ups and runs the per-frame clock pass: every engine's step, then the reset of
// the numeric-effects completion flags and the time-based plug-in passes in their fixed order.
//
// Clocks are made, renamed and deleted on the main thread; the list is read under its read
// lock from any thread (the render thread, "DSProc", the main thread).

#include <functional>

#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/clocks/ClockDS.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/Hook.h"

namespace ui {
class Button;
class Image;
class TextField;
}  // namespace ui
class ButtonUIObject;
class PopUpButtonUIObject;
class KXButton;
class SliderUIObject;
class LocalPresetUIObject;
class LocalPresetUIObjectControl;
class ClockPluginMeasureDial;
class ClockPluginTapTempoController;
class ClockSettingsController;

inline constexpr const char* KXClockPluginsChangedNotification = "KXClockPluginsChangedNotification";

// The panel shows the tempo (as BPM or as the measure's length in seconds), the measure dial,
// the next measure's time and the tempo and audio-tracking buttons; the engine calls its
// delegate operations on its own threads, and the panel moves every view change to the main
// thread.
class ClockPlugin : public KXPlugin, public ClockDSDelegate, public LocalPresetTargetProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<ClockPlugin> make();
    void awakeFromNib() override;
    void prepareToBeDeleted() override;

    // Moves the node tree and tells the clock pickers.
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    const Ref<ClockDS>& clockDS() const { return clockDS_; }

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;
    // The panel's local presets (target "clockPlugin", presets typed "CLCK"), kept under "lclPrsts".
    const Ref<LocalPresetUIObject>& localPresets() const { return localPresets_; }

    // Actions of the panel's controls.
    void setClockWithBPM();
    void setClockWithSeconds();
    void downbeatButtonUsed();
    void resetClock();
    void nextMeasureTextClicked();
    // 1 slow, 2 normal, 3 fast.
    void zeroziduzRateButtonUsed(int rate);
    void zeroziduzActiveButtonUsed(bool on);
    void zeroziduzGainChanged(double gain);
    void zeroziduzThresholdChanged(double threshold);
    void zeroziduzAntiDelayChanged(double delay);
    // The audio tracker's gain, silence threshold and anti-delay: item sliders the plug-in owns
    // (receivers, senders, presets) and the clock settings inspector shows.
    const Ref<SliderUIObject>& zeroziduzGainSlider() const { return gainSlider_; }
    const Ref<SliderUIObject>& zeroziduzThresholdSlider() const { return thresholdSlider_; }
    const Ref<SliderUIObject>& zeroziduzAntiDelaySlider() const { return antiDelaySlider_; }
    // The mode menu the clock settings show for this clock: its own item pop-up (receivers,
    // senders, presets), whose choice sets the engine's mode on the thread that makes it.
    const Ref<PopUpButtonUIObject>& modeMenu() const { return modeMenu_; }

    // The engine's delegate.
    void clockTimeUpdated() override;
    void beatElapased() override { updateBeatClock(); }
    void clockMeasureDurationChanged() override;
    void clockModeChanged() override;
    void updateBeatClock() override;
    void updateSMPTEClock() override;
    void clockLinkPeersChanged() override;

    void updateBPMField();
    void updateSecondsField();
    void updateNextMeasureTextField();
    void updateTempoButtonTypes();
    void updateControllerTabTitle();
    static std::string smpteTime(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames);

    int displayTimeMode() const { return displayTimeMode_.load(); }
    void setDisplayTimeMode(int mode);
    bool nextMeasureDisplayMode() const { return nextMeasureDisplayMode_.load(); }
    double zeroziduzGain() const { return gain_.load(); }
    double zeroziduzThreshold() const { return threshold_.load(); }
    double zeroziduzAntiDelay() const { return antiDelay_.load(); }
    std::string stringOfDownbeatDataSource() const;
    std::string stringOfMeasurePositionDataSource() const;

    // Outlets, connected by the interface.
    struct Outlets {
        Ref<ui::TextField> bpmTextField, secTextField;
        Ref<ui::Button> nextMeasureSMPTETextField;
        Ref<ClockPluginMeasureDial> measureDial;
        Ref<KXButton> tapTempoButton, nudgeTempoSlowerButton, nudgeTempoFasterButton, downbeatButton, resetButton,
            doubleSpeedButton, halfSpeedButton, zeroziduzSlowRateButton, zeroziduzNormalRateButton,
            zeroziduzFastRateButton, zeroziduzActiveButton;
        Ref<ClockPluginTapTempoController> tapTempo;
        Ref<ClockSettingsController> settings;
        Ref<LocalPresetUIObjectControl> presetStrip;
        // The buttons' models by snapshot key, the seven tempo buttons first.
        std::vector<std::pair<std::string, Ref<ButtonUIObject>>> buttonModels;
    };
    // Builds the panel first when it has not been shown yet.
    const Outlets& outlets();
    // The panel's views are made when it is first shown (a window, the inspector, a snapshot
    // that places it): a project's clocks cost no views until then.
    void ensurePanel() override;
    bool panelLoaded() const { return !panelObjects_.empty(); }
    void openInNewWindow() override;
    void setOutlets(Outlets outlets);
    // A button's model by its snapshot key ("tapTempoButton" ...); nullptr before the panel.
    Ref<ButtonUIObject> buttonModel(const std::string& key) const;
    // Main thread: the panel's tempo shown right now ("" before the interface).
    std::string bpmText() const;
    // The Zeroziduz button takes the image shared by every clock, tinted with its colours
    // (made when missing; a theme redraw drops it), and the panel shows it.
    static constexpr const char* kReloadZeroziduzImagesNotification = "reloadZeroziduzButtonImagesNotification";
    void reloadZeroziduzButtonImagesNotification();
    static Ref<ui::Image> sharedZeroziduzImage();

    // Class side.
    static const Ref<MutNRLockArray<ClockPlugin>>& clockList();
    // "-" and one item per live clock, or the single "No clocks..." item.
    static Ref<KXMenuRep> menuRepOfClockPlugins();
    // Gives the panels' clock elements this list.
    static void installServices();
    static Ref<ClockPlugin> findClockNamed(const std::string& name);
    static Ref<ClockPlugin> firstClockPluginInstance();
    // The clock pass: one step of every live clock engine, then the control passes.
    static void startEvaluatingClocks();
    // Adds a pass of plug-ins that follow the clocks; each tick runs them after the clock
    // engines, in the order added. A plug-in class adds its pass once, at its initialisation.
    static void addFollowerPass(std::function<void()> pass);

protected:
    ClockPlugin() = default;

private:
    static void classInit();
    // Runs `work` on the main thread later, skipped once the panel is gone.
    void onMain(std::function<void(ClockPlugin&)> work);
    static std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner);
    std::vector<Ref<Object>> panelObjects_;
    Ref<LocalPresetUIObject> localPresets_;
    NotificationToken imagesToken_;

    // What the engine's threads reach of the panel, read under the outlets' lock.
    Ref<ClockPluginMeasureDial> dial() const;
    Ref<ClockSettingsController> settingsController() const;
    void makeZeroziduzSliders();

    Ref<ClockDS> clockDS_;
    mutable std::mutex outletsLock_;  // outlets_ (written on the main thread only)
    Outlets outlets_;
    std::atomic<int> displayTimeMode_{0};
    std::atomic<bool> nextMeasureDisplayMode_{false};
    std::atomic<int> timeUpdateCounter_{0};
    std::atomic<double> lastFrameTime_{-1};
    std::atomic<double> gain_{1.0}, threshold_{0}, antiDelay_{0};
    Ref<SliderUIObject> gainSlider_, thresholdSlider_, antiDelaySlider_;
    Ref<PopUpButtonUIObject> modeMenu_;
    // The three sliders by snapshot key.
    std::vector<std::pair<const char*, Ref<SliderUIObject>>> zeroziduzSliders() const;
};
