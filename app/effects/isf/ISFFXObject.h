#pragma once
// The video effect that runs one shader file over a layer's or the canvas's frame through an
// ISFHolder, mixing its result by the wet/dry amount. Its resource is the file's path and its
// name the file name without extension; the shader's inputs are the holder panel's controls.

#include "app/effects/core/VidFXObject.h"
#include "app/effects/isf/ISFHolder.h"

class ISFFXObject : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged with the path) without a path or context, below 1 x 1, or when the
    // holder cannot be made. A file that does not load gives an effect that passes frames on.
    static Ref<ISFFXObject> initWithFile(const std::string& path, const Ref<gl::Context>& context, gfx::Size size);

    std::string description() const override;
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Ref<VidFXObject> copyEffect() override;
    void setSize(gfx::Size size) override;
    bool matchesSnap(const Value& snap) const override;
    bool verySimilarToSnap(const Value& snap) const override;
    void setUIItemDescription(const std::string& description) override;

    const Ref<ISFHolder>& holder() const { return holder_; }
    Ref<UIBuilder> parameterPanel() const override { return holder_ ? holder_->uiBuilder() : nullptr; }
    uint64_t parameterGeneration() const override {
        const Ref<UIBuilder> panel = parameterPanel();
        return panel ? panel->changeGeneration() : 0;
    }

protected:
    ISFFXObject(const std::string& path, const Ref<gl::Context>& context) : path_(path), context_(context) {}
    bool init() override;
    void processFrame(KXFrame& frame, double a) override;

private:
    std::string path_;
    Ref<gl::Context> context_;
    Ref<ISFHolder> holder_;
};
