#pragma once
// The themed table of the panels: a reload any thread may ask for, which never runs inside a
// draw and keeps the table from asking its data source while a reload is due; colours, fonts
// and row height from the nearest format supplier, applied again on "KXRedrawTablesNotification";
// and keys: only the arrows and delete stay with the table (none while hardware-learn mode is
// on), every other key goes to the key handler. Return ends an edit in place without moving on
// to another cell. Everything but reloadData runs on the main thread.

#include <atomic>
#include <functional>
#include <optional>

#include "app/foundation/controls/ColorTableHeaderView.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

class KXCell;
class KXNSTableColumn;

// What an owner answers to let a table's rows be dragged: the types it takes (the drag is
// offered to it only with one of them), writing the dragged rows (false: no drag starts), and
// a drop above a row (0 to the row count; false: refused).
struct KXNSTableRowDrags {
    std::vector<std::string> types;
    std::function<bool(const std::vector<long>& rows, ui::Pasteboard& pasteboard)> write;
    std::function<bool(const ui::Pasteboard& pasteboard, long row)> accept;
};

// What the table tells its delegate beyond the platform's: the press before the click is
// tracked, and (from the delegate's own key handling) the delete key.
class KXNSTableViewDelegateProtocol : public ui::TableViewDelegate {
public:
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override = 0;
    void tableViewDeleteKeyPressed(ui::TableView* table) override = 0;
};

class KXNSTableView : public ui::TableView, public FormatSupplierConsumer {
public:
    static Ref<KXNSTableView> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;
    void awakeFromNib();

    // Any thread. On the main thread the table reloads at once (or at the end of a draw in
    // progress); elsewhere the reload is queued to the main thread and the data source is not
    // asked until it has run.
    void reloadData();
    // The owner's data changed: every display pass reloads instead of drawing until reloadData.
    void setNeedsReloadBeforeDraw() { needsReloadBeforeDraw_.store(true); }
    void setNeedsReloadBeforeDraw(bool flag) { needsReloadBeforeDraw_.store(flag); }
    bool needsReloadBeforeDraw() const { return needsReloadBeforeDraw_.load(); }
    bool pendingReload() const { return pendingReload_.load(); }
    void setPendingReload(bool flag) { pendingReload_.store(flag); }
    bool currentlyDrawing() const { return currentlyDrawing_.load(); }
    void setCurrentlyDrawing(bool flag) { currentlyDrawing_.store(flag); }
    bool reloadArrivedWhileDrawing() const { return reloadArrivedWhileDrawing_.load(); }
    void setReloadArrivedWhileDrawing(bool flag) { reloadArrivedWhileDrawing_.store(flag); }
    // Whether a reload queued from another thread has yet to run.
    bool reloadQueued() const { return queuedReloads_.load() > 0; }
    // Whether the data source may be asked now.
    bool dataSourceGuarded() const;

    int customRowHeight() const { return customRowHeight_; }
    // -1: measured from the theme's text attributes.
    void setCustomRowHeight(int height);
    bool needsColors() const { return needsColors_; }
    void setNeedsColors(bool flag) { needsColors_ = flag; }
    int modifiersOnClick() const { return modifiersOnClick_; }
    std::optional<ui::Color> fillColor() const { return fillColor_; }
    std::optional<ui::Color> selectionColor() const { return selectionColor_; }
    const ui::Font& tableFont() const { return font_; }
    void setFont(const ui::Font& f);
    void setBackgroundColor(const ui::Color& c);
    std::optional<ui::Color> gridColor() const { return gridColor_; }
    // The grid colour, also the frame colour of the themed header and corner views.
    void setGridColor(const std::optional<ui::Color>& c);
    const Ref<ui::View>& headerView() const { return headerView_; }
    void setHeaderView(const Ref<ui::View>& v) { headerView_ = v; }
    const Ref<ui::View>& cornerView() const { return cornerView_; }
    void setCornerView(const Ref<ui::View>& v) { cornerView_ = v; }

    // The colour pass (also run by a draw while needsColors is set).
    void tableRedrawNotification();
    void viewDidMoveToSuperview() override;
    void formatSupplierMayHaveChanged() override;

    // Selected cells: the theme's selection colour, else the platform's.
    ui::Color highlightColorForCell() const;
    // The drop-target colour: the theme's selection colour (none while unthemed).
    std::optional<ui::Color> dropHighlightColor() const { return selectionColor_; }
    // The value of a cell, or null while a reload is due.
    Value dataSourceValueForColumnRow(ui::TableColumn* column, long row) override;
    // No cell is edited while a reload is due.
    bool shouldEditCell(long column, long row) override;
    // Dropped while a reload runs; Return commits without moving on and the table stays first
    // responder; other movements as the platform table handles them.
    void textDidEndEditing(const ui::TextEditingNotice& notice) override;

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void viewWillDraw() override;
    void drawBackgroundInClipRect(const gfx::Rect& clip, gfx::Context& ctx);
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    bool acceptsFirstMouse() const { return true; }
    bool acceptsFirstResponder() const override { return true; }
    bool needsPanelToBecomeKey() const { return false; }

    // Keys that stay with the table: the arrows and delete, unless hardware-learn mode is on.
    static bool tableKeepsKey(const ui::Event& e);

