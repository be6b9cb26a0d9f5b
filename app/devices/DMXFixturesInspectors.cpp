/*
 * Implements two shared inspectors for the DMX fixtures controller. The first has three tabs: an
 * outline of modes with their descriptions, a table of universe layouts and a field for the
 * channel count. The views hold no model data of their own; they ask the data source methods for
 * rows, and an edit is written to the model before the view reloads, so cells show what the model
 * accepted. Selecting a description row passes it to the second inspector, whose pane is refreshed
 * by the first. Model access starts from inspectedObject(), which may be null, and then yields no
 * rows.
 */
#include "app/devices/DMXFixturesInspectors.h"

#include <algorithm>

#include "app/devices/J5DMXManager.h"
#include "app/devices/TypedInteger.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/BottomBarPlusMinusSprocket.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// Size of the fixtures pane. The tab pages are derived from it: 330 - 10 by 300 - 29 gives 320 by
// 271.
constexpr double kWidth = 330, kHeight = 300;

// An integer typed into a cell (numbers as they are).
std::optional<int64_t> typedInteger(const Value& v) {
    // Integers skip the text parser. The :: below is needed: inside this namespace the plain name
    // would find this function and hide the global one that takes text.
    if (v.isInteger()) return v.toInt();
    return ::typedInteger(v.toString());
}

// The identifier is the string the data source methods compare to pick a cell's value, so the two
// must match; an unmatched one gives empty cells.
struct ColumnSpec {
    const char* identifier;
    const char* title;
    double width;
    bool editable;
};

// A page holding the table (its columns, the owner its delegate) in a scroll view above a bar of
// + and - buttons, whose presses go to the owner.
template <class Table>
Ref<ui::View> tablePage(const gfx::Rect& frame, const Ref<Table>& table, std::initializer_list<ColumnSpec> columns,
                        const Ref<DMXFixturesControllerInspector>& owner, Ref<BottomBarPlusMinusSprocket>& bar) {
    Ref<ui::View> page = ui::View::initWithFrame(frame);
    for (const ColumnSpec& spec : columns) {
        Ref<ui::TableColumn> c = ui::TableColumn::initWithIdentifier(spec.identifier);
        c->setTitle(spec.title);
        c->setWidth(spec.width);
        c->setEditable(spec.editable);
        table->addTableColumn(c);
    }
    // On a page 271 high the scroll view takes 241 from y = 30 upwards, which leaves the strip at
    // the bottom for the bar of height 22.
    const gfx::Rect area(0, 30, frame.width(), frame.height() - 30);
    Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(area);
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    table->setFrame(gfx::Rect(0, 0, area.width(), area.height()));
    table->setHeaderVisible(true);
    // A weak reference, since the owner itself keeps the table as a member. The same owner serves
    // both tables, so its callbacks have to check which table is calling.
    table->setDelegate(WeakRef<ui::TableViewDelegate>(std::static_pointer_cast<ui::TableViewDelegate>(owner)));
    scroll->setDocumentView(table);
    page->addSubview(scroll);
    // Handed back through the reference parameter: the owner later tells its two bars apart by
    // comparing pointers.
    bar = BottomBarPlusMinusSprocket::initWithFrame(gfx::Rect(0, 0, frame.width(), 22));
    bar->setAutoresizingMask(ui::kViewWidthSizable);
    bar->setDelegate(owner);
    page->addSubview(bar);
    return page;
}

// Compares objects, not labels, so two modes both called "Mode" stay distinct. An expired entry
// locks to null and would match a null object, so callers pass a live one.
template <class T>
bool holds(const std::vector<WeakRef<T>>& list, const Object* object) {
    return std::any_of(list.begin(), list.end(), [&](const WeakRef<T>& w) { return w.lock().get() == object; });
}
}  // namespace

// ---- fixtures inspector

