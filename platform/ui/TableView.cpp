/*
 * Lays out, draws, selects, sorts and edits rows that a data source supplies, while a delegate can
 * vary heights, drawing and permissions. reloadData reads the row count, and tile turns rows,
 * columns and header into the view's size; drawing and hit testing then share the same geometry
 * methods. Selection changes pass through setSelection, which tells the delegate when the set
 * differs. One cell at a time is edited by a CellEditor placed over it, and textDidEndEditing
 * stores its text and may open another cell. Callbacks can release the table, so several methods
 * hold a reference to it while they run.
 */
#include "platform/ui/TableView.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "platform/foundation/Dispatch.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
namespace {
constexpr double kCellPadding = 3;

// Turns a line edit's ending keys and its focus loss into text movements.
class EditorFilter : public QObject {
public:
    EditorFilter(QObject* parent, std::function<void(int)> onEnd) : QObject(parent), onEnd_(std::move(onEnd)) {}
    // Runs before the line edit sees the event. Returning true swallows the key, so Qt neither
    // moves the focus on Tab nor signals Return itself; other keys go on to the line edit.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            int movement;
            switch (static_cast<QKeyEvent*>(e)->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter: movement = kTextMovementReturn; break;
                case Qt::Key_Tab: movement = kTextMovementTab; break;
                case Qt::Key_Backtab: movement = kTextMovementBacktab; break;
                case Qt::Key_Escape: movement = kTextMovementCancel; break;
                default: return false;
            }
            onEnd_(movement);
            return true;
        }
        if (e->type() == QEvent::FocusOut) {
            Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            // Switching windows or opening a popup such as a context menu takes the focus for a
            // time, so the edit stays open.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) onEnd_(kTextMovementOther);
        }
        return false;
    }

private:
    std::function<void(int)> onEnd_;
};

// Answers Qt's tool tip requests on a table's widget with the tip of the cell under the pointer.
class ToolTipFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::ToolTip) return false;
        auto* widget = static_cast<QWidget*>(obj);
        auto* table = dynamic_cast<TableView*>(detail::viewForWidget(widget));
        if (!table) return false;
        auto* help = static_cast<QHelpEvent*>(e);
        const gfx::Point origin = table->bounds().origin;
        const gfx::Point p{origin.x + help->pos().x(), origin.y + help->pos().y()};
        const std::string tip = table->toolTipAt(p);
        if (tip.empty()) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        // Leaving the cell hides the tip, so that the next cell shows its own.
        const gfx::Rect cell = table->frameOfCellAtColumn(table->columnAtPoint(p), table->rowAtPoint(p));
        const QRect area =
            cell.isEmpty()
                ? QRect()
                : QRectF(cell.x() - origin.x, cell.y() - origin.y, cell.width(), cell.height()).toAlignedRect();
        QToolTip::showText(help->globalPos(), detail::qs(tip), widget, area);
        return true;
    }
};
}  // namespace

// The text field over an edited cell. Its keys and focus loss end the edit: a real key reaches
// the line edit's filter, a made-up one keyDown.
class TableView::CellEditor : public TextField {
public:
    static Ref<CellEditor> make(TableView* table) {
        Ref<CellEditor> editor = makeObject<CellEditor>(table);
        if (QWidget* edit = detail::widgetOf(editor.get())) {
            // A strong reference held by a filter on the editor's own widget could keep the editor
            // alive for good. lock() also holds the editor while end runs.
            WeakRef<CellEditor> weak = editor;
            edit->installEventFilter(new EditorFilter(edit, [weak](int movement) {
                if (Ref<CellEditor> e = weak.lock()) e->end(movement);
            }));
        }
        return editor;
    }
    // One edit can be ended twice, for example by Tab and then by the focus loss that follows. An
    // editor gets through while the table still holds it as editor_; finishEditing clears that
    // before it removes the field.
    void end(int movement) {
        Ref<TableView> table = table_.lock();
        if (table && table->editor_.get() == this) table->endEditingWith(movement);
    }
    void detach() { table_.reset(); }
    void keyDown(const Event& e) override {
        switch (e.keyCode) {
            case keycode::Return:
            case keycode::KeypadEnter: end(kTextMovementReturn); return;
            case keycode::Tab: end(e.shift() ? kTextMovementBacktab : kTextMovementTab); return;
            case keycode::Escape: end(kTextMovementCancel); return;
            default: return;  // the editor's keys, never the table's
        }
    }
    bool resignFirstResponder() override {
        end(kTextMovementOther);
        return true;
    }

protected:
    explicit CellEditor(TableView* table) : TextField(gfx::Rect()), table_(table->weakSelf<TableView>()) {}
    friend struct ::ObjectFactory;

private:
    WeakRef<TableView> table_;
};

