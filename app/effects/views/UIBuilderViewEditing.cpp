// Grid editing in the builder's view: presses, drags and releases reach the grid editor in the
// grid's points, and an overlay above the items draws the rubber band, the selection box and
// its handles in the "selection" colour of the nearest format supplier (red without one).

#include <cmath>

#include "app/effects/views/UIBuilderView.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/Log.h"

namespace {
class SelectionOverlay : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<SelectionOverlay> make(UIBuilderView* owner) {
        Ref<SelectionOverlay> overlay = makeObject<SelectionOverlay>(owner->bounds());
        overlay->owner_ = owner->weakSelf<UIBuilderView>();
        overlay->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
        return overlay;
    }
    // Never takes a press: the builder's view does.
    View* hitTest(gfx::Point) override { return nullptr; }

    void drawRect(const gfx::Rect& dirty, gfx::Context& context) override {
        Ref<UIBuilderView> owner = owner_.lock();
        if (!owner || !owner->gridEditing()) return;
        UIBuilderGridEditor& editor = owner->gridEditor();
        ui::Color colour = ui::Color::deviceRGB(1, 0, 0, 1);
        if (FormatSupplier* supplier = views::nearestFormatSupplier(owner.get()))
            if (auto attribs = supplier->tableAttribs(); attribs && attribs->selection) colour = *attribs->selection;
        const double cell = owner->cellSize(), height = bounds().height();
        // Grid points run down from the top edge.
        const auto onScreen = [height](const gfx::Rect& r) {
            return gfx::Rect(r.x(), height - r.y() - r.height(), r.width(), r.height());
        };
        // One-point lines on whole pixels.
        const auto stroke = [&](const gfx::Rect& r) {
            const gfx::Rect s = onScreen(r);
            context.strokeRect(gfx::Rect(s.x() + 0.5, s.y() + 0.5, s.width() - 1, s.height() - 1));
        };
        const auto points = [cell](const gfx::Rect& r) {
            return gfx::Rect(r.x() * cell, r.y() * cell, r.width() * cell, r.height() * cell);
        };
        // The grid in the "fill" colour (red without one), only where it is drawn again.
        ui::Color lines = ui::Color::deviceRGB(1, 0, 0, 1);
        if (FormatSupplier* supplier = views::nearestFormatSupplier(owner.get()))
            if (auto attribs = supplier->tableAttribs(); attribs && attribs->fill) lines = *attribs->fill;
        context.setFillColor(lines);
        for (const gfx::Rect& line : owner->gridLinesInRect(dirty)) context.fillRect(line);
        context.setStrokeColor(colour);
        context.setFillColor(colour);
        context.setLineWidth(1);
        if (const gfx::Rect band = editor.rubberBand(); !(band == gfx::Rect())) stroke(band);
        const gfx::Rect box = editor.selectionBox();
        if (box == gfx::Rect()) return;
        stroke(points(box));
        const std::vector<std::string> selected = editor.selection();
        if (selected.size() > 1) {
            Ref<UIBuilder> panel = owner->panel();
            for (const std::string& key : selected) {
                const gfx::Rect f = points(panel ? panel->gridFrameForKey(key) : gfx::Rect());
                stroke(gfx::Rect(f.x() - 1, f.y() - 1, f.width() + 2, f.height() + 2));
            }
        }
        using H = UIBuilderGridEditor::Handle;
        for (H h : {H::TopLeft, H::TopRight, H::BottomLeft, H::BottomRight})
            if (auto square = editor.handleRect(h, cell)) context.fillRect(onScreen(*square));
    }

protected:
    explicit SelectionOverlay(const gfx::Rect& frame) : ui::View(frame) {}

private:
    WeakRef<UIBuilderView> owner_;
};

bool rightClick(const ui::Event& e) {
    return e.type == ui::EventType::RightMouseDown || (e.modifierFlags & ui::kControlKeyMask);
}
}  // namespace

bool UIBuilderView::gridEditing() const {
    Ref<UIBuilder> p = panel_.lock();
    return p && p->gridMode() && p->gridModeEditFlag();
}

double UIBuilderView::cellSize() const {
    Ref<UIBuilder> p = panel_.lock();
    return p ? cellSizeForWidth(*p, std::floor(bounds().width())) : kMinCell;
}

gfx::Point UIBuilderView::gridPointOfViewPoint(gfx::Point p) const { return {p.x, bounds().height() - p.y}; }