Ref<DMXFixturesControllerInspector> DMXFixturesControllerInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<DMXFixturesControllerInspector>([] {
        // The order matters: awakeFromNib() uses the tab view and both tables, which buildViews()
        // creates, and the inspector is registered when it is complete.
        Ref<DMXFixturesControllerInspector> i = makeObject<DMXFixturesControllerInspector>();
        i->setWorkspaceInspector(true);
        i->setName("DMX Fixtures Inspector");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void DMXFixturesControllerInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    Ref<DMXFixturesControllerInspector> self = selfRef<DMXFixturesControllerInspector>();
    WeakRef<DMXFixturesControllerInspector> weak = self;
    // Wraps a member function without arguments as a control action. It captures a weak reference,
    // so the control does not keep the inspector alive and an action after its end does nothing.
    const auto act = [weak](void (DMXFixturesControllerInspector::*method)()) {
        return ui::Action([weak, method](Object*) {
            if (auto i = weak.lock()) (i.get()->*method)();
        });
    };
    // The pages fill the tab view's content area (its strip of tabs on top).
    const gfx::Rect pageFrame(0, 0, kWidth - 10, kHeight - 29);

    modesOutline_ = KXNSOutlineView::initWithFrame(gfx::Rect());
    modesOutline_->setOutlineDataSource(WeakRef<KXNSOutlineViewDataSource>(self));
    // The identifiers are read again in objectValueForTableColumnByItem() and its setter. The
    // range is calculated from the description, so that column is not editable.
    Ref<ui::View> modesPage = tablePage(pageFrame, modesOutline_,
                                        {{"name", "Name", 130, true},
                                         {"dataType", "Type", 80, true},
                                         {"range", "Range", 45, false},
                                         {"repeats", "Repeats", 55, true}},
                                        self, modesBar_);

    universesTable_ = KXNSTableView::initWithFrame(gfx::Rect());
    universesTable_->setDataSource(
        WeakRef<ui::TableViewDataSource>(std::static_pointer_cast<ui::TableViewDataSource>(self)));
    // The end channel is derived from start, fixture count and N, so it cannot be typed in.
    Ref<ui::View> universesPage = tablePage(pageFrame, universesTable_,
                                            {{"universeID", "Port", 90, true},
                                             {"startChannel", "Start", 50, true},
                                             {"fixtureCount", "Fixtures", 60, true},
                                             {"endChannel", "End", 45, false},
                                             {"enabled", "Enabled", 55, true}},
                                            self, universesBar_);

    Ref<ui::View> fixturePage = ui::View::initWithFrame(pageFrame);
    Ref<ui::TextField> label = ui::TextField::labelWithString("Channels:");
    label->setFrame(gfx::Rect(8, pageFrame.height() - 32, 70, 20));
    fixturePage->addSubview(label);
    channelCount_ = ui::TextField::initWithFrame(gfx::Rect(80, pageFrame.height() - 32, 60, 22));
    channelCount_->setEditable(true);
    channelCount_->setAction(act(&DMXFixturesControllerInspector::channelCountTextFieldUsed));
    fixturePage->addSubview(channelCount_);

    // The order of the items sets the page indices that tabViewElementChanged() compares with its
    // constants; moving a tab means changing those too.
    tabView_ = KXNSTabView::initWithFrame(gfx::Rect(2, 2, kWidth - 4, kHeight - 4),
                                          {KXNSTabViewItem::initWithIdentifier("modes", "Modes", modesPage),
                                           KXNSTabViewItem::initWithIdentifier("universes", "Universes", universesPage),
                                           KXNSTabViewItem::initWithIdentifier("fixture", "Fixture", fixturePage)});
    pane->addSubview(tabView_);
    pane->setObject(self);
    setObjectView(pane);
}

void DMXFixturesControllerInspector::awakeFromNib() {
    InspectorObject::awakeFromNib();
    tabView_->awakeFromNib();
    modesOutline_->awakeFromNib();
    universesTable_->awakeFromNib();
    tabView_->setPreventClickInspect(true);
    WeakRef<DMXFixturesControllerInspector> weak = selfRef<DMXFixturesControllerInspector>();
    tabView_->setAction(ui::Action([weak](Object*) {
        if (auto i = weak.lock()) i->tabViewElementChanged();
    }));
    // The tab view takes the description given before it existed.
    setUIItemDescription(uiItemDescription());
}

// Can run before buildViews() has made the tab view, hence the check; awakeFromNib() calls it
// again to pass on a description set that early.
void DMXFixturesControllerInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    if (tabView_) tabView_->setUIItemDescription(uiItemDescription() + ", Tab View");
}

// Reloading is left to refresh(), so several changes between two passes cost one reload. Passing
// false changes the flag and does not request a pass.
void DMXFixturesControllerInspector::setTablesNeedRefresh(bool flag) {
    tablesNeedRefresh_ = flag;
    if (flag) setNeedsRefresh(true);
}

// The cast also fails for null, so null and objects of other classes are ignored without touching
// the tables.
void DMXFixturesControllerInspector::inspectThisObject(const Ref<Object>& object) {
    if (deleted() || !std::dynamic_pointer_cast<DMXFixturesController>(object)) return;
    setTablesNeedRefresh(true);
    SingleObjectInspector::inspectThisObject(object);
}

