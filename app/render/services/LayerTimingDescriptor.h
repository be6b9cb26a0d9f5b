#pragma once
// The render timing of one layer or the canvas for the performance readout: target, source,
// effect and total times in seconds (-1 until the first render), and the names and times of the
// effects when a renderer gives them. Guarded by its own lock; readers take a copy, which
// shares the effect lists of its source.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

class LayerTimingDescriptor : public Object {
    friend struct ::ObjectFactory;

public:
    struct Times {
        double targetTime = -1, sourceTime = -1, fxTime = -1, totalTime = -1;
    };
    using Names = std::shared_ptr<const std::vector<std::string>>;
    using Durations = std::shared_ptr<const std::vector<double>>;

    static Ref<LayerTimingDescriptor> make() { return makeObject<LayerTimingDescriptor>(); }
    // Target, source and effect times 0 and no effect lists; the total time keeps its last value.
    void clear() {
        write([this](Times& t) {
            t = Times{0, 0, 0, t.totalTime};
            fxNames_.reset();
            fxTimes_.reset();
        });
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
    // Both lists under one hold of the lock.
    void setFXNames(Names names, Durations times) {
        write([&](Times&) {
            fxNames_ = std::move(names);
            fxTimes_ = std::move(times);
        });
    }
    Times times() const {
        std::lock_guard lock(lock_);
        return times_;
    }
    Names fxNames() const {
        std::lock_guard lock(lock_);
        return fxNames_;
    }
    Durations fxTimes() const {
        std::lock_guard lock(lock_);
        return fxTimes_;
    }
    Ref<LayerTimingDescriptor> copy() const {
        auto c = make();
        std::lock_guard lock(lock_);
        c->times_ = times_;
        c->fxNames_ = fxNames_;
        c->fxTimes_ = fxTimes_;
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
    Names fxNames_;
    Durations fxTimes_;
};
