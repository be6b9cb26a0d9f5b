/*
 * Records each passed value with its time in a ring, then searches the ring by age for the value
 * to hand on.
 */
#include "app/control/numfx/filters/DelayNumFX.h"

#include "app/control/ground/ControlClock.h"
#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(DelayNumFX, "NumFXObject", [] { return DelayNumFX::make(); })

DelayNumFX::DelayNumFX() : NumFXObject({{"delaySlider", 0, 5, 1, "Delay (s)"}}) {
    setName("Delay");
    double now = controlclock::now();
    for (auto& entry : vals_) entry = {now, 0};
}

std::string DelayNumFX::objectDescription() { return "Delay incoming values for a period of time"; }

std::optional<double> DelayNumFX::process(NumFXPassedPtrProtocol&, double v) {
    double now = controlclock::now();
    vals_[writeIndex_] = {now, v};
    double delay = rangedValueOf("delaySlider");
    // Entries are written going backwards: k places after writeIndex is k passes old.
    auto entryAt = [&](int k) -> const Entry& { return vals_[(writeIndex_ + k) % kRingSize]; };
    // Ages grow with k, which is what lets halving work. Unless an age matches exactly, low ends
    // on the oldest entry found younger than the delay: with passes 0.1 s apart and a delay of
    // 0.25 s, that is k = 2, from 0.2 s ago.
    int low = 0, high = kRingSize - 1;
    do {
        int mid = low + (high - low) / 2;
        double age = now - entryAt(mid).time;
        if (age < delay) {
            low = mid;
        } else if (age > delay) {
            high = mid;
        } else {
            break;
        }
    } while (high - low > 1);
    double out = entryAt(low).value;
    // Stepping back lands on the oldest entry, which the next pass overwrites.
    writeIndex_ = writeIndex_ == 0 ? kRingSize - 1 : writeIndex_ - 1;
    return out;
}
