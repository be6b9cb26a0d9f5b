#pragma once
// An alpha mask whose mask is first stretched over the input: the mask's extent is moved to
// the origin, scaled to the input's size and moved to the input's origin, then handed with the
// input to an inner "AlphaMask". A mask without a finite, non-empty extent leaves the input as
// it is.

#include "bundles/filters/TintworksFilter.h"

class LayerMask : public TintworksFilter {
    friend struct ::ObjectFactory;

public:
    Ref<CIImage> outputImage() override;

protected:
    LayerMask() = default;
    bool configure(const FilterSpec& spec) override;

private:
    Ref<CIFilter> maskTransFilter_;
    Ref<CIFilter> alphaFilter_;
};
