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
class Slider;
class TextField;
}  // namespace ui
class KXWaveformGLView;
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

    // The fade duration in seconds, 0 ... maxFadeDuration (1 at first); the mixer follows it.
    double fadeTime() const { return fadeTime_.load(); }
    void fadeTimeSliderUsed(double seconds);
    // Values of 0 or less are ignored; the duration is kept within the new top.
    void setMaxFadeDuration(double seconds);
    double maxFadeDuration() const;
    bool audioFlag() const { return audioFlag_.load(); }
    void setAudioFlag(bool flag) { audioFlag_.store(flag); }

    // {"fadeTimeSlider": {"val"}, "audio" (only when off), "mxFdDrtn"}.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    explicit TCMOptionsController(const Ref<TwoChannelMixer>& mixer) : tcm_(mixer) {}

private:
    WeakRef<TwoChannelMixer> tcm_;
    std::atomic<bool> inspected_{false}, audioFlag_{true}, gone_{false};
    std::atomic<double> fadeTime_{1.0}, maxFadeDuration_{10.0};
};

class TCMOptionsInspector : public SingleObjectInspector<TCMOptionsController> {
    friend struct ::ObjectFactory;

public:
    static Ref<TCMOptionsInspector> shared();
    bool refresh() override;

    void textFieldUsed();
    void fadeAudioToggleUsed();
    void fadeTimeSliderUsed();

    Ref<TCMOptionsController> options() const { return inspectedObject(); }
    const Ref<ui::TextField>& fadeDurationField() const { return durationField_; }
    const Ref<ui::Button>& fadeAudioToggle() const { return audioToggle_; }
    const Ref<ui::Slider>& fadeTimeSlider() const { return fadeSlider_; }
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
    Ref<ui::Slider> fadeSlider_;
    Ref<KXWaveformGLView> waveformView_;
    std::string title_;
};
