/*
 * Turns mouse events on a builder's grid into a selection and into new item frames, which go
 * straight back to the builder. A press picks the gesture and stores its starting state, each drag
 * computes its result from that state, and release ends it. Moves and resizes both finish in grow,
 * which shifts the content and enlarges the grid when a frame crosses an edge. The growth is then
 * added to the stored press state, so that later drags still measure from the same place in the
 * content.
 */
#include "app/effects/views/UIBuilderGridEditor.h"

#include <algorithm>
#include <cmath>

namespace {
// An all-zero frame stands for an item not on the grid yet; hit tests, the selection box and the
// rubber band pass over it.
bool placed(const gfx::Rect& r) { return !(r == gfx::Rect()); }

gfx::Rect inPoints(const gfx::Rect& cells, double cell) {
    return gfx::Rect(cells.x() * cell, cells.y() * cell, cells.width() * cell, cells.height() * cell);
}

gfx::Rect moved(const gfx::Rect& r, double dx, double dy) {
    return gfx::Rect(r.x() + dx, r.y() + dy, r.width(), r.height());
}

// Where a corner sits (x, y down) and the corner opposite it.
gfx::Point cornerOf(const gfx::Rect& r, UIBuilderGridEditor::Handle handle, bool opposite) {
    using H = UIBuilderGridEditor::Handle;
    // The corner is taken as two flags so that flipping both gives the diagonal one: TopLeft with
    // opposite set ends at (maxX, maxY), the bottom right, as y runs down here.
    bool left = handle == H::TopLeft || handle == H::BottomLeft;
    bool top = handle == H::TopLeft || handle == H::TopRight;
    if (opposite) left = !left, top = !top;
    return {left ? r.minX() : r.maxX(), top ? r.minY() : r.maxY()};
}
}  // namespace

// Each axis is raised on its own: a grid set to 4 by 2 whose items need 3 by 5 is laid out as 4 by
// 5. The 1.0 keeps an empty grid from having no cells, which would give a zero divisor for the
// cell size.
gfx::Size UIBuilderGridEditor::gridOf(const UIBuilder& builder) {
    const gfx::Size set = builder.gridSize(), needed = builder.calculateMinGridSize();
    return {std::max({set.width, needed.width, 1.0}), std::max({set.height, needed.height, 1.0})};
}

// Forgets selected keys the builder no longer has. With the builder gone the key list is empty, so
// the whole selection goes.
void UIBuilderGridEditor::pruneSelection() {
    Ref<UIBuilder> b = builder();
    const std::vector<std::string> keys = b ? b->keys() : std::vector<std::string>{};
    std::erase_if(selection_,
                  [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) == keys.end(); });
}

// Filters a copy and leaves selection_ alone, which may hold keys of deleted items until the next
// press prunes it.
std::vector<std::string> UIBuilderGridEditor::selection() const {
    Ref<UIBuilder> b = builder();
    std::vector<std::string> shown;
    if (!b) return shown;
    const std::vector<std::string> keys = b->keys();
    for (const std::string& key : selection_)
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) shown.push_back(key);
    return shown;
}

bool UIBuilderGridEditor::isSelected(const std::string& key) const {
    return std::find(selection_.begin(), selection_.end(), key) != selection_.end();
}

void UIBuilderGridEditor::setSelectedKey(const std::string& key) {
    selection_.clear();
    if (!key.empty()) selection_.push_back(key);
}

// Refusing a key that is already in keeps the list free of repeats and leaves the key at its first
// position.
bool UIBuilderGridEditor::selectKeyToo(const std::string& key) {
    if (key.empty() || isSelected(key)) return false;
    selection_.push_back(key);
    return true;
}

bool UIBuilderGridEditor::deselectKey(const std::string& key) { return std::erase(selection_, key) > 0; }

