/*
 * Builds the vertex inspector's window, keeps it in step with the shared inspector and takes it
 * apart again. A static slot holds the one pane; show() fills it and tearDown() empties it. Data
 * flows out by polling: a repeating timer calls update(), which copies the inspector's texts and
 * rows into the widgets when they differ. User input flows back through actions and the table's
 * data source, which reach the inspector and its navigation controller through weak references.
 * Closing the window, application termination and the window's own deletion all end in tearDown(),
 * which does nothing when the slot is already empty.
 */
#include "app/outputs/editors/QuadVertexInspectorPane.h"

#include <optional>

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/control/inspectors/InspectorItemControls.h"
#include "app/foundation/controls/KXControlArtwork.h"
#include "app/foundation/controls/KXTextImageCell.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace {
// An occupied slot is what counts as a pane being shown. As a function-local static it is made at
// first use, so it does not depend on the order of static initialisation.
Ref<QuadVertexInspectorPane>& paneSlot() {
    static Ref<QuadVertexInspectorPane> slot;
    return slot;
}

// The pane's window. The application takes its windows down before Qt goes; the pane's views
// go with it, so nothing of the pane is left for static destruction.
class PaneWindow : public ui::Window {
public:
    // Entered from two sides. If the window is deleted first, tearDown() releases the pane, which
    // calls this method again and stops at the objectDeleted() check. If the pane is torn down
    // first, the slot is already empty and the tearDown() here finds nothing to do.
    void prepareToBeDeleted() override {
        if (objectDeleted()) return;
        // tearDown() makes the pane drop its reference to this window, so this one keeps the
        // object alive until the method returns.
        Ref<Object> keep = shared_from_this();
        ui::Window::prepareToBeDeleted();
        QuadVertexInspectorPane::tearDown();
    }

protected:
    using ui::Window::Window;
    friend struct ::ObjectFactory;
};

// Serves the navigation controller's rows to the table and reports the user's selection. The
// path column is drawn by a text-and-image cell whose image opens the source menu.
class VertexNavTable : public Object, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Wiring happens here and not in the constructor because the cell's image target needs a
    // shared reference to the finished object. The cell and its target then refer to each other;
    // releaseWidgets() breaks that ring by clearing the target.
    static Ref<VertexNavTable> make(const Ref<CompQuadVertInspNavController>& nav, const Ref<ui::TableView>& table) {
        auto t = makeObject<VertexNavTable>();
        t->nav_ = nav;
        t->table_ = table;
        t->pathCell_ = KXTextImageCell::create();
        t->pathCell_->setFont(ui::Font::fontWithName("Lucida Grande", 9));
        t->pathCell_->setImage(controlart::imageNamed("FollowLinkFreestandingTemplate"));
        t->pathCell_->setControlSize(KXCell::kMiniControlSize);
        t->pathCell_->setImageTarget(t);
        t->pathCell_->setImageAction([](Object& target, const ui::Event& e) {
            if (auto* self = dynamic_cast<VertexNavTable*>(&target)) self->openContextualMenuOnEvent(e);
        });
        return t;
    }
    const Ref<KXTextImageCell>& pathCell() const { return pathCell_; }

    // The source menu of the main address space over the table; no row stays selected after it.
    void openContextualMenuOnEvent(const ui::Event& e) {
        // Without a table or a controller there is nothing to open the menu over or to receive the
        // choice, so the click is ignored.
        auto table = table_.lock();
        if (!table || !nav_.lock()) return;
        WeakRef<CompQuadVertInspNavController> weakNav = nav_;
        Ref<KXMenuRep> rep = addressspacemenus::makeReceiverControllerMenuForNode(
            OSCAddressSpace::mainAddressSpace(), shared_from_this(), [weakNav](Object* item) {
                auto nav = weakNav.lock();
                if (!nav || !item) return;
                const std::string address = addressspacemenus::addressOfItem(item);
                // An item without an address is reported as nullopt, not as an empty string, so
                // the controller can tell no source from a path.
                nav->oscNodeChosen(address.empty() ? std::nullopt : std::optional<std::string>(address));
            });
        if (!rep) return;
        rep->createNSMenuFromMe()->popUpContextMenu(e, table.get());
        table->deselectAll();
        table->reloadData();
    }

    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                  gfx::Context& ctx) override {
        // Answering false leaves the other columns to the table's own drawing.
        if (!column || column->identifier() != "path") return false;
        // One cell object draws every row, so its text has to be set before each draw or it would
        // show the path of the row drawn last.
        pathCell_->setStringValue(objectValueForTableColumn(table, column, row).toString());
        pathCell_->drawWithFrame(cellRect, table, ctx);
        return true;
    }
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override {
        const long column = table->clickedColumn(), row = table->clickedRow();
        // The kNotFound tests come first because column is used as an index into tableColumns()
        // right after them.
        if (column == kNotFound || row == kNotFound || table->tableColumns()[size_t(column)]->identifier() != "path")
            return;
        pathCell_->trackMouse(e, table->frameOfCellAtColumn(column, row), table, false);
    }
    long numberOfRowsInTableView(ui::TableView*) override {
        auto nav = nav_.lock();
        return nav ? nav->numberOfRows() : 0;
    }
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override {
        auto nav = nav_.lock();
        const auto c = columnOf(column);
        // A lost controller or an unknown column gives a null Value.
        return nav && c ? nav->objectValue(*c, int(row)) : Value();
    }
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override {
        auto nav = nav_.lock();
        // Null values are dropped here, so an edit that yields no value leaves the controller as
        // it was.
        if (const auto c = columnOf(column); nav && c && !value.isNull()) nav->setObjectValue(value, *c, int(row));
    }
    void tableViewSelectionDidChange(ui::TableView* table) override {
        if (auto nav = nav_.lock()) {
            const long row = table->selectedRow();
            // The controller takes an int and gets -1 for no selection, whatever value kNotFound
            // has.
            nav->tableViewSelectionDidChange(row == kNotFound ? -1 : int(row));
        }
    }

