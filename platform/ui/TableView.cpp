#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ScrollView.h"

namespace ui {
namespace {
constexpr double kCellPadding = 3;
}

Ref<TableColumn> TableColumn::initWithIdentifier(const std::string& identifier) { return makeObject<TableColumn>(identifier); }

void TableColumn::setWidth(double w) { width_ = std::max(minWidth_, std::isfinite(w) ? w : minWidth_); }
void TableColumn::setMinWidth(double w) {
    minWidth_ = std::max(0.0, w);
    if (width_ < minWidth_) width_ = minWidth_;
}

Ref<TableView> TableView::initWithFrame(const gfx::Rect& frame) { return makeObject<TableView>(frame); }

TableView::TableView(const gfx::Rect& frame) : View(frame) {}

void TableView::addTableColumn(const Ref<TableColumn>& column) {
    if (!column || std::find(columns_.begin(), columns_.end(), column) != columns_.end()) return;
    columns_.push_back(column);
    tile();
}

void TableView::removeTableColumn(const Ref<TableColumn>& column) {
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

void TableView::reloadData() {
    Ref<TableViewDataSource> ds = dataSource();
    rows_ = ds ? std::max(0L, ds->numberOfRowsInTableView(this)) : 0;
    std::set<long> kept;
    for (long r : selection_)
        if (r < rows_) kept.insert(r);
    if (kept != selection_) setSelection(kept);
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
    if (auto* scroll = dynamic_cast<ScrollView*>(superview())) {
        gfx::Size visible = scroll->contentSize();
        size.width = std::max(size.width, visible.width);
        size.height = std::max(size.height, visible.height);
    }
    if (size != frame().size) setFrameSize(size);
}

void TableView::viewDidMoveToSuperview() { tile(); }

double TableView::rowTop(long row) const {
    if (!rowTops_.empty() && row >= 0 && row < long(rowTops_.size())) return headerHeight_ + rowTops_[size_t(row)];
    return headerHeight_ + row * rowHeight_;
}

void TableView::setRowHeight(double h) {
    rowHeight_ = std::max(1.0, std::isfinite(h) ? h : 17.0);
    tile();
    setNeedsDisplay(true);
}

void TableView::setHeaderVisible(bool on) {
    headerHeight_ = on ? std::ceil(font_.lineHeight() + 6) : 0;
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
    return selection_.count(lastSelected_) ? lastSelected_ : *selection_.rbegin();
}

void TableView::setSelection(std::set<long> rows) {
    if (rows == selection_) return;
    selection_ = std::move(rows);
    if (!selection_.count(lastSelected_)) lastSelected_ = selection_.empty() ? kNotFound : *selection_.rbegin();
    setNeedsDisplay(true);
    if (Ref<TableViewDelegate> d = delegate()) d->tableViewSelectionDidChange(this);
}

void TableView::selectRowIndexes(const std::set<long>& rows, bool extend) {
    std::set<long> next = extend ? selection_ : std::set<long>();
    for (long r : rows)
        if (r >= 0 && r < rows_) next.insert(r);
    if (!multiple_ && next.size() > 1) next = {rows.empty() ? *next.rbegin() : *rows.rbegin()};
    if (!rows.empty() && next.count(*rows.rbegin())) lastSelected_ = *rows.rbegin();
    setSelection(std::move(next));
}

void TableView::selectRowIndex(long row) {
    if (row >= 0 && row < rows_) selectRowIndexes({row}, false);
    else deselectAll();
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
        long r = long(std::floor(y / rowHeight_));
        return r < rows_ ? r : kNotFound;
    }
    auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), y);
    long r = long(it - rowTops_.begin()) - 1;
    if (r < 0 || r >= rows_ || y >= rowTops_[size_t(r)] + heightOf(r)) return kNotFound;
    return r;
}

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

gfx::Rect TableView::frameOfCellAtColumn(long column, long row) const {
    gfx::Rect c = rectOfColumn(column), r = rectOfRow(row);
    if (c.isEmpty() || r.isEmpty()) return gfx::Rect();
    return gfx::Rect(c.x(), r.y(), c.width(), r.height());
}

void TableView::scrollRowToVisible(long row) {
    auto* scroll = dynamic_cast<ScrollView*>(superview());
    gfx::Rect r = rectOfRow(row);
    if (scroll && !r.isEmpty()) scroll->scrollRectToVisible(r);
}

// Drawing -------------------------------------------------------------------------------------

void TableView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    ctx.setFillColor(background_);
    ctx.fillRect(dirty);
    Ref<TableViewDataSource> ds = dataSource();
    Ref<TableViewDelegate> d = delegate();
    ctx.setFont(font_);
    double ascent = font_.ascender(), descent = font_.descender();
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
            if (!d || !d->drawCell(this, column, row, cell, ctx)) {
                CellAppearance look{ds ? ds->objectValueForTableColumn(this, column, row).toString() : std::string(), font_,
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
            ctx.drawText(columns_[ci]->title(), {c.minX() + kCellPadding, (headerHeight_ - (ascent - descent)) / 2 + ascent});
            ctx.restoreGState();
        }
        ctx.setStrokeColor(Color::system("gridColor"));
        ctx.setLineWidth(1);
        ctx.strokeLine({0, headerHeight_ - 0.5}, {frame().width(), headerHeight_ - 0.5});
    }
}

// Events --------------------------------------------------------------------------------------

void TableView::mouseDown(const Event& e) {
    Ref<Object> keep = shared_from_this();
    gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    clickedRow_ = rowAtPoint(p);
    clickedColumn_ = columnAtPoint(p);
    Ref<TableViewDelegate> d = delegate();
    if (d) d->tableViewMouseDown(this, e);
    long row = clickedRow_;
    if (row == kNotFound) {
        if (p.y >= headerHeight_ && allowsEmpty_) deselectAll();
    } else if (!d || d->shouldSelectRow(this, row)) {
        if (multiple_ && e.command()) {
            if (isRowSelected(row) && (allowsEmpty_ || selection_.size() > 1)) deselectRow(row);
            else selectRowIndexes({row}, true);
        } else if (multiple_ && e.shift() && lastSelected_ != kNotFound) {
            std::set<long> range;
            for (long r = std::min(row, lastSelected_); r <= std::max(row, lastSelected_); ++r)
                if (r == row || !d || d->shouldSelectRow(this, r)) range.insert(r);
            range.erase(row);
            range.insert(row);  // the clicked row becomes the selected row
            selectRowIndexes(range, true);
            lastSelected_ = row;
        } else {
            selectRowIndexes({row}, false);
        }
    }
    if (e.clickCount >= 2 && doubleAction_) doubleAction_.perform(this);
    else action_.perform(this);
}

void TableView::keyDown(const Event& e) {
    switch (e.keyCode) {
        case keycode::UpArrow:
        case keycode::DownArrow: {
            if (rows_ == 0) return;
            long step = e.keyCode == keycode::UpArrow ? -1 : 1;
            long current = selectedRow();
            Ref<TableViewDelegate> d = delegate();
            // The next row in that direction that may be selected.
            for (long next = current == kNotFound ? (step > 0 ? 0 : rows_ - 1) : current + step; next >= 0 && next < rows_;
                 next += step) {
                if (d && !d->shouldSelectRow(this, next)) continue;
                selectRowIndexes({next}, false);
                scrollRowToVisible(next);
                break;
            }
            return;
        }
        case keycode::Delete:
        case keycode::ForwardDelete:
            if (Ref<TableViewDelegate> d = delegate()) d->tableViewDeleteKeyPressed(this);
            return;
        default: View::keyDown(e);
    }
}
}  // namespace ui