// Adding through selectKeyToo skips empty and repeated keys in the list.
void UIBuilderGridEditor::selectKeys(const std::vector<std::string>& keys) {
    selection_.clear();
    for (const std::string& key : keys) selectKeyToo(key);
}

void UIBuilderGridEditor::deselectAll() {
    selection_.clear();
    selectionOnPress_.clear();
}

// With no builder the answer is the empty key, the same as for a point over no item.
std::string UIBuilderGridEditor::keyAtPoint(gfx::Point p, double cell, Among among) const {
    Ref<UIBuilder> b = builder();
    if (!b) return {};
    for (const std::string& key : b->keys()) {
        if (among == Among::Selected && !isSelected(key)) continue;
        if (among == Among::Deselected && isSelected(key)) continue;
        const gfx::Rect frame = b->gridFrameForKey(key);
        if (placed(frame) && inPoints(frame, cell).containsPoint(p)) return key;
    }
    return {};
}

gfx::Rect UIBuilderGridEditor::selectionBox() const {
    Ref<UIBuilder> b = builder();
    gfx::Rect box;
    if (!b) return box;
    for (const std::string& key : selection())
        if (const gfx::Rect f = b->gridFrameForKey(key); placed(f)) box = box.unionWith(f);
    return box;
}

std::optional<gfx::Rect> UIBuilderGridEditor::handleRect(Handle handle, double cell) const {
    if (selection().size() != 1) return std::nullopt;
    const gfx::Rect box = selectionBox();
    if (!placed(box)) return std::nullopt;
    const gfx::Point c = cornerOf(inPoints(box, cell), handle, false);
    // The square is centred on the corner: for a corner at (40, 20) and a side of 8 it runs from
    // (36, 16) to (44, 24), half of it outside the item.
    return gfx::Rect(c.x - kHandleSide / 2, c.y - kHandleSide / 2, kHandleSide, kHandleSide);
}

// Tests in a fixed order: right button, resize handles, selection box, unselected items, empty
// ground. The frames, band and pointer shift of an earlier gesture are dropped first, so a press
// that follows a lost release does not inherit them.
UIBuilderGridEditor::Press UIBuilderGridEditor::press(gfx::Point p, double cell, bool shift, bool right,
                                                      int clickCount) {
    Press result;
    pruneSelection();
    gesture_ = Gesture::None;
    band_ = {};
    started_.clear();
    pointerShift_ = {};
    lastCells_.reset();
    // Written as !(cell > 0) so that a NaN is turned away along with zero and negative sizes,
    // before the divisions below.
    if (!builder() || !(cell > 0)) return result;
    if (right) {
        gesture_ = result.gesture = Gesture::ContextMenu;
        return result;
    }
    pressPoint_ = p;
    pressCells_ = {p.x / cell, p.y / cell};
    shiftOnPress_ = shift;
    // Copies the frames as they are at the press. moveTo offsets these copies rather than the
    // current frames, so rounding does not add up over a long drag.
    const auto startMove = [&] {
        Ref<UIBuilder> b = builder();
        for (const std::string& key : selection_) started_[key] = b->gridFrameForKey(key);
        gesture_ = result.gesture = Gesture::Move;
    };
    // Unselected items are tried first, so where a selected and an unselected item overlap the
    // click adds instead of removing. False means empty ground, where the caller may go on to a
    // rubber band.
    const auto shiftClick = [&] {
        if (const std::string d = keyAtPoint(p, cell, Among::Deselected); !d.empty())
            selectKeyToo(d);
        else if (const std::string s = keyAtPoint(p, cell, Among::Selected); !s.empty())
            deselectKey(s);
        else
            return false;
        return true;
    };
    // The handles lie above the box, the box above the items.
    for (Handle h : {Handle::TopLeft, Handle::TopRight, Handle::BottomLeft, Handle::BottomRight})
        if (const auto square = handleRect(h, cell); square && square->containsPoint(p)) {
            // A handle exists for a single selected item and pruneSelection has already run, so
            // front() is the item the handle belongs to.
            resized_ = selection_.front();
            fixedCorner_ = cornerOf(builder()->gridFrameForKey(resized_), h, true);
            gesture_ = result.gesture = Gesture::Resize;
            return result;
        }
    // The box also covers the gaps between selected items, so a press in a gap moves them all, and
    // an unselected item inside the box is not picked without shift.
    if (placed(selectionBox()) && inPoints(selectionBox(), cell).containsPoint(p)) {
        // Shift inside the box toggles the item under the pointer and starts no gesture, even when
        // it hits a gap.
        if (shift) {
            shiftClick();
            return result;
        }
        if (clickCount >= 2) result.doubleClicked = keyAtPoint(p, cell, Among::Selected);
        startMove();
        return result;
    }
    if (shift && shiftClick()) return result;
    if (!shift) {
        if (const std::string d = keyAtPoint(p, cell, Among::Deselected); !d.empty()) {
            // One press selects and starts moving.
            setSelectedKey(d);
            startMove();
            return result;
        }
        selection_.clear();
    }
    // A shift band adds its hits to this copy on every drag, so an item the band leaves again is
    // dropped while the earlier selection stays.
    selectionOnPress_ = shift ? selection_ : std::vector<std::string>{};
    gesture_ = result.gesture = Gesture::RubberBand;
    return result;
}

