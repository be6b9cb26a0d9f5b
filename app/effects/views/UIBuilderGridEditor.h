#pragma once
// Editing a builder's grid with the mouse: the selection (by key), a rubber band, moving the
// selected items and resizing one item from its four corner handles, in whole cells. Points are
// the grid's points: x to the right, y down from the grid's top edge, a cell `cell` points a
// side. A gesture keeps the frames and the point of its press and sets start + round(total ÷
// cell) at every drag, so slow and fast drags move alike. Dragging past the left or top edge
// shifts every item right or down and grows the grid; past the right or bottom edge grows it
// there. The view (UIBuilderView) feeds the events, moves itself by the growth where it can and
// then tells where the still pointer lies in the grid laid out again (pointerRelaid). Main thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/effects/coreimage/UIBuilder.h"

class UIBuilderGridEditor {
public:
    // By where they sit on screen; a resize keeps the diagonally opposite corner.
    enum class Handle { TopLeft, TopRight, BottomLeft, BottomRight };
    enum class Gesture { None, Move, Resize, RubberBand, ContextMenu };
    static constexpr double kHandleSide = 8;

    explicit UIBuilderGridEditor(WeakRef<UIBuilder> builder) : builder_(std::move(builder)) {}

    // The selection, in the order the keys joined it; keys of deleted items drop out.
    std::vector<std::string> selection() const;
    bool isSelected(const std::string& key) const;
    // Makes the key the only one selected ("" clears).
    void setSelectedKey(const std::string& key);
    // False when nothing changed.
    bool selectKeyToo(const std::string& key);
    bool deselectKey(const std::string& key);
    // The items of the listed keys, in list order.
    void selectKeys(const std::vector<std::string>& keys);
    void deselectAll();

    // The first item in the builder's order whose frame holds the point (points), or "".
    enum class Among { All, Selected, Deselected };
    std::string keyAtPoint(gfx::Point p, double cell, Among among = Among::All) const;
    // The union of the selected items' frames in cells (all zero: none).
    gfx::Rect selectionBox() const;
    // A handle's square in points; handles exist for exactly one selected item.
    std::optional<gfx::Rect> handleRect(Handle handle, double cell) const;

    struct Press {
        Gesture gesture = Gesture::None;
        std::string doubleClicked;  // a second click on a selected item
    };
    // A press at p; right for the right button or Control.
    Press press(gfx::Point p, double cell, bool shift, bool right, int clickCount);
    // The cells the grid grew by on the left and the top at this drag event (the view moves by
    // them so the content stays put on screen).
    struct Growth {
        double left = 0, top = 0;
        bool operator==(const Growth&) const = default;
    };
    Growth drag(gfx::Point p, double cell);
    // After a drag the layout changed under the pointer, now at p with cells of `cell` points: a
    // view that could not move by the growth (a scroll view's document) or whose cells changed
    // size has it elsewhere in the grid. The gesture goes on from where the drag left it, so
    // the same place grows the grid no further and each cell more past the edge grows it once.
    void pointerRelaid(gfx::Point p, double cell);
    void release();
    Gesture gesture() const { return gesture_; }
    // The rubber band in points (all zero: none).
    gfx::Rect rubberBand() const { return band_; }

private:
    Ref<UIBuilder> builder() const { return builder_.lock(); }
    // The grid laid out: the size set, raised to hold every item.
    static gfx::Size gridOf(const UIBuilder& builder);
    void pruneSelection();
    Growth moveTo(gfx::Point cells);
    Growth resizeTo(gfx::Point cells);
    // Shifts every item by (left, top) and grows the grid to hold `frames` as well.
    Growth grow(UIBuilder& builder, std::map<std::string, gfx::Rect>& frames);

    WeakRef<UIBuilder> builder_;
    std::vector<std::string> selection_;
    std::vector<std::string> selectionOnPress_;
    bool shiftOnPress_ = false;
    Gesture gesture_ = Gesture::None;
    gfx::Point pressCells_;                     // the press, in cells
    gfx::Point pressPoint_;                     // the press, in points (the rubber band)
    gfx::Point pointerShift_;                   // cells added to the pointer's since the layout changed
    std::optional<gfx::Point> lastCells_;       // the pointer after the last drag, in the grown grid
    std::map<std::string, gfx::Rect> started_;  // the selected frames at the press
    std::string resized_;
    gfx::Point fixedCorner_;  // of a resize, in cells
    gfx::Rect band_;
};
