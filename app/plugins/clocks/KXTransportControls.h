#pragma once
// The play head of a time-based plug-in: a small panel (time slider with its loop region,
// pause, reverse, rate, jumps, scratch, loop mode, sync switch and clock picker) and the
// arithmetic that moves a current time once per tick. It runs free on the control clock
// (time mode 0) or follows the time of a picked clock or timecode plug-in (time mode 1)
// through a TimeCodeClockReceiver. The owner calls advanceTime from its own tick and hears of
// every move through its delegate.
//
// Every control is an item model (receivers, senders, presets) shown by its item control: the
// time slider's value is the play head, its envelope (dragged by its handles) the loop region;
// the scratch slider moves the play head while a receiver drives it. Loop modes at either end of the loop region: "Once", "Cut to Black" and "Hold" stop there,
// "Loop" wraps to the other end, "Reversing Loop" folds back as a triangle wave (the
// direction taken from how many times it folded). A region of no length keeps the time at
// its start; durations must be finite and above 0.
//
// advanceTime and the receiver's callbacks run on the owner's tick thread; the controls,
// snapshots and duration entry on the main thread.

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/plugins/clocks/ClockReceivers.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/LockedValue.h"

class ButtonImageTileDict;
class ButtonUIObject;
class PopUpButtonUIObject;
class SliderUIObjectControl;

namespace ui {
class TextField;
class View;
}  // namespace ui

class TransportControlsDelegate {
public:
    virtual ~TransportControlsDelegate() = default;
    virtual void transCtrlTimeChanged() = 0;
    virtual void transCtrlQuantChanged() {}
    virtual void transCtrlRateChanged() {}
};

class KXTransportControls : public Object, public TimeCodeClockReceiverDelegate, public KXSliderDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    enum LoopMode : int64_t { kOnce = 1, kCutToBlack = 2, kHold = 4, kLoop = 8, kReversingLoop = 16 };

    static Ref<KXTransportControls> make();

    // Button images shared by every transport and by the panels that borrow them, one tile
    // dictionary per slot. A redraw of the button theme drops them and posts
    // kReloadButtonImagesNotification; each owner then loads them anew when they are missing
    // and hands them to its buttons.
    enum ButtonImage : size_t { kPlayDirection, kPlayPause, kBack, kFwd, kQuantize, kQuantizeReset, kButtonImageCount };
    static constexpr const char* kReloadButtonImagesNotification = "reloadTptButtonImagesNotification";
    static void loadButtonImageResources();
    // nullptr while not loaded (or when its resource is missing).
    static Ref<ButtonImageTileDict> buttonImageTileDict(ButtonImage slot);
    static void buttonRedrawNotification();
    // The reverse, pause, jump back, jump forward, quantize and sync buttons show their slots.
    void reloadTptButtonImagesNotification();
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }

    void advanceTime();
    // The new time of one step from t by the loop mode over [min, max]; `reverse` is toggled
    // when the fold leaves the play head running the other way.
    static double boundTime(double t, double min, double max, int64_t loopTag, bool& reverse);

    int64_t timeMode() const { return timeMode_.load(); }
    void setTimeMode(int64_t mode);
    int64_t loopModeMask() const { return loopModeMask_; }
    void setLoopModeMask(int64_t mask);
    // The selected loop mode's tag (8 with none selected).
    int64_t loopModeTag() const;
    void selectLoopMode(int64_t tag);
    double maxRate() const { return maxRate_; }
    void setMaxRate(double rate);
    // Refused with a log line unless finite and above 0.
    void setDurationInSeconds(double seconds);
    void setDurationInMeasures(double measures);
    double durationInSeconds() const { return durationInSeconds_.load(); }
    double durationInMeasures() const { return durationInMeasures_.load(); }
    // The time slider's display maximum.
    double duration() const;
    double currentTime() const { return currentTime_.load(); }
    void setCurrentTime(double t);
    double normalizedTime() const;
    // The loop region, the time slider's envelope in the display range (the whole range by
    // default); refused unless finite and ordered.
    void setLoopRegion(double min, double max);
    double loopMin() const;
    double loopMax() const;
    bool SMPTEMode() const { return smpteMode_.load(); }
    void setSMPTEMode(bool on) { smpteMode_ = on; }
    double SMPTEFPS() const { return smpteFPS_.load(); }
    void setSMPTEFPS(double fps);

    void setDelegate(const Ref<TransportControlsDelegate>& delegate);
    Ref<TransportControlsDelegate> delegate() const;
    void setUIItemDescription(const std::string& description);

    Value createSnapshot();
    void loadSnapshot(const Value& snap);
    Value createLocalPresetSnapshot();
    void loadLocalPresetSnapshot(const Value& snap);

    // Control actions.
    void timeUsed();
    void jumpBackUsed();
    void jumpFwdUsed();
    void quantizeUsed();
    void syncUsed();
    // The duration field was edited: an expression, a number or (timecode display in time
    // mode 0) a timecode.
    bool measuresDurationUsed(const std::string& text);
    // The scratch slider's receiver was switched on or off; a move while it is on.
    void scratchReceiverEnableDidChange(bool enabled);
    void scratchUsed();
    bool scratching() const { return scratching_.load(); }
    bool reverse() const;
    void setReverse(bool reverse);
    bool paused() const;

    // KXSliderDelegateProtocol (the scratch slider's model)
    void sliderReceiverEnableDidChange(SliderUIObject* slider) override;

    // TimeCodeClockReceiverDelegate
    void timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver) override;
    void timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver*, double) override {}
    void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps) override;
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time) override;

    // The panel and its controls.
    const Ref<ui::View>& uiView() const { return uiView_; }
    const Ref<SliderUIObject>& timeSlider() const { return timeSlider_; }
    const Ref<SliderUIObjectControl>& timeSliderView() const { return timeSliderView_; }
    const Ref<SliderUIObject>& rateSlider() const { return rateSlider_; }
    const Ref<SliderUIObject>& jumpTimeSlider() const { return jumpTimeSlider_; }
    const Ref<SliderUIObject>& scratchSlider() const { return scratchSlider_; }
    const Ref<ButtonUIObject>& pauseButton() const { return pauseButton_; }
    const Ref<ButtonUIObject>& reverseButton() const { return reverseButton_; }
    const Ref<ButtonUIObject>& jumpBackButton() const { return jumpBackButton_; }
    const Ref<ButtonUIObject>& jumpFwdButton() const { return jumpFwdButton_; }
    const Ref<ButtonUIObject>& quantizeButton() const { return quantizeButton_; }
    const Ref<ButtonUIObject>& syncButton() const { return syncButton_; }
    const Ref<PopUpButtonUIObject>& loopModePUB() const { return loopModePUB_; }
    const Ref<PopUpButtonUIObject>& clockPickerPUB() const { return clockPickerPUB_; }
    const Ref<ui::TextField>& durationTextField() const { return durationField_; }
    const Ref<ui::TextField>& durationUnitsTextField() const { return unitsField_; }
    const Ref<TimeCodeClockReceiver>& timeCodeClockReceiver() const { return receiver_; }
    std::string timeSliderName() const { return timeSliderName_.get(); }
    double lastClockTime() const { return lastClockTime_.load(); }
    double nextClockTime() const { return nextClockTime_.load(); }

