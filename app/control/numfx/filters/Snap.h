#pragma once
// v' = the owning slider's mark nearest to v within the proximity, else v.

#include <atomic>

#include "app/control/numfx/core/NumFXObject.h"

class Snap : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<Snap> make() { return makeFilter<Snap>(); }
    static std::string fxName() { return "Snap"; }
    static std::string objectDescription();
    void sliderUsed(SliderControlModel& sender) override;
    void awakeFromNib() override;

protected:
    Snap();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;

private:
    std::atomic<double> proximityVal_{0.03};
};
