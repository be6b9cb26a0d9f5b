#pragma once
// What a composition tab tells the layer it belongs to.

class CompositeeControllerDelegate {
public:
    virtual ~CompositeeControllerDelegate() = default;
    virtual void opacityChanged(double opacity) = 0;
    virtual void compModeChanged() = 0;
    // A corner-pin quad moved the layer's corners or rectangle.
    virtual void compositeeSizePosChanged() {}
};