protected:
    KXTransportControls() = default;

private:
    void buildView();
    void applySourceSettings(int64_t mode, bool touchSwitch);
    void showDuration(double value);
    void setDisplayMaximum(double max);
    void setSyncTitle(const std::string& title);
    // The controls by snapshot key, in the order of a snapshot.
    std::vector<std::pair<const char*, Ref<KXUIObject>>> controls() const;
    void loadControl(const Value& snap, const std::string& key);
    static bool on(const Ref<ButtonUIObject>& button);
    static void setOn(const Ref<ButtonUIObject>& button, bool on);

    std::atomic<bool> deleted_{false};
    std::atomic<int64_t> timeMode_{0};
    int64_t loopModeMask_ = 0;
    double maxRate_ = 8;
    std::atomic<double> durationInSeconds_{10}, durationInMeasures_{2};
    std::atomic<double> currentTime_{0};
    std::atomic<double> lastClockTime_{-1}, nextClockTime_{-1};
    std::atomic<double> lastAdvance_{0};  // control-clock time of the last free-running step
    std::atomic<bool> smpteMode_{false};
    std::atomic<double> smpteFPS_{0};
    std::atomic<double> displayMax_{10};
    std::atomic<bool> scratching_{false}, pausedOnScratch_{false};
    double scratchValInitialTime_ = 0, scratchValInitialScratch_ = 0;
    LockedValue<std::string> timeSliderName_{"Seconds"};
    WeakRef<TransportControlsDelegate> delegate_;
    Ref<TimeCodeClockReceiver> receiver_;
    NotificationToken imagesToken_;

    Ref<ui::View> uiView_;
    Ref<SliderUIObject> timeSlider_;
    Ref<SliderUIObjectControl> timeSliderView_;
    Ref<SliderUIObject> rateSlider_, jumpTimeSlider_, scratchSlider_;
    Ref<ButtonUIObject> pauseButton_, reverseButton_, jumpBackButton_, jumpFwdButton_, quantizeButton_, syncButton_;
    Ref<PopUpButtonUIObject> loopModePUB_, clockPickerPUB_;
    Ref<ui::TextField> durationField_, unitsField_;
};
