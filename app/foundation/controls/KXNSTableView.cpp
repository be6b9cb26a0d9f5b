/*
 * Paints a table in the colours of its format supplier and keeps draws and data source reloads
 * from overlapping. drawRect resolves the theme through tableRedrawNotification when needsColors_
 * is set, then sends drawTable through runDrawingPass, which either reloads instead or paints
 * background, rows, grid and header in that order. Reload requests end in reloadOnMain, and the
 * atomic flags and the queue count record what is still owed; while dataSourceGuarded sees one of
 * them set, cells stay blank and cannot be edited. mouseDown leaves the pressed row and point
 * behind, and mouseDragged needs them to start a row drag. The free functions at the end work on
 * plain platform tables and scroll views.
 */
#include "app/foundation/controls/KXNSTableView.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/controls/KXNSTableColumn.h"
#include "app/foundation/controls/ThemeObservers.h"
#include "app/foundation/ground/AppServices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Window.h"

namespace {
// Used for cell text and for the titles of plain platform columns alike, so that a title lines up
// with the text below it.
constexpr double kCellPadding = 3;

// The test is exact: a red of 0.001 passes through unchanged. Alpha is kept. Only the grid blend
// and didApplyTextColor get this colour; textColor_ and the data cells keep the supplier's own
// black.
ui::Color mixColorFor(const ui::Color& text) {
    if (text.red == 0 && text.green == 0 && text.blue == 0) return ui::Color::deviceRGB(1.0 / 255, 0, 0, text.alpha);
    return text;
}
}  // namespace

// Set up in two steps because generalInit takes a reference to the table itself, which needs an
// object that is already owned.
Ref<KXNSTableView> KXNSTableView::initWithFrame(const gfx::Rect& frame) {
    Ref<KXNSTableView> table = makeObject<KXNSTableView>(frame);
    table->generalInit();
    return table;
}

KXNSTableView::KXNSTableView(const gfx::Rect& frame) : ui::TableView(frame) {}

void KXNSTableView::generalInit() {
    needsColors_ = true;
    customRowHeight_ = -1;
    modifiersOnClick_ = 0;
    headerView_ = ColorTableHeaderView::initWithFrame(gfx::Rect());
    redrawObserver_ = themeobservers::observe("KXRedrawTablesNotification", selfRef<KXNSTableView>(),
                                              &KXNSTableView::tableRedrawNotification);
}

// A second call does nothing. The observer is stopped before the inherited teardown, so that no
// redraw notification reaches a half torn down table.
void KXNSTableView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    themeobservers::stop(redrawObserver_);
    ui::TableView::prepareToBeDeleted();
}

void KXNSTableView::awakeFromNib() { tableRedrawNotification(); }

// ---- reloading

bool KXNSTableView::dataSourceGuarded() const {
    // Each flag covers another stage: a reload running now, one owed before the next draw, one
    // owed at the end of the current draw, and one still waiting in the main queue.
    return pendingReload_.load() || needsReloadBeforeDraw_.load() || reloadArrivedWhileDrawing_.load() ||
           queuedReloads_.load() > 0;
}

// Leaves needsReloadBeforeDraw_ alone; only reloadData or the setter clears that one.
void KXNSTableView::performStandardReload() {
    pendingReload_.store(true);
    reloadArrivedWhileDrawing_.store(false);
    ui::TableView::reloadData();
    pendingReload_.store(false);
}

// pendingReload_ is up for the whole call, so whatever the inherited reload triggers finds the
// data source guarded. During a draw the rows must not change under drawTable's loop, so the
// request is only noted and runDrawingPass carries it out.
void KXNSTableView::reloadOnMain() {
    pendingReload_.store(true);
    if (currentlyDrawing_.load()) {
        reloadArrivedWhileDrawing_.store(true);  // the draw in progress owes it
    } else {
        reloadArrivedWhileDrawing_.store(false);
        ui::TableView::reloadData();
    }
    // Right for both branches: the reload has either run or been handed to
    // reloadArrivedWhileDrawing_, so the next pass may draw again instead of reloading.
    needsReloadBeforeDraw_.store(false);
    pendingReload_.store(false);
}

