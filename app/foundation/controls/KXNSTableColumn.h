#pragma once
// A column of a themed table: a themed header cell made from its title and an optional data
// cell that draws its rows (the table hands it the theme's text colour and font).

#include "app/foundation/controls/KXCell.h"
#include "app/foundation/controls/KXNSTableHeaderCell.h"
#include "platform/ui/TableView.h"

class KXNSTableColumn : public ui::TableColumn {
public:
    static Ref<KXNSTableColumn> initWithIdentifier(const std::string& identifier);

    const Ref<KXNSTableHeaderCell>& headerCell() const { return headerCell_; }
    const Ref<KXCell>& dataCell() const { return dataCell_; }
    void setDataCell(const Ref<KXCell>& cell) { dataCell_ = cell; }

protected:
    explicit KXNSTableColumn(std::string identifier);
    friend struct ::ObjectFactory;

private:
    Ref<KXNSTableHeaderCell> headerCell_;
    Ref<KXCell> dataCell_;
};

namespace tableviews {
// Adds a column: with a cell, a themed column whose rows that cell draws and tracks (not
// edited as text); without, a plain column, edited as text when editable.
inline Ref<ui::TableColumn> addColumn(ui::TableView& table, const char* id, const char* title, double width,
                                      bool editable = true, const Ref<KXCell>& cell = nullptr) {
    Ref<ui::TableColumn> c;
    if (cell) {
        auto themed = KXNSTableColumn::initWithIdentifier(id);
        themed->headerCell()->setStringValue(title);
        themed->setDataCell(cell);
        c = themed;
    } else {
        c = ui::TableColumn::initWithIdentifier(id);
    }
    c->setTitle(title);
    c->setWidth(width);
    c->setEditable(editable && !cell);
    table.addTableColumn(c);
    return c;
}
}  // namespace tableviews
