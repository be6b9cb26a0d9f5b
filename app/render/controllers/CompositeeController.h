#pragma once
// A layer's composition tab: opacity, visibility, GL blend pair, crop, sizing mode and corner
// pins of the layer's Compositee, and the layer rectangle on its parent: the layer's size, less
// the clean-aperture insets and cropped, placed in the parent's size by the sizing mode (0 fit,
// 1 fill, 2 stretch, 3 copy), scaled by the size multiplier and moved by the position mode (0
// offscreen, 1 centre, 2 onscreen) and the normalised position.
// The editable corner-pin quads (the free quad and the rectangle-mode quad) are not here yet:
// the corner pins are set directly with setQuadVertices.

#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "app/render/compositing/Compositee.h"
#include "app/render/controllers/CompositeeControllerDelegate.h"

class Layer;

class CompositeeController : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<CompositeeController> initWithLayer(const Ref<Layer>& layer);

    const Ref<Compositee>& compositee() const { return compositee_; }
    void setBehaveAsLayer(bool flag) { behaveAsLayer_ = flag; }
    bool behaveAsLayer() const { return behaveAsLayer_; }
    void setDelegate(const Ref<CompositeeControllerDelegate>& delegate);

    // Composition settings.
    void setOpacity(double opacity);
    void setVisible(bool visible);
    // "OpenGL- Add" (770, 1) or "OpenGL- Over" (770, 771); false for another name.
    bool selectGLBlendModeNamed(const std::string& name);
    void setGlCompFlag(bool flag);
    void setCropRect(const gfx::Rect& crop);
    void setSizeMode(int64_t mode);
    // Corner pins in the parent's pixels; the quad is used while useQuad is on.
    void setQuadVertices(const std::array<float, 8>& vertices);
    void setUseQuad(bool useQuad);

    // Position and size: non-finite values are refused, the position is kept in 0...1 and the
    // multiplier must not be negative.
    void setPosition(gfx::Point position);
    gfx::Point position() const;
    void setPosMode(int64_t mode);
    int64_t posMode() const;
    void setSizeMultiplier(gfx::Size multiplier);
    gfx::Size sizeMultiplier() const;
    // The pixel origins the x and y position sliders span (min, max) for the current size.
    std::pair<double, double> xPosRange() const;
    std::pair<double, double> yPosRange() const;
    // Derives multiplier and position from a rectangle dragged in an editor, in the parent's
    // pixels; refused when it is not finite or nothing is there to fit.
    void setLayerRectFromQuad(const gfx::Rect& rect);

    // From the layer.
    void setLastCanvasSize(gfx::Size size);
    void setLayerSize(gfx::Size size);
    void setCleanApertureSettings(const gfx::Rect& rect);
    void parentLayerChanged();
    void setPosMarksNeedUpdating();
    // Keeps the previous rectangle when the parent or the cropped source has no area.
    void calculateLayerRect();

    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    void setControllerTabTitle(const std::string& title);
    std::string controllerTabTitle() const;
    Value createSnapshot();
    void loadSnapshot(const Value& snap);
    void prepareToBeDeleted() override;

protected:
    explicit CompositeeController(const Ref<Layer>& layer);

private:
    WeakRef<Layer> layer_;
    Ref<Compositee> compositee_;
    bool behaveAsLayer_ = false;
    mutable std::mutex lock_;
    WeakRef<CompositeeControllerDelegate> delegate_;
    gfx::Size lastCanvasSize_;
    gfx::Size layerSize_;
    gfx::Size sizeMultiplier_{1, 1};
    int64_t posMode_ = 0;
    gfx::Point position_{0.5, 0.5};
    bool posMarksNeedUpdating_ = true;
    std::pair<double, double> xRange_{0, 0}, yRange_{0, 0};
    std::string tabTitle_;
};
