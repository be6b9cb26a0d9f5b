#pragma once
// Hands on the value that passed through it about "delaySlider" seconds ago, from a ring of
// its last 325 passes (so the longest delay is that of 323 passes; 0 while the ring still
// holds its starting entries). Runs on every tick.

#include "app/control/numfx/core/NumFXObject.h"

class DelayNumFX : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<DelayNumFX> make() { return makeFilter<DelayNumFX>(); }
    static std::string fxName() { return "Delay"; }
    static std::string objectDescription();
    bool evalConsistently() const override { return true; }

protected:
    DelayNumFX();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;

private:
    static constexpr int kRingSize = 325;
    struct Entry {
        double time = 0;
        double value = 0;
    };
    Entry vals_[kRingSize];
    int writeIndex_ = 0;
};
