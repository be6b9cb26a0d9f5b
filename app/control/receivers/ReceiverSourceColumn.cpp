/*
 * Draws one table column of receiver source paths with a single reused cell, and lets a click on
 * the cell's image open a menu of sources. The click travels from the table's mouse-down through
 * the cell to a link object, which finds the column and opens the menu. The chosen item comes back
 * as a path and is applied to the receiver of the row selected at that moment, so the selection
 * has to last until the choice is handled.
 */
#include "app/control/receivers/ReceiverSourceColumn.h"

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/foundation/controls/KXControlArtwork.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Menu.h"

namespace {
// The cell's image target: reaches the column without keeping it.
class SourceColumnLink : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<SourceColumnLink> make(const Ref<ReceiverSourceColumn>& column) {
        auto l = makeObject<SourceColumnLink>();
        // Held weakly because the column owns the cell that is given this link; a strong reference
        // would close a cycle.
        l->column_ = column;
        return l;
    }
    Ref<ReceiverSourceColumn> column() const { return column_.lock(); }

protected:
    SourceColumnLink() = default;

private:
    WeakRef<ReceiverSourceColumn> column_;
};
}  // namespace

ReceiverSourceColumn::ReceiverSourceColumn(const Ref<ui::TableView>& table, ReceiverAtRow receiverAt, Options options)
    : table_(table), receiverAt_(std::move(receiverAt)), options_(std::move(options)) {}

Ref<ReceiverSourceColumn> ReceiverSourceColumn::make(const Ref<ui::TableView>& table, ReceiverAtRow receiverAt,
                                                     Options options) {
    auto c = makeObject<ReceiverSourceColumn>(table, std::move(receiverAt), std::move(options));
    c->cell_ = KXTextImageCell::make();
    c->cell_->setFont(ui::Font::fontWithName("Lucida Grande", 9));
    c->cell_->setImage(controlart::imageNamed("FollowLinkFreestandingTemplate"));
    c->cell_->setControlSize(KXCell::kMiniControlSize);
    // Set here and not in the constructor, since the link needs a reference to the finished
    // column.
    c->cell_->setImageTarget(SourceColumnLink::make(c));
    c->cell_->setImageAction([](Object& target, const ui::Event& e) {
        auto* link = dynamic_cast<SourceColumnLink*>(&target);
        // Once the column is gone the lock gives nullptr and the click does nothing.
        if (auto column = link ? link->column() : nullptr) column->openContextualMenuOnEvent(e);
    });
    return c;
}

bool ReceiverSourceColumn::isSourceColumn(const ui::TableColumn* column) const {
    return column && column->identifier() == options_.identifier;
}

bool ReceiverSourceColumn::drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                                    gfx::Context& ctx) {
    // False tells the caller that this cell is not the column's to draw.
    if (!table || table != table_.lock().get() || !isSourceColumn(column)) return false;
    auto r = receiverAt_ ? receiverAt_(row) : nullptr;
    // The cell is shared by the rows, so its text is set before each draw; a row without a
    // receiver must clear what the previous one left.
    cell_->setStringValue(r ? r->srcString() : std::string());
    cell_->drawWithFrame(cellRect, table, ctx);
    return true;
}

void ReceiverSourceColumn::tableViewMouseDown(ui::TableView* table, const ui::Event& e) {
    if (!table || table != table_.lock().get()) return;
    const long column = table->clickedColumn(), row = table->clickedRow();
    // A click outside the cells ends here; the size check also guards the index used below.
    if (column == kNotFound || row == kNotFound || size_t(column) >= table->tableColumns().size()) return;
    if (!isSourceColumn(table->tableColumns()[size_t(column)].get())) return;
    cell_->trackMouse(e, table->frameOfCellAtColumn(column, row), table, false);
}

void ReceiverSourceColumn::openContextualMenuOnEvent(const ui::Event& e) {
    auto table = table_.lock();
    if (!table || table->selectedRow() == kNotFound) return;
    // The menu model is kept in a member and holds this callback, so a strong capture would keep
    // the column alive through its own menu.
    WeakRef<ReceiverSourceColumn> weak = selfRef<ReceiverSourceColumn>();
    menuModel_ = addressspacemenus::makeReceiverControllerMenuForNode(
        OSCAddressSpace::mainAddressSpace(), shared_from_this(), [weak](Object* item) {
            if (auto self = weak.lock()) self->oscNodeChosen(addressspacemenus::addressOfItem(item));
        });
    if (!menuModel_) return;
    if (auto menu = menuModel_->createNSMenuFromMe()) menu->popUpContextMenu(e, table.get());
    // Comes after the pop-up because oscNodeChosen looks up the receiver by the selected row.
    if (options_.clearsSelection) table->deselectAll();
    // Runs when the pop-up call returns, whether or not an item was picked.
    if (choiceHandler_) choiceHandler_();
}

void ReceiverSourceColumn::oscNodeChosen(const std::string& path) {
    auto table = table_.lock();
    // The row is read anew, not remembered from the opening of the menu; without a selection the
    // choice is logged and dropped.
    const long row = table ? table->selectedRow() : kNotFound;
    auto r = row != kNotFound && receiverAt_ ? receiverAt_(row) : nullptr;
    if (!r) {
        KXLog("\t\terr: receiver nil, %s", options_.owner.c_str());
        return;
    }
    useSource(*r, path);
    if (choiceHandler_) choiceHandler_();
}

void ReceiverSourceColumn::useSource(KXNodeReceiver& r, const std::string& path) {
    if (path.empty()) {
        // Disabled first, so the receiver is not enabled while it takes the placeholder path.
        r.setEnabled(false);
        r.setSrcString(kNoSrcChosen);
    } else {
        // The path goes in before enabling, so the receiver is not switched on for its previous
        // source.
        r.setSrcString(path);
        r.setEnabled(true);
    }
}