Ref<TableColumn> TableColumn::initWithIdentifier(const std::string& identifier) {
    return makeObject<TableColumn>(identifier);
}

// A NaN or infinite width becomes the minimum, and smaller widths are raised to it. setMinWidth
// keeps the same rule from the other side.
void TableColumn::setWidth(double w) { width_ = std::max(minWidth_, std::isfinite(w) ? w : minWidth_); }
void TableColumn::setMinWidth(double w) {
    minWidth_ = std::max(0.0, w);
    if (width_ < minWidth_) width_ = minWidth_;
}

Ref<TableView> TableView::initWithFrame(const gfx::Rect& frame) { return makeObject<TableView>(frame); }

TableView::TableView(const gfx::Rect& frame) : View(frame) {
    if (QWidget* w = detail::widgetOf(this)) w->installEventFilter(new ToolTipFilter(w));
}

void TableView::addTableColumn(const Ref<TableColumn>& column) {
    if (!column || std::find(columns_.begin(), columns_.end(), column) != columns_.end()) return;
    columns_.push_back(column);
    tile();
}

void TableView::removeTableColumn(const Ref<TableColumn>& column) {
    // The edited cell is known by index, and erasing a column shifts the indexes after it, so an
    // edit in any column is dropped without being stored.
    if (editor_ && std::find(columns_.begin(), columns_.end(), column) != columns_.end()) abortEditing();
    columns_.erase(std::remove(columns_.begin(), columns_.end(), column), columns_.end());
    tile();
}

long TableView::columnWithIdentifier(const std::string& identifier) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->identifier() == identifier) return long(i);
    return kNotFound;
}

Ref<TableColumn> TableView::tableColumnWithIdentifier(const std::string& identifier) const {
    long i = columnWithIdentifier(identifier);
    return i == kNotFound ? nullptr : columns_[size_t(i)];
}

// Rows are known by index alone, so a selection survives a reload by position, not by content.
// With rows 2 and 7 selected and a new count of 5, row 2 stays and the delegate hears of the
// change. Without a data source the table has no rows.
void TableView::reloadData() {
    Ref<TableViewDataSource> ds = dataSource();
    rows_ = ds ? std::max(0L, ds->numberOfRowsInTableView(this)) : 0;
    std::set<long> kept;
    for (long r : selection_)
        if (r < rows_) kept.insert(r);
    if (kept != selection_) setSelection(kept);
    if (editor_ && editedRow_ >= rows_) abortEditing();  // the edited row has gone
    tile();
    setNeedsDisplay(true);
}

double TableView::heightOf(long row) const {
    if (Ref<TableViewDelegate> d = delegate()) {
        double h = d->heightOfRow(const_cast<TableView*>(this), row);
        if (h > 0) return h;
    }
    return rowHeight_;
}

// Recomputes what depends on rows, columns and header. rowTops_ stays empty while the delegate
// gives no height, and positions then follow from rowHeight_ alone. Otherwise it holds each row's
// top, measured from below the header: heights 20, 17 and 30 give tops 0, 20 and 37 and a total of
// 67.
void TableView::tile() {
    rowTops_.clear();
    bool variable = false;
    if (Ref<TableViewDelegate> d = delegate())
        for (long r = 0; r < rows_ && !variable; ++r) variable = d->heightOfRow(this, r) > 0;
    double height = rows_ * rowHeight_;
    if (variable) {
        double top = 0;
        for (long r = 0; r < rows_; ++r) {
            rowTops_.push_back(top);
            top += heightOf(r);
        }
        height = top;
    }
    double width = 0;
    for (const auto& c : columns_)
        if (!c->isHidden()) width += c->width();
    gfx::Size size{width, headerHeight_ + height};
    // Inside a scroll view the table fills at least the visible area, so that the space below the
    // last row is still the table's to paint and to receive clicks.
    if (auto* scroll = dynamic_cast<ScrollView*>(superview())) {
        gfx::Size visible = scroll->contentSize();
        size.width = std::max(size.width, visible.width);
        size.height = std::max(size.height, visible.height);
    }
    if (size != frame().size) setFrameSize(size);
    if (editor_) editor_->setFrame(frameOfCellAtColumn(editedColumn_, editedRow_));
}

