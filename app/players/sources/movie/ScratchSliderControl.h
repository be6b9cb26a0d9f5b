#pragma once
// The movie player's scratch slider: a drag anywhere on it moves the linked time slider relative
// to the mouse travel (90 points per second of the time slider's display range, clamped to its
// envelope) while the linked pause button holds playback; the mouse up restores the pause state
// the gesture found. Its own slider model carries what the player stores of it (receivers,
// senders, presets). The gesture comes from the view on the main thread; without both links it
// moves nothing.

#include <atomic>
#include <functional>
#include <mutex>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/uiobjects/slider/SliderUIObject.h"

class ScratchSliderControl : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr double kPointsPerUnit = 90;
    struct PauseLink {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    static Ref<ScratchSliderControl> make();
    void prepareToBeDeleted() override;

    void setTimeSlider(const Ref<SliderUIObject>& slider);
    void setPauseButton(PauseLink link);
    const Ref<SliderUIObject>& sliderUIObject() const { return model_; }

    // The gesture. A drag gives the horizontal mouse travel since the last event, in points.
    void mouseDown();
    void mouseDragged(double deltaX);
    void mouseUp();
    // Inspects the model (the view then opens its menu).
    void rightMouseDown();
    bool inGesture() const { return inGesture_.load(); }

    bool defaultState() const;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override { loadSnapshotAndOutput(snap, true); }
    void loadSnapshotAndOutput(const Value& snap, bool output);
    void resetToDefaultAndOutput(bool output);
    void setUIItemDescription(const std::string& description);

protected:
    ScratchSliderControl() = default;

private:
    // Nothing once deleted or while the model is disabled.
    bool acts() const;

    Ref<SliderUIObject> model_;
    mutable std::mutex linkLock_;
    WeakRef<SliderUIObject> timeSlider_;
    PauseLink pause_;
    std::atomic<bool> inGesture_{false};
    bool linkedGesture_ = false;  // main thread, like the gesture
    bool pausedOnMouseDown_ = false;
    double initialVal_ = 0;
};
