/*
 * Runs the inspector pane for the canvas being inspected: a sortable table of its items, a menu
 * that adds items, option controls for the selected one, JSON import and export, and TouchOSC
 * import. The canvas holds the data. refresh copies its keys into rows_ and positions_, and table
 * callbacks and control handlers turn a row number into a key through rows_. A handler writes to
 * the canvas by key, then has the views read back through refresh, refreshItemOptions or
 * setNeedsRefresh. buildViews must run before these, since they use the controls without null
 * checks.
 */
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"

#include <cmath>
#include <cstdlib>

#include "app/control/mirror/OSCSendDrag.h"
#include "app/foundation/controls/KXNSButtonCell.h"
#include "app/foundation/controls/KXNSTableColumn.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceItemInspector.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/plugins/controlsurface/LayoutFilePanels.h"
#include "app/plugins/controlsurface/TouchOSCImportPanel.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/ScrollView.h"

namespace {
// title is the menu text and the lookup key in menuItemChosen; kind and base go on to
// createItemOfKind. Choosing "Pop-Up Button", for example, passes "PopUpElement" and
// "PopUpButton".
struct AddEntry {
    const char* title;
    const char* kind;
    const char* base;
};
const std::vector<AddEntry>& addTable() {
    // Allocated once and not deleted, so references to it stay valid while the process exits. The
    // order here is the order of the add menu.
    static const auto* table = new std::vector<AddEntry>{
        {"Slider", "Slider", "Slider"},
        {"Button", "Button", "Button"},
        {"Multi-Button", "MultiButtonElement", "Multi-Button"},
        {"Multi-Slider", "MultiSliderElement", "Multi-Slider"},
        {"Pop-Up Button", "PopUpElement", "PopUpButton"},
        {"Color Wheel", "ColorElementHSV", "ColorWheel"},
        {"Text Field", "StringElement", "TextField"},
        {"2D Position", "PositionElement", "2DPosition"},
    };
    return *table;
}
// Sits at index 0 of the add menu as its resting label. It is not in addTable, so choosing it
// matches no entry and creates nothing.
constexpr const char* kAddTitle = "Add Item";
// A button grid's publish types, in their order.
constexpr const char* kPublishTypeTitles[] = {"Normalized", "Index", "Per Button"};

// The send column's check box: the row's value is its state; a click in it runs the action.
class SendCheckCell : public KXNSButtonCell {
    // The constructor is protected, so ObjectFactory needs this friendship to construct the cell.
    // Other code goes through make, which also runs generalInit.
    friend struct ::ObjectFactory;

public:
    static Ref<SendCheckCell> make() {
        Ref<SendCheckCell> cell = makeObject<SendCheckCell>();
        cell->generalInit();
        return cell;
    }
    // A value that is not 1 shows as off, matching the 1 or 0 that objectValueForTableColumn
    // supplies for this column.
    void setObjectValue(const Value& value) override { setState(value.toInt(0) == 1 ? 1 : 0); }

protected:
    SendCheckCell() = default;
};

// Number fields here parse and print with the item inspector's own functions, so both panes accept
// and show numbers alike.
constexpr auto parsedNumber = &ControlSurfaceItemInspector::parsedNumber;
constexpr auto shownNumber = &ControlSurfaceItemInspector::shownNumber;
using layoutpanels::folderOf;
using layoutpanels::fullscreenHidesPanel;
using layoutpanels::startFolder;
}  // namespace

