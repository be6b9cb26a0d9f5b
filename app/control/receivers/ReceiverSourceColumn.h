#pragma once
// The source-path column of a table whose rows are receivers: its cells show a receiver's
// source path with the follow-link image, and a click on the image pops up the source menu of
// the main address space ("Clear Receiver", a separator, then the nodes) over the table. The
// item chosen goes to the receiver of the row selected then: a node's path becomes its source
// and enables it, "Clear Receiver" disables it and sets "/<No Src Chosen>". The owner (the
// table's delegate) hands drawCell and tableViewMouseDown on. The cell's image target is a
// small link that holds the column weakly, so the column (which holds the cell) is not kept
// alive by its own cell. Main thread.

#include <functional>
#include <string>

#include "app/control/receivers/KXNodeReceiver.h"
#include "app/foundation/controls/KXTextImageCell.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/ui/TableView.h"

class ReceiverSourceColumn : public Object {
    friend struct ::ObjectFactory;

public:
    using ReceiverAtRow = std::function<Ref<KXNodeReceiver>(long row)>;
    struct Options {
        std::string identifier = "path";  // the column's identifier
        bool clearsSelection = true;      // no row stays selected after the menu
        std::string owner;                // named in the log line of a row without receiver
    };
    static Ref<ReceiverSourceColumn> make(const Ref<ui::TableView>& table, ReceiverAtRow receiverAt, Options options);

    // The delegate's calls, handed on: true when the column drew the cell.
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                  gfx::Context& ctx);
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e);

    // Pops the source menu up over the table (nothing without a selected row).
    void openContextualMenuOnEvent(const ui::Event& e);
    // The choice for the selected row: a path binds and enables, "" clears and disables.
    void oscNodeChosen(const std::string& path);
    // A source chosen for a receiver: a path binds and enables it, "" sets "/<No Src Chosen>"
    // and disables it.
    static void useSource(KXNodeReceiver& receiver, const std::string& path);
    // Called after every choice (the owner reloads its table).
    void setChoiceHandler(std::function<void()> handler) { choiceHandler_ = std::move(handler); }

    const Ref<KXTextImageCell>& cell() const { return cell_; }
    bool isSourceColumn(const ui::TableColumn* column) const;
    // The menu last popped up (kept while it shows).
    const Ref<KXMenuRep>& menuModel() const { return menuModel_; }

protected:
    ReceiverSourceColumn(const Ref<ui::TableView>& table, ReceiverAtRow receiverAt, Options options);

private:
    WeakRef<ui::TableView> table_;
    ReceiverAtRow receiverAt_;
    Options options_;
    Ref<KXTextImageCell> cell_;
    Ref<KXMenuRep> menuModel_;
    std::function<void()> choiceHandler_;
};
