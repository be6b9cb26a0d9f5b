#pragma once
// The opacity filter: "alphaNumber" may be set from one thread while another renders, so it is
// kept under its own lock; it takes nothing as well (the opacity is then 0).

#include <shared_mutex>

#include "bundles/filters/TintworksFilter.h"

class KXFilterAlpha : public TintworksFilter {
    friend struct ::ObjectFactory;

public:
    bool setValue(const CIValue& value, const std::string& key) override;
    CIValue valueForKey(const std::string& key) override;
    Ref<CIImage> outputImage() override;

protected:
    KXFilterAlpha() = default;

private:
    mutable std::shared_mutex alphaLock_;
    CIValue alphaNumber_ = CIValue(1.0);
};