// The first call creates, builds and registers the one inspector; later calls return it. Views are
// built on the finished object because buildViews hands out strong and weak references to it.
Ref<ControlSurfaceViewInspector> ControlSurfaceViewInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<ControlSurfaceViewInspector>([] {
        Ref<ControlSurfaceViewInspector> i = makeObject<ControlSurfaceViewInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Control Surface Options");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

// Derived from addTable, so a title shown in the menu is one that menuItemChosen can find again.
const std::vector<std::string>& ControlSurfaceViewInspector::addMenuTitles() {
    static const auto* titles = [] {
        auto* out = new std::vector<std::string>;
        for (const AddEntry& e : addTable()) out->push_back(e.title);
        return out;
    }();
    return *titles;
}

// Maps a kind name to the text of the Kind column, which refresh also sorts by. A name missing
// from the table is returned unchanged, so a new kind shows under its raw name until it gets an
// entry.
std::string ControlSurfaceViewInspector::itemTypeString(const std::string& kindName) {
    static const std::pair<const char*, const char*> names[] = {
        {"Slider", "Slider"},
        {"Button", "Button"},
        {"PopUpElement", "Pop-Up Button"},
        {"ColorElementHSV", "Color Wheel"},
        {"StringElement", "String"},
        {"PositionElement", "2D Position"},
        {"MultiButtonElement", "Multi-Button"},
        {"MultiSliderElement", "Multi-Slider"},
    };
    for (const auto& [kind, shown] : names)
        if (kindName == kind) return shown;
    return kindName;
}

// Creates the controls once and wires their actions. The colour boxes, the button-grid menus and
// the slider-grid boxes share the strip at y 64; refreshItemOptions shows at most one of these
// sets, so a new control there needs a hide rule too.
void ControlSurfaceViewInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 280, 310));
    // The inspector owns the views and the views own their actions. A strong capture in an action
    // would close that loop and keep all of them alive, so each action locks this weak reference
    // when it fires.
    WeakRef<ControlSurfaceViewInspector> weak = selfRef<ControlSurfaceViewInspector>();
    addMenu_ = ui::PopUpButton::initWithFrame(gfx::Rect(8, 252, 140, 22));
    addMenu_->addItemWithTitle(kAddTitle);
    for (const std::string& title : addMenuTitles()) addMenu_->addItemWithTitle(title);
    addMenu_->selectItemAtIndex(0);
    addMenu_->setAction(ui::Action([weak](Object*) {
        auto i = weak.lock();
        if (!i) return;
        // The title has to be read before the menu goes back to index 0; afterwards the selected
        // title would be "Add Item" and no entry would match.
        const std::string title = i->addMenu_->titleOfSelectedItem();
        i->addMenu_->selectItemAtIndex(0);
        i->menuItemChosen(title);
    }));
    oscQueryToggle_ = ui::Button::checkboxWithTitle("OSCQuery", ui::Action([weak](Object*) {
                                                        if (auto i = weak.lock()) i->oscQueryToggleUsed();
                                                    }));
    oscQueryToggle_->setFrame(gfx::Rect(160, 252, 110, 22));
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 122, 264, 124));
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    table_ = KXNSTableView::initWithFrame(gfx::Rect(0, 0, 264, 124));
    table_->setHeaderVisible(true);
    // Each column sorts by its own key.
    for (auto [id, title, width, sortKey] :
         {std::tuple<const char*, const char*, double, const char*>{"index", "#", 24, "index"},
          {"name", "Key", 102, "key"},
          {"enable", "Send", 36, "sendEnabled"},
          {"type", "Kind", 88, "itemTypeString"}}) {
        Ref<ui::TableColumn> c;
        // The Send column needs its own cell type so that a click in the box runs an action. The
        // other columns take a plain table column.
        if (std::string(id) == "enable") {
            auto check = KXNSTableColumn::initWithIdentifier(id);
            check->headerCell()->setStringValue(title);
            Ref<SendCheckCell> cell = SendCheckCell::make();
            cell->setAction(ui::Action([weak](Object*) {
                // Uses the clicked row, not the selected one, so a box can be switched in a row
                // that is not selected.
                if (auto i = weak.lock()) i->sendCellClicked(i->table_->clickedRow());
            }));
            check->setDataCell(cell);
            c = check;
        } else {
            c = ui::TableColumn::initWithIdentifier(id);
        }
        c->setTitle(title);
        c->setWidth(width);
        // Key is the one column edited in place; its new text arrives in setObjectValue as a
        // rename. Send is changed through its cell's action instead.
        c->setEditable(std::string(id) == "name");
        // The sort key differs from the column identifier: the "name" column sorts by "key" and
        // "type" by "itemTypeString". refresh compares against these sort keys, so both places
        // must change together.
        c->setSortDescriptorPrototype(ui::SortDescriptor{sortKey, true});
        table_->addTableColumn(c);
    }
    // Two types are accepted: a row of this table, which reorders items, and a dragged OSC value,
    // which creates one. writeRowsToPasteboard offers only the row type.
    table_->setRowDrags({{kRowDragType, kOSCSendDragValueType},
                         [weak](const std::vector<long>& rows, ui::Pasteboard& pb) {
                             auto i = weak.lock();
                             return i && i->writeRowsToPasteboard(rows, pb);
                         },
                         [weak](const ui::Pasteboard& pb, long row) {
                             auto i = weak.lock();
                             return i && i->acceptDrop(pb, row);
                         }});
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(selfRef<ControlSurfaceViewInspector>()));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(selfRef<ControlSurfaceViewInspector>()));
    scroll->setDocumentView(table_);
    minus_ = ui::Button::buttonWithTitle("-", ui::Action([weak](Object*) {
                                             if (auto i = weak.lock()) i->removeSelectedItem();
                                         }));
    minus_->setFrame(gfx::Rect(8, 6, 28, 22));
    sendToggle_ = ui::Button::checkboxWithTitle("Send", ui::Action([weak](Object*) {
                                                    if (auto i = weak.lock()) i->sendToggleUsed();
                                                }));
    sendToggle_->setFrame(gfx::Rect(8, 36, 60, 22));
    mutexToggle_ = ui::Button::checkboxWithTitle("Mutex Group", ui::Action([weak](Object*) {
                                                     if (auto i = weak.lock()) i->mutexToggleUsed();
                                                 }));
    mutexToggle_->setFrame(gfx::Rect(70, 36, 114, 22));
    groupField_ = ui::TextField::initWithFrame(gfx::Rect(188, 36, 84, 22));
    groupField_->setAction(ui::Action([weak](Object*) {
        if (auto i = weak.lock()) i->groupFieldUsed();
    }));
    // Both colour boxes share one action because colorPublishUsed reads the two states together
    // and stores them as one set of bits.
    const ui::Action colorUsed([weak](Object*) {
        if (auto i = weak.lock()) i->colorPublishUsed();
    });
    publishRGB_ = ui::Button::checkboxWithTitle("Publish RGB", colorUsed);
    publishRGB_->setFrame(gfx::Rect(8, 64, 120, 22));
    publishHSV_ = ui::Button::checkboxWithTitle("Publish HSV", colorUsed);
    publishHSV_->setFrame(gfx::Rect(140, 64, 120, 22));
    const ui::Action gridUsed([weak](Object*) {
        if (auto i = weak.lock()) i->gridPublishUsed();
    });
    gridSend_ = ui::PopUpButton::initWithFrame(gfx::Rect(8, 64, 128, 22));
    gridOSCQuery_ = ui::PopUpButton::initWithFrame(gfx::Rect(140, 64, 132, 22));
    // Menu indexes are stored as publish types, so both menus must list kPublishTypeTitles in the
    // same order. "Send Index" at index 1, for example, is stored as setPublishTypeDS(key, 1).
    for (const auto& [menu, prefix] : {std::pair{gridSend_, "Send "}, std::pair{gridOSCQuery_, "OSCQuery "}}) {
        for (const char* type : kPublishTypeTitles) menu->addItemWithTitle(std::string(prefix) + type);
        menu->setAction(gridUsed);
    }
    const ui::Action sliderGridUsed([weak](Object*) {
        if (auto i = weak.lock()) i->sliderGridToggleUsed();
    });
    // A slider grid's scales: "Normalized:" for its cell nodes and for its OSCQuery node.
    normalizedLabel_ = ui::TextField::labelWithString("Normalized:");
    normalizedLabel_->setFrame(gfx::Rect(8, 64, 80, 22));
    sendNormalized_ = ui::Button::checkboxWithTitle("Send", sliderGridUsed);
    sendNormalized_->setFrame(gfx::Rect(90, 64, 70, 22));
    oscQueryNormalized_ = ui::Button::checkboxWithTitle("OSCQuery", sliderGridUsed);
    oscQueryNormalized_->setFrame(gfx::Rect(164, 64, 108, 22));
    // A slider grid's display range and fill origin.
    rangeLabel_ = ui::TextField::labelWithString("Range");
    rangeLabel_->setFrame(gfx::Rect(8, 94, 44, 22));
    fillLabel_ = ui::TextField::labelWithString("Fill");
    fillLabel_->setFrame(gfx::Rect(170, 94, 30, 22));
    // The pairs hold the addresses of the member references, so the loop fills in the members
    // themselves and not copies.
    for (auto [field, frame] :
         {std::pair{&minField_, gfx::Rect(52, 94, 54, 22)}, std::pair{&maxField_, gfx::Rect(110, 94, 54, 22)},
          std::pair{&fillField_, gfx::Rect(202, 94, 70, 22)}}) {
        *field = ui::TextField::initWithFrame(frame);
        // Tells sliderGridFieldUsed which field fired, by comparing pointers. Capturing a Ref here
        // would make the field own itself through its own action.
        ui::TextField* raw = field->get();
        (*field)->setAction(ui::Action([weak, raw](Object*) {
            if (auto i = weak.lock()) i->sliderGridFieldUsed(raw);
        }));
    }
    // The import and export buttons are item controls that a click does not inspect; what a
    // receiver fires runs on the main thread.
    const auto fileButton = [&](const std::string& title, const gfx::Rect& frame,
                                void (ControlSurfaceViewInspector::*used)()) {
        Ref<KXButton> b = KXButton::initWithFrame(frame);
        b->setButtonType(KXButton::kMomentary);
        b->setTitle(title);
        b->setTitle2(title);
        b->setPreventClickInspect(true);
        b->setAction(ui::Action([weak, used](Object*) {
            // The weak reference is locked inside the dispatched block, because the inspector may
            // be gone by the time a postponed block runs.
            dispatch::asyncMainOrNow([weak, used] {
                if (auto i = weak.lock()) ((*i).*used)();
            });
        }));
        return b;
    };
    importJSON_ =
        fileButton("Import JSON", gfx::Rect(44, 6, 112, 22), &ControlSurfaceViewInspector::importJSONButtonUsed);
    exportJSON_ =
        fileButton("Export JSON", gfx::Rect(160, 6, 112, 22), &ControlSurfaceViewInspector::exportJSONButtonUsed);
    importTouchOSC_ = fileButton("Import TouchOSC", gfx::Rect(8, 282, 140, 22),
                                 &ControlSurfaceViewInspector::importTouchOSCButtonUsed);
    const std::initializer_list<Ref<ui::View>> views = {
        addMenu_,        oscQueryToggle_,     scroll,      minus_,         sendToggle_,   mutexToggle_,
        groupField_,     publishRGB_,         publishHSV_, gridSend_,      gridOSCQuery_, normalizedLabel_,
        sendNormalized_, oscQueryNormalized_, rangeLabel_, minField_,      maxField_,     fillLabel_,
        fillField_,      importJSON_,         exportJSON_, importTouchOSC_};
    for (const Ref<ui::View>& v : views) pane->addSubview(v);
    pane->setObject(selfRef<ControlSurfaceViewInspector>());
    setObjectView(pane);
    table_->awakeFromNib();
}

