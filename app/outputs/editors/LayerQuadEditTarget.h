#pragma once
// The sub-layers of a group layer, or of the main canvas, as a group editor edits them: each
// named layer with a composition controller, its mode and the quad of that mode.

#include "app/outputs/editors/QuadEditTarget.h"
#include "platform/foundation/Object.h"

class Layer;

class LayerQuadEditTarget : public QuadEditTarget {
public:
    // No group: the main canvas's top-level layers.
    explicit LayerQuadEditTarget(const Ref<Layer>& group);
    bool editable() const override;
    std::optional<std::vector<Sublayer>> sublayers() const override;

    // The quad a layer lands on (its free quad in quad mode, else its rectangle-mode quad).
    static Ref<CompositeeQuad> quadInUse(Layer& layer);

private:
    const bool canvas_;
    WeakRef<Layer> group_;
};
