#pragma once
// Themed controls keep no colours or fonts of their own: they ask the nearest enclosing view
// that supplies formats (an inspector pane, a chain element, a window's content view). A
// window-level supplier formats a view only when no other supplier encloses it. Light views
// hosted in sprite views (KXView) look through their own tree, then through the hosting view.

#include <optional>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

class KXView;

// "NSFont" and "NSColor" of a text-attribute dictionary.
struct TextAttribs {
    std::optional<ui::Font> font;
    std::optional<ui::Color> color;
    bool operator==(const TextAttribs&) const = default;
};

// "fill", "frame", "selection" and "textAttribs" of a table-attribute dictionary.
struct TableAttribs {
    std::optional<ui::Color> fill;
    std::optional<ui::Color> frame;
    std::optional<ui::Color> selection;
    std::optional<TextAttribs> textAttribs;
    bool operator==(const TableAttribs&) const = default;
};

// Adopted by views (alongside ui::View) that supply formats to the controls inside them.
class FormatSupplier {
public:
    virtual ~FormatSupplier() = default;
    virtual std::optional<TextAttribs> textLabelAttribs() = 0;
    virtual std::optional<ui::Color> bgColor() = 0;
    // The point is in the supplier's coordinates.
    virtual std::optional<ui::Color> bgColorAtPoint(gfx::Point point) = 0;
    virtual std::optional<TableAttribs> tableAttribs() = 0;
    // True only for the window-level fallback supplier.
    virtual bool isWindowFormatSupplier() const { return false; }
};

// Adopted by views (ui::View or KXView subclasses) that cache formats. The override marks the cached colours stale, asks for
// a redraw and then calls views::passFormatSupplierChange(this), so the news reaches the
// whole subtree.
class FormatSupplierConsumer {
public:
    virtual ~FormatSupplierConsumer() = default;
    virtual void formatSupplierMayHaveChanged() = 0;
};

namespace views {
// The supplier that formats the view, or nullptr (main thread).
FormatSupplier* nearestFormatSupplier(const ui::View* view);
// Tells the view that its supplier may have changed: its own override when it has one, else
// the plain behaviour (passing the news to each subview).
void formatSupplierMayHaveChanged(ui::View* view);
// The plain behaviour: formatSupplierMayHaveChanged to each direct subview (and, for a sprite
// view, then to each light view it hosts).
void passFormatSupplierChange(ui::View* view);

// The same for light views: a supplier among the light views, else the hosting sprite view's
// nearest supplier (nullptr when it has none), else a window-level one met on the way.
FormatSupplier* nearestFormatSupplier(const KXView* view);
void formatSupplierMayHaveChanged(KXView* view);
void passFormatSupplierChange(KXView* view);
// In a window, with a visible rectangle of positive width and height.
bool hasVisibleView(const ui::View* view);
// The point in window coordinates.
gfx::Point winCoordsOfLocalPoint(const ui::View* view, gfx::Point point);
// Window coordinates plus the window's origin; window coordinates alone without a window.
gfx::Point displayCoordsOfLocalPoint(const ui::View* view, gfx::Point point);
}  // namespace views