// Rebuilds the row list from the canvas, sorts it, reloads the table and restores the selection.
// Without a canvas the list becomes empty and the option controls are cleared. A deleted inspector
// returns false and touches nothing; otherwise the result is the base class's.
bool ControlSurfaceViewInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    // Has to be read before rows_ is rebuilt: the selected row number only means something against
    // the old list.
    const std::string selected = selectedKey();
    Ref<ControlSurfaceView> canvas = inspectedObject();
    const std::vector<std::string> order = canvas ? canvas->keys() : std::vector<std::string>{};
    // positions_[row] is the item's place in the canvas and rows_[row] its key. With canvas keys
    // B, A, C sorted by key, positions_ goes from 0, 1, 2 to 1, 0, 2 and rows_ becomes A, B, C.
    positions_.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) positions_[i] = i;
    // The first descriptor orders the rows; ties keep the canvas's order.
    if (const auto& sorts = table_->sortDescriptors(); canvas && !sorts.empty()) {
        const ui::SortDescriptor& by = sorts.front();
        // Values are compared as strings, character by character, so "Slider 10" comes before
        // "Slider 2". With "1" and "0" for Send, ascending order puts items that do not send
        // first. An unknown sort key gives equal values, which leaves the canvas's order.
        const auto value = [&](size_t at) -> std::string {
            if (by.key == "key") return order[at];
            if (by.key == "sendEnabled") return canvas->sendEnabled(order[at]) ? "1" : "0";
            if (by.key == "itemTypeString") return itemTypeString(canvas->kindNameForKey(order[at]));
            return {};
        };
        if (by.key != "index")
            std::stable_sort(positions_.begin(), positions_.end(), [&](size_t a, size_t b) {
                // Descending order swaps the operands. Reversing an ascending result would also
                // turn round the items that tie. Places are unique, so the index case below can
                // simply reverse.
                return by.ascending ? value(a) < value(b) : value(b) < value(a);
            });
        else if (!by.ascending)
            std::reverse(positions_.begin(), positions_.end());
    }
    rows_.clear();
    for (size_t at : positions_) rows_.push_back(order[at]);
    Ref<ControlSurface> surface = canvas ? canvas->controlSurface() : nullptr;
    oscQueryToggle_->setState(surface && surface->oscQueryEnableState() ? ui::ControlState::On : ui::ControlState::Off);
    // The table must know the new rows before the selection is set by row number.
    table_->reloadData();
    // The selected item stays selected wherever the order puts it.
    if (const auto at = std::find(rows_.begin(), rows_.end(), selected); !selected.empty() && at != rows_.end())
        table_->selectRowIndexes({long(at - rows_.begin())}, false);
    // Called whether or not the old selection was found, so the controls never keep showing an
    // item that has left the list.
    refreshItemOptions();
    return result;
}

