#pragma once
// The themed outline (tree) view: a themed table whose rows are the shown items of a tree
// (children of expanded items follow their parent, indented by level). It behaves like the
// themed table in reloads, keys and colours, draws its disclosure triangles in the theme's text
// colour and offers that colour to its owners. Cells are edited in place as in the table; the
// outline data source gets the committed text by item. Main thread except reloadData.

#include <unordered_map>
#include <vector>

#include "app/foundation/controls/KXNSTableView.h"

class KXNSOutlineView;

class KXNSOutlineViewDataSource {
public:
    virtual ~KXNSOutlineViewDataSource() = default;
    // item nullptr: the root.
    virtual long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) = 0;
    virtual Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) = 0;
    virtual bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) = 0;
    virtual Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                                  const Ref<Object>& item) {
        return {};
    }
    // An edit in place committed the item's new text in that column.
    virtual void setObjectValueForTableColumnByItem(KXNSOutlineView* outline, const Value& value,
                                                    ui::TableColumn* column, const Ref<Object>& item) {}
    // The item's own cell in that column (nullptr: the column's); a cell of its own draws the
    // value and takes the presses, and is never edited as text.
    virtual Ref<KXCell> dataCellForTableColumnItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                                   const Ref<Object>& item) {
        return nullptr;
    }
};

// Told of presses before the click is tracked (a table delegate that also adopts this).
class KXNSOutlineViewDelegate {
public:
    virtual ~KXNSOutlineViewDelegate() = default;
    virtual void outlineViewMouseDown(KXNSOutlineView* outline, const ui::Event& e) {}
    // After an item was expanded or collapsed.
    virtual void outlineViewItemDidExpand(KXNSOutlineView* outline, const Ref<Object>& item) {}
    virtual void outlineViewItemDidCollapse(KXNSOutlineView* outline, const Ref<Object>& item) {}
};

class KXNSOutlineView : public KXNSTableView {
public:
    static Ref<KXNSOutlineView> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;

    void setOutlineDataSource(WeakRef<KXNSOutlineViewDataSource> ds);
    Ref<KXNSOutlineViewDataSource> outlineDataSource() const { return outlineDataSource_.lock(); }

    // The shown tree (as of the last reload).
    Ref<Object> itemAtRow(long row) const;
    long rowForItem(const Ref<Object>& item) const;  // kNotFound when not shown
    long levelForRow(long row) const;
    bool isExpandable(const Ref<Object>& item);
    bool isItemExpanded(const Ref<Object>& item) const;
    void expandItem(const Ref<Object>& item);
    void collapseItem(const Ref<Object>& item);
    // Exactly these items expanded (shown or not), in one reload; the delegate is not told.
    void setExpandedItems(std::vector<Ref<Object>> items);
    double indentationPerLevel() const { return 16; }
    // The disclosure control's square of a row; its origin is the top-left corner.
    gfx::Rect frameOfOutlineCellAtRow(long row) const;

    // The theme's text colour as the triangles use it (nil before a colour pass found one).
    std::optional<ui::Color> defaultTextColor() const { return disclosureTriangleColor_; }
    // The triangle of an expandable row: pointing down when expanded, right when collapsed.
    void drawOutlineCellAtRow(long row, gfx::Context& ctx);
    static gfx::Path disclosureTrianglePath(gfx::Point origin, bool expanded);
    // The disclosure button images of view-based outlines ("OutlineViewDisclosureButton_Right"
    // and "_Down"), tinted with the supplier's table text colour and sized 11 x 11.
    std::pair<Ref<ui::Image>, Ref<ui::Image>> disclosureButtonImages() const;

    void mouseDown(const ui::Event& e) override;

protected:
    explicit KXNSOutlineView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
    // What initWithFrame does after making the view; a subclass's maker calls it.
    void outlineInit();
    void didApplyTextColor(const ui::Color& mix) override { disclosureTriangleColor_ = mix; }
    void drawCell(ui::TableColumn* column, long row, const gfx::Rect& cellRect, bool selected,
                  gfx::Context& ctx) override;
    Value dataSourceValueForColumnRow(ui::TableColumn* column, long row) override;
    Ref<KXCell> dataCellForColumnRow(ui::TableColumn* column, long row) override;
    bool shouldEditCell(long column, long row) override;

private:
    struct Row {
        Ref<Object> item;
        long level;
    };
    class Rows;
    // The data source's cell of its own for the row's item, or nullptr.
    Ref<KXCell> rowCell(ui::TableColumn* column, long row);
    // Walks the shown tree again (from the base table's row count request).
    long rebuildRows();
    void addChildren(const Ref<KXNSOutlineViewDataSource>& ds, const Ref<Object>& parent, long level);

    WeakRef<KXNSOutlineViewDataSource> outlineDataSource_;
    Ref<Rows> rowSource_;
    std::vector<Row> rows_;
    std::unordered_map<const Object*, Ref<Object>> expanded_;  // by identity
    std::optional<ui::Color> disclosureTriangleColor_;
};

// Operations on every outline view.
namespace outlineviews {
// The items of the selected rows in row order (rows without one skipped).
std::vector<Ref<Object>> selectedItems(const KXNSOutlineView& outline);
Ref<Object> firstSelectedItem(const KXNSOutlineView& outline);
// Exactly that row when it exists; any other index deselects all.
void selectRowIndex(KXNSOutlineView& outline, long row);
void selectItem(KXNSOutlineView& outline, const Ref<Object>& item, bool scrollToVisible = false);
}  // namespace outlineviews