void KXNSTableView::reloadData() {
    if (dispatch::isMainThread()) {
        reloadOnMain();
        return;
    }
    // Until the queued reload has run, no draw asks the data source with the old row count.
    queuedReloads_.fetch_add(1);
    // The count goes up before this flag goes down, so the guard has no gap between them. With the
    // flag down, a draw that comes before the queued reload paints blank cells rather than
    // reloading early.
    needsReloadBeforeDraw_.store(false);
    Ref<KXNSTableView> keep = selfRef<KXNSTableView>();
    // The captured reference keeps the table alive until the block has run. The count drops only
    // after the reload, and the redraw then fills in cells that were left blank in the meantime.
    dispatch::async(dispatch::main(), [keep] {
        keep->reloadOnMain();
        keep->queuedReloads_.fetch_sub(1);
        keep->setNeedsDisplay(true);
    });
}

Value KXNSTableView::dataSourceValueForColumnRow(ui::TableColumn* column, long row) {
    if (dataSourceGuarded()) return Value();
    return ui::TableView::dataSourceValueForColumnRow(column, row);
}

bool KXNSTableView::shouldEditCell(long column, long row) {
    return !dataSourceGuarded() && ui::TableView::shouldEditCell(column, row);
}

// ---- editing

void KXNSTableView::textDidEndEditing(const ui::TextEditingNotice& notice) {
    if (pendingReload_.load()) return;  // dropped: nothing is committed
    if (notice.movement != ui::kTextMovementReturn) {
        ui::TableView::textDidEndEditing(notice);
        return;
    }
    // Committing can run the owner's code, which may drop the last other reference; window() and
    // makeFirstResponder still need the table afterwards.
    Ref<Object> keep = shared_from_this();
    ui::TextEditingNotice commitOnly = notice;
    // The inherited handler sees an end of editing without Return, so it commits the text but has
    // no Return movement to act on.
    commitOnly.movement = ui::kTextMovementOther;
    ui::TableView::textDidEndEditing(commitOnly);
    if (ui::Window* w = window()) w->makeFirstResponder(this);
}

// ---- appearance

void KXNSTableView::setCustomRowHeight(int height) {
    customRowHeight_ = height;
    needsColors_ = true;
    setNeedsDisplay(true);
}

void KXNSTableView::setFont(const ui::Font& f) {
    // A copy is kept because the text drawing here reads font_, as does the row height when the
    // theme names no font.
    font_ = f;
    ui::TableView::setFont(f);
}

void KXNSTableView::setBackgroundColor(const ui::Color& c) {
    background_ = c;
    ui::TableView::setBackgroundColor(c);
}

// Without a colour, drawTable leaves out the grid lines and the line under the header falls back
// to the system grid colour.
void KXNSTableView::setGridColor(const std::optional<ui::Color>& c) {
    gridColor_ = c;
    ui::TableView::setGridColor(c);
    if (auto* header = dynamic_cast<ColorTableHeaderView*>(headerView_.get())) header->setFrameColor(c);
    if (auto* corner = dynamic_cast<ColorTableCornerView*>(cornerView_.get())) corner->setFrameColor(c);
}

ui::Color KXNSTableView::highlightColorForCell() const {
    return selectionColor_.value_or(ui::Color::system("alternateSelectedControlColor"));
}