// True when a row number is also a place in the canvas: with no sort, or sorted by "index"
// ascending. Dragging rows depends on this at both ends.
bool ControlSurfaceViewInspector::rowsInCanvasOrder() const {
    const auto& sorts = table_->sortDescriptors();
    return sorts.empty() || (sorts.front().key == "index" && sorts.front().ascending);
}

// The descriptors passed in are ignored, because refresh reads the current ones from the table.
void ControlSurfaceViewInspector::sortDescriptorsDidChange(ui::TableView*, const std::vector<ui::SortDescriptor>&) {
    refresh();
}

// Flips the state stored in the canvas, not the cell's own, as one cell object serves the whole
// column. The change then takes the same path as a table edit, refresh included. A click outside
// the rows gives a negative row and is dropped.
void ControlSurfaceViewInspector::sendCellClicked(long row) {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (!canvas || row < 0 || size_t(row) >= rows_.size()) return;
    const bool on = canvas->sendEnabled(rows_[size_t(row)]);
    setObjectValue(table_.get(), table_->tableColumnWithIdentifier("enable").get(), row, Value(int64_t(on ? 0 : 1)));
}

// An empty string means that nothing is selected. The upper bound matters because the table's
// selection can be older than rows_, and the null check covers a call made before the table
// exists.
std::string ControlSurfaceViewInspector::selectedKey() const {
    const long row = table_ ? table_->selectedRow() : -1;
    return row < 0 || size_t(row) >= rows_.size() ? std::string() : rows_[size_t(row)];
}