void DMXFixturesControllerInspector::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !std::dynamic_pointer_cast<DMXFixturesController>(object)) return;
    setTablesNeedRefresh(true);
    SingleObjectInspector::uninspectThisObject(object);
}

void DMXFixturesControllerInspector::uninspectAll() {
    if (deleted()) return;
    setTablesNeedRefresh(true);
    SingleObjectInspector::uninspectAll();
}

// The result is combined with |=, which evaluates its right side even when the result is already
// true. With || the description inspector would miss its refresh whenever this one reported a
// change.
bool DMXFixturesControllerInspector::refresh() {
    if (deleted()) return false;
    bool result = InspectorObject::refresh();
    // The description pane joins or leaves the chain with this one, below it.
    result |= DMXChannelDescriptionInspector::shared()->refresh();
    if (tablesNeedRefresh_) {
        // Also with nothing inspected: the views then drop the rows of the controller shown last.
        if (Ref<DMXFixturesController> c = inspectedObject()) channelCount_->setIntValue(c->numberOfChannels());
        reloadTables();
    }
    return result;
}

void DMXFixturesControllerInspector::reloadTables() {
    reloadOutline();
    universesTable_->reloadData();
}

void DMXFixturesControllerInspector::reloadOutline() {
    std::vector<Ref<Object>> open;
    // Modes that no longer exist are dropped first, so the list does not grow with deleted modes.
    std::erase_if(closedModes_, [](const WeakRef<DMXFixtureMode>& w) { return !w.lock(); });
    if (Ref<DMXFixturesController> c = inspectedObject())
        for (const auto& mode : c->definition()->fixtureModes())
            if (!holds(closedModes_, mode.get())) open.push_back(mode);
    // Closed modes are remembered instead of open ones, so a mode not seen before appears
    // expanded. With modes A, B, C and B closed, A and C are passed here.
    modesOutline_->setExpandedItems(std::move(open));  // reloads
}

// Together with the collapse handler this keeps closedModes_ equal to what the user last did,
// which reloadOutline() needs to restore the rows.
void DMXFixturesControllerInspector::outlineViewItemDidExpand(KXNSOutlineView*, const Ref<Object>& item) {
    std::erase_if(closedModes_, [&](const WeakRef<DMXFixtureMode>& w) { return w.lock() == item; });
}

void DMXFixturesControllerInspector::outlineViewItemDidCollapse(KXNSOutlineView*, const Ref<Object>& item) {
    // Rows that are not modes are ignored, and the holds() test keeps a mode from being entered
    // twice.
    if (auto mode = std::dynamic_pointer_cast<DMXFixtureMode>(item); mode && !holds(closedModes_, mode.get()))
        closedModes_.push_back(mode);
}

void DMXFixturesControllerInspector::tabViewElementChanged() {
    if (!inspectedObject() || deleted()) return;
    const int page = tabView_->selectedTabViewIndex();
    // The described channel is chosen on the modes page, so the description inspector is emptied
    // when another page is shown.
    if (page == kUniversesPage || page == kFixturePage) DMXChannelDescriptionInspector::shared()->uninspectAll();
    tablesNeedRefresh_ = false;
}

void DMXFixturesControllerInspector::channelCountTextFieldUsed() {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || deleted()) return;
    // Text that is no number is skipped, and setNumberOfChannels() refuses values outside 1-512.
    // The field is then rewritten from the controller: with N at 24, typing 600 brings back 24.
    if (auto n = typedInteger(Value(channelCount_->stringValue()))) c->setNumberOfChannels(*n);
    channelCount_->setIntValue(c->numberOfChannels());
    // N decides which descriptions still start inside the fixture and where each layout ends, so
    // both tables change with it.
    reloadTables();
}

void DMXFixturesControllerInspector::addMode() {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || deleted()) return;
    auto mode = DMXFixtureMode::createWithLabel("Mode");
    // A new mode is given one description per channel at the current N; at 24 these are "Element
    // 1" to "Element 24". Labels are not made unique, so a second press adds another "Mode".
    mode->resetToDefault(c->numberOfChannels());
    c->definition()->addFixtureMode(mode);
    // The pop-up keeps its selected index, so adding a mode goes through the menu refill without a
    // call to modesButtonUsed().
    c->populateModesMenu();
    reloadOutline();
}

