#pragma once
// Alternates, output by output, the inverted input and the unchanged input (the first output
// after creation is inverted); the toggle flips on every request, with or without an input.

#include "bundles/filters/TintworksFilter.h"

class Strobe : public TintworksFilter {
    friend struct ::ObjectFactory;

public:
    Ref<CIImage> outputImage() override;

protected:
    Strobe() = default;

private:
    bool doInvert_ = false;
};