// The size depends on the enclosing scroll view, so it is worked out again when the superview
// changes.
void TableView::viewDidMoveToSuperview() { tile(); }

double TableView::rowTop(long row) const {
    if (!rowTops_.empty() && row >= 0 && row < long(rowTops_.size())) return headerHeight_ + rowTops_[size_t(row)];
    return headerHeight_ + row * rowHeight_;
}

void TableView::setRowHeight(double h) {
    // At least 1, because rowAtPoint divides by it; NaN and infinity fall back to 17.
    rowHeight_ = std::max(1.0, std::isfinite(h) ? h : 17.0);
    tile();
    setNeedsDisplay(true);
}

void TableView::setHeaderVisible(bool on) {
    headerHeight_ = on ? std::ceil(font_.lineHeight() + 6) : 0;
    // A font that reports no line height leaves just the 6 of padding, too little for a title, so
    // 20 is used.
    if (on && headerHeight_ <= 6) headerHeight_ = 20;
    tile();
    setNeedsDisplay(true);
}

void TableView::setUsesAlternatingRowBackgroundColors(bool on) {
    alternating_ = on;
    setNeedsDisplay(true);
}

void TableView::setBackgroundColor(const Color& c) {
    background_ = c;
    setNeedsDisplay(true);
}

void TableView::setGridColor(const std::optional<Color>& c) {
    grid_ = c;
    setNeedsDisplay(true);
}

void TableView::setSelectionColor(const Color& c) {
    selectionColor_ = c;
    setNeedsDisplay(true);
}

void TableView::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay(true);
}

// Selection -----------------------------------------------------------------------------------

long TableView::selectedRow() const {
    if (selection_.empty()) return kNotFound;
    // The last row picked counts while it is still selected; after that the highest selected row
    // stands in for it.
    return selection_.count(lastSelected_) ? lastSelected_ : *selection_.rbegin();
}

void TableView::setSelection(std::set<long> rows) {
    if (rows == selection_) return;
    selection_ = std::move(rows);
    // Brought up to date before the delegate is told, since it may ask for selectedRow(). With
    // rows 2, 5 and 9 selected and 9 the last one picked, removing 9 makes it 5.
    if (!selection_.count(lastSelected_)) lastSelected_ = selection_.empty() ? kNotFound : *selection_.rbegin();
    setNeedsDisplay(true);
    if (Ref<TableViewDelegate> d = delegate()) d->tableViewSelectionDidChange(this);
}

void TableView::selectRowIndexes(const std::set<long>& rows, bool extend) {
    std::set<long> next = extend ? selection_ : std::set<long>();
    for (long r : rows)
        if (r >= 0 && r < rows_) next.insert(r);
    if (!multiple_ && next.size() > 1) next = {rows.empty() ? *next.rbegin() : *rows.rbegin()};
    // Set before setSelection, which keeps it when the row is in the new set. It is also updated
    // when the set itself does not change.
    if (!rows.empty() && next.count(*rows.rbegin())) lastSelected_ = *rows.rbegin();
    setSelection(std::move(next));
}

void TableView::selectRowIndex(long row) {
    if (row >= 0 && row < rows_)
        selectRowIndexes({row}, false);
    else
        deselectAll();
}

void TableView::deselectRow(long row) {
    std::set<long> next = selection_;
    next.erase(row);
    setSelection(std::move(next));
}

void TableView::deselectAll() { setSelection({}); }

void TableView::selectAll() {
    if (!multiple_) return;
    std::set<long> all;
    for (long r = 0; r < rows_; ++r) all.insert(r);
    setSelection(std::move(all));
}

// Geometry ------------------------------------------------------------------------------------