UIBuilderGridEditor::Growth UIBuilderGridEditor::drag(gfx::Point p, double cell) {
    Ref<UIBuilder> b = builder();
    if (!b || !(cell > 0)) return {};
    // The shift is zero until pointerRelaid sets it; it brings the reading back in line with the
    // content after a new layout.
    const gfx::Point cells{p.x / cell + pointerShift_.x, p.y / cell + pointerShift_.y};
    switch (gesture_) {
        case Gesture::Move:
        case Gesture::Resize: {
            const Growth growth = gesture_ == Gesture::Move ? moveTo(cells) : resizeTo(cells);
            // The content moved by the growth; the pointer sits that much further in.
            lastCells_ = {cells.x + growth.left, cells.y + growth.top};
            return growth;
        }
        case Gesture::RubberBand: {
            // The 1 by 1 squares give the band an area even while the pointer is still at the
            // press point.
            band_ = gfx::Rect(pressPoint_.x, pressPoint_.y, 1, 1).unionWith(gfx::Rect(p.x, p.y, 1, 1));
            std::vector<std::string> hits;
            for (const std::string& key : b->keys())
                if (const gfx::Rect f = b->gridFrameForKey(key); placed(f) && inPoints(f, cell).intersects(band_))
                    hits.push_back(key);
            if (shiftOnPress_) {
                selection_ = selectionOnPress_;
                for (const std::string& key : hits) selectKeyToo(key);
            } else {
                selection_ = hits;
            }
            return {};
        }
        case Gesture::None:
        case Gesture::ContextMenu: return {};
    }
    return {};
}

// Finds the offset that makes the pointer read the cell where the last drag left it. With 10-point
// cells, a drag to x = -10 that grows the grid by 1 on the left stores -1 + 1 = 0; if the pointer
// still reads -1 afterwards, the shift becomes 1 and the same spot gives 0 again.
void UIBuilderGridEditor::pointerRelaid(gfx::Point p, double cell) {
    if ((gesture_ != Gesture::Move && gesture_ != Gesture::Resize) || !lastCells_ || !(cell > 0)) return;
    pointerShift_ = {lastCells_->x - p.x / cell, lastCells_->y - p.y / cell};
}

// The selection outlives the gesture. Drags that arrive before the next press find Gesture::None
// and do nothing.
void UIBuilderGridEditor::release() {
    gesture_ = Gesture::None;
    lastCells_.reset();
    band_ = {};
    started_.clear();
    resized_.clear();
}

