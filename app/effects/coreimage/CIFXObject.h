#pragma once
// The video effect that runs one image filter through a CIFilterHolder. Its resource is the
// filter's name and its name the filter's display name. While effects of the image-filter and
// composition layers are disabled (warning type 2 at creation) it hosts no filter, shows a
// warning panel, passes frames on unchanged and keeps the last snapshot it was given for saving.

#include "app/effects/core/VidFXObject.h"
#include "app/effects/coreimage/CIFilterHolder.h"

class CIFXObject : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged) for no filter, no context, a size below 1 x 1 or a host that cannot be
    // made.
    static Ref<CIFXObject> initWithCIFilter(const Ref<CIFilter>& filter, const Ref<gl::Context>& context,
                                            gfx::Size size);

    std::string description() const override;
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Ref<VidFXObject> copyEffect() override;
    void setSize(gfx::Size size) override;
    bool matchesSnap(const Value& snap) const override;
    bool verySimilarToSnap(const Value& snap) const override;
    void setUIItemDescription(const std::string& description) override;
    bool usesCIQC() const override { return true; }

    const Ref<CIFilterHolder>& filterHolder() const { return filterHolder_; }
    Ref<UIBuilder> parameterPanel() const override { return filterHolder_ ? filterHolder_->uiBuilder() : nullptr; }
    uint64_t parameterGeneration() const override {
        const Ref<UIBuilder> panel = parameterPanel();
        return panel ? panel->changeGeneration() : 0;
    }

    bool disabled() const { return !filterHolder_; }

protected:
    CIFXObject(const Ref<CIFilter>& filter, const Ref<gl::Context>& context) : filter_(filter), context_(context) {}
    bool init() override;
    void processFrame(KXFrame& frame, double a) override;

private:
    Ref<CIFilter> filter_;  // until init hands it to the host
    Ref<gl::Context> context_;
    Ref<CIFilterHolder> filterHolder_;
    std::mutex warningSnapLock_;
    Value warningSnap_;
};