protected:
    VertexNavTable() = default;
    friend struct ::ObjectFactory;

private:
    // The identifiers must match those build() gives the columns. A column with any other
    // identifier shows no value and ignores edits.
    static std::optional<CompQuadVertInspNavController::Column> columnOf(const ui::TableColumn* column) {
        if (!column) return std::nullopt;
        const std::string& id = column->identifier();
        if (id == "name") return CompQuadVertInspNavController::kNameColumn;
        if (id == "path") return CompQuadVertInspNavController::kPathColumn;
        if (id == "enabled") return CompQuadVertInspNavController::kEnabledColumn;
        return std::nullopt;
    }
    WeakRef<CompQuadVertInspNavController> nav_;
    WeakRef<ui::TableView> table_;
    Ref<KXTextImageCell> pathCell_;
};

// Sets a field's text only when it differs, so a tick leaves a field being typed in alone.
bool showText(const Ref<ui::TextField>& field, const std::string& text) {
    if (!field || field->stringValue() == text) return false;
    field->setStringValue(text);
    return true;
}
}  // namespace

Ref<QuadVertexInspectorPane> QuadVertexInspectorPane::show() {
    if (!dispatch::isMainThread()) {
        KXLog("err: the vertex inspector pane is shown off the main thread");
        return nullptr;
    }
    Ref<QuadVertexInspectorPane>& slot = paneSlot();
    if (!slot) {
        auto pane = makeObject<QuadVertexInspectorPane>();
        pane->build();
        // The slot is filled only after build() has finished, so current() does not hand out a
        // half-built pane.
        slot = pane;
    }
    // Fills the fields before the window comes forward, without waiting for the first timer tick.
    slot->update();
    slot->window_->makeKeyAndOrderFront();
    return slot;
}

Ref<QuadVertexInspectorPane> QuadVertexInspectorPane::current() { return paneSlot(); }

// The local reference keeps the pane alive while its widgets are released. A second call, nested
// or later, finds a null slot and returns, so the ways of ending the pane may overlap in any
// order.
void QuadVertexInspectorPane::tearDown() {
    // The slot empties first: the window's own teardown calls back here.
    if (Ref<QuadVertexInspectorPane> pane = std::move(paneSlot())) pane->prepareToBeDeleted();
}

void QuadVertexInspectorPane::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Marks the pane deleted before the widgets go, so an update() arriving from then on returns
    // at its first check.
    Object::prepareToBeDeleted();
    releaseWidgets();
}

void QuadVertexInspectorPane::windowWillClose(ui::Window* window) {
    if (window != window_.get()) return;
    // The window is inside its own close handling: its widgets go once that is over.
    WeakRef<QuadVertexInspectorPane> weak = std::static_pointer_cast<QuadVertexInspectorPane>(shared_from_this());
    dispatch::async(dispatch::main(), [weak] {
        Ref<QuadVertexInspectorPane> self = weak.lock();
        // By the time this block runs the pane may have been torn down and another one shown. The
        // comparison with the slot keeps a late block from destroying the newer pane.
        if (self && self == paneSlot()) tearDown();
    });
}

