#pragma once
// The tempo buttons of a clock panel: taps set tempo and phase of the clock from the user's
// rhythm; nudge, double and half speed change the panel's BPM field and fire its action. Taps
// are timed on the monotonic control clock; an interval outside 0.06...4 s a beat (a burst of
// mapped presses, a long pause, a clock step) starts the tap list again from that tap. The
// field is written, and its action fired, on the main thread whatever thread the button's
// action came on (a MIDI or OSC mapping delivers on its receive thread).

#include <functional>
#include <mutex>
#include <vector>

#include "platform/foundation/Object.h"

namespace ui {
class TextField;
}
class ClockPlugin;

class ClockPluginTapTempoController : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr double kShortestBeat = 0.06;
    static constexpr double kLongestBeat = 4.0;

    static Ref<ClockPluginTapTempoController> make();

    // Outlets.
    void setBpmTextField(const Ref<ui::TextField>& field) { bpmTextField_ = field; }
    void setClockPlugin(const Ref<ClockPlugin>& plugin) { clockPlugin_ = plugin; }

    void tapTempoButtonUsed();
    void nudgeFasterButtonUsed() { stepField(+1); }
    void nudgeSlowerButtonUsed() { stepField(-1); }
    void doubleSpeedButtonUsed() { scaleField(2.0); }
    void halfSpeedButtonUsed() { scaleField(0.5); }

    double lastBPM() const;
    size_t tapCount() const;

protected:
    ClockPluginTapTempoController() = default;

private:
    void stepField(int direction);
    void scaleField(double factor);
    // Sets the field and fires its action on the main thread (at once when already there).
    void writeField(std::function<double(double)> newValue);

    WeakRef<ui::TextField> bpmTextField_;
    WeakRef<ClockPlugin> clockPlugin_;
    mutable std::mutex lock_;  // taps_, lastBPM_
    std::vector<double> taps_;
    double lastBPM_ = 0;
};