// Attributes the theme leaves out keep their values from the pass before, since each is assigned
// only when present. Called by the notification, by awakeFromNib and by a draw.
void KXNSTableView::tableRedrawNotification() {
    if (auto* scroll = dynamic_cast<ui::ScrollView*>(superview())) scroll->setDrawsBackground(false);
    // Raised first so that the early return for a missing supplier leaves it set and the next draw
    // tries again. It is lowered only at the very end.
    needsColors_ = true;
    // Has to come before setGridColor below, which passes the frame colour only to a
    // ColorTableCornerView. An existing corner view of another kind is replaced in its own frame.
    if (!dynamic_cast<ColorTableCornerView*>(cornerView_.get()))
        cornerView_ = ColorTableCornerView::initWithFrame(cornerView_ ? cornerView_->frame() : gfx::Rect());
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    if (!supplier) return;
    std::optional<ui::Color> bg = supplier->bgColor();
    std::optional<TableAttribs> attrs = supplier->tableAttribs();
    if (attrs) {
        if (attrs->fill) {
            fillColor_ = attrs->fill;
            setBackgroundColor(*attrs->fill);
        }
        if (attrs->selection) {
            selectionColor_ = attrs->selection;
            ui::TableView::setSelectionColor(*attrs->selection);
        }
        std::optional<ui::Color> mix;
        if (attrs->textAttribs) {
            const TextAttribs& text = *attrs->textAttribs;
            if (text.color) {
                mix = mixColorFor(*text.color);
                didApplyTextColor(*mix);
            }
            // Data cells are restyled only when the theme gives both colour and font, and only
            // those that accept text attributes.
            if (text.color && text.font)
                for (const Ref<ui::TableColumn>& c : tableColumns())
                    if (auto* kc = dynamic_cast<KXNSTableColumn*>(c.get());
                        kc && kc->dataCell() && kc->dataCell()->takesTextAttributes()) {
                        kc->dataCell()->setTextColor(text.color);
                        kc->dataCell()->setFont(text.font);
                    }
            if (text.color) textColor_ = text.color;
            if (text.font) setFont(*text.font);
            // A custom height wins, then the theme font's, then the current font's. With
            // customRowHeight_ at 18 the rows become 18 high whatever the font; at -1 a sample
            // with tall letters and descenders is measured. A result of 0 or less leaves the row
            // height as it was.
            double height = customRowHeight_ != -1 ? double(customRowHeight_)
                            : text.font            ? text.font->sizeOfString("Tpqyg").height
                                                   : font_.sizeOfString("Tpqyg").height;
            if (height > 0) setRowHeight(height);
        }
        if (attrs->fill && mix) {
            // One fifth of the way from fill to text colour gives a faint line. White fill with
            // black text, nudged to (1/255, 0, 0), gives green and blue 1 + (0 - 1) / 5 = 0.8 and
            // red just above 0.8.
            const ui::Color& f = *attrs->fill;
            setGridColor(ui::Color::deviceRGB(f.red + (mix->red - f.red) / 5, f.green + (mix->green - f.green) / 5,
                                              f.blue + (mix->blue - f.blue) / 5, f.alpha + (mix->alpha - f.alpha) / 5));
        } else {
            KXLog("\t\terr: using frame color");
            // Without a frame colour either, the previous grid colour stays.
            if (attrs->frame) setGridColor(attrs->frame);
        }
        // May be empty; drawHeader then uses the system header colour.
        if (auto* header = dynamic_cast<ColorTableHeaderView*>(headerView_.get())) header->setBGColor(bg);
        std::optional<TextAttribs> label = supplier->textLabelAttribs();
        for (const Ref<ui::TableColumn>& c : tableColumns())
            if (auto* kc = dynamic_cast<KXNSTableColumn*>(c.get())) {
                const Ref<KXNSTableHeaderCell>& h = kc->headerCell();
                h->setDrawsBackground(false);
                h->setBackgroundColor(bg);
                h->setBezelStyle(0);
                h->setStringValue(kc->title());
                h->setTitleAttribs(label);
            }
    }
    setNeedsDisplay(true);
    needsColors_ = false;
}

// Another superview can mean another supplier. The lookup waits for the next draw, so several
// moves in a row cost one colour pass.
void KXNSTableView::viewDidMoveToSuperview() {
    ui::TableView::viewDidMoveToSuperview();
    needsColors_ = true;
    setNeedsDisplay(true);
}

void KXNSTableView::formatSupplierMayHaveChanged() {
    needsColors_ = true;
    setNeedsDisplay(true);
    views::passFormatSupplierChange(this);
}

// ---- drawing

