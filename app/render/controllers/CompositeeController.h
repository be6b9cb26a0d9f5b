#pragma once
// A layer's composition tab: opacity, visibility, GL blend pair, crop, sizing mode and corner
// pins of the layer's Compositee, and the layer rectangle on its parent (the layer's size
// placed in the parent's size by the sizing mode: 0 fit, 1 fill, 2 stretch, 3 copy).

#include <array>
#include <mutex>
#include <string>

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

    // From the layer.
    void setLastCanvasSize(gfx::Size size);
    void setLayerSize(gfx::Size size);
    void setCleanApertureSettings(const gfx::Rect& rect);
    void parentLayerChanged() {}
    void setPosMarksNeedUpdating() {}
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
    std::string tabTitle_;
};
