#pragma once
// The two-channel mixer's options (fade duration with its maximum, whether movie volume follows
// the crossfade) and their one inspector, "Two Channel Mixer Opts". Main thread.

#include <atomic>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/plugins/utility/SingleObjectInspector.h"

namespace ui {
class Button;
class TextField;
}  // namespace ui
class KXSliderControl;
class KXWaveformGLView;
class SliderUIObject;
class TwoChannelMixer;

class TCMOptionsController : public Object, public InspectableObjectProtocol, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<TCMOptionsController> make(const Ref<TwoChannelMixer>& mixer);
    void prepareToBeDeleted() override;
    Ref<TwoChannelMixer> tcm() const { return tcm_.lock(); }
    Ref<InspectorObject> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }

    // "Fade Duration": the fade duration in seconds as its ranged value, 0 ... maxFadeDuration
    // (1 at first); the mixer follows it.
    const Ref<SliderUIObject>& fadeTimeSlider() const { return fadeTimeSlider_; }
    double fadeTime() const;
    // Sets the slider to the duration (with output).
    void fadeTimeSliderUsed(double seconds);
    // The top of the slider's range; values of 0 or less are ignored. The slider keeps its
    // place, so the duration follows the new scale.
    void setMaxFadeDuration(double seconds);
    double maxFadeDuration() const;
    bool audioFlag() const { return audioFlag_.load(); }
    void setAudioFlag(bool flag) { audioFlag_.store(flag); }

    // {"fadeTimeSlider": the slider's snapshot, "fadeTime" (seconds), "audio" (only when off),
    // "mxFdDrtn"}. An older save without "fadeTime" held the seconds as a bare {"val"}.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    explicit TCMOptionsController(const Ref<TwoChannelMixer>& mixer) : tcm_(mixer) {}

private:
    void applyFadeTime();
    WeakRef<TwoChannelMixer> tcm_;
    Ref<SliderUIObject> fadeTimeSlider_;
    std::atomic<bool> inspected_{false}, audioFlag_{true}, gone_{false};
};

class TCMOptionsInspector : public SingleObjectInspector<TCMOptionsController> {
    friend struct ::ObjectFactory;

public:
    static Ref<TCMOptionsInspector> shared();
    bool refresh() override;

    void textFieldUsed();
    void fadeAudioToggleUsed();

    Ref<TCMOptionsController> options() const { return inspectedObject(); }
    const Ref<ui::TextField>& fadeDurationField() const { return durationField_; }
    const Ref<ui::Button>& fadeAudioToggle() const { return audioToggle_; }
    // Shows the inspected options' "Fade Duration".
    const Ref<KXSliderControl>& fadeTimeSlider() const { return fadeSlider_; }
    // The curve editor on the shown mixer's two fade curves.
    const Ref<KXWaveformGLView>& waveformView() const { return waveformView_; }
    void uninspectThisObject(const Ref<Object>& object) override;
    std::string titleText() const { return title_; }

protected:
    TCMOptionsInspector() = default;

private:
    void buildViews();
    Ref<ui::TextField> durationField_;
    Ref<ui::Button> audioToggle_;
    Ref<KXSliderControl> fadeSlider_;
    Ref<KXWaveformGLView> waveformView_;
    std::string title_;
};
