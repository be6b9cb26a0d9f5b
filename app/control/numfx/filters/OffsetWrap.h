/*
 * Declares an offset filter with no state of its own: process reads the slider on each call, so
 * there is no cached copy to refresh in sliderUsed.
 */
#pragma once
// x = v + o, wrapped into 0..1: above 1 into (0, 1], below 0 into [0, 1).

#include "app/control/numfx/core/NumFXObject.h"

class OffsetWrap : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<OffsetWrap> make() { return makeFilter<OffsetWrap>(); }
    static std::string fxName() { return "Offset + Wrap"; }
    static std::string objectDescription();
    void awakeFromNib() override;

protected:
    OffsetWrap();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;
};