// `frames` holds the wanted frames of the dragged items, which may be negative. For one at x = -2,
// 3 cells wide, on a grid 4 wide, left is 2: the other items move 2 to the right, the dragged one
// lands at 0, and the grid becomes 6 wide.
UIBuilderGridEditor::Growth UIBuilderGridEditor::grow(UIBuilder& b, std::map<std::string, gfx::Rect>& frames) {
    double left = 0, top = 0;
    for (const auto& [key, f] : frames) {
        left = std::max(left, -f.x());
        top = std::max(top, -f.y());
    }
    // Read before any frame is written, because the size the items need is part of it and the
    // comparison at the end is with the old grid.
    const gfx::Size grid = gridOf(b);
    if (left > 0 || top > 0) {
        // Only items outside `frames` are shifted here; the dragged ones are shifted in the map
        // and written in the loop below, so none moves twice.
        for (const std::string& key : b.keys())
            if (!frames.count(key))
                if (const gfx::Rect f = b.gridFrameForKey(key); placed(f))
                    b.setGridFrameForKey(moved(f, left, top), key);
        for (auto& [key, f] : frames) f = moved(f, left, top);
    }
    double width = grid.width + left, height = grid.height + top;
    for (const auto& [key, f] : frames) {
        width = std::max(width, f.maxX());
        height = std::max(height, f.maxY());
        b.setGridFrameForKey(f, key);
    }
    if (width > grid.width || height > grid.height) b.setGridSize({width, height});
    return {left, top};
}

UIBuilderGridEditor::Growth UIBuilderGridEditor::moveTo(gfx::Point cells) {
    Ref<UIBuilder> b = builder();
    // The total distance is rounded, not each step: a press at 1.3 cells and a pointer at 2.7 give
    // 1.4, a move of one cell.
    const double dx = std::round(cells.x - pressCells_.x), dy = std::round(cells.y - pressCells_.y);
    std::map<std::string, gfx::Rect> frames;
    for (const auto& [key, f] : started_) frames[key] = moved(f, dx, dy);
    const Growth growth = grow(*b, frames);
    // The shifted content: the press and the frames it started from move with it.
    for (auto& [key, f] : started_) f = moved(f, growth.left, growth.top);
    pressCells_ = {pressCells_.x + growth.left, pressCells_.y + growth.top};
    return growth;
}

UIBuilderGridEditor::Growth UIBuilderGridEditor::resizeTo(gfx::Point cells) {
    Ref<UIBuilder> b = builder();
    const gfx::Point g{std::round(cells.x), std::round(cells.y)};
    const gfx::Point& c = fixedCorner_;
    // With the pointer in line with the fixed corner the item would have no width or no height, so
    // it keeps its last frame.
    if (resized_.empty() || g.x == c.x || g.y == c.y) return {};
    // The pointer may cross the fixed corner: with the corner at (4, 4) and the pointer at (1, 6)
    // the frame is 3 by 2 at (1, 4).
    const gfx::Rect frame(std::min(c.x, g.x), std::min(c.y, g.y), std::abs(g.x - c.x), std::abs(g.y - c.y));
    // The minimum holds in either orientation.
    const gfx::Size minimum = b->minGridSizeForKey(resized_);
    // Comparing long side with long side lets a minimum of 3 by 1 accept 1 by 3, while 2 by 2 is
    // refused because its long side is below 3.
    const double longSide = std::max(frame.width(), frame.height()),
                 shortSide = std::min(frame.width(), frame.height());
    if (longSide < std::max(minimum.width, minimum.height) || shortSide < std::min(minimum.width, minimum.height))
        return {};
    std::map<std::string, gfx::Rect> frames{{resized_, frame}};
    const Growth growth = grow(*b, frames);
    // c refers to fixedCorner_ itself; both sums are worked out before the assignment, so neither
    // uses a changed value.
    fixedCorner_ = {c.x + growth.left, c.y + growth.top};
    pressCells_ = {pressCells_.x + growth.left, pressCells_.y + growth.top};
    return growth;
}