long TableView::rowAtPoint(gfx::Point p) const {
    double y = p.y - headerHeight_;
    if (y < 0 || p.x < 0 || p.x >= frame().width()) return kNotFound;
    if (rowTops_.empty()) {
        // Rows of one height need no search: at a height of 17, a point 40 below the header is in
        // row 2.
        long r = long(std::floor(y / rowHeight_));
        return r < rows_ ? r : kNotFound;
    }
    // Finds the first top beyond y; the row before it is the candidate. With tops 0, 20 and 37, y
    // 25 stops at index 2, so row 1. The height check below catches points under the last row.
    auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), y);
    long r = long(it - rowTops_.begin()) - 1;
    if (r < 0 || r >= rows_ || y >= rowTops_[size_t(r)] + heightOf(r)) return kNotFound;
    return r;
}

// The index counts hidden columns although they take no width: with widths 50 and 80 around a
// hidden column, x 60 is column 2. Points right of the last column give kNotFound.
long TableView::columnAtPoint(gfx::Point p) const {
    double x = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i]->isHidden()) continue;
        if (p.x >= x && p.x < x + columns_[i]->width()) return long(i);
        x += columns_[i]->width();
    }
    return kNotFound;
}

gfx::Rect TableView::rectOfRow(long row) const {
    if (row < 0 || row >= rows_) return gfx::Rect();
    return gfx::Rect(0, rowTop(row), frame().width(), heightOf(row));
}

gfx::Rect TableView::rectOfColumn(long column) const {
    if (column < 0 || column >= long(columns_.size()) || columns_[size_t(column)]->isHidden()) return gfx::Rect();
    double x = 0;
    for (long i = 0; i < column; ++i)
        if (!columns_[size_t(i)]->isHidden()) x += columns_[size_t(i)]->width();
    return gfx::Rect(x, 0, columns_[size_t(column)]->width(), frame().height());
}

// Hidden columns and indexes out of range give the empty rectangle, which drawing takes as a sign
// to skip the cell.
gfx::Rect TableView::frameOfCellAtColumn(long column, long row) const {
    gfx::Rect c = rectOfColumn(column), r = rectOfRow(row);
    if (c.isEmpty() || r.isEmpty()) return gfx::Rect();
    return gfx::Rect(c.x(), r.y(), c.width(), r.height());
}

std::string TableView::toolTipAt(gfx::Point p) {
    const long row = rowAtPoint(p), column = columnAtPoint(p);
    if (Ref<TableViewDelegate> d = delegate(); d && row != kNotFound && column != kNotFound)
        if (std::string tip = d->toolTipForCell(this, columns_[size_t(column)].get(), row); !tip.empty()) return tip;
    return toolTip();
}

void TableView::scrollRowToVisible(long row) {
    auto* scroll = dynamic_cast<ScrollView*>(superview());
    gfx::Rect r = rectOfRow(row);
    // The first row comes into view with the header above it.
    if (row == 0 && !r.isEmpty()) r = gfx::Rect(r.x(), 0, r.width(), r.maxY());
    if (scroll && !r.isEmpty()) scroll->scrollRectToVisible(r);
}

// Editing -------------------------------------------------------------------------------------

Value TableView::dataSourceValueForColumnRow(TableColumn* column, long row) {
    Ref<TableViewDataSource> ds = dataSource();
    return ds ? ds->objectValueForTableColumn(this, column, row) : Value();
}

// editColumn, the double click and the Tab and Return moves all ask here, so a rule added here
// holds for all of them.
bool TableView::shouldEditCell(long column, long row) {
    if (column < 0 || column >= long(columns_.size()) || row < 0 || row >= rows_) return false;
    const TableColumn& c = *columns_[size_t(column)];
    return c.isEditable() && !c.isHidden();
}

Ref<TextField> TableView::currentEditor() const { return editor_; }

