#pragma once
// Where the layer that owns a tap stands in the layer tree: its pre-order index orders the
// taps, its depth indents them in menus. The layer gives it to its taps when it makes them.

#include <cstdint>

class TapLayerPlaceProtocol {
public:
    virtual ~TapLayerPlaceProtocol() = default;
    virtual int32_t layerIndex() const = 0;
    virtual int32_t layerDepth() const = 0;
};