// Called once by show() on a pane owned by a Ref, since shared_from_this() is needed for the
// delegate and the timer; the constructor could not do this work.
void QuadVertexInspectorPane::build() {
    inspector_ = CompositeeQuadVertex::sharedInspector();
    // Where a new window opens: clear of the inspector windows and the menu bar.
    window_ = makeObject<PaneWindow>(DragTabWindow::cascadedFrame({284, 190}),
                                     ui::kTitledWindowMask | ui::kClosableWindowMask);
    window_->setTitle(inspector_->name());
    window_->setDelegate(std::static_pointer_cast<QuadVertexInspectorPane>(shared_from_this()));
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 284, 190));
    // The frame given here replaces the one each widget was made with. The 20-high text rows at
    // 118, 142 and 166 lie 4 apart (118 + 20 = 138), the table covers 50 to 110 and the learning
    // controls 20 to 40, so a text row higher than 24 would run into its neighbour.
    auto place = [&](const Ref<ui::View>& v, double x, double y, double w, double h = 20) {
        v->setFrame(gfx::Rect(x, y, w, h));
        content->addSubview(v);
    };
    WeakRef<CompositeeQuadVertexInspector> weak = inspector_;

    titleField_ = ui::TextField::initWithFrame(gfx::Rect(0, 0, 180, 20));
    titleField_->setEditable(false);
    place(titleField_, 96, 166, 180);
    auto coordinate = [&](const char* label, int axis, double y) {
        auto title = ui::TextField::initWithFrame(gfx::Rect(0, 0, 20, 20));
        title->setEditable(false);
        title->setStringValue(label);
        place(title, 8, y, 20);
        auto field = ui::TextField::initWithFrame(gfx::Rect(0, 0, 100, 20));
        WeakRef<ui::TextField> weakField = field;
        // The field owns this action, so it is captured weakly; a strong reference would make the
        // field keep itself alive. The axis is 0 for X and 1 for Y.
        field->setAction(ui::Action([weak, weakField, axis](Object*) {
            auto i = weak.lock();
            auto f = weakField.lock();
            // Only asks for a refresh when the entry was accepted; the next update() carries it
            // out and writes the inspector's text back into the field.
            if (i && f && i->textFieldUsed(axis, f->stringValue())) i->setNeedsRefresh();
        }));
        place(field, 30, y, 100);
        return field;
    };
    xField_ = coordinate("X", 0, 142);
    yField_ = coordinate("Y", 1, 118);

    const Ref<CompQuadVertInspNavController>& nav = inspector_->navController();
    table_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, 268, 60));
    auto source = VertexNavTable::make(nav, table_);
    tableSource_ = source;
    // Kept besides the source so that releaseWidgets() can reach the cell and clear its image
    // target.
    pathCell_ = source->pathCell();
    for (const char* id : {"name", "path", "enabled"}) {
        auto column = ui::TableColumn::initWithIdentifier(id);
        column->setEditable(std::string(id) != "name");
        table_->addTableColumn(column);
    }
    table_->setDataSource(source);
    table_->setDelegate(source);
    place(table_, 8, 50, 268, 60);

    // The learning controls are item controls (receivers, senders, presets) where the item-control
    // layer is loaded, as in the application; plain controls otherwise.
    WeakRef<CompQuadVertInspNavController> weakNav = nav;
    // A title's position is its detect kind: the chosen index goes to setDetectKind() as it is,
    // and detectKind() is shown as an index. Reordering the titles alone would select the wrong
    // kinds.
    std::vector<std::string> kinds(std::begin(kReceiverDetectKindTitles), std::end(kReceiverDetectKindTitles));
    // Serves both sorts of pop-up, so it finds out from the sender's type how to read the selected
    // index.
    const ui::Action kindChosen([weakNav](Object* sender) {
        auto n = weakNav.lock();
        if (!n) return;
        if (auto* item = dynamic_cast<InspectorItemPopUp*>(sender))
            n->setDetectKind(int(item->selectedIndex()));
        else if (auto* plain = dynamic_cast<ui::PopUpButton*>(sender))
            n->setDetectKind(int(plain->indexOfSelectedItem()));
    });
    const ui::Action detect([weakNav](Object* sender) {
        if (auto n = weakNav.lock()) n->detectButtonUsed(sender);
    });
    detectKind_ = inspectoritems::makePopUp(gfx::Rect(0, 0, 120, 20), kinds, kindChosen);
    if (InspectorItemPopUp* item = inspectoritems::popUp(detectKind_)) {
        item->showIndex(long(nav->detectKind()));
    } else {
        auto plain = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 120, 20));
        for (const std::string& t : kinds) plain->addItemWithTitle(t);
        plain->selectItemAtIndex(int(nav->detectKind()));
        // Attached after the items are added and the current kind is selected, so filling the menu
        // cannot call kindChosen.
        plain->setAction(kindChosen);
        detectKind_ = plain;
    }
    detectButton_ = inspectoritems::makeButton(gfx::Rect(0, 0, 100, 20), "Detect", detect);
    if (!detectButton_) detectButton_ = ui::Button::buttonWithTitle("Detect", detect);
    // An inspector without a description gets a fixed one. The pop-up's text is built from it, for
    // example "Quad Vertex Inspector -> DetectKind".
    const std::string description =
        inspector_->uiItemDescription().empty() ? "Quad Vertex Inspector" : inspector_->uiItemDescription();
    inspectoritems::describe(detectButton_, description);
    inspectoritems::describe(detectKind_, description + " -> DetectKind");
    for (const Ref<ui::View>& control : {detectButton_, detectKind_}) inspectoritems::preventClickInspect(control);
    place(detectKind_, 120, 20, 120);
    place(detectButton_, 8, 20, 100);
    window_->setContentView(content);
    table_->reloadData();

    WeakRef<QuadVertexInspectorPane> self = std::static_pointer_cast<QuadVertexInspectorPane>(shared_from_this());
    // The timer is given the pane weakly and fires on the main run loop, where the widgets may be
    // touched. It repeats until releaseWidgets() invalidates it.
    timer_ = Timer::scheduledTimer(
        0.1, true, self, [](QuadVertexInspectorPane& pane) { pane.update(); }, RunLoop::main());
    terminateToken_ = NotificationCenter::defaultCenter().addObserver(
        kApplicationWillTerminateNotification, nullptr, [](const Notification&) {
            // On the main thread the widgets go within the notice itself, before it returns to the
            // sender; from another thread the work has to be queued to main.
            if (dispatch::isMainThread())
                tearDown();
            else
                dispatch::async(dispatch::main(), [] { tearDown(); });
        });
}

