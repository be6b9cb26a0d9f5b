#pragma once
// A table drawn by the layer itself: rows from a data source, columns, selection, an
// optional header row, and hooks for custom cell drawing. Flipped: row 0 is at the top.
// Usually the document view of a ScrollView. Cells of editable columns are edited in place
// with a text field over the cell.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Action.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {
class TableView;
class TextField;

// How an edit in place ended (the window system's text-movement codes).
enum TextMovement : int {
    kTextMovementOther = 0,  // focus went elsewhere, or the edit ends without moving on
    kTextMovementReturn = 16,
    kTextMovementTab = 17,
    kTextMovementBacktab = 18,
    kTextMovementCancel = 23,
};

// The end of an edit in place, as the table's textDidEndEditing hears of it.
struct TextEditingNotice {
    int movement = kTextMovementOther;  // "NSTextMovement"
};

// How a table's rows are ordered: by a key its data source knows, ascending or descending.
struct SortDescriptor {
    std::string key;
    bool ascending = true;
    bool operator==(const SortDescriptor&) const = default;
};

class TableColumn : public Object {
public:
    static Ref<TableColumn> initWithIdentifier(const std::string& identifier);

    const std::string& identifier() const { return identifier_; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    double width() const { return width_; }
    void setWidth(double w);
    double minWidth() const { return minWidth_; }
    void setMinWidth(double w);
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool on) { hidden_ = on; }
    gfx::TextAlignment alignment() const { return alignment_; }
    void setAlignment(gfx::TextAlignment a) { alignment_ = a; }
    // A column with a prototype sorts its table by the prototype's key when its header is
    // clicked.
    const std::optional<SortDescriptor>& sortDescriptorPrototype() const { return sortPrototype_; }
    void setSortDescriptorPrototype(std::optional<SortDescriptor> d) { sortPrototype_ = std::move(d); }

protected:
    explicit TableColumn(std::string identifier) : identifier_(std::move(identifier)), title_(identifier_) {}
    friend struct ::ObjectFactory;

private:
    std::string identifier_, title_;
    double width_ = 100, minWidth_ = 10;
    bool editable_ = false, hidden_ = false;
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    std::optional<SortDescriptor> sortPrototype_;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfRowsInTableView(TableView* table) = 0;
    // The value shown in a cell (its text is value.toString()).
    virtual Value objectValueForTableColumn(TableView* table, TableColumn* column, long row) { return {}; }
    // An edit in place committed the cell's new text.
    virtual void setObjectValue(TableView* table, TableColumn* column, long row, const Value& value) {}
    // The table's sort descriptors changed (from `old`); the rows are the data source's to order.
    virtual void sortDescriptorsDidChange(TableView* table, const std::vector<SortDescriptor>& old) {}
};

// How the default drawing shows a cell; the delegate may change it.
struct CellAppearance {
    std::string text;
    Font font;
    Color textColor;
    std::optional<Color> background;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual bool shouldSelectRow(TableView* table, long row) { return true; }
    virtual void tableViewSelectionDidChange(TableView* table) {}
    virtual void willDisplayCell(TableView* table, TableColumn* column, long row, CellAppearance& cell) {}
    // Custom drawing of a cell in the table's (flipped) coordinates; true when it drew it.
    virtual bool drawCell(TableView* table, TableColumn* column, long row, const gfx::Rect& cellRect,
                          gfx::Context& ctx) {
        return false;
    }
    virtual double heightOfRow(TableView* table, long row) { return -1; }  // < 0: the table's row height
    virtual void tableViewMouseDown(TableView* table, const Event& e) {}
    virtual void tableViewDeleteKeyPressed(TableView* table) {}
    // The tool tip of a cell; "" for none, where the table's own tool tip shows.
    virtual std::string toolTipForCell(TableView* table, TableColumn* column, long row) { return {}; }
};

