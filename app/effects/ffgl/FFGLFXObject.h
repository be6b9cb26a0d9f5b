#pragma once
// The video effect that runs one FFGL effect plug-in over a layer's or the canvas's frame
// through an FFGLHolder, mixing its result by the wet/dry amount. Its resource is the plug-in's
// path and its name the plug-in's display name; the plug-in's parameters are the holder
// panel's controls.

#include "app/effects/core/VidFXObject.h"
#include "app/effects/ffgl/FFGLHolder.h"

class FFGLFXObject : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged) without a path or context, below 1 x 1, or when the holder cannot be
    // made. A plug-in that does not load gives an effect that passes frames on.
    static Ref<FFGLFXObject> initWithFile(const std::string& path, const Ref<gl::Context>& context, gfx::Size size);

    std::string description() const override;
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Ref<VidFXObject> copyEffect() override;
    void setSize(gfx::Size size) override;
    bool matchesSnap(const Value& snap) const override;
    bool verySimilarToSnap(const Value& snap) const override;
    void setUIItemDescription(const std::string& description) override;
    bool wants2DTex() const override { return deleted() || !holder_ || holder_->wants2DTex(); }
    bool wantsIOSurface() const override { return deleted() || !holder_ || holder_->wantsIOSurface(); }
    bool choosesInputTexture() const override { return true; }

    const Ref<FFGLHolder>& holder() const { return holder_; }
    Ref<UIBuilder> parameterPanel() const override { return holder_ ? holder_->uiBuilder() : nullptr; }
    uint64_t parameterGeneration() const override {
        const Ref<UIBuilder> panel = parameterPanel();
        return panel ? panel->changeGeneration() : 0;
    }

protected:
    FFGLFXObject(const std::string& path, const Ref<gl::Context>& context, gfx::Size size)
        : path_(path), context_(context) {
        setSizeValue(size);
    }
    bool init() override;
    void processFrame(KXFrame& frame, double a) override;

private:
    std::string path_;
    Ref<gl::Context> context_;
    Ref<FFGLHolder> holder_;
};
