#include "app/foundation/controls/KXNSOutlineView.h"

#include <algorithm>

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/KXControlArtwork.h"

// Answers the base table's questions from the shown rows.
class KXNSOutlineView::Rows : public Object, public ui::TableViewDataSource {
public:
    explicit Rows(KXNSOutlineView* owner) : owner_(owner) {}
    long numberOfRowsInTableView(ui::TableView*) override { return owner_ ? owner_->rebuildRows() : 0; }
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override {
        if (!owner_) return;
        Ref<KXNSOutlineViewDataSource> ds = owner_->outlineDataSource();
        Ref<Object> item = owner_->itemAtRow(row);
        if (ds && item) ds->setObjectValueForTableColumnByItem(owner_, value, column, item);
    }
    void detach() { owner_ = nullptr; }

private:
    KXNSOutlineView* owner_;  // main thread; cleared in the owner's teardown
};

Ref<KXNSOutlineView> KXNSOutlineView::initWithFrame(const gfx::Rect& frame) {
    Ref<KXNSOutlineView> outline = makeObject<KXNSOutlineView>(frame);
    outline->outlineInit();
    return outline;
}

void KXNSOutlineView::outlineInit() {
    generalInit();
    rowSource_ = makeObject<Rows>(this);
    setDataSource(rowSource_);
}

KXNSOutlineView::KXNSOutlineView(const gfx::Rect& frame) : KXNSTableView(frame) {}

void KXNSOutlineView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (rowSource_) rowSource_->detach();
    KXNSTableView::prepareToBeDeleted();
}

void KXNSOutlineView::setOutlineDataSource(WeakRef<KXNSOutlineViewDataSource> ds) {
    outlineDataSource_ = std::move(ds);
    expanded_.clear();
    reloadData();
}

long KXNSOutlineView::rebuildRows() {
    rows_.clear();
    if (Ref<KXNSOutlineViewDataSource> ds = outlineDataSource()) addChildren(ds, nullptr, 0);
    return long(rows_.size());
}

void KXNSOutlineView::addChildren(const Ref<KXNSOutlineViewDataSource>& ds, const Ref<Object>& parent, long level) {
    long n = ds->numberOfChildrenOfItem(this, parent);
    for (long i = 0; i < n; ++i) {
        Ref<Object> child = ds->childOfItem(this, i, parent);
        rows_.push_back({child, level});
        if (child && isItemExpanded(child) && ds->isItemExpandable(this, child)) addChildren(ds, child, level + 1);
    }
}

Ref<Object> KXNSOutlineView::itemAtRow(long row) const {
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].item : nullptr;
}

long KXNSOutlineView::rowForItem(const Ref<Object>& item) const {
    if (!item) return kNotFound;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].item == item) return long(i);
    return kNotFound;
}

long KXNSOutlineView::levelForRow(long row) const {
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].level : -1;
}

bool KXNSOutlineView::isExpandable(const Ref<Object>& item) {
    Ref<KXNSOutlineViewDataSource> ds = outlineDataSource();
    return ds && item && ds->isItemExpandable(this, item);
}

bool KXNSOutlineView::isItemExpanded(const Ref<Object>& item) const { return item && expanded_.count(item.get()) > 0; }

void KXNSOutlineView::expandItem(const Ref<Object>& item) {
    if (!isExpandable(item) || isItemExpanded(item)) return;
    expanded_.emplace(item.get(), item);
    reloadData();
    if (auto d = std::dynamic_pointer_cast<KXNSOutlineViewDelegate>(delegate()))
        d->outlineViewItemDidExpand(this, item);
}

void KXNSOutlineView::collapseItem(const Ref<Object>& item) {
    auto it = item ? expanded_.find(item.get()) : expanded_.end();
    if (it == expanded_.end()) return;
    expanded_.erase(it);
    reloadData();
    if (auto d = std::dynamic_pointer_cast<KXNSOutlineViewDelegate>(delegate()))
        d->outlineViewItemDidCollapse(this, item);
}

void KXNSOutlineView::setExpandedItems(std::vector<Ref<Object>> items) {
    expanded_.clear();
    for (auto& item : items)
        if (item) expanded_.emplace(item.get(), std::move(item));
    reloadData();
}

gfx::Rect KXNSOutlineView::frameOfOutlineCellAtRow(long row) const {
    gfx::Rect column = rectOfColumn(0), r = rectOfRow(row);
    if (column.isEmpty() || r.isEmpty()) return gfx::Rect();
    constexpr double side = 13;
    return gfx::Rect(column.x() + double(levelForRow(row)) * indentationPerLevel(), r.y() + (r.height() - side) / 2,
                     side, side);
}

gfx::Path KXNSOutlineView::disclosureTrianglePath(gfx::Point o, bool expanded) {
    gfx::Path p;
    gfx::Point a, b, c;
    if (expanded) {
        a = {o.x + 6.0, o.y + 9.993};
        b = {a.x - 4.611, a.y - 7.987};
        c = {b.x + 9.222, b.y};
    } else {
        a = {o.x + 2.006, o.y + 1.389};
        b = {a.x, a.y + 9.222};
        c = {b.x + 7.988, b.y - 4.611};
    }
    p.moveTo(a);
    p.lineTo(b);
    p.lineTo(c);
    p.closePath();
    return p;
}