// The order matters: an edit elsewhere is ended and stored first, then the row is selected and
// scrolled into view, and then the field is built over the cell. A request for the cell already
// being edited does nothing.
void TableView::editColumn(long column, long row, bool selectAll) {
    if (editor_ && (column != editedColumn_ || row != editedRow_)) endEditingWith(kTextMovementOther);
    if (editor_ || !shouldEditCell(column, row)) return;
    Ref<Object> keep = shared_from_this();
    if (selection_ != std::set<long>{row}) selectRowIndexes({row}, false);
    scrollRowToVisible(row);
    if (editor_ || !shouldEditCell(column, row)) return;  // the selection change started or barred one
    TableColumn* c = columns_[size_t(column)].get();
    Ref<CellEditor> editor = CellEditor::make(this);
    editor->setBezeled(false);
    editor->setFont(font_);
    editor->setAlignment(c->alignment());
    editor->setStringValue(dataSourceValueForColumnRow(c, row).toString());
    editor->setFrame(frameOfCellAtColumn(column, row));
    // Recorded before the field is added and focused, because focus changes during those calls can
    // reach CellEditor::end, which compares itself with editor_.
    editor_ = editor;
    editedColumn_ = column;
    editedRow_ = row;
    addSubview(editor);
    if (Window* w = window()) w->makeFirstResponder(editor.get());
    if (auto* edit = static_cast<QLineEdit*>(detail::widgetOf(editor.get()))) {
        if (selectAll)
            edit->selectAll();
        else
            edit->end(false);
    }
    setNeedsDisplay(true);
}

void TableView::endEditingWith(int movement) {
    TextEditingNotice notice;
    notice.movement = movement;
    textDidEndEditing(notice);
}

// Takes the field down without storing its text; textDidEndEditing reads the text beforehand.
// Returns whether the field was the window's first responder, which has to be read before it
// leaves the view tree.
bool TableView::finishEditing() {
    // Emptied first, so that a focus loss caused by the steps below finds no current editor and
    // cannot end the edit a second time.
    Ref<CellEditor> editor = std::move(editor_);
    editedColumn_ = editedRow_ = kNotFound;
    if (!editor) return false;
    editor->detach();
    Window* w = window();
    bool hadFocus = w && w->firstResponder() == editor.get();
    // Keyboard focus stays with the table rather than passing to whatever Qt picks next.
    QWidget* edit = detail::widgetOf(editor.get());
    if (QWidget* own = detail::widgetOf(this); edit && own && edit->hasFocus()) own->setFocus(Qt::OtherFocusReason);
    editor->removeFromSuperview();
    setNeedsDisplay(true);
    // The editor may be inside its own key or focus event: it goes once that has returned.
    dispatch::async(dispatch::main(), [editor] {});
    return hadFocus;
}

// Drops the edit and its text. The table takes the focus if the editor had it, so an abort during
// a reload does not steal it from another view.
bool TableView::abortEditing() {
    if (!editor_) return false;
    Ref<Object> keep = shared_from_this();
    if (finishEditing())
        if (Window* w = window()) w->makeFirstResponder(this);
    return true;
}

// Walks the cells in reading order as one flat index, row * columns + column, and skips those that
// may not be edited. With 3 columns, row 1 column 2 is 5; one step on is 6, which is row 2 column
// 0. Without a match *column and *row stay untouched.
bool TableView::nextEditableCell(long step, long* column, long* row) {
    const long columns = long(columns_.size());
    for (long i = *row * columns + *column + step; i >= 0 && i < rows_ * columns; i += step)
        if (shouldEditCell(i % columns, i / columns)) {
            *column = i % columns;
            *row = i / columns;
            return true;
        }
    return false;
}

// Ends the edit, stores the text unless the edit was cancelled, then picks where to go: Tab and
// Backtab lead to the next or previous editable cell, Return to the same column one row down. If
// there is no such cell, the table takes the focus.
void TableView::textDidEndEditing(const TextEditingNotice& notice) {
    if (!editor_ || editedColumn_ >= long(columns_.size())) return;
    Ref<Object> keep = shared_from_this();
    // Held by reference, so that the column outlives a removal by the data source and can be
    // looked up again below.
    Ref<TableColumn> column = columns_[size_t(editedColumn_)];
    long row = editedRow_;
    const std::string text = editor_->stringValue();
    finishEditing();
    if (notice.movement != kTextMovementCancel)
        if (Ref<TableViewDataSource> ds = dataSource()) ds->setObjectValue(this, column.get(), row, Value(text));
    // The data source may have changed the columns or rows meanwhile.
    auto it = std::find(columns_.begin(), columns_.end(), column);
    long c = it == columns_.end() ? kNotFound : long(it - columns_.begin());
    bool next = false;
    switch (notice.movement) {
        // Something else is taking over, such as another view, a click or a new edit, so the focus
        // is left alone.
        case kTextMovementOther: return;
        case kTextMovementTab:
        case kTextMovementBacktab:
            next = c != kNotFound && nextEditableCell(notice.movement == kTextMovementTab ? 1 : -1, &c, &row);
            break;
        case kTextMovementReturn: next = c != kNotFound && shouldEditCell(c, ++row); break;
        default: break;
    }
    if (next)
        editColumn(c, row, true);
    else if (Window* w = window())
        w->makeFirstResponder(this);
}

