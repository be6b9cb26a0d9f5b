#pragma once
// A filter whose output feeds back into its next output: the last result is kept in an image
// accumulator and the kernel blends each new input with it. A new input whose extent differs
// from the accumulator's restarts the trail from that input; resetState restarts it from the
// current input. The host is held weakly (it owns the filter).

#include "bundles/filters/TintworksFilter.h"
#include "platform/coreimage/CIImageAccumulator.h"

class FeedbackFilter : public TintworksFilter {
    friend struct ::ObjectFactory;

public:
    bool setValue(const CIValue& value, const std::string& key) override;
    Ref<CIImage> outputImage() override;
    bool answersSetCIFilterHolder() const override { return true; }
    void setCIFilterHolder(const Ref<Object>& holder) override { ciFilterHolder_ = holder; }
    void resetState() override;

    Ref<Object> ciFilterHolder() const { return ciFilterHolder_.lock(); }
    gfx::Rect accumulatorExtent() const { return accumulatorExtent_; }

protected:
    FeedbackFilter() = default;
    bool configure(const FilterSpec& spec) override;

private:
    void restart(const Ref<CIImage>& seed);

    Ref<CIImageAccumulator> accumulator_;
    gfx::Rect accumulatorExtent_{0, 0, 320, 240};
    CIFormat pixelFormat_ = kCIFormatARGB8;
    WeakRef<Object> ciFilterHolder_;
};