void KXNSTableView::runDrawingPass(const std::function<void()>& pass) {
    if (needsReloadBeforeDraw_.load()) {
        performStandardReload();
        setNeedsDisplay(true);  // the flag stays: every pass reloads until reloadData
        return;
    }
    currentlyDrawing_.store(true);
    pass();
    // Lowered before the owed reload, so that a reloadData called from within that reload runs at
    // once instead of waiting for another draw.
    currentlyDrawing_.store(false);
    if (reloadArrivedWhileDrawing_.load()) performStandardReload();
}

void KXNSTableView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    // Without a window nothing is resolved, and needsColors_ stays set for the first real draw.
    if (!window()) return;
    // Runs before currentlyDrawing_ is raised, so a reload asked for by a didApplyTextColor
    // override happens at once and the draw below sees its result.
    if (needsColors_) tableRedrawNotification();
    runDrawingPass([&] { drawTable(dirty, ctx); });
}

void KXNSTableView::viewWillDraw() {
    runDrawingPass([this] { ui::TableView::viewWillDraw(); });
}

// The theme's fill wins over a background colour set by the owner.
void KXNSTableView::drawBackgroundInClipRect(const gfx::Rect& clip, gfx::Context& ctx) {
    ctx.setFillColor(fillColor_.value_or(background_));
    ctx.fillRect(clip);
}

void KXNSTableView::drawTable(const gfx::Rect& dirty, gfx::Context& ctx) {
    drawBackgroundInClipRect(dirty, ctx);
    const long rows = numberOfRows();
    const double header = headerHeight();
    // The probe is kept below the header, as a point inside the header would not be a row. If no
    // row is hit, the loops start at row 0 and rely on their own tests.
    long first = rowAtPoint({0, std::max(dirty.minY(), header)});
    if (first == kNotFound) first = 0;
    const auto& columns = tableColumns();
    for (long row = first; row < rows; ++row) {
        gfx::Rect rr = rectOfRow(row);
        // Rows run downwards, so the first one at or below the dirty area ends the loop.
        if (rr.isEmpty() || rr.minY() >= dirty.maxY()) break;
        bool selected = isRowSelected(row);
        if (selected) {
            ctx.setFillColor(highlightColorForCell());
            ctx.fillRect(rr);
        }
        for (size_t ci = 0; ci < columns.size(); ++ci) {
            gfx::Rect cell = frameOfCellAtColumn(long(ci), row);
            if (cell.isEmpty() || !cell.intersects(dirty)) continue;
            // Clipping keeps long text out of the next column; saving and restoring around it
            // keeps the clips from adding up from cell to cell.
            ctx.saveGState();
            ctx.clipToRect(cell);
            drawCell(columns[ci].get(), row, cell, selected, ctx);
            ctx.restoreGState();
        }
    }
    if (gridColor_) {
        ctx.setStrokeColor(*gridColor_);
        ctx.setLineWidth(1);
        for (long row = first; row < rows; ++row) {
            gfx::Rect rr = rectOfRow(row);
            if (rr.isEmpty() || rr.minY() >= dirty.maxY()) break;
            // Half a unit inside the edge, a line of width 1 fills exactly the last unit of the
            // row: for a bottom edge at 40 it is centred on 39.5 and covers 39 to 40. The column
            // lines below do the same with the right edge.
            ctx.strokeLine({dirty.minX(), rr.maxY() - 0.5}, {dirty.maxX(), rr.maxY() - 0.5});
        }
        for (size_t ci = 0; ci < columns.size(); ++ci) {
            gfx::Rect c = rectOfColumn(long(ci));
            if (!c.isEmpty()) ctx.strokeLine({c.maxX() - 0.5, dirty.minY()}, {c.maxX() - 0.5, dirty.maxY()});
        }
    }
    // Drawn last, because the column lines start at the top of the dirty area and would otherwise
    // cross the header.
    if (header > 0 && dirty.minY() < header) drawHeader(dirty, ctx);
}

