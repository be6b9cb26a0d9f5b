#pragma once
// "LUTMaskMixer": applies two cube LUTs (A and B) and mixes them by a mask. Its shader runs in
// an ISFHolder, so the shader's further inputs are the holder panel's controls: the "mask"
// image is a video input that takes a tap (without one, the frame itself is the mask), and
// the mask can be inverted. The LUT sizes are set by the effect and get no control.

#include "app/effects/isf/ISFHolder.h"
#include "app/effects/luts/KXLUT.h"

class KXLUTMaskMixer : public KXLUTEffect {
    friend struct ::ObjectFactory;

public:
    static Ref<KXLUTMaskMixer> initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size);
    Ref<VidFXObject> copyEffect() override;
    // The base keys and the LUT choices, plus "lutHolder": the holder panel's snapshot.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setUIItemDescription(const std::string& description) override;
    void prepareToBeDeleted() override;

    const Ref<ISFHolder>& lutHolder() const { return lutHolder_; }
    Ref<UIBuilder> parameterPanel() const override { return lutHolder_ ? lutHolder_->uiBuilder() : nullptr; }
    uint64_t parameterGeneration() const override {
        const Ref<UIBuilder> panel = parameterPanel();
        return KXLUTEffect::parameterGeneration() + (panel ? panel->changeGeneration() : 0);
    }

protected:
    explicit KXLUTMaskMixer(const Ref<gl::Context>& context)
        : KXLUTEffect(context, 2, "LUTMaskMixer", "3DLUTMaskMixer") {}
    bool makeRenderer() override;
    void processFrame(KXFrame& frame, double a) override;

private:
    Ref<ISFHolder> lutHolder_;
};
