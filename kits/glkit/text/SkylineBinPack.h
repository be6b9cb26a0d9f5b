#pragma once
// A skyline rectangle packer: items go on the skyline level that wastes the least area below
// them (ties: the lower, then the leftmost), possibly turned a quarter turn.

#include <cstddef>
#include <vector>

class SkylineBinPack {
public:
    enum LevelChoiceHeuristic { LevelBottomLeft = 0, LevelMinWasteFit = 1 };
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };

    SkylineBinPack() = default;
    // Forgets every placement and offers an empty bin of that size.
    void Init(int binWidth, int binHeight);
    // A free place for width x height (or height x width when turned); width or height 0 when
    // it does not fit.
    Rect Insert(int width, int height, LevelChoiceHeuristic method);

    int binWidth() const { return binWidth_; }
    int binHeight() const { return binHeight_; }

private:
    struct Node {
        int x, y, width;
    };
    // The y an item of width w would sit at when its left edge is on node i; false when it
    // leaves the bin. wastedArea is the area between the skyline and the item's bottom.
    bool fits(size_t i, int w, int h, int& y, int& wastedArea) const;
    void addLevel(size_t i, const Rect& rect);

    int binWidth_ = 0;
    int binHeight_ = 0;
    std::vector<Node> skyLine_;
};