// Drawing -------------------------------------------------------------------------------------

void TableView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    // Paints in layers: background, row fills with their cells, grid, and the header last. The
    // header has to cover the column grid lines, which run the full height of the dirty area.
    ctx.setFillColor(background_);
    ctx.fillRect(dirty);
    Ref<TableViewDelegate> d = delegate();
    ctx.setFont(font_);
    double ascent = font_.ascender(), descent = font_.descender();
    // Starts at the row under the top of the dirty area, so that the rows above it are not
    // visited; where no row is found the loop starts at row 0.
    long first = std::max(0L, rowAtPoint({0, std::max(dirty.minY(), headerHeight_)}));
    if (first == kNotFound) first = 0;
    for (long row = first; row < rows_; ++row) {
        gfx::Rect rr = rectOfRow(row);
        if (rr.minY() >= dirty.maxY()) break;
        bool selected = isRowSelected(row);
        if (selected) {
            ctx.setFillColor(selectionColor_);
            ctx.fillRect(rr);
        } else if (alternating_ && row % 2 == 1) {
            ctx.setFillColor(Color::system("secondarySelectedControlColor").blended(0.6, background_));
            ctx.fillRect(rr);
        }
        for (size_t ci = 0; ci < columns_.size(); ++ci) {
            TableColumn* column = columns_[ci].get();
            gfx::Rect cell = frameOfCellAtColumn(long(ci), row);
            if (cell.isEmpty() || !cell.intersects(dirty)) continue;
            ctx.saveGState();
            ctx.clipToRect(cell);
            // A delegate that returns true has drawn the cell itself. Otherwise the table builds a
            // default look, lets willDisplayCell change it, and draws the result.
            if (!d || !d->drawCell(this, column, row, cell, ctx)) {
                CellAppearance look{dataSourceValueForColumnRow(column, row).toString(), font_,
                                    selected ? Color::whiteColor() : Color::system("controlTextColor"), std::nullopt};
                if (d) d->willDisplayCell(this, column, row, look);
                if (look.background) {
                    ctx.setFillColor(*look.background);
                    ctx.fillRect(cell);
                }
                ctx.setFillColor(look.textColor);
                ctx.setFont(look.font);
                double a = look.font == font_ ? ascent : look.font.ascender();
                double de = look.font == font_ ? descent : look.font.descender();
                // Centres the font's height in the cell; the descent counts as negative, so a - de
                // is the full height. In a cell 17 high with ascent 11 and descent -3, the
                // baseline lies (17 - 14) / 2 + 11 = 12.5 below the top.
                double baseline = cell.minY() + (cell.height() - (a - de)) / 2 + a;
                double width = look.font.widthOfString(look.text);
                double x = column->alignment() == gfx::TextAlignment::Right    ? cell.maxX() - kCellPadding - width
                           : column->alignment() == gfx::TextAlignment::Center ? cell.midX() - width / 2
                                                                               : cell.minX() + kCellPadding;
                ctx.drawText(look.text, {x, baseline});
            }
            ctx.restoreGState();
        }
    }
    if (grid_) {
        ctx.setStrokeColor(*grid_);
        ctx.setLineWidth(1);
        for (long row = first; row < rows_; ++row) {
            gfx::Rect rr = rectOfRow(row);
            if (rr.minY() >= dirty.maxY()) break;
            ctx.strokeLine({dirty.minX(), rr.maxY() - 0.5}, {dirty.maxX(), rr.maxY() - 0.5});
        }
        for (size_t ci = 0; ci < columns_.size(); ++ci) {
            gfx::Rect c = rectOfColumn(long(ci));
            if (!c.isEmpty()) ctx.strokeLine({c.maxX() - 0.5, dirty.minY()}, {c.maxX() - 0.5, dirty.maxY()});
        }
    }
    if (headerHeight_ > 0 && dirty.minY() < headerHeight_) {
        gfx::Rect header(0, 0, frame().width(), headerHeight_);
        ctx.setFillColor(Color::system("headerColor"));
        ctx.fillRect(header);
        ctx.setFillColor(Color::system("headerTextColor"));
        ctx.setFont(font_);
        for (size_t ci = 0; ci < columns_.size(); ++ci) {
            gfx::Rect c = rectOfColumn(long(ci));
            if (c.isEmpty()) continue;
            ctx.saveGState();
            ctx.clipToRect(gfx::Rect(c.x(), 0, c.width(), headerHeight_));
            ctx.drawText(columns_[ci]->title(),
                         {c.minX() + kCellPadding, (headerHeight_ - (ascent - descent)) / 2 + ascent});
            // A column found here means that sortDescriptors_ is not empty, so element 0 can be
            // read.
            if (long(ci) == sortIndicatorColumn())
                drawSortIndicator(gfx::Rect(c.x(), 0, c.width(), headerHeight_), sortDescriptors_[0].ascending, ctx);
            ctx.restoreGState();
        }
        ctx.setStrokeColor(Color::system("gridColor"));
        ctx.setLineWidth(1);
        ctx.strokeLine({0, headerHeight_ - 0.5}, {frame().width(), headerHeight_ - 0.5});
    }
}

