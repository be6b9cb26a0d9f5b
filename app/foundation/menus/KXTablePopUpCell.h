#pragma once
// The pop-up cell of a table column: the data source's value for a row is the index of the
// item shown (no item for any other value); a click pops the menu up at that item, and
// choosing another item (not a separator) hands its index to the table's data source as the
// new value of that row and column. Main thread.

#include "app/foundation/menus/KXNSPopUpButtonCell.h"

class KXTablePopUpCell : public KXNSPopUpButtonCell {
public:
    static Ref<KXTablePopUpCell> make();
    Ref<KXCell> copyWithZone() const override;
    // A number selects the item at that index; anything else selects none.
    void setObjectValue(const Value& value) override;
    // The view must be the table the cell is a column's cell of.
    bool trackMouse(const ui::Event& e, const gfx::Rect& frame, ui::View* view, bool untilMouseUp) override;

protected:
    KXTablePopUpCell() = default;
    friend struct ::ObjectFactory;
};