class TableView : public View {
public:
    static Ref<TableView> initWithFrame(const gfx::Rect& frame);
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }

    void addTableColumn(const Ref<TableColumn>& column);
    void removeTableColumn(const Ref<TableColumn>& column);
    const std::vector<Ref<TableColumn>>& tableColumns() const { return columns_; }
    long columnWithIdentifier(const std::string& identifier) const;  // kNotFound when absent
    Ref<TableColumn> tableColumnWithIdentifier(const std::string& identifier) const;

    void setDataSource(WeakRef<TableViewDataSource> ds) { dataSource_ = std::move(ds); }
    void setDelegate(WeakRef<TableViewDelegate> d) { delegate_ = std::move(d); }
    Ref<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    Ref<TableViewDelegate> delegate() const { return delegate_.lock(); }

    // Asks the data source again, drops selected rows past the end, resizes and redraws.
    void reloadData();
    long numberOfRows() const { return rows_; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    bool headerVisible() const { return headerHeight_ > 0; }
    void setHeaderVisible(bool on);
    double headerHeight() const { return headerHeight_; }
    void setUsesAlternatingRowBackgroundColors(bool on);
    void setBackgroundColor(const Color& c);
    void setGridColor(const std::optional<Color>& c);  // nullopt: no grid
    void setSelectionColor(const Color& c);
    void setFont(const Font& f);

    // Sorting. The first descriptor orders the rows, the others break its ties. A click on the
    // header of a column with a prototype puts the prototype first (ascending), or reverses the
    // first descriptor when it has the prototype's key already; its header shows a triangle
    // pointing up (ascending) or down. A change tells the data source.
    const std::vector<SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(std::vector<SortDescriptor> descriptors);
    void headerClickedInColumn(long column);
    // The column whose prototype has the first descriptor's key; kNotFound for none.
    long sortIndicatorColumn() const;
    // The indicator in a header cell's rectangle, in the colour set.
    static void drawSortIndicator(const gfx::Rect& headerCell, bool ascending, gfx::Context& ctx);

    // Selection.
    long selectedRow() const;  // the last selected row, kNotFound for none
    const std::set<long>& selectedRowIndexes() const { return selection_; }
    long numberOfSelectedRows() const { return long(selection_.size()); }
    bool isRowSelected(long row) const { return selection_.count(row) > 0; }
    void selectRowIndexes(const std::set<long>& rows, bool extend);
    // Exactly that row when it is below the row count; otherwise (kNotFound too) nothing.
    void selectRowIndex(long row);
    void deselectRow(long row);
    void deselectAll();
    void selectAll();
    bool allowsMultipleSelection() const { return multiple_; }
    void setAllowsMultipleSelection(bool on) { multiple_ = on; }
    bool allowsEmptySelection() const { return allowsEmpty_; }
    void setAllowsEmptySelection(bool on) { allowsEmpty_ = on; }

    // Geometry (table coordinates, flipped).
    long rowAtPoint(gfx::Point p) const;     // kNotFound outside the rows
    long columnAtPoint(gfx::Point p) const;  // kNotFound outside the columns
    gfx::Rect rectOfRow(long row) const;
    gfx::Rect rectOfColumn(long column) const;
    gfx::Rect frameOfCellAtColumn(long column, long row) const;
    // The tool tip at a point: the delegate's for the cell there, else (outside the cells too)
    // the table's own toolTip(). The table shows it when the pointer rests over it.
    std::string toolTipAt(gfx::Point p);
    void scrollRowToVisible(long row);
    long clickedRow() const { return clickedRow_; }
    long clickedColumn() const { return clickedColumn_; }

    // Sent on a click (action) and a double click (doubleAction), with the table as sender.
    void setAction(Action a) { action_ = std::move(a); }
    void setDoubleAction(Action a) { doubleAction_ = std::move(a); }

    // The value of a cell as drawn and edited: the data source's.
    virtual Value dataSourceValueForColumnRow(TableColumn* column, long row);

    // Editing in place. A double click on a cell that may be edited, or editColumn, selects its
    // row and puts a text field over the cell (its text selected, or the caret at its end);
    // Return, Tab, Backtab, Escape and focus loss end the edit through textDidEndEditing.
    void editColumn(long column, long row, bool selectAll);
    long editedColumn() const { return editedColumn_; }  // kNotFound while nothing is edited
    long editedRow() const { return editedRow_; }
    Ref<TextField> currentEditor() const;
    // Ends the edit in progress without committing or moving on; false when there was none.
    bool abortEditing();
    // The default commits the text to the data source (not on Cancel), then Tab and Backtab edit
    // the next or previous cell that may be edited and Return the same column of the next row;
    // where there is none, and on Cancel, the table becomes first responder again. Other only
    // commits (the focus has gone elsewhere, or the caller places it).
    virtual void textDidEndEditing(const TextEditingNotice& notice);
    // Whether the cell may be edited now: a shown, editable column and a row of the table.
    virtual bool shouldEditCell(long column, long row);

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void mouseDown(const Event& e) override;
    // A right press marks the row under it as clicked before the context menu shows.
    void rightMouseDown(const Event& e) override;
    void keyDown(const Event& e) override;
    void viewDidMoveToSuperview() override;

protected:
    explicit TableView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    class CellEditor;
    void endEditingWith(int movement);
    // Takes the editor away; answers whether it was its window's first responder.
    bool finishEditing();
    // The next cell after (column, row) in reading order (step -1: before) that may be edited.
    bool nextEditableCell(long step, long* column, long* row);
    double heightOf(long row) const;
    double rowTop(long row) const;
    void tile();
    void setSelection(std::set<long> rows);

    std::vector<Ref<TableColumn>> columns_;
    WeakRef<TableViewDataSource> dataSource_;
    WeakRef<TableViewDelegate> delegate_;
    long rows_ = 0;
    std::vector<double> rowTops_;  // filled when the delegate gives row heights
    double rowHeight_ = 17;
    double headerHeight_ = 0;
    bool alternating_ = false;
    Color background_ = Color::system("controlBackgroundColor");
    std::optional<Color> grid_;
    Color selectionColor_ = Color::system("alternateSelectedControlColor");
    Font font_ = Font::systemFont(Font::smallSystemFontSize() + 1);
    std::set<long> selection_;
    std::vector<SortDescriptor> sortDescriptors_;
    long lastSelected_ = kNotFound;
    bool multiple_ = false, allowsEmpty_ = true;
    long clickedRow_ = kNotFound, clickedColumn_ = kNotFound;
    Action action_, doubleAction_;
    Ref<CellEditor> editor_;
    long editedColumn_ = kNotFound, editedRow_ = kNotFound;
};
}  // namespace ui