void DMXFixturesControllerInspector::addLayout() {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || deleted()) return;
    // Output index 0, start channel 0, one fixture, and disabled until the user turns it on. At N
    // = 24 its end cell shows 0 + 1 * 24 = 24.
    auto layout = DMXUniverseLayout::createLayoutWithID(0, 0, 1);
    layout->setEnabled(false);
    c->definition()->addUniverseLayout(layout);
    universesTable_->reloadData();
}

void DMXFixturesControllerInspector::removeSelectedMode() {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || deleted()) return;
    // A description row stands for its mode: the nearest mode row above it.
    Ref<DMXFixtureMode> mode;
    // With a mode at row 0 and its descriptions at rows 1 to 3, a selection at 2 steps back
    // through 1 to the mode at 0. Without a selection the row is negative and the loop does not
    // run.
    for (long row = modesOutline_->selectedRow(); row >= 0 && !mode; --row)
        mode = std::dynamic_pointer_cast<DMXFixtureMode>(modesOutline_->itemAtRow(row));
    // The inspected description may belong to the removed mode, so the description inspector is
    // cleared. When the removal is refused, as for the last mode, it keeps what it shows.
    if (mode && c->removeFixtureMode(mode)) DMXChannelDescriptionInspector::shared()->uninspectAll();
    reloadOutline();
}

void DMXFixturesControllerInspector::barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {
    // Acts on the mouse-down alone; other actions of the same sprite are ignored, so a click does
    // not add twice.
    if (!sprite || sprite->lastActionType() != kKXSpriteMouseDown) return;
    if (bar == modesBar_.get()) addMode();
    if (bar == universesBar_.get()) addLayout();
}

void DMXFixturesControllerInspector::barMinusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {
    if (!sprite || sprite->lastActionType() != kKXSpriteMouseDown) return;
    if (bar == modesBar_.get()) removeSelectedMode();
    if (bar == universesBar_.get()) removeSelectedLayout();
}

void DMXFixturesControllerInspector::removeSelectedLayout() {
    Ref<DMXFixturesController> c = inspectedObject();
    const long row = universesTable_->selectedRow();
    const auto layouts = c ? c->definition()->universeLayouts() : std::vector<Ref<DMXUniverseLayout>>{};
    // The row is tested against the list just fetched, since the table may have been drawn from an
    // older one. No selection gives a negative row and ends here too.
    if (!c || deleted() || row < 0 || size_t(row) >= layouts.size()) return;
    // Removes by object and not by row, so the definition does not depend on the table's
    // numbering.
    c->definition()->removeUniverseLayout(layouts[size_t(row)]);
    universesTable_->reloadData();
}

// ---- modes outline

long DMXFixturesControllerInspector::numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c) return 0;
    // A null item stands for the invisible root, whose children are the modes.
    if (!item) return long(c->definition()->fixtureModes().size());
    // Counts the descriptions that start below N, with the same call as childOfItem(), so row
    // counts and indices agree. A mode with eight one-channel descriptions shows four rows at N =
    // 4.
    if (auto mode = std::dynamic_pointer_cast<DMXFixtureMode>(item))
        return long(mode->descriptionsForChannelsInRange(0, c->numberOfChannels()).size());
    return 0;
}

Ref<Object> DMXFixturesControllerInspector::childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) {
    Ref<DMXFixturesController> c = inspectedObject();
    // Indices outside the list give null here and below, which covers a list that became shorter
    // after the outline asked for its count.
    if (!c || index < 0) return nullptr;
    if (!item) {
        const auto modes = c->definition()->fixtureModes();
        return size_t(index) < modes.size() ? modes[size_t(index)] : nullptr;
    }
    if (auto mode = std::dynamic_pointer_cast<DMXFixtureMode>(item)) {
        const auto fitting = mode->descriptionsForChannelsInRange(0, c->numberOfChannels());
        return size_t(index) < fitting.size() ? fitting[size_t(index)] : nullptr;
    }
    return nullptr;
}

// Modes are expandable even when they have no rows to show; descriptions are leaves.
bool DMXFixturesControllerInspector::isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) {
    return inspectedObject() && std::dynamic_pointer_cast<DMXFixtureMode>(item) != nullptr;
}

