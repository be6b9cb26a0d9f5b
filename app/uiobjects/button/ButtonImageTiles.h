#pragma once
// What an image-tile button draws from: one strip for every look (useThisImageTile) or a tile
// dictionary with a strip per look (useThisImageTileDict), and the size of one tile. A strip
// holds three tiles side by side: off, transition (while pressed), on (a toggle that is on).
// Without either the button keeps its plain look. Any thread.

#include <mutex>
#include <string>

#include "app/uiobjects/button/ButtonImageTileDict.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/Image.h"

class ButtonImageTiles {
public:
    // The strip and tile size a view draws.
    struct Shown {
        Ref<ui::Image> strip;
        gfx::Size tileSize;
        explicit operator bool() const { return strip != nullptr; }
    };

    // A nullptr image or dictionary, or an empty tile size, removes the tiles.
    void useThisImageTile(const Ref<ui::Image>& image, gfx::Size tileSize);
    void useThisImageTileDict(const Ref<ButtonImageTileDict>& dict, gfx::Size tileSize);

    // The strip for the look (the single strip when one was given), or an empty Shown.
    Shown shown(bool selected, bool sync) const;
    Ref<ButtonImageTileDict> imageTileDict() const;
    gfx::Size tileSize() const;

private:
    mutable std::mutex lock_;
    Ref<ui::Image> image_;
    Ref<ButtonImageTileDict> dict_;
    gfx::Size tileSize_;
};
