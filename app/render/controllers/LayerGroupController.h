#pragma once
// The render settings of a group layer or of the canvas (no layer): the render size the group
// composites at and the render interval. The quad-handle editor is not shown yet.

#include <functional>
#include <mutex>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class LayerGroupController : public Object {
    friend struct ::ObjectFactory;

public:
    // setSize resizes what the controller belongs to (the group layer, or the canvas) when a
    // snapshot is loaded; its owner makes it.
    static Ref<LayerGroupController> initWithSizeSetter(std::function<void(gfx::Size)> setSize);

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
    explicit LayerGroupController(std::function<void(gfx::Size)> setSize) : setSize_(std::move(setSize)) {}

private:
    const std::function<void(gfx::Size)> setSize_;
    mutable std::mutex lock_;
    gfx::Size renderSize_;
    double renderInterval_ = 0;
    std::string tabTitle_;
};