// Events --------------------------------------------------------------------------------------

void TableView::setSortDescriptors(std::vector<SortDescriptor> descriptors) {
    // This also ends the recursion when the data source sets the same order again from its
    // callback.
    if (descriptors == sortDescriptors_) return;
    std::vector<SortDescriptor> old = std::exchange(sortDescriptors_, std::move(descriptors));
    setNeedsDisplay(true);
    if (Ref<TableViewDataSource> ds = dataSource()) ds->sortDescriptorsDidChange(this, old);
}

// The clicked column becomes the first sort key and earlier keys stay behind it. From name, a
// click on size gives size, name; another click on size reverses size; a click on name then gives
// name, size, with name back in its prototype's direction. Columns without a prototype do not
// sort.
void TableView::headerClickedInColumn(long column) {
    if (column < 0 || size_t(column) >= columns_.size() || !columns_[size_t(column)]->sortDescriptorPrototype()) return;
    SortDescriptor first = *columns_[size_t(column)]->sortDescriptorPrototype();
    std::vector<SortDescriptor> next = sortDescriptors_;
    if (!next.empty() && next.front().key == first.key) {
        next.front().ascending = !next.front().ascending;
    } else {
        std::erase_if(next, [&](const SortDescriptor& d) { return d.key == first.key; });
        next.insert(next.begin(), first);
    }
    setSortDescriptors(std::move(next));
}

long TableView::sortIndicatorColumn() const {
    if (sortDescriptors_.empty()) return kNotFound;
    for (size_t ci = 0; ci < columns_.size(); ++ci)
        if (const auto& proto = columns_[ci]->sortDescriptorPrototype(); proto && proto->key == sortDescriptors_[0].key)
            return long(ci);
    return kNotFound;
}

void TableView::drawSortIndicator(const gfx::Rect& cell, bool ascending, gfx::Context& ctx) {
    const double w = 7, h = 4, x = cell.maxX() - w - 4, y = cell.midY() - h / 2;
    if (cell.width() < w + 8) return;
    ctx.beginPath();
    // Flipped header: y grows downwards.
    if (ascending) {
        ctx.moveTo(x, y + h);
        ctx.lineTo(x + w, y + h);
        ctx.lineTo(x + w / 2, y);
    } else {
        ctx.moveTo(x, y);
        ctx.lineTo(x + w, y);
        ctx.lineTo(x + w / 2, y + h);
    }
    ctx.closePath();
    // Uses the fill colour the caller has set, which in drawRect is the header's text colour.
    ctx.fillPath();
}

