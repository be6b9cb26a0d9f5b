#pragma once
// The two-channel mixer: one crossfader drives, through two editable fade curves, the opacity
// sliders of a left and a right layer (and, when audio follows, the volume sliders of the
// movies they play). Cut jumps to a side, fade goes there over the fade duration, and auto-fade
// fades to a layer whenever it loads a new file. The crossfader and the two levels are
// published as "/<name>/crossfader", "/<name>/leftOpacity" and "/<name>/rightOpacity".
//
// The crossfade runs on whatever thread moved the crossfader (mouse, fade ticks: main; a
// receiver: its thread). Timed fades tick on the main run loop, 60 times a second, on the
// control clock. fadeLock_ guards the fade state and the nodes; it is never held while a
// slider is set.

#include <atomic>
#include <mutex>
#include <optional>

#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"

class KXTapReceive;
class KXWaveform;
class Layer;
class LocalPresetUIObject;
class OSCNode;
class PopUpButtonUIObject;
class PopUpModelTapPopUp;
class TCMOptionsController;
class Timer;

class TwoChannelMixer : public KXPlugin,
                        public LocalPresetTargetProtocol,
                        public KXSliderDelegateProtocol,
                        public ButtonUIObjDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr double kFadeTickInterval = 1.0 / 60;

    static Ref<TwoChannelMixer> make();
    void prepareToBeDeleted() override;
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override { loadLocalPresetSnapshot(snap, true); }
    void loadLocalPresetSnapshot(const Value& snap, bool output);

    // Actions.
    void crossfadeSliderUsed();
    void cutButtonUsed();
    void fadeButtonUsed();
    void autoFadeToggleUsed();
    // Fades the crossfader to the value over the fade duration (on the main thread).
    void startFadeTo(std::optional<double> target);
    // One fade tick (the timer's, or a test's).
    void fadeTimerCallback();
    bool fadeRunning() const;
    void layerTriggered(const Ref<Object>& layer);

    // The side's layer: the one that feeds the side's tap.
    Ref<Layer> leftLayer() const;
    Ref<Layer> rightLayer() const;
    // Whether a receiver may listen to the path (never to the mixer's own crossfader).
    bool isReceiverPathSafe(const std::string& path) const;
    // The crossfader's and the cut and fade buttons' receivers ask here.
    bool isReceiverPathSafeForSlider(FloatNodeReceiver*, const std::string& path, SliderUIObject*) override {
        return isReceiverPathSafe(path);
    }
    bool isReceiverPathSafeForButton(BoolNodeReceiver*, const std::string& path, ButtonUIObject*) override {
        return isReceiverPathSafe(path);
    }

    double fadeDuration() const { return fadeDuration_.load(); }
    void setFadeDuration(double seconds) { fadeDuration_.store(seconds); }
    bool preventFade() const { return preventFade_.load(); }

    const Ref<SliderUIObject>& crossfadeSlider() const { return crossfader_; }
    const Ref<ButtonUIObject>& cutButton() const { return cutButton_; }
    const Ref<ButtonUIObject>& fadeButton() const { return fadeButton_; }
    const Ref<ButtonUIObject>& autoFadeButton() const { return autoFadeButton_; }
    const Ref<KXTapReceive>& leftTap() const { return leftTap_; }
    const Ref<KXTapReceive>& rightTap() const { return rightTap_; }
    // The sides' tap pop-ups ("... -> Left Layer", "... -> Right Layer").
    const Ref<PopUpButtonUIObject>& leftPopUp() const { return leftPopUp_; }
    const Ref<PopUpButtonUIObject>& rightPopUp() const { return rightPopUp_; }
    const Ref<KXWaveform>& leftFadeCurve() const { return leftCurve_; }
    const Ref<KXWaveform>& rightFadeCurve() const { return rightCurve_; }
    const Ref<TCMOptionsController>& optionsController() const { return options_; }
    const Ref<LocalPresetUIObject>& localPresetControl() const { return localPresets_; }

protected:
    TwoChannelMixer();

private:
    void createDataSources();
    void removeValueNodes();
    void publish(const Ref<OSCNode>& node, double value);
    void stopFadeLocked();
    static Ref<Layer> layerOf(const Ref<KXTapReceive>& tap);

    Ref<SliderUIObject> crossfader_;
    Ref<ButtonUIObject> cutButton_, fadeButton_, autoFadeButton_;
    Ref<KXTapReceive> leftTap_, rightTap_;
    Ref<PopUpButtonUIObject> leftPopUp_, rightPopUp_;
    Ref<PopUpModelTapPopUp> leftTapPopUp_, rightTapPopUp_;
    Ref<KXWaveform> leftCurve_, rightCurve_;
    Ref<TCMOptionsController> options_;
    Ref<LocalPresetUIObject> localPresets_;

    mutable std::mutex fadeLock_;  // the fade state and the nodes
    Ref<Timer> fadeTimer_;
    std::optional<double> fadeStartTime_;
    double fadeStartVal_ = 0, fadeEndVal_ = 0;
    WeakRef<OSCNode> crossfadeNode_, leftFadeNode_, rightFadeNode_;

    std::atomic<double> fadeDuration_{1.0};
    std::atomic<bool> preventFade_{false};
    std::atomic<bool> gone_{false};
    NotificationToken triggerObserver_, presetStartObserver_, presetDoneObserver_;
};