Value DMXFixturesControllerInspector::objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn* col,
                                                                      const Ref<Object>& item) {
    if (!inspectedObject() || !col) return {};
    const std::string& id = col->identifier();
    if (auto mode = std::dynamic_pointer_cast<DMXFixtureMode>(item))
        return id == "name" ? Value(mode->label()) : Value();
    // Mode rows fill the name column and leave the others empty; from here on the item must be a
    // description.
    auto d = std::dynamic_pointer_cast<DMXChannelDescription>(item);
    if (!d) return {};
    if (id == "name") return Value(d->key());
    if (id == "dataType") return Value(dmxfixture::dataTypeName(d->dataType()));
    if (id == "range") return Value(std::to_string(d->numberOfChannels()));
    if (id == "repeats") return Value(std::to_string(d->repeatCount()));
    return {};
}

// Writes an edited outline cell to the model. A value that does not suit its column leaves the
// model unchanged and returns before the rebuild at the end.
void DMXFixturesControllerInspector::setObjectValueForTableColumnByItem(KXNSOutlineView*, const Value& value,
                                                                        ui::TableColumn* col, const Ref<Object>& item) {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || !col || deleted()) return;
    const std::string& id = col->identifier();
    if (auto mode = std::dynamic_pointer_cast<DMXFixtureMode>(item)) {
        if (id != "name") return;
        mode->setLabel(value.toString());
        // The menu holds titles taken from the labels when it was filled, so a rename has to
        // refill it. The panel does not depend on the label and stays as it is.
        c->populateModesMenu();
        modesOutline_->reloadData();
        return;
    }
    auto d = std::dynamic_pointer_cast<DMXChannelDescription>(item);
    if (!d) return;
    std::string key = value.toString();
    // Leading blanks are cut: "  Red" becomes "Red". For blanks alone the search returns npos,
    // erase() empties the string, and the empty key is refused below.
    key.erase(0, key.find_first_not_of(' '));
    const auto number = typedInteger(value);
    // An integer value is stored as it is, known type or not. Text goes through the name lookup,
    // which gives nullopt for unknown words, and the edit is then dropped.
    const auto dataType = value.isInteger() ? number : dmxfixture::dataTypeFromText(value.toString());
    if (id == "name" && !key.empty())
        d->setKey(key);
    else if (id == "dataType" && dataType)
        d->setDataType(*dataType);
    else if (id == "repeats" && number)
        d->setRepeatCount(*number);
    else
        return;
    // Key, type and repeat count all affect the panel's items. The count also moves the
    // descriptions behind it: at N = 8, raising a one-channel first entry to 8 repeats pushes the
    // next one to start at 8, so it leaves both panel and outline.
    c->populateUIBuilder();
    modesOutline_->reloadData();
}

// ---- layouts table

long DMXFixturesControllerInspector::numberOfRowsInTableView(ui::TableView* table) {
    Ref<DMXFixturesController> c = inspectedObject();
    // The table is checked because the modes outline is a table view of the same owner.
    if (!c || table != universesTable_.get()) return 0;
    return long(c->definition()->universeLayouts().size());
}

Value DMXFixturesControllerInspector::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* col, long row) {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || !col || row < 0 || table != universesTable_.get()) return {};
    const std::string& id = col->identifier();
    const auto layouts = c->definition()->universeLayouts();
    if (size_t(row) >= layouts.size()) return {};
    const Ref<DMXUniverseLayout>& l = layouts[size_t(row)];
    if (id == "universeID") {
        // The writer skips a layout whose output is missing: the cell tells why nothing is sent.
        Ref<J5DMXManager> dmx = J5DMXManager::mainManager();
        if (!dmx || !l->resolvePort(dmx->dedicatedOutputs()))
            return Value(std::to_string(l->universeID()) + " (no output: Preferences ▸ DMX ▸ Add Output)");
        // Read after resolvePort(), which updates the index to the output's present place: if
        // output 0 is deleted, a layout resolved on output 2 shows 1.
        return Value(l->universeID());
    }
    if (id == "startChannel") return Value(l->startChannel());
    if (id == "fixtureCount") return Value(l->fixtureCount());
    // Start 0 with three fixtures at N = 24 shows 72. Start 500 with two gives 548 and is shown as
    // 512.
    if (id == "endChannel") return Value(l->endChannel(c->numberOfChannels()));
    // The setter below reads the same form back and takes 1 alone as on.
    if (id == "enabled") return Value(l->enabled() ? 1 : 0);
    return {};
}

