#pragma once
// The render settings of a group layer or of the canvas (no layer): the render size the group
// composites at and the render interval. The quad-handle editor is not shown yet.

#include <mutex>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class Layer;

class LayerGroupController : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr layer: the canvas's controller.
    static Ref<LayerGroupController> initWithLayer(const Ref<Layer>& layer);

    bool showHandles() const { return false; }
    Ref<Object> canvasSpriteManager() const { return nullptr; }

    gfx::Size renderSize() const;
    double renderInterval() const;
    void _setRenderSize(gfx::Size size);
    void _setRenderInterval(double interval);
    void _sublayerSizePosChanged() {}

    void setControllerTabTitle(const std::string& title);
    std::string controllerTabTitle() const;
    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    // {"w", "h"}: the render size. Loading it resizes the group, or the canvas.
    Value createSnapshot();
    void loadSnapshot(const Value& snap);

protected:
    explicit LayerGroupController(const Ref<Layer>& layer) : layer_(layer), forCanvas_(!layer) {}

private:
    WeakRef<Layer> layer_;
    const bool forCanvas_;
    mutable std::mutex lock_;
    gfx::Size renderSize_;
    double renderInterval_ = 0;
    std::string tabTitle_;
};
