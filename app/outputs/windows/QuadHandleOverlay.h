#pragma once
// Draws a group editor's sprites over a composited frame while its handles are shown: for each
// visible input that has sprites (by layer name) the quad under the pointer filled, the outline,
// and the four corner handles (inspected corners in their own colour, each drawn at the
// editor's drawn size and inside the frame); then the editor's rubber band and resize handles. Inputs are given top first and drawn bottom first, so a higher
// layer's handles lie over a lower one's. Runs on the rendering thread in the frame's GL
// context, in the frame's coordinates (the editor's sprite coordinates).

#include <array>
#include <string>
#include <vector>

#include "app/outputs/editors/LayerGroupSpriteManager.h"

namespace quadoverlay {
struct Input {
    std::string layerName;
    bool visible = false;
    std::array<bool, 4> inspected{};  // handles 1..4: bottom-left, bottom-right, top-right, top-left
};

// Nothing (and no GL state touched) without a manager. Leaves blending and the vertex array
// on for whatever the scene draws next.
void drawQuadUI(const LayerGroupSpriteManager* manager, const std::vector<Input>& inputs);
// The rubber band (white at half alpha) and the four resize handles.
void drawResizeHandles(const LayerGroupSpriteManager& manager);
// The inspected state of a layer's corners, from its quad.
std::array<bool, 4> inspectedCorners(const Ref<CompositeeQuad>& quad);
}  // namespace quadoverlay