void DMXFixturesControllerInspector::setObjectValue(ui::TableView* table, ui::TableColumn* col, long row,
                                                    const Value& value) {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || !col || row < 0 || deleted() || table != universesTable_.get()) return;
    const std::string& id = col->identifier();
    // Each editable column of this table takes an integer, so one conversion serves them all and
    // other text ends the edit below.
    const auto number = typedInteger(value);
    const auto layouts = c->definition()->universeLayouts();
    if (size_t(row) >= layouts.size() || !number) return;
    const Ref<DMXUniverseLayout>& l = layouts[size_t(row)];
    if (id == "universeID")
        l->setUniverseID(*number);
    else if (id == "startChannel")
        l->setStartChannel(*number);
    else if (id == "fixtureCount")
        l->setFixtureCount(*number);
    else if (id == "enabled")
        l->setEnabled(*number == 1);
    // Reloaded because the setters may store something else than was typed: 600 as a start channel
    // is kept as 511, and a negative port is refused, so its cell returns to the old index.
    universesTable_->reloadData();
}

void DMXFixturesControllerInspector::tableViewSelectionDidChange(ui::TableView* table) {
    // Both tables report here as they share the delegate; a selection among the layouts must not
    // disturb the inspected description.
    if (table != modesOutline_.get()) return;
    // A selected mode row, or no selection, fails the cast and clears the description inspector.
    if (auto d = std::dynamic_pointer_cast<DMXChannelDescription>(outlineviews::firstSelectedItem(*modesOutline_)))
        DMXChannelDescriptionInspector::shared()->inspectThisObject(d);
    else
        DMXChannelDescriptionInspector::shared()->uninspectAll();
}

// ---- channel description inspector

Ref<DMXChannelDescriptionInspector> DMXChannelDescriptionInspector::shared() {
    // Created on first use, which may come from a refresh of the fixtures inspector, and kept for
    // the life of the process like that one.
    static auto* instance = new Ref<DMXChannelDescriptionInspector>([] {
        Ref<DMXChannelDescriptionInspector> i = makeObject<DMXChannelDescriptionInspector>();
        i->setWorkspaceInspector(true);
        i->setName("DMX Channel Description");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void DMXChannelDescriptionInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 220, 64));
    // The model and view entries point at the inspector's own members, so one loop can create and
    // store both pop-ups.
    struct Row {
        const char* title;
        const char* entry;
        Ref<PopUpButtonUIObject>* model;
        Ref<PopUpButtonUIObjectControl>* view;
    };
    const Row rows[] = {{"Interpolate", "None", &interpolate_, &interpolateView_},
                        {"Format", "8-bit", &format_, &formatView_}};
    for (int k = 0; k < 2; ++k) {
        const Row& row = rows[k];
        Ref<ui::TextField> label = ui::TextField::labelWithString(std::string(row.title) + ":");
        // The first row lies at y = 36 and the second at 36 - 28 = 8, inside the pane's height of
        // 64.
        label->setFrame(gfx::Rect(8, 36 - 28 * k, 80, 20));
        pane->addSubview(label);
        *row.model = PopUpButtonUIObject::make();
        (*row.model)->addItemWithTitle(row.entry);
        (*row.model)->selectItemAtIndex(0, false);
        *row.view = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(90, 36 - 28 * k, 120, 20));
        (*row.view)->setPreventClickInspect(true);
        (*row.model)->addView((*row.view)->viewLink());
        pane->addSubview(*row.view);
    }
    pane->setObject(selfRef<DMXChannelDescriptionInspector>());
    setObjectView(pane);
}

bool DMXChannelDescriptionInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<DMXChannelDescription> d = inspectedObject();
    // A description with the key "Element 3" gives the title "(Element 3)". With nothing inspected
    // the title becomes empty, which removes the previous one from the pane.
    title_ = d ? "(" + d->key() + ")" : std::string();
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(title_);
    return result;
}

bool DMXChannelDescriptionInspector::quietlyAddOrRemoveFromChainIfNecessary() {
    // The pane is wanted while it has a description or while a fixtures controller is inspected,
    // so clearing the selected description does not make it disappear. The chain() tests below add
    // it once and remove it just when it is in a chain.
    const bool shown =
        countOfObjectsInInspector() > 0 || DMXFixturesControllerInspector::shared()->inspectedObject() != nullptr;
    if (shown && !chain())
        return InspectorChainManager::quietlyAddInspectorToWorkspaceChain(selfRef<InspectorObject>());
    if (!shown && chain()) return quietlyRemoveFromChain();
    return false;
}

// The pop-ups do not exist until buildViews() has run, so each is checked; a description of "X"
// names them "X -> Interpolate" and "X -> Format".
void DMXChannelDescriptionInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    if (interpolate_) interpolate_->setUIItemDescription(description + " -> Interpolate");
    if (format_) format_->setUIItemDescription(description + " -> Format");
}
