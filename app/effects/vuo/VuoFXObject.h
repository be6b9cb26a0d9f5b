#pragma once
// The video effect that runs one Vuo image-filter composition over a layer's or the canvas's
// frame through a VuoCompHolder, mixing its result by the wet/dry amount. Its resource is the
// composition's path and its name the file name without extension.

#include "app/effects/core/VidFXObject.h"
#include "app/effects/vuo/VuoCompHolder.h"

class VuoFXObject : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged with the path) without a path, below 1 x 1, or without a holder.
    static Ref<VuoFXObject> initWithFile(const std::string& path, gfx::Size size);

    std::string description() const override;
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Ref<VidFXObject> copyEffect() override;
    void setSize(gfx::Size size) override;
    bool matchesSnap(const Value& snap) const override;
    bool verySimilarToSnap(const Value& snap) const override;
    void setUIItemDescription(const std::string& description) override;
    bool wants2DTex() const override { return true; }
    bool wantsIOSurface() const override { return false; }

    const Ref<VuoCompHolder>& holder() const { return holder_; }
    Ref<UIBuilder> parameterPanel() const override { return holder_ ? holder_->uiBuilder() : nullptr; }
    uint64_t parameterGeneration() const override {
        const Ref<UIBuilder> panel = parameterPanel();
        return panel ? panel->changeGeneration() : 0;
    }

protected:
    VuoFXObject(const std::string& path, gfx::Size size) : path_(path) { setSizeValue(size); }
    bool init() override;
    void processFrame(KXFrame& frame, double a) override;

private:
    std::string path_;
    Ref<VuoCompHolder> holder_;
};