void KXNSOutlineView::drawOutlineCellAtRow(long row, gfx::Context& ctx) {
    Ref<Object> item = itemAtRow(row);
    if (!isExpandable(item)) return;
    gfx::Rect cell = frameOfOutlineCellAtRow(row);
    ctx.setFillColor(disclosureTriangleColor_.value_or(ui::Color::redColor()));
    ctx.fill(disclosureTrianglePath(cell.origin, isItemExpanded(item)));
}

Value KXNSOutlineView::dataSourceValueForColumnRow(ui::TableColumn* column, long row) {
    if (dataSourceGuarded()) return Value();
    Ref<KXNSOutlineViewDataSource> ds = outlineDataSource();
    Ref<Object> item = itemAtRow(row);
    return ds && item ? ds->objectValueForTableColumnByItem(this, column, item) : Value();
}

Ref<KXCell> KXNSOutlineView::rowCell(ui::TableColumn* column, long row) {
    if (dataSourceGuarded()) return nullptr;
    Ref<KXNSOutlineViewDataSource> ds = outlineDataSource();
    Ref<Object> item = itemAtRow(row);
    return ds && item ? ds->dataCellForTableColumnItem(this, column, item) : nullptr;
}

Ref<KXCell> KXNSOutlineView::dataCellForColumnRow(ui::TableColumn* column, long row) {
    if (Ref<KXCell> own = rowCell(column, row)) return own;
    return KXNSTableView::dataCellForColumnRow(column, row);
}

bool KXNSOutlineView::shouldEditCell(long column, long row) {
    if (column >= 0 && size_t(column) < tableColumns().size() && rowCell(tableColumns()[size_t(column)].get(), row))
        return false;
    return KXNSTableView::shouldEditCell(column, row);
}

void KXNSOutlineView::drawCell(ui::TableColumn* column, long row, const gfx::Rect& cellRect, bool selected,
                               gfx::Context& ctx) {
    const auto& columns = tableColumns();
    if (columns.empty() || column != columns.front().get()) {
        KXNSTableView::drawCell(column, row, cellRect, selected, ctx);
        return;
    }
    if (dataSourceGuarded()) return;
    drawOutlineCellAtRow(row, ctx);
    gfx::Rect outlineCell = frameOfOutlineCellAtRow(row);
    gfx::Rect content = cellRect;
    content.origin.x = outlineCell.maxX() + 2;
    content.size.width = std::max(0.0, cellRect.maxX() - content.x());
    KXNSTableView::drawCell(column, row, content, selected, ctx);
}

std::pair<Ref<ui::Image>, Ref<ui::Image>> KXNSOutlineView::disclosureButtonImages() const {
    std::optional<ui::Color> text;
    if (FormatSupplier* supplier = views::nearestFormatSupplier(this))
        if (auto attrs = supplier->tableAttribs(); attrs && attrs->textAttribs) text = attrs->textAttribs->color;
    auto make = [&](const char* name) {
        Ref<ui::Image> image = controlart::imageNamed(name);
        if (text) image = images::tintedImageWithColor(image, text);
        return image ? image->scaledTo(11, 11) : nullptr;
    };
    return {make("OutlineViewDisclosureButton_Right"), make("OutlineViewDisclosureButton_Down")};
}

void KXNSOutlineView::mouseDown(const ui::Event& e) {
    gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    long row = rowAtPoint(p);
    Ref<Object> item = itemAtRow(row);
    if (item && isExpandable(item) && frameOfOutlineCellAtRow(row).containsPoint(p)) {
        if (isItemExpanded(item))
            collapseItem(item);
        else
            expandItem(item);
        return;
    }
    if (auto d = std::dynamic_pointer_cast<KXNSOutlineViewDelegate>(delegate())) d->outlineViewMouseDown(this, e);
    KXNSTableView::mouseDown(e);
}

namespace outlineviews {
std::vector<Ref<Object>> selectedItems(const KXNSOutlineView& outline) {
    std::vector<Ref<Object>> items;
    for (long row : outline.selectedRowIndexes())
        if (Ref<Object> item = outline.itemAtRow(row)) items.push_back(item);
    return items;
}

Ref<Object> firstSelectedItem(const KXNSOutlineView& outline) {
    const auto& rows = outline.selectedRowIndexes();
    return rows.empty() ? nullptr : outline.itemAtRow(*rows.begin());
}

void selectRowIndex(KXNSOutlineView& outline, long row) {
    if (row >= 0 && row < outline.numberOfRows())
        outline.selectRowIndexes({row}, false);
    else
        outline.deselectAll();
}

void selectItem(KXNSOutlineView& outline, const Ref<Object>& item, bool scrollToVisible) {
    long row = outline.rowForItem(item);
    if (!item || row == kNotFound) {
        outline.deselectAll();
        return;
    }
    selectRowIndex(outline, row);
    if (scrollToVisible) outline.scrollRowToVisible(row);
}
}  // namespace outlineviews