void QuadVertexInspectorPane::update() {
    if (objectDeleted() || !inspector_) return;
    // The refresh comes before the texts and rows are read, so that this tick already shows its
    // result.
    if (inspector_->needsRefresh()) inspector_->refresh();
    bool changed = showText(titleField_, inspector_->title());
    // The |= evaluates showText() every time. With a short-circuiting || a changed title would
    // leave X and Y stale until a later tick.
    changed |= showText(xField_, inspector_->xFieldText());
    changed |= showText(yField_, inspector_->yFieldText());
    // The rows' paths and enabled states, so bindings made elsewhere show too.
    std::vector<Value> rows;
    // The snapshot is flat, path then enabled for each row: two rows give four values. Names are
    // left out, so a changed name alone does not cause a reload.
    const Ref<CompQuadVertInspNavController>& nav = inspector_->navController();
    for (int row = 0; row < nav->numberOfRows(); ++row)
        for (auto column : {CompQuadVertInspNavController::kPathColumn, CompQuadVertInspNavController::kEnabledColumn})
            rows.push_back(nav->objectValue(column, row));
    // Comparing with the last snapshot spares the table a reload on every tick. The snapshot
    // starts empty, so the first update() with any rows reloads.
    if (rows != shownRows_) {
        shownRows_ = std::move(rows);
        changed = true;
    }
    if (changed && table_) table_->reloadData();
}

// Order matters: the timer and the termination observer stop first, so neither starts new work on
// a pane that is losing its widgets, and the window goes before the references to its contents.
void QuadVertexInspectorPane::releaseWidgets() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    terminateToken_ = NotificationToken();
    // Moved out first, so window_ is already empty when the window's teardown calls back.
    Ref<ui::Window> window = std::move(window_);
    if (window) {
        // With the delegate cleared, this teardown does not come back through windowWillClose()
        // and queue another one.
        window->setDelegate({});
        window->prepareToBeDeleted();
    }
    titleField_.reset();
    xField_.reset();
    yField_.reset();
    table_.reset();
    if (pathCell_) pathCell_->setImageTarget(nullptr);  // the cell's target holds the cell
    pathCell_.reset();
    detectKind_.reset();
    detectButton_.reset();
    tableSource_.reset();
    // Gives up only the pane's reference; the inspector is shared, and the next build() fetches it
    // again.
    inspector_.reset();
}
