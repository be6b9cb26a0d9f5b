#pragma once
// The render timing of one layer or the canvas for the performance readout: target, source,
// effect and total times in seconds. Guarded by its own lock; readers take a copy.

#include <mutex>

#include "platform/foundation/Object.h"

class LayerTimingDescriptor : public Object {
    friend struct ::ObjectFactory;

public:
    struct Times {
        double targetTime = 0, sourceTime = 0, fxTime = 0, totalTime = 0;
    };

    static Ref<LayerTimingDescriptor> make() { return makeObject<LayerTimingDescriptor>(); }
    void clear() {
        write([](Times& t) { t = Times{}; });
    }
    void setTargetTime(double s) {
        write([s](Times& t) { t.targetTime = s; });
    }
    void setSourceTime(double s) {
        write([s](Times& t) { t.sourceTime = s; });
    }
    void setFxTime(double s) {
        write([s](Times& t) { t.fxTime = s; });
    }
    void setTotalTime(double s) {
        write([s](Times& t) { t.totalTime = s; });
    }
    Times times() const {
        std::lock_guard lock(lock_);
        return times_;
    }
    Ref<LayerTimingDescriptor> copy() const {
        auto c = make();
        c->times_ = times();
        return c;
    }

protected:
    LayerTimingDescriptor() = default;

private:
    template <class F>
    void write(F f) {
        std::lock_guard lock(lock_);
        f(times_);
    }
    mutable std::mutex lock_;
    Times times_;
};