// Loads the option controls from the canvas for the selected item. Handlers end with this call, so
// the controls show what the canvas stored and not what was typed or clicked.
void ControlSurfaceViewInspector::refreshItemOptions() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    // A non-empty key implies a canvas. The conditions below test the key, or flags derived from
    // it, before using the canvas pointer, so keep that link when adding a control.
    const std::string key = canvas ? selectedKey() : std::string();
    const bool toggle = !key.empty() && canvas->kindForKey(key) == UIBuilder::Kind::Toggle;
    sendToggle_->setEnabled(!key.empty());
    sendToggle_->setState(!key.empty() && canvas->sendEnabled(key) ? ui::ControlState::On : ui::ControlState::Off);
    mutexToggle_->setEnabled(toggle);
    mutexToggle_->setState(toggle && canvas->mutexFlag(key) ? ui::ControlState::On : ui::ControlState::Off);
    groupField_->setEnabled(toggle);
    groupField_->setStringValue(toggle ? canvas->mutexGroup(key) : std::string());
    // The row below: a colour's parts or a grid's publish types, for those kinds only.
    const std::optional<UIBuilder::Kind> kind = key.empty() ? std::nullopt : canvas->kindForKey(key);
    // With nothing selected kind is empty, which equals none of the kinds, so the three flags are
    // false and the kind-specific controls are hidden.
    const bool colour = kind == UIBuilder::Kind::Color, grid = kind == UIBuilder::Kind::ButtonGrid,
               sliders = kind == UIBuilder::Kind::SliderGrid;
    const int32_t bits = colour ? canvas->colorPublishType(key) : 0;
    publishRGB_->setHidden(!colour);
    publishHSV_->setHidden(!colour);
    publishRGB_->setState(bits & ControlSurfaceView::kPublishRGB ? ui::ControlState::On : ui::ControlState::Off);
    publishHSV_->setState(bits & ControlSurfaceView::kPublishHSV ? ui::ControlState::On : ui::ControlState::Off);
    gridSend_->setHidden(!grid);
    gridOSCQuery_->setHidden(!grid);
    normalizedLabel_->setHidden(!sliders);
    sendNormalized_->setHidden(!sliders);
    oscQueryNormalized_->setHidden(!sliders);
    sendNormalized_->setState(sliders && canvas->publishNormalizedDS(key) ? ui::ControlState::On
                                                                          : ui::ControlState::Off);
    oscQueryNormalized_->setState(sliders && canvas->publishNormalizedOSCQ(key) ? ui::ControlState::On
                                                                                : ui::ControlState::Off);
    auto sliderGrid = sliders ? std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey(key)) : nullptr;
    // The range and fill fields stay visible for other kinds, but disabled and blank. They need
    // the element itself, so a failed cast disables them as well.
    for (const Ref<ui::TextField>& f : {minField_, maxField_, fillField_}) f->setEnabled(sliderGrid != nullptr);
    minField_->setStringValue(sliderGrid ? shownNumber(sliderGrid->minRange()) : std::string());
    maxField_->setStringValue(sliderGrid ? shownNumber(sliderGrid->maxRange()) : std::string());
    // The fill origin in the display range.
    fillField_->setStringValue(
        sliderGrid && sliderGrid->msg()
            ? shownNumber(sliderGrid->minRange() +
                          sliderGrid->msg()->fillValue() * (sliderGrid->maxRange() - sliderGrid->minRange()))
            : std::string());
    // For other kinds the menus are hidden and simply keep their last choice, since there is no
    // publish type to read.
    if (grid) {
        gridSend_->selectItemAtIndex(canvas->publishTypeDS(key));
        gridOSCQuery_->selectItemAtIndex(canvas->publishTypeOSCQ(key));
    }
}

// Replaces both bits at once. Clearing both boxes stores 0, which publishes neither form.
void ControlSurfaceViewInspector::colorPublishUsed() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (const std::string key = selectedKey(); canvas && !key.empty())
        canvas->setColorPublishType(
            key, (publishRGB_->state() == ui::ControlState::On ? ControlSurfaceView::kPublishRGB : 0) |
                     (publishHSV_->state() == ui::ControlState::On ? ControlSurfaceView::kPublishHSV : 0));
    refreshItemOptions();
}

