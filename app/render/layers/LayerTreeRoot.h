#pragma once
// What a top-level layer asks of the tree it lives in (the canvas): the size it is placed in,
// and a word when its size or position changed. The root tells its layers when it takes them.

#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Geometry.h"

class Layer;

class LayerTreeRoot {
public:
    virtual ~LayerTreeRoot() = default;
    virtual gfx::Size size() const = 0;
    virtual void _sublayerSizePosChanged() = 0;
    // The top-level layers (nullptr for none).
    virtual Ref<MutLockArray<Layer>> topLevelLayers() const { return nullptr; }
};