std::vector<gfx::Rect> UIBuilderView::gridLinesInRect(const gfx::Rect& dirty) const {
    std::vector<gfx::Rect> lines;
    Ref<UIBuilder> p = panel_.lock();
    if (!p || !gridEditing()) return lines;
    const gfx::Size grid = p->gridSize();
    if (!(grid.width >= 1 && grid.height >= 1)) return lines;
    const double cell = cellSize(), width = bounds().width(), height = bounds().height();
    // Sides are at most UIBuilder::kMaxGridSide cells, so neither walk is long.
    for (double k = 0; k <= grid.width; ++k)
        if (const double x = k * cell - 1; x + 1 > dirty.minX() && x < dirty.maxX())
            lines.push_back(gfx::Rect(x, 0, 1, height));
    for (double k = 0; k <= grid.height; ++k)
        if (const double y = height - k * cell - 1; y + 1 > dirty.minY() && y < dirty.maxY())
            lines.push_back(gfx::Rect(0, y, width, 1));
    return lines;
}

void UIBuilderView::raiseSelectionOverlay() {
    if (!overlay_) overlay_ = SelectionOverlay::make(this);
    overlay_->removeFromSuperview();
    overlay_->setFrame(bounds());
    addSubview(overlay_);
}

void UIBuilderView::refreshGridEditing() {
    if (!gridEditing()) editor_.deselectAll();
    if (overlay_) overlay_->setNeedsDisplay(true);
}

ui::View* UIBuilderView::hitTest(gfx::Point pointInSuperview) {
    if (gridEditing() && !isHidden() && frame().containsPoint(pointInSuperview)) return this;
    return ui::View::hitTest(pointInSuperview);
}

void UIBuilderView::mouseDown(const ui::Event& e) {
    if (!gridEditing()) {
        // A press on the background takes the low-level controls out of their inspectors.
        appservices::uninspectLowLevelUIItems();
        ui::View::mouseDown(e);
        return;
    }
    const gfx::Point p = gridPointOfViewPoint(convertPointFromView(e.locationInWindow, nullptr));
    const UIBuilderGridEditor::Press press = editor_.press(p, cellSize(), e.shift(), rightClick(e), e.clickCount);
    if (press.gesture == UIBuilderGridEditor::Gesture::RubberBand) appservices::uninspectLowLevelUIItems();
    if (press.gesture == UIBuilderGridEditor::Gesture::ContextMenu) {
        editor_.release();
        if (gridContextMenu_)
            gridContextMenu_(e);
        else
            KXLog("ERR: %s", "-[UIBuilder _displayCtxMenu]");
    }
    if (!press.doubleClicked.empty() && gridDoubleClick_) gridDoubleClick_(press.doubleClicked);
    if (overlay_) overlay_->setNeedsDisplay(true);
}

void UIBuilderView::mouseDragged(const ui::Event& e) {
    if (!gridEditing()) {
        ui::View::mouseDragged(e);
        return;
    }
    if (editor_.gesture() == UIBuilderGridEditor::Gesture::None) return;
    const gfx::Rect before = frame();
    const double cell = cellSize();
    const UIBuilderGridEditor::Growth growth =
        editor_.drag(gridPointOfViewPoint(convertPointFromView(e.locationInWindow, nullptr)), cell);
    autoPositionInterface();
    // The grid grew: the view moves so its content stays where it was on screen (the top edge
    // rises by the rows added above, the left edge moves by the columns added on the left).
    const double top = before.maxY() + growth.top * cell;
    const gfx::Point origin{before.x() - growth.left * cell, top - frame().height()};
    if (!(frame().origin == origin)) setFrameOrigin(origin);
    // A scroll view's document stays where the scroll view holds it, and new cells may be
    // narrower: the gesture goes on from where the pointer now lies in the grid.
    editor_.pointerRelaid(gridPointOfViewPoint(convertPointFromView(e.locationInWindow, nullptr)), cellSize());
    if (overlay_) {
        overlay_->setFrame(bounds());
        overlay_->setNeedsDisplay(true);
    }
}

void UIBuilderView::mouseUp(const ui::Event& e) {
    if (!gridEditing() && editor_.gesture() == UIBuilderGridEditor::Gesture::None) {
        ui::View::mouseUp(e);
        return;
    }
    editor_.release();
    if (overlay_) overlay_->setNeedsDisplay(true);
}

void UIBuilderView::rightMouseDown(const ui::Event& e) {
    if (gridEditing())
        mouseDown(e);
    else
        ui::View::rightMouseDown(e);
}
