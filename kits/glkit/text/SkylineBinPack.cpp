/*
 * Places rectangles in a fixed bin by keeping only the outline of the filled part, as nodes of
 * left edge, height and width. Insert tries the item on each node, upright and, unless it is
 * square, turned; fits judges each try and addLevel raises the outline at the best one. The nodes
 * run left to right without gaps over the bin's whole width, and both helpers rely on it. Init
 * must come first, since an outline without nodes takes nothing.
 */
#include "kits/glkit/text/SkylineBinPack.h"

#include <algorithm>
#include <climits>

void SkylineBinPack::Init(int binWidth, int binHeight) {
    binWidth_ = std::max(binWidth, 0);
    binHeight_ = std::max(binHeight, 0);
    skyLine_.clear();
    if (binWidth_ > 0) skyLine_.push_back({0, 0, binWidth_});
}

bool SkylineBinPack::fits(size_t i, int w, int h, int& y, int& wastedArea) const {
    const int x = skyLine_[i].x;
    if (x + w > binWidth_) return false;
    int remaining = w;
    y = skyLine_[i].y;
    for (size_t j = i; remaining > 0; ++j) {
        if (j >= skyLine_.size()) return false;
        y = std::max(y, skyLine_[j].y);
        if (y + h > binHeight_) return false;
        remaining -= skyLine_[j].width;
    }
    // Only the part of the last node that lies under the item counts. With w 5 over a node of
    // width 3 at y 2 and one of width 4 at y 0, y is 2 and the waste 3*0 + 2*2 = 4.
    wastedArea = 0;
    remaining = w;
    for (size_t j = i; remaining > 0; ++j) {
        const int span = std::min(remaining, skyLine_[j].width);
        wastedArea += span * (y - skyLine_[j].y);
        remaining -= span;
    }
    return true;
}

void SkylineBinPack::addLevel(size_t i, const Rect& rect) {
    skyLine_.insert(skyLine_.begin() + long(i), Node{rect.x, rect.y + rect.height, rect.width});
    // Cuts away what the new node covers, so the outline stays gapless: a 4 x 3 item on {0, 0, 10}
    // leaves {0, 3, 4} and {4, 0, 6}.
    for (size_t j = i + 1; j < skyLine_.size();) {
        Node& prev = skyLine_[j - 1];
        Node& node = skyLine_[j];
        if (node.x >= prev.x + prev.width) break;
        const int shrink = prev.x + prev.width - node.x;
        node.x += shrink;
        node.width -= shrink;
        if (node.width > 0) break;
        skyLine_.erase(skyLine_.begin() + long(j));
    }
    // j stays put after a merge, so three equal levels in a row become one node.
    for (size_t j = 0; j + 1 < skyLine_.size();) {
        if (skyLine_[j].y == skyLine_[j + 1].y) {
            skyLine_[j].width += skyLine_[j + 1].width;
            skyLine_.erase(skyLine_.begin() + long(j) + 1);
        } else {
            ++j;
        }
    }
}

SkylineBinPack::Rect SkylineBinPack::Insert(int width, int height, LevelChoiceHeuristic method) {
    Rect best;
    if (width <= 0 || height <= 0) return best;
    size_t bestIndex = 0;
    int bestWaste = INT_MAX, bestTop = INT_MAX, bestX = INT_MAX;
    bool found = false;
    for (size_t i = 0; i < skyLine_.size(); ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            const int w = turn ? height : width;
            const int h = turn ? width : height;
            if (turn && w == h) continue;
            int y = 0, waste = 0;
            if (!fits(i, w, h, y, waste)) continue;
            const int top = y + h;
            const int x = skyLine_[i].x;
            bool better;
            if (method == LevelMinWasteFit)
                better = waste < bestWaste || (waste == bestWaste && (top < bestTop || (top == bestTop && x < bestX)));
            else
                better = top < bestTop || (top == bestTop && x < bestX);
            if (!found || better) {
                found = true;
                bestWaste = waste;
                bestTop = top;
                bestX = x;
                bestIndex = i;
                best = Rect{x, y, w, h};
            }
        }
    }
    if (!found) return Rect{};
    addLevel(bestIndex, best);
    return best;
}
