/*
 * Turns a layer group, or the main canvas, into the list of sub-layers that a group editor lays
 * out. Each call to sublayers() reads the live layers afresh and keeps nothing, so mode or quad
 * changes show up at the next layout. A target that cannot be edited gives nullopt, while an
 * editable one without usable layers gives an empty list.
 */
#include "app/outputs/editors/LayerQuadEditTarget.h"

#include "app/render/controllers/CompositeeController.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"

// The canvas choice is fixed here. If it were read from the weak reference later, a group that had
// been destroyed would look like the canvas instead of becoming uneditable.
LayerQuadEditTarget::LayerQuadEditTarget(const Ref<Layer>& group) : canvas_(!group), group_(group) {}

bool LayerQuadEditTarget::editable() const {
    if (canvas_) return bool(RenderContext::current());
    Ref<Layer> group = group_.lock();
    return group && group->groupFlag();
}

Ref<CompositeeQuad> LayerQuadEditTarget::quadInUse(Layer& layer) {
    const Ref<CompositeeController>& cc = layer.compController();
    if (!cc || !cc->compositee()) return nullptr;
    return cc->compositee()->glQuadFlag() ? cc->compQuadQuad() : cc->compQuadRect();
}

std::optional<std::vector<QuadEditTarget::Sublayer>> LayerQuadEditTarget::sublayers() const {
    if (!editable()) return std::nullopt;
    Ref<MutLockArray<Layer>> array;
    if (canvas_) {
        if (Ref<RenderContext> canvas = RenderContext::current()) array = canvas->layerArray();
    } else if (Ref<Layer> group = group_.lock()) {
        array = group->layerArray();
    }
    if (!array) return std::nullopt;
    std::vector<Sublayer> out;
    array->rdlock();
    // The copied references keep the layers alive once the lock is released.
    const auto layers = array->array();
    array->unlock();
    // Read outside the array's lock: the controllers take their own.
    for (const Ref<Layer>& layer : layers) {
        const auto name = layer ? layer->layerName() : std::nullopt;
        // Sprites are looked up by layer name, so a layer without one cannot be edited and is left
        // out.
        if (!name) continue;
        const Ref<CompositeeController>& cc = layer->compController();
        if (!cc || !cc->compositee()) continue;
        const bool quadMode = cc->compositee()->glQuadFlag();
        Ref<CompositeeQuad> quad = quadMode ? cc->compQuadQuad() : cc->compQuadRect();
        if (!quad) continue;
        out.push_back({*name, quadMode, quad, cc->compositee()->layerRect()});
    }
    return out;
}
