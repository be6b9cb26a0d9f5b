#pragma once
// "Crop and Resize": narrows the frame's image to a rectangle without rendering, so the next
// effect and the compositor use only that part of the texture, at the rectangle's size. The
// rectangle is a rectangle element sized to the effect (so it follows the frame size), shown
// in the effect's view with its edge sliders and edited in pixels of that size; it is placed
// within the input's own source rectangle.

#include "app/effects/core/VidFXObject.h"

class RectangleElement;

class VidFXObjectCrop : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged) without a context or below 1 x 1.
    static Ref<VidFXObjectCrop> initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size);

    std::string description() const override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Ref<VidFXObject> copyEffect() override;

    void prepareToBeDeleted() override;
    void setSize(gfx::Size size) override;
    void setUIItemDescription(const std::string& description) override;
    uint64_t parameterGeneration() const override;

    // The element's rectangle in pixels of the effect's size.
    gfx::Rect rectInPixels() const;
    void setRectInPixels(gfx::Rect rect);
    const Ref<RectangleElement>& rectElement() const { return rect_; }

    // The source rectangle that the crop r (in pixels of the input's source size) gives on a
    // buffer whose source rectangle is src: integral, at least 1 x 1, inside src, measured from
    // the other edge of src on a flipped buffer.
    static gfx::Rect croppedSourceRect(gfx::Rect r, gfx::Rect src, bool flipped);

protected:
    explicit VidFXObjectCrop(const Ref<gl::Context>& context) : context_(context) {}
    bool init() override;
    void processFrame(KXFrame& frame, double a) override;

private:
    Ref<gl::Context> context_;
    Ref<RectangleElement> rect_;
};
