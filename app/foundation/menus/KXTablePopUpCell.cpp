/*
 * Shows and edits one table value as a menu choice. The table's value comes in through
 * setObjectValue as an index and becomes the selection. A click goes through trackMouse, which
 * pops up the menu and sends a changed index to the data source; the cell's own selection is not
 * altered there.
 */
#include "app/foundation/menus/KXTablePopUpCell.h"

#include "platform/ui/TableView.h"

Ref<KXTablePopUpCell> KXTablePopUpCell::make() {
    Ref<KXTablePopUpCell> cell = makeObject<KXTablePopUpCell>();
    cell->generalInit();
    return cell;
}

Ref<KXCell> KXTablePopUpCell::copyWithZone() const {
    Ref<KXTablePopUpCell> copy = make();
    copyBaseStateTo(*copy);
    copy->setMenu(menu());
    copy->selectItemAtIndex(indexOfSelectedItem());
    copy->setTextColor(storedColor());
    copy->setFont(storedFont());
    return copy;
}

void KXTablePopUpCell::setObjectValue(const Value& value) {
    // The title drawn is the selected item's; the number itself is never shown.
    KXCell::setObjectValue(Value());
    // A non-numeric value clears the selection, so a reused cell does not keep the previous row's
    // item.
    selectItemAtIndex(value.isNumber() ? long(value.toInt(kNotFound)) : kNotFound);
}

bool KXTablePopUpCell::trackMouse(const ui::Event&, const gfx::Rect& frame, ui::View* view, bool) {
    auto* table = dynamic_cast<ui::TableView*>(view);
    const Ref<ui::Menu> items = menu();
    if (!table || !items || !isEnabled()) return false;
    // The cell's own frame, not the mouse position, tells which row and column are edited.
    const gfx::Point centre{frame.midX(), frame.midY()};
    const long row = table->rowAtPoint(centre), column = table->columnAtPoint(centre);
    if (row == kNotFound || column == kNotFound || size_t(column) >= table->tableColumns().size()) return false;
    const long shown = indexOfSelectedItem();
    // A dismissed menu still counts as a handled click.
    if (!items->popUpMenuPositioningItem(items->itemAtIndex(shown).get(), frame.origin, view)) return true;
    const Ref<ui::MenuItem> chosen = items->highlightedItem();
    const long index = chosen ? items->indexOfItem(chosen.get()) : kNotFound;
    // The kNotFound test comes first, so chosen is not null when it is asked about separators.
    if (index == kNotFound || index == shown || chosen->isSeparatorItem()) return true;
    // Held: the data source may reload the table and replace its columns.
    const Ref<ui::TableColumn> target = table->tableColumns()[size_t(column)];
    if (Ref<ui::TableViewDataSource> source = table->dataSource())
        source->setObjectValue(table, target.get(), row, Value(int64_t(index)));
    table->setNeedsDisplay(true);
    return true;
}