    // Row drags: a press on a row and a move of a few points drag the selected rows (the pressed
    // row alone when it is not selected); a drop of one of the types goes above the row under
    // the pointer (the next row in a row's bottom quarter, the row count below the last row).
    // Registers the types; empty drags end them.
    void setRowDrags(KXNSTableRowDrags drags);
    long dropRowAtPoint(gfx::Point p) const;
    void mouseDragged(const ui::Event& e) override;
    unsigned draggingEntered(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    // Takes a starting row drag in place of the window system's drag, which blocks until the
    // drop (tests); true: taken.
    static Hook<bool(KXNSTableView& table, const Ref<ui::Pasteboard>& pasteboard)> rowDragStarting;

protected:
    explicit KXNSTableView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
    void generalInit();
    // The inherited reload, with pendingReload set around it.
    void performStandardReload();
    // The reload decided on the main thread.
    void reloadOnMain();
    // A draw or will-draw pass: reloads instead while needsReloadBeforeDraw is set; otherwise
    // runs it with currentlyDrawing set and performs a reload asked meanwhile at its end.
    void runDrawingPass(const std::function<void()>& pass);
    // The rows, grid and header as the platform table draws them, in the theme.
    virtual void drawTable(const gfx::Rect& dirty, gfx::Context& ctx);
    // The cell that draws a row's cell and tracks presses in it: the column's data cell.
    virtual Ref<KXCell> dataCellForColumnRow(ui::TableColumn* column, long row);
    // Draws a cell: its data cell, else the delegate's drawing, else its text.
    virtual void drawCell(ui::TableColumn* column, long row, const gfx::Rect& cellRect, bool selected,
                          gfx::Context& ctx);
    void drawHeader(const gfx::Rect& dirty, gfx::Context& ctx);
    // The colour pass found a text colour; mix is it, with pure black nudged to (1/255, 0, 0).
    virtual void didApplyTextColor(const ui::Color& mix) {}

    ui::Font font_ = ui::Font::systemFont(ui::Font::smallSystemFontSize() + 1);

private:
    bool needsColors_ = true;
    int customRowHeight_ = -1;
    int modifiersOnClick_ = 0;
    std::optional<ui::Color> fillColor_, selectionColor_, gridColor_, textColor_;
    ui::Color background_ = ui::Color::system("controlBackgroundColor");
    std::atomic<bool> pendingReload_{false};
    std::atomic<bool> needsReloadBeforeDraw_{false};
    std::atomic<bool> currentlyDrawing_{false};
    std::atomic<bool> reloadArrivedWhileDrawing_{false};
    std::atomic<int> queuedReloads_{0};
    Ref<ui::View> headerView_;
    Ref<ui::View> cornerView_;
    NotificationToken redrawObserver_;
    KXNSTableRowDrags rowDrags_;
    long pressedRow_ = -1;
    gfx::Point pressedAt_;
};

// A row view that draws the selection in its table's colour.
class KXNSTableRowView : public ui::View {
public:
    static Ref<KXNSTableRowView> initWithFrame(const gfx::Rect& frame);
    void setTableView(const Ref<KXNSTableView>& table);
    Ref<KXNSTableView> tableView() const;
    // -1 draws no selection.
    int selectionHighlightStyle() const { return highlightStyle_; }
    void setSelectionHighlightStyle(int style) { highlightStyle_ = style; }
    // Fills and strokes the bounds in the table's selection colour (the current colour without one).
    void drawSelectionInRect(const gfx::Rect& dirty, gfx::Context& ctx);

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    Ref<ObjectHolder> table_;
    int highlightStyle_ = 0;
};

// Operations on every platform table view.
namespace tableviews {
// Exactly that row when 0 <= row < the data source's row count; any other index deselects all.
void selectRowIndex(ui::TableView& table, long row);
// Row 0 when the data source has rows.
void selectFirstRow(ui::TableView& table);
// nullptr outside the columns.
Ref<ui::TableColumn> tableColumnAtIndex(const ui::TableView& table, int index);
// Ends the edit in progress, if any, without committing it.
void endEditing(ui::TableView& table);
// Row drags answered by an owner's writeRowsToPasteboard(rows, pasteboard) and
// acceptDrop(pasteboard, row), held weakly.
template <class C>
KXNSTableRowDrags rowDragsTo(const Ref<C>& owner, std::vector<std::string> types) {
    WeakRef<C> weak = owner;
    return {std::move(types),
            [weak](const std::vector<long>& rows, ui::Pasteboard& pasteboard) {
                Ref<C> o = weak.lock();
                return o && o->writeRowsToPasteboard(rows, pasteboard);
            },
            [weak](const ui::Pasteboard& pasteboard, long row) {
                Ref<C> o = weak.lock();
                return o && o->acceptDrop(pasteboard, row);
            }};
}
}  // namespace tableviews

// Operations on every platform scroll view.
namespace scrollviews {
// Installs the document view and scrolls to its top (an unflipped view's top).
void setDocViewAndScrollToTop(ui::ScrollView& scroll, const Ref<ui::View>& view);
void scrollToNSValuePoint(ui::ScrollView& scroll, const std::optional<gfx::Point>& point);
void scrollToPoint(ui::ScrollView& scroll, gfx::Point point);
// The origin of the visible part of the document.
gfx::Point scrollOrigin(const ui::ScrollView& scroll);
}  // namespace scrollviews