void KXNSTableView::drawCell(ui::TableColumn* column, long row, const gfx::Rect& cellRect, bool selected,
                             gfx::Context& ctx) {
    // Checked for each cell, since a delegate or data source called for an earlier cell may have
    // asked for a reload in the middle of this draw.
    if (dataSourceGuarded()) return;  // a reload is due: empty cells
    Value value = dataSourceValueForColumnRow(column, row);
    if (Ref<KXCell> cell = dataCellForColumnRow(column, row)) {
        // One data cell serves all rows of its column, so it has to be given the row's value just
        // before it draws.
        cell->setObjectValue(value);
        cell->drawWithFrame(cellRect, this, ctx);
        return;
    }
    Ref<ui::TableViewDelegate> d = delegate();
    if (d && d->drawCell(this, column, row, cellRect, ctx)) return;
    // A themed text colour also applies to selected rows; white is used only when no theme has set
    // one.
    ui::Color text = textColor_.value_or(selected ? ui::Color::whiteColor() : ui::Color::system("controlTextColor"));
    ui::CellAppearance look{value.toString(), font_, text, std::nullopt};
    // The delegate may change text, font and colours in look. A background it sets is painted over
    // the selection highlight and under the text.
    if (d) d->willDisplayCell(this, column, row, look);
    if (look.background) {
        ctx.setFillColor(*look.background);
        ctx.fillRect(cellRect);
    }
    KXCell::drawText(look.text, look.font, look.textColor, cellRect.insetBy(kCellPadding, 0), ctx, column->alignment());
}

// The row is ignored here; an override may choose by row. Null for plain platform columns, which
// sends drawCell on to the delegate or to plain text and makes mouseDown skip cell tracking.
Ref<KXCell> KXNSTableView::dataCellForColumnRow(ui::TableColumn* column, long) {
    auto* kc = dynamic_cast<KXNSTableColumn*>(column);
    return kc ? kc->dataCell() : nullptr;
}

// Repaints the full width whatever part is dirty.
void KXNSTableView::drawHeader(const gfx::Rect&, gfx::Context& ctx) {
    const double header = headerHeight();
    std::optional<ui::Color> headerColor;
    if (auto* h = dynamic_cast<ColorTableHeaderView*>(headerView_.get())) headerColor = h->bgColor();
    ctx.setFillColor(headerColor.value_or(ui::Color::system("headerColor")));
    ctx.fillRect(gfx::Rect(0, 0, frame().width(), header));
    const auto& columns = tableColumns();
    for (size_t ci = 0; ci < columns.size(); ++ci) {
        gfx::Rect c = rectOfColumn(long(ci));
        if (c.isEmpty()) continue;
        gfx::Rect cell(c.x(), 0, c.width(), header);
        if (auto* kc = dynamic_cast<KXNSTableColumn*>(columns[ci].get())) {
            kc->headerCell()->drawWithFrame(cell, headerColor, ctx);
        } else {
            KXCell::drawText(columns[ci]->title(), font_, ui::Color::system("headerTextColor"),
                             cell.insetBy(kCellPadding, 0), ctx);
        }
        if (long(ci) == sortIndicatorColumn()) {
            ctx.setFillColor(ui::Color::system("headerTextColor"));
            // Needs at least one sort descriptor whenever sortIndicatorColumn names a column; the
            // first one gives the direction.
            drawSortIndicator(cell, sortDescriptors().front().ascending, ctx);
        }
    }
    ctx.setStrokeColor(gridColor_.value_or(ui::Color::system("gridColor")));
    ctx.setLineWidth(1);
    ctx.strokeLine({0, header - 0.5}, {frame().width(), header - 0.5});
}

// ---- events

bool KXNSTableView::tableKeepsKey(const ui::Event& e) {
    if (appservices::hardwareLearnFlag()) return false;
    // The range test relies on the four arrow codes being consecutive, with left the lowest and up
    // the highest.
    return (e.keyCode >= ui::keycode::LeftArrow && e.keyCode <= ui::keycode::UpArrow) ||
           e.keyCode == ui::keycode::Delete;
}

void KXNSTableView::keyDown(const ui::Event& e) {
    if (tableKeepsKey(e))
        ui::TableView::keyDown(e);
    else
        appservices::keyPressed(e);
}

// Must use the same test as keyDown, so that press and release of a key end up in the same place.
void KXNSTableView::keyUp(const ui::Event& e) {
    if (tableKeepsKey(e))
        ui::TableView::keyUp(e);
    else
        appservices::keyPressed(e);
}