// Stores both menus whichever one was used. The untouched one writes back the value
// refreshItemOptions loaded for this item, so the menus must be up to date whenever the selection
// changes.
void ControlSurfaceViewInspector::gridPublishUsed() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (const std::string key = selectedKey(); canvas && !key.empty()) {
        canvas->setPublishTypeDS(key, gridSend_->indexOfSelectedItem());
        canvas->setPublishTypeOSCQ(key, gridOSCQuery_->indexOfSelectedItem());
    }
    refreshItemOptions();
}

// Stores both boxes together, with the same reliance on refreshItemOptions having loaded the other
// one.
void ControlSurfaceViewInspector::sliderGridToggleUsed() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (const std::string key = selectedKey(); canvas && !key.empty()) {
        canvas->setPublishNormalizedDS(key, sendNormalized_->state() == ui::ControlState::On);
        canvas->setPublishNormalizedOSCQ(key, oscQueryNormalized_->state() == ui::ControlState::On);
    }
    refreshItemOptions();
}

void ControlSurfaceViewInspector::sliderGridFieldUsed(ui::TextField* field) {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    const std::string key = canvas ? selectedKey() : std::string();
    auto grid = key.empty() ? nullptr : std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey(key));
    // Leaves early if the selected item is no slider grid or has no message yet; there is then no
    // range or fill to change.
    if (!grid || !grid->msg() || !field) return;
    const std::optional<double> x = parsedNumber(field->stringValue());
    // Both ends are read first because the range is set as a pair: editing the minimum passes the
    // current maximum along, and the other way round. For the fill, typing 0 with a range of -10
    // to 30 stores (0 + 10) / 40 = 0.25. Text that is not a number is logged and then overwritten
    // by the refresh at the end.
    const double lo = grid->minRange(), hi = grid->maxRange();
    if (!x)
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[ControlSurfaceViewInspector sliderGridFieldUsed:]",
              field->stringValue().c_str());
    else if (field == minField_.get())
        canvas->setSliderGridRange(key, *x, hi);
    else if (field == maxField_.get())
        canvas->setSliderGridRange(key, lo, *x);
    else if (field == fillField_.get())
        canvas->setSliderGridFill(key, (*x - lo) / (hi - lo));
    // A value refused shows the stored one again.
    refreshItemOptions();
}

void ControlSurfaceViewInspector::tableViewSelectionDidChange(ui::TableView*) {
    refreshItemOptions();
    inspectSelectedItem();
}

// Makes the item inspector follow the table. With no canvas or no selected row it closes item
// inspection, so that pane does not stay on an earlier item.
void ControlSurfaceViewInspector::inspectSelectedItem() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    const std::string key = selectedKey();
    if (!canvas || key.empty())
        ControlSurfaceItemInspector::uninspectCSItems();
    else
        ControlSurfaceItemInspector::inspectItem(canvas, key);
}

// With nothing selected the store is skipped, and refreshItemOptions sets the box back to off.
void ControlSurfaceViewInspector::sendToggleUsed() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (const std::string key = selectedKey(); canvas && !key.empty())
        canvas->setSendEnabled(key, sendToggle_->state() == ui::ControlState::On);
    refreshItemOptions();
}

// Meant for toggles: refreshItemOptions enables this box and the group field for that kind alone.
void ControlSurfaceViewInspector::mutexToggleUsed() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (const std::string key = selectedKey(); canvas && !key.empty())
        canvas->setMutexFlag(key, mutexToggle_->state() == ui::ControlState::On);
    refreshItemOptions();
}

// The field is filled again from the canvas afterwards, so it shows the group name as stored.
void ControlSurfaceViewInspector::groupFieldUsed() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (const std::string key = selectedKey(); canvas && !key.empty())
        canvas->setMutexGroup(key, groupField_->stringValue());
    refreshItemOptions();
}

// Counts the copied list, not the canvas's current keys, so the table and the row lookups agree
// until the next refresh.
long ControlSurfaceViewInspector::numberOfRowsInTableView(ui::TableView*) { return long(rows_.size()); }

// Supplies the cell contents. The "#" column shows the place in the canvas, counted from 0, so an
// item keeps its number when the table is sorted another way. A row outside the list or an unknown
// column gives an empty value.
Value ControlSurfaceViewInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (!canvas || !column || row < 0 || size_t(row) >= rows_.size()) return {};
    const std::string& id = column->identifier();
    if (id == "index") return Value(std::to_string(positions_[size_t(row)]));
    if (id == "name") return Value(rows_[size_t(row)]);
    if (id == "enable") return Value(int64_t(canvas->sendEnabled(rows_[size_t(row)]) ? 1 : 0));
    if (id == "type") return Value(itemTypeString(canvas->kindNameForKey(rows_[size_t(row)])));
    return {};
}