void TableView::rightMouseDown(const Event& e) {
    Ref<Object> keep = shared_from_this();
    const gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    const bool onHeader = headerHeight_ > 0 && p.y < headerHeight_;
    // Stored before the base class handles the click, so that code it runs can read which cell was
    // hit. The header counts as no cell.
    clickedRow_ = onHeader ? kNotFound : rowAtPoint(p);
    clickedColumn_ = onHeader ? kNotFound : columnAtPoint(p);
    View::rightMouseDown(e);
}

void TableView::mouseDown(const Event& e) {
    Ref<Object> keep = shared_from_this();
    if (editor_) endEditingWith(kTextMovementOther);  // a click elsewhere in the table commits
    // Converted after the edit has ended, since storing the text may have changed the layout or
    // scrolled the table.
    gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    clickedRow_ = rowAtPoint(p);
    clickedColumn_ = columnAtPoint(p);
    // A click on the header sorts; it selects nothing.
    if (headerHeight_ > 0 && p.y < headerHeight_) {
        clickedRow_ = kNotFound;
        headerClickedInColumn(clickedColumn_);
        return;
    }
    Ref<TableViewDelegate> d = delegate();
    if (d) d->tableViewMouseDown(this, e);
    long row = clickedRow_;
    if (row == kNotFound) {
        if (p.y >= headerHeight_ && allowsEmpty_) deselectAll();
    } else if (!d || d->shouldSelectRow(this, row)) {
        if (multiple_ && e.command()) {
            // Command toggles the row, but the last remaining one stays selected when an empty
            // selection is not allowed.
            if (isRowSelected(row) && (allowsEmpty_ || selection_.size() > 1))
                deselectRow(row);
            else
                selectRowIndexes({row}, true);
        } else if (multiple_ && e.shift() && lastSelected_ != kNotFound) {
            std::set<long> range;
            // Runs from the last picked row to the clicked one and leaves out other rows the
            // delegate refuses. With 3 picked last and a click on 6, rows 3 to 6 join the
            // selection.
            for (long r = std::min(row, lastSelected_); r <= std::max(row, lastSelected_); ++r)
                if (r == row || !d || d->shouldSelectRow(this, r)) range.insert(r);
            range.erase(row);
            range.insert(row);  // the clicked row becomes the selected row
            selectRowIndexes(range, true);
            // selectRowIndexes takes the highest row of the range as the last one picked, which is
            // not the clicked row when the click is above the anchor. From 5, a click on 2 leaves
            // 5 there, and this line makes it 2.
            lastSelected_ = row;
        } else {
            selectRowIndexes({row}, false);
        }
    }
    // A double click edits a cell that may be edited, else sends the double action.
    bool edits = e.clickCount >= 2 && row != kNotFound && shouldEditCell(clickedColumn_, row);
    if (edits)
        editColumn(clickedColumn_, row, true);
    else if (e.clickCount >= 2 && doubleAction_)
        doubleAction_.perform(this);
    else
        action_.perform(this);
}

void TableView::keyDown(const Event& e) {
    switch (e.keyCode) {
        case keycode::UpArrow:
        case keycode::DownArrow: {
            if (rows_ == 0) return;
            long step = e.keyCode == keycode::UpArrow ? -1 : 1;
            // Without a selection, Down starts at row 0 and Up at the last row. If the delegate
            // refuses the remaining rows in that direction, the selection stays as it is.
            long current = selectedRow();
            Ref<TableViewDelegate> d = delegate();
            // The next row in that direction that may be selected.
            for (long next = current == kNotFound ? (step > 0 ? 0 : rows_ - 1) : current + step;
                 next >= 0 && next < rows_; next += step) {
                if (d && !d->shouldSelectRow(this, next)) continue;
                selectRowIndexes({next}, false);
                scrollRowToVisible(next);
                break;
            }
            return;
        }
        case keycode::Delete:
        case keycode::ForwardDelete:
            // The table removes nothing itself; what the key does is left to the delegate.
            if (Ref<TableViewDelegate> d = delegate()) d->tableViewDeleteKeyPressed(this);
            return;
        default: View::keyDown(e);
    }
}
}  // namespace ui