void KXNSTableView::mouseDown(const ui::Event& e) {
    // Stored before the inherited tracking, so that actions fired during it can already read
    // modifiersOnClick.
    modifiersOnClick_ = int(e.modifierFlags);
    // The inherited handling can run the owner's actions, and the members used after it need the
    // table to be alive still.
    Ref<Object> keep = shared_from_this();
    ui::TableView::mouseDown(e);
    // A column's data cell tracks the click in its row (an image cell tells its target).
    const long row = clickedRow(), column = clickedColumn();
    // Recorded before the column checks, so a press beside the columns but on a row can still
    // start a drag.
    pressedRow_ = row == kNotFound ? -1 : row;
    pressedAt_ = e.locationInWindow;
    // The column is checked against the current list because the tracking above may have changed
    // the columns.
    if (row == kNotFound || column == kNotFound || size_t(column) >= tableColumns().size()) return;
    ui::TableColumn* tc = tableColumns()[size_t(column)].get();
    Ref<KXCell> cell = dataCellForColumnRow(tc, row);
    if (!cell) return;
    // The shared data cell may still hold the value of the row drawn last, so it gets the clicked
    // row's value before it tracks the press.
    cell->setObjectValue(dataSourceValueForColumnRow(tc, row));
    cell->trackMouse(e, frameOfCellAtColumn(column, row), this, true);
}

// ---- row drags

Hook<bool(KXNSTableView&, const Ref<ui::Pasteboard>&)> KXNSTableView::rowDragStarting{"KXNSTableView::rowDragStarting",
                                                                                      false};

void KXNSTableView::setRowDrags(KXNSTableRowDrags drags) {
    rowDrags_ = std::move(drags);
    // Reads the member because the parameter has been moved from.
    if (rowDrags_.types.empty())
        unregisterDraggedTypes();
    else
        registerForDraggedTypes(rowDrags_.types);
}

long KXNSTableView::dropRowAtPoint(gfx::Point p) const {
    const long rows = numberOfRows();
    if (rows <= 0) return 0;
    const long row = rowAtPoint(p);
    // Above the first row means the top; a miss anywhere else means the end.
    if (row == kNotFound) return p.y < rectOfRow(0).origin.y ? 0 : rows;
    const gfx::Rect r = rectOfRow(row);
    // With rows 20 high, row 2 spans 40 to 60 and the switch is at 40 + 15 = 55: a drop at 54
    // returns 2, one at 55 returns 3.
    return p.y >= r.origin.y + 0.75 * r.size.height ? row + 1 : row;
}

void KXNSTableView::mouseDragged(const ui::Event& e) {
    const double dx = e.locationInWindow.x - pressedAt_.x, dy = e.locationInWindow.y - pressedAt_.y;
    // Compares squares: 16 stands for a distance of 4 points. A move of (3, 2) gives 13 and is too
    // short, (3, 3) gives 18 and starts the drag. The row is checked again since rows may have
    // gone since the press.
    if (!rowDrags_.write || pressedRow_ < 0 || pressedRow_ >= numberOfRows() || dx * dx + dy * dy < 16)
        return ui::TableView::mouseDragged(e);
    std::vector<long> rows(selectedRowIndexes().begin(), selectedRowIndexes().end());
    if (!isRowSelected(pressedRow_)) rows = {pressedRow_};
    // Cleared before write is called, so a refused write is not tried again with each further
    // move; later moves of this press go to the inherited handler.
    pressedRow_ = -1;  // one drag per press
    Ref<Object> keep = shared_from_this();
    Ref<ui::Pasteboard> pasteboard = ui::Pasteboard::pasteboardWithUniqueName();
    if (!rowDrags_.write(rows, *pasteboard)) return;
    if (rowDragStarting(*this, pasteboard)) return;
    dragPasteboard(pasteboard, nullptr, ui::kDragOperationGeneric | ui::kDragOperationMove);
}