// Takes edits from the table and the clicks passed on by sendCellClicked. Both branches refresh
// because a new key or Send state can move the row under the current sort. A rename that the
// canvas refuses changes nothing here.
void ControlSurfaceViewInspector::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                 const Value& value) {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (!canvas || !column || row < 0 || size_t(row) >= rows_.size()) return;
    if (column->identifier() == "enable") {
        canvas->setSendEnabled(rows_[size_t(row)], value.toInt(0) == 1);
        refresh();
    } else if (column->identifier() == "name" && canvas->renameItem(rows_[size_t(row)], value.toString())) {
        refresh();
    }
}

bool ControlSurfaceViewInspector::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb) {
    // Rows are items' places only while the table is in the canvas's order.
    if (!rowsInCanvasOrder() || rows.empty() || rows.front() < 0 || size_t(rows.front()) >= rows_.size()) return false;
    pb.declareTypes({kRowDragType});
    // The payload is the row number of the first dragged row; further rows in the drag are left
    // out. acceptDrop reads it back as an integer.
    return pb.setPropertyList(Value(int64_t(rows.front())), kRowDragType);
}

bool ControlSurfaceViewInspector::acceptDrop(const ui::Pasteboard& pb, long row) {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (!canvas || row < 0) return false;
    if (pb.hasType(kRowDragType)) {
        // Checked again at the drop: under another sort, the row numbers would move the wrong item
        // or put it in the wrong place.
        if (!rowsInCanvasOrder()) return false;
        const std::optional<Value> from = pb.propertyListForType(kRowDragType);
        if (!from || !from->isInteger()) return false;
        const int64_t m = from->toInt(-1);
        // Dropping a row into the gap directly above itself would change nothing, so it is refused
        // along with numbers outside the list.
        if (m < 0 || size_t(m) >= rows_.size() || m == row) return false;
        // row is the gap the item is dropped into, counted while the item is still in its old
        // place. Moving down, taking it out shifts that gap up by one: from row 1 to gap 4 it ends
        // at 3. Moving up needs no change: from row 3 to gap 1 it ends at 1.
        const long to = m < row ? row - 1 : row;
        if (!canvas->moveItem(rows_[size_t(m)], size_t(to))) return false;
        refresh();
        // refresh has restored the earlier selection, which may be a different item. The moved
        // item is selected here, and the options are loaded again for it.
        tableviews::selectRowIndex(*table_, to);
        refreshItemOptions();
        return true;
    }
    if (const auto data = pb.dataForType(kOSCSendDragValueType)) {
        // The drop row plays no part in creating an item from a value: the canvas gets only the
        // decoded dictionary. Data that does not decode, or that the canvas turns down, refuses
        // the drop.
        const std::optional<Value> dict = oscsenddrag::dragDictFromData(*data);
        if (!dict || !canvas->createItemFromValueDrop(*dict)) return false;
        refresh();
        return true;
    }
    return false;
}

// Returns the key of the new item, or an empty string if there is no canvas, the title is not in
// addTable or the canvas creates nothing. The table is brought up to date by the requested
// refresh, so rows_ may lack the new key when this returns.
std::string ControlSurfaceViewInspector::menuItemChosen(const std::string& title) {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (!canvas) return {};
    for (const AddEntry& e : addTable())
        if (title == e.title) {
            const auto key = canvas->createItemOfKind(e.kind, e.base, true);
            setNeedsRefresh();
            return key.value_or("");
        }
    return {};
}

// This setting belongs to the whole surface, not to the selected item. If there is no surface, the
// refresh sets the box back to off.
void ControlSurfaceViewInspector::oscQueryToggleUsed() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    Ref<ControlSurface> surface = canvas ? canvas->controlSurface() : nullptr;
    if (surface) surface->setOSCQueryEnableState(oscQueryToggle_->state() == ui::ControlState::On);
    setNeedsRefresh();
}

// Deletes by key, looked up from the selected row. rows_ still lists the item until the requested
// refresh has run.
void ControlSurfaceViewInspector::removeSelectedItem() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    const long row = table_->selectedRow();
    if (!canvas || row < 0 || size_t(row) >= rows_.size()) return;
    canvas->deleteItem(rows_[size_t(row)]);
    setNeedsRefresh();
}

// Refreshes at once instead of requesting it, because a key that was just created must be in rows_
// for the search. An unknown key leaves the selection as it was.
void ControlSurfaceViewInspector::scrollToAndSelectItemWithKey(const std::string& key) {
    refresh();
    const auto at = std::find(rows_.begin(), rows_.end(), key);
    if (at == rows_.end()) return;
    const long row = long(at - rows_.begin());
    table_->selectRowIndexes({row}, false);
    table_->scrollRowToVisible(row);
    // Options and item inspector are updated directly, so this does not depend on the table
    // reporting a selection made in code.
    refreshItemOptions();
    inspectSelectedItem();
}

// The buttons get the description as the base class holds it after the call. The null check covers
// a call made before buildViews has created them.
void ControlSurfaceViewInspector::setUIItemDescription(const std::string& description) {
    OneObjectInspector::setUIItemDescription(description);
    for (const Ref<KXButton>& b : {importTouchOSC_, importJSON_, exportJSON_})
        if (b) b->setUIItemDescription(uiItemDescription());
}

