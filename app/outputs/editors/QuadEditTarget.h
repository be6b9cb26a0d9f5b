#pragma once
// What a group editor edits: the direct sub-layers of one layer group or of the canvas, each
// with its name, whether it lands on its free corner-pin quad or on its rectangle, the quad
// that holds the corners it is edited through, and its rectangle.

#include <optional>
#include <string>
#include <vector>

#include "app/render/quads/CompositeeQuad.h"

class QuadEditTarget {
public:
    struct Sublayer {
        std::string name;
        bool quadMode = true;
        Ref<CompositeeQuad> quad;  // the free quad in quad mode, the rectangle-mode quad else
        gfx::Rect layerRect;
    };
    virtual ~QuadEditTarget() = default;
    // False when the edited layer is not a group: nothing is laid out or edited.
    virtual bool editable() const = 0;
    // First to last, read in one pass under the layer array's lock; nullopt without one.
    virtual std::optional<std::vector<Sublayer>> sublayers() const = 0;

    std::optional<Sublayer> sublayerNamed(const std::string& name) const {
        if (auto all = sublayers())
            for (auto& s : *all)
                if (s.name == name) return s;
        return std::nullopt;
    }
};