unsigned KXNSTableView::draggingEntered(const ui::DraggingInfo& info) {
    if (!rowDrags_.accept || !info.pasteboard || info.pasteboard->availableTypeFromArray(rowDrags_.types).empty())
        return ui::kDragOperationNone;
    return ui::kDragOperationGeneric;
}

bool KXNSTableView::performDragOperation(const ui::DraggingInfo& info) {
    // The same test as on entry, since the handlers or types may have been replaced while the drag
    // was under way.
    if (draggingEntered(info) == ui::kDragOperationNone) return false;
    Ref<Object> keep = shared_from_this();
    // Called through a copy, so an owner that calls setRowDrags from inside accept does not
    // destroy the function that is running.
    const auto accept = rowDrags_.accept;
    return accept(*info.pasteboard, dropRowAtPoint(convertPointFromView(info.locationInWindow, nullptr)));
}

// ---- row view

Ref<KXNSTableRowView> KXNSTableRowView::initWithFrame(const gfx::Rect& frame) {
    return makeObject<KXNSTableRowView>(frame);
}

void KXNSTableRowView::setTableView(const Ref<KXNSTableView>& table) {
    table_ = table ? ObjectHolder::initWithHoldRObject(table) : nullptr;
}

Ref<KXNSTableView> KXNSTableRowView::tableView() const { return table_ ? table_->objectAs<KXNSTableView>() : nullptr; }

void KXNSTableRowView::drawSelectionInRect(const gfx::Rect&, gfx::Context& ctx) {
    if (highlightStyle_ == -1) return;
    // With no table, or none of its theme colours, the context's current colours are left in
    // place.
    if (Ref<KXNSTableView> table = tableView())
        if (auto c = table->dropHighlightColor()) {
            ctx.setFillColor(*c);
            ctx.setStrokeColor(*c);
        }
    gfx::Path path = gfx::Path::withRect(bounds());
    ctx.fill(path);
    ctx.stroke(path);
}

// ---- additions

namespace tableviews {
// Asks the data source itself, so the range check uses its current count even if the table has not
// reloaded yet. Without a data source the count is 0 and everything is deselected.
void selectRowIndex(ui::TableView& table, long row) {
    Ref<ui::TableViewDataSource> ds = table.dataSource();
    long rows = ds ? ds->numberOfRowsInTableView(&table) : 0;
    if (row >= 0 && row < rows)
        table.selectRowIndexes({row}, false);
    else
        table.deselectAll();
}

void selectFirstRow(ui::TableView& table) {
    Ref<ui::TableViewDataSource> ds = table.dataSource();
    // With no rows the selection is left as it is, unlike in selectRowIndex.
    if (ds && ds->numberOfRowsInTableView(&table) > 0) table.selectRowIndexes({0}, false);
}

Ref<ui::TableColumn> tableColumnAtIndex(const ui::TableView& table, int index) {
    const auto& columns = table.tableColumns();
    if (index < 0 || size_t(index) >= columns.size()) return nullptr;
    return columns[size_t(index)];
}

void endEditing(ui::TableView& table) {
    if (table.editedRow() >= 0 && table.editedColumn() >= 0) table.abortEditing();
}
}  // namespace tableviews

namespace scrollviews {
void setDocViewAndScrollToTop(ui::ScrollView& scroll, const Ref<ui::View>& view) {
    scroll.setDocumentView(view);
    if (!view) return;
    // With the origin at the bottom, the top is reached by scrolling to document height minus
    // visible height: 500 high with 200 visible gives y = 300. The document view must be installed
    // first, as the visible rect depends on it.
    scrollToPoint(scroll, {0, view->frame().height() - scroll.documentVisibleRect().height()});
}

void scrollToNSValuePoint(ui::ScrollView& scroll, const std::optional<gfx::Point>& point) {
    if (point) scrollToPoint(scroll, *point);
}

void scrollToPoint(ui::ScrollView& scroll, gfx::Point point) { scroll.scrollToPoint(point); }

gfx::Point scrollOrigin(const ui::ScrollView& scroll) {
    return scroll.documentView() ? scroll.documentVisibleRect().origin : gfx::Point{};
}
}  // namespace scrollviews