// Writes the canvas's layout to a file picked in a save panel. Cancelling, or a full-screen state
// that would hide the panel, ends it before anything is stored or written.
void ControlSurfaceViewInspector::exportJSONButtonUsed() {
    const char* const method = "-[ControlSurfaceViewInspector exportJSONButtonUsed:]";
    if (fullscreenHidesPanel(method)) return;
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (!canvas) {
        KXLog("\t\terr: couldnt make JSON string, %s", method);
        return;
    }
    // What the file gets is taken now: changes while the panel is open do not reach it.
    const Value layout = canvas->createLocalPresetSnapshot();
    Ref<ui::SavePanel> panel = ui::SavePanel::savePanel();
    panel->setTitle("Export to file:");
    panel->setMessage("Choose the export destination directory and file name");
    panel->setAllowedFileTypes({"json"});
    panel->setDirectory(startFolder("lastJSONExportFile", "lastJSONExportLocation"));
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    UserDefaults& d = UserDefaults::standard();
    // The folder and path are remembered before the write, so the next panel starts there even if
    // this write fails.
    d.setObject("lastJSONExportLocation", Value(folderOf(panel->path())));
    d.setObject("lastJSONExportFile", Value(panel->path()));
    d.synchronize();
    std::string error;
    if (!ControlSurfaceLayoutFile::writeFile(panel->path(), layout, &error)) {
        KXLog("\t\terr: couldn't export JSON to file %s (%s)", panel->path().c_str(), error.c_str());
        KXRunAlertPanel("Cannot export layout", "\"" + panel->path() + "\" is not written: " + error + ".", "OK");
    }
}

// Reads a layout file and loads it into the canvas. An unreadable file and one of the wrong shape
// end in the same log line and alert, with the canvas left as it was.
void ControlSurfaceViewInspector::importJSONButtonUsed() {
    const char* const method = "-[ControlSurfaceViewInspector importJSONButtonUsed:]";
    if (fullscreenHidesPanel(method)) return;
    Ref<ui::OpenPanel> panel = ui::OpenPanel::openPanel();
    panel->setTitle("Import JSON Layout");
    panel->setMessage("Select a JSON layout file to import");
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setAllowedFileTypes({"json"});
    panel->setDirectory(startFolder("lastJSONImportFile", "lastJSONImportLocation"));
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    // Fetched after the panel closes, because the inspected canvas may have changed or gone while
    // it was open.
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (!canvas) return;
    std::string error;
    std::optional<Value> layout = ControlSurfaceLayoutFile::readFile(panel->path(), &error);
    // Any JSON object is not a layout: one without its item lists would empty the surface.
    if (layout && (!(*layout)["classArray"].isArray() || !(*layout)["keyArray"].isArray())) {
        // Clearing layout sends this case down the failure branch below, with this text completing
        // the alert's sentence. An object with "keyArray" but no "classArray", for example, ends
        // up here.
        error = "it holds no control-surface layout (no \"classArray\" and \"keyArray\" lists)";
        layout.reset();
    }
    if (layout) {
        canvas->loadLocalPresetSnapshot(*layout);
    } else {
        KXLog("\t\terr: %s - %s is not imported: %s", method, panel->path().c_str(), error.c_str());
        KXRunAlertPanel("Cannot import layout", "\"" + panel->path() + "\" is not imported: " + error + ".", "OK");
    }
    // Stored after a failed import too, so the next attempt opens in the same folder.
    UserDefaults& d = UserDefaults::standard();
    d.setObject("lastJSONImportLocation", Value(folderOf(panel->path())));
    d.setObject("lastJSONImportFile", Value(panel->path()));
    d.synchronize();
    setNeedsRefresh();
}

// Creates the import panel on first use and then keeps it.
const Ref<TouchOSCImportPanel>& ControlSurfaceViewInspector::touchOSCImport() {
    if (!touchOSCImport_) {
        WeakRef<ControlSurfaceViewInspector> weak = selfRef<ControlSurfaceViewInspector>();
        // The panel gets a function instead of a canvas, so it works on whichever canvas is
        // inspected when it asks. The capture is weak because the inspector owns the panel; once
        // the inspector is gone the function returns null.
        touchOSCImport_ = TouchOSCImportPanel::make([weak]() -> Ref<ControlSurfaceView> {
            auto i = weak.lock();
            return i ? i->inspectedObject() : nullptr;
        });
    }
    return touchOSCImport_;
}

// Without a canvas there is nothing to import into, so the panel is not even created.
void ControlSurfaceViewInspector::importTouchOSCButtonUsed() {
    if (!inspectedObject()) return;
    touchOSCImport()->importTouchOSCButtonUsed();
    setNeedsRefresh();
}
