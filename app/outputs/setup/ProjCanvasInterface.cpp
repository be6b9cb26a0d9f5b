// The output-setup window: the three tab buttons, each tab's controls (sizing matrices, the
// display toggles, the window table with plus, minus, import and export), the maps and the
// use-on-launch boxes. The controls set the tab controllers' matrices and call their actions;
// every rebuild refreshes them (ProjCanvas::updateDisplayView).

#include <string>
#include <vector>

#include "app/foundation/controls/KXLinkField.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/outputs/setup/ButtonMatrix.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/setup/ProjCanvasMapView.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {
using Column = ProjCanvasAdvancedController::Column;

// The position in this array is the mode number: 0 Fit, 1 Fill, 2 Stretch, 3 Copy. The table, its
// pop-up and the radio buttons all index by it, so the order must agree with sizingModeForCell.
const char* const kModeTitles[4] = {"Fit", "Fill", "Stretch", "Copy"};

// The window table of the advanced tab, on the tab's controller.
class AdvancedTable : public Object, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // The tab is held weakly here. Each callback locks it first and answers with nothing, or does
    // nothing, once the tab is gone.
    explicit AdvancedTable(const Ref<ProjCanvasAdvancedController>& tab) : tab_(tab) {}
    // The identifiers must match those given to the columns in buildProjCanvasInterface. The
    // sizing column is not tested by name: any other identifier ends up there.
    static Column columnOf(const ui::TableColumn* c) {
        const std::string& id = c->identifier();
        return id == "src"        ? Column::Source
               : id == "canSrc"   ? Column::CanvasRegion
               : id == "winFrame" ? Column::WindowFrame
                                  : Column::SizingMode;
    }
    long numberOfRowsInTableView(ui::TableView*) override {
        auto tab = tab_.lock();
        return tab ? tab->numberOfRowsInTableView() : 0;
    }
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override {
        auto tab = tab_.lock();
        if (!tab) return {};
        Ref<CanvasWindowPtr> w = tab->windArray()->lockObjectAtIndex(row);
        // The list may have become shorter since the table last counted its rows; such a row shows
        // an empty cell.
        if (!w) return {};
        switch (columnOf(column)) {
            // The controller answers these two columns with a menu index and a mode number, which
            // the pop-up needs for its tick. The cells show text instead, so they read the window
            // directly.
            case Column::Source: return Value(w->sourceOrMainOutput());
            case Column::SizingMode: {
                const int64_t mode = w->canvasSizingMode();
                // The range check protects the array index; a window with a mode such as -1 shows
                // "Placed".
                return Value(std::string(mode >= 0 && mode <= 3 ? kModeTitles[mode] : "Placed"));
            }
            default: return tab->tableViewObjectValue(columnOf(column), row);
        }
    }
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override {
        auto tab = tab_.lock();
        if (!tab) return;
        Value edited = value;
        // The cell shows a title but the controller takes a number, so "Stretch" becomes 2. A
        // value that matches no title is passed on unchanged, and the controller decides whether
        // to refuse it.
        if (columnOf(column) == Column::SizingMode)
            for (int64_t m = 0; m < 4; ++m)
                if (value.toString() == kModeTitles[m]) edited = Value(m);
        tab->tableViewSetObjectValue(edited, columnOf(column), row);  // the row edited, not the selection
        // Reloads after a refused edit too, so that the cell goes back to the value that is really
        // stored.
        table->reloadData();
    }
    void tableViewSelectionDidChange(ui::TableView* table) override {
        // The table's own mark for no selection is turned into -1, the controller's. The minus
        // button depends on this row.
        if (auto tab = tab_.lock()) tab->setSelectedRow(table->selectedRow() == kNotFound ? -1 : table->selectedRow());
    }
    // The source and sizing cells are pop-ups: a click shows the taps, resp. the four modes, with
    // the row's own ticked, and the choice becomes the row's value.
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override {
        auto tab = tab_.lock();
        const long column = table->clickedColumn(), row = table->clickedRow();
        // A click beside the cells has no valid column or row and opens no menu. The two rectangle
        // columns also open none, because no menu is made for them below.
        if (!tab || column == kNotFound || row == kNotFound || size_t(column) >= table->tableColumns().size()) return;
        const Column kind = columnOf(table->tableColumns()[size_t(column)].get());
        Ref<ui::Menu> menu;
        if (kind == Column::Source) {
            Ref<KXMenuRep> taps = tab->tapMenu();
            menu = taps ? taps->createNSMenuFromMe() : nullptr;
        } else if (kind == Column::SizingMode) {
            menu = ui::Menu::initWithTitle();
            for (const char* title : kModeTitles) menu->addItemWithTitle(title);
        }
        if (!menu) return;
        // For the source column this can be -1 (no match) or empty (no menu). In both cases no
        // item gets a tick.
        const Value current = tab->tableViewObjectValue(kind, row);
        WeakRef<ui::TableView> weakTable = table->selfRef<ui::TableView>();
        // Separators are skipped but still counted in i, so i stays the true menu index, which is
        // what the controller compares and stores.
        for (long i = 0; i < menu->numberOfItems(); ++i) {
            const Ref<ui::MenuItem> item = menu->itemAtIndex(i);
            if (item->isSeparatorItem()) continue;
            item->setState(current.isNumber() && current.toInt() == i ? ui::ControlState::On : ui::ControlState::Off);
            // The action keeps the row and column of the click, so the choice goes to that row
            // whatever the table has selected by then. The tab and the table are held weakly, and
            // the table reloads only if the controller accepted the value.
            item->setAction(ui::Action([weakTab = tab_, weakTable, kind, row, i](Object*) {
                auto t = weakTab.lock();
                if (!t || !t->tableViewSetObjectValue(Value(int64_t(i)), kind, row)) return;
                if (auto shown = weakTable.lock()) shown->reloadData();
            }));
        }
        menu->popUpContextMenu(e, table);
    }

private:
    WeakRef<ProjCanvasAdvancedController> tab_;
};

// The controls that the refresh has to reach after the window is built. The refresh closure shares
// ownership of this struct, so it lives as long as that closure. The position in tabButtons, panes
// and launchBoxes is the tab index, and the position in toggleButtons is the row of the toggle
// matrix.
struct Tabs {
    std::vector<Ref<ui::Button>> tabButtons;
    std::vector<Ref<ui::View>> panes;
    std::vector<Ref<ui::Button>> launchBoxes;
    std::vector<Ref<ui::Button>> windowModes, fullscreenModes;
    Ref<ui::View> toggles;
    std::vector<Ref<ui::Button>> toggleButtons;
    Ref<ProjCanvasMapView> fullscreenMap, advancedMap;
    Ref<ui::TableView> table;
    Ref<AdvancedTable> tableSource;
};

// Four radio buttons standing for a 2 x 2 sizing matrix.
std::vector<Ref<ui::Button>> sizingButtons(const Ref<ui::View>& pane, const Ref<ButtonMatrix>& matrix,
                                           std::function<void()> used, double top) {
    std::vector<Ref<ui::Button>> buttons;
    // Buttons are added row by row, and selectSizing relies on that order to get from a position
    // back to its cell.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) {
            const int64_t mode = ProjCanvasController::sizingModeForCell(row, col);
            auto b = ui::Button::radioButtonWithTitle(kModeTitles[mode], ui::Action([matrix, row, col, used](Object*) {
                                                          // The cell is selected first because the callback
                                                          // makes the tab read its mode from the matrix's
                                                          // selected cell.
                                                          matrix->selectCell(row, col);
                                                          used();
                                                      }));
            // With top 340, the cell in row 1 and column 1 lies at x 20 + 110 = 130 and y 340 - 26
            // = 314.
            b->setFrame(gfx::Rect(20 + col * 110, top - row * 26, 100, 22));
            pane->addSubview(b);
            buttons.push_back(b);
        }
    return buttons;
}

void selectSizing(const std::vector<Ref<ui::Button>>& buttons, int64_t mode) {
    // Position 3 is cell (3 / 2, 3 % 2) = (1, 1), which is mode 1, Fill. A mode outside 0 to 3
    // leaves all four buttons off.
    for (int i = 0; i < 4; ++i)
        buttons[size_t(i)]->setState(ProjCanvasController::sizingModeForCell(i / 2, i % 2) == mode
                                         ? ui::ControlState::On
                                         : ui::ControlState::Off);
}

std::vector<Ref<Object>> buildProjCanvasInterface(const Ref<Object>& owner) {
    auto setup = std::dynamic_pointer_cast<ProjCanvas>(owner);
    // An owner of another type gets no interface, and the list returned is empty.
    if (!setup) return {};
    // The setup is given the window and the refresh closure below. Closures that held the setup
    // strongly would form a cycle and keep it alive.
    WeakRef<ProjCanvas> weak = setup;
    auto window =
        ui::Window::initWithContentRect(gfx::Rect(200, 200, 620, 440), ui::kTitledWindowMask | ui::kClosableWindowMask);
    window->setTitle("Output Setup");
    auto content = ui::View::initWithFrame(gfx::Rect(0, 0, 620, 440));
    window->setContentView(content);
    auto tabs = std::make_shared<Tabs>();

    const char* titles[3] = {"Windowed", "Fullscreen", "Advanced"};
    // The loop index is also the tab index passed to the setup, so the titles must stay in the
    // order of the tabs. The three panes share one frame, and the refresh hides all but the
    // selected one.
    for (int i = 0; i < 3; ++i) {
        auto b = ui::Button::radioButtonWithTitle(titles[i], ui::Action([weak, i](Object*) {
                                                      if (auto s = weak.lock()) s->selectTabViewItemAtIndex(i);
                                                  }));
        b->setFrame(gfx::Rect(20 + i * 130, 405, 120, 24));
        content->addSubview(b);
        tabs->tabButtons.push_back(b);
        auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 620, 400));
        content->addSubview(pane);
        tabs->panes.push_back(pane);
        auto box = ui::Button::checkboxWithTitle("Use on launch", ui::Action([weak](Object* sender) {
                                                     auto* b = dynamic_cast<ui::Button*>(sender);
                                                     // No tab index is passed on. Only the selected tab's
                                                     // pane is shown, so the box that was clicked belongs
                                                     // to that tab.
                                                     if (auto s = weak.lock(); s && b)
                                                         s->useOnLaunchButtonUsed(b->state() == ui::ControlState::On);
                                                 }));
        box->setFrame(gfx::Rect(460, 10, 140, 22));
        pane->addSubview(box);
        tabs->launchBoxes.push_back(box);
    }

    const auto& windowed = setup->windowController();
    WeakRef<ProjCanvasWindowController> weakWindowed = windowed;
    tabs->windowModes = sizingButtons(
        tabs->panes[0], windowed->sizeModeMatrix(),
        [weakWindowed] {
            if (auto t = weakWindowed.lock()) t->matrixUsed(t->sizeModeMatrix());
        },
        340);

    const auto& full = setup->fullscreenController();
    WeakRef<ProjCanvasFullscreenController> weakFull = full;
    // The tab gets its own matrix back because matrixUsed compares references to tell a sizing
    // change from a toggle.
    tabs->fullscreenModes = sizingButtons(
        tabs->panes[1], full->sizeModeMatrix(),
        [weakFull] {
            if (auto t = weakFull.lock()) t->matrixUsed(t->sizeModeMatrix());
        },
        340);
    // Stays empty for now: the refresh adds the checkboxes, since the number of displays can
    // change while the window exists.
    tabs->toggles = ui::View::initWithFrame(gfx::Rect(20, 50, 200, 230));
    tabs->panes[1]->addSubview(tabs->toggles);
    tabs->fullscreenMap = ProjCanvasMapView::initWithFrame(gfx::Rect(240, 50, 360, 300));
    tabs->fullscreenMap->setFullscreenController(full);
    tabs->panes[1]->addSubview(tabs->fullscreenMap);

    const auto& adv = setup->advancedController();
    WeakRef<ProjCanvasAdvancedController> weakAdv = adv;
    tabs->table = ui::TableView::initWithFrame(gfx::Rect(0, 0, 580, 180));
    const char* columns[4][2] = {
        {"src", "Source"}, {"canSrc", "Canvas region"}, {"winFrame", "Window frame"}, {"winSizeMode", "Sizing"}};
    for (const auto& c : columns) {
        auto column = ui::TableColumn::initWithIdentifier(c[0]);
        column->setTitle(c[1]);
        column->setWidth(140);
        // Only the two rectangles are typed in. The source and the sizing mode are chosen from the
        // pop-ups of tableViewMouseDown.
        column->setEditable(std::string(c[0]) == "canSrc" || std::string(c[0]) == "winFrame");
        tabs->table->addTableColumn(column);
    }
    // One object serves as both data source and delegate, so values, edits, selection and clicks
    // all reach the same tab.
    tabs->tableSource = makeObject<AdvancedTable>(adv);
    tabs->table->setDataSource(tabs->tableSource);
    tabs->table->setDelegate(tabs->tableSource);
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(20, 200, 580, 190));
    scroll->setDocumentView(tabs->table);
    tabs->panes[2]->addSubview(scroll);
    struct ButtonSpec {
        const char* title;
        std::function<void(ProjCanvasAdvancedController&)> fn;
        double x;
    } specs[] = {{"+", [](ProjCanvasAdvancedController& t) { t.plusSpriteAction(1); }, 20},
                 {"-", [](ProjCanvasAdvancedController& t) { t.minusSpriteAction(1); }, 60},
                 {"Import CSV", [](ProjCanvasAdvancedController& t) { t.importCSVClicked(); }, 110},
                 {"Export CSV", [](ProjCanvasAdvancedController& t) { t.exportCSVClicked(); }, 220}};
    for (const auto& spec : specs) {
        // The function is copied into the action because specs is a local array that is gone when
        // the button is pressed.
        auto fn = spec.fn;
        auto b = ui::Button::buttonWithTitle(spec.title, ui::Action([weakAdv, fn](Object*) {
                                                 if (auto t = weakAdv.lock()) fn(*t);
                                             }));
        // The two sign buttons, at x 20 and 60, are 34 wide; the CSV buttons further right are
        // 100.
        b->setFrame(gfx::Rect(spec.x, 165, spec.x < 100 ? 34 : 100, 26));
        tabs->panes[2]->addSubview(b);
    }
    Ref<KXLinkField> csvInfo = KXLinkField::initWithFrame(gfx::Rect(330, 165, 120, 26));
    csvInfo->setAttributedStringValue(ProjCanvasAdvancedController::csvInfoText());
    tabs->panes[2]->addSubview(csvInfo);
    tabs->advancedMap = ProjCanvasMapView::initWithFrame(gfx::Rect(20, 40, 420, 120));
    tabs->advancedMap->setAdvancedController(adv);
    tabs->panes[2]->addSubview(tabs->advancedMap);

    setup->setWindow(window);
    // Brings the controls in line with the controllers and can run any number of times. It holds
    // the controls strongly but the setup weakly, and does nothing once the setup is gone.
    setup->setInterfaceRefresh([weak, tabs] {
        auto s = weak.lock();
        if (!s) return;
        const int selected = s->selectedTabViewIndex();
        for (int i = 0; i < 3; ++i) {
            // "Windowed" is ticked only while its output window is open (it opens on the first choice).
            const bool on = i == selected && (i != ProjCanvas::kWindowedTab || s->showsWindowedOutput());
            tabs->tabButtons[size_t(i)]->setState(on ? ui::ControlState::On : ui::ControlState::Off);
            tabs->panes[size_t(i)]->setHidden(i != selected);
            tabs->launchBoxes[size_t(i)]->setState(s->useOnLaunch(i) ? ui::ControlState::On : ui::ControlState::Off);
        }
        // The ticks follow the mode the controllers hold, not the button last clicked, so a mode
        // read from the defaults shows up here as well.
        selectSizing(tabs->windowModes, s->windowController()->sizingMode());
        selectSizing(tabs->fullscreenModes, s->fullscreenController()->sizingMode());
        // One toggle per display, from the top.
        const Ref<ButtonMatrix>& matrix = s->fullscreenController()->fullscreenMatrix();
        // The toggles are remade only when the number of displays changed (a click on one of them
        // leads here while its action runs).
        WeakRef<ProjCanvasFullscreenController> weakTab = s->fullscreenController();
        if (int(tabs->toggleButtons.size()) != matrix->numberOfRows()) {
            for (const auto& b : tabs->toggleButtons) b->removeFromSuperview();
            tabs->toggleButtons.clear();
        }
        // Starts at 0 after the list was cleared and makes all the boxes; with an unchanged count
        // it starts at the end and makes none.
        for (int row = int(tabs->toggleButtons.size()); row < matrix->numberOfRows(); ++row) {
            auto b = ui::Button::checkboxWithTitle(matrix->title(row, 0), ui::Action([weakTab, row](Object* sender) {
                                                       auto* b = dynamic_cast<ui::Button*>(sender);
                                                       auto t = weakTab.lock();
                                                       if (!t || !b) return;
                                                       // The cell must be written before matrixUsed, which
                                                       // copies all the cells into the displays' flags.
                                                       t->fullscreenMatrix()->setIntValue(
                                                           row, 0, b->state() == ui::ControlState::On ? 1 : 0);
                                                       t->matrixUsed(t->fullscreenMatrix());
                                                   }));
            b->setFrame(gfx::Rect(0, 200 - row * 26, 180, 22));
            tabs->toggles->addSubview(b);
            tabs->toggleButtons.push_back(b);
        }
        // Kept boxes are updated too: the number of displays can stay the same while their screen
        // numbers or flags change.
        for (int row = 0; row < matrix->numberOfRows(); ++row) {
            tabs->toggleButtons[size_t(row)]->setTitle(matrix->title(row, 0));
            tabs->toggleButtons[size_t(row)]->setState(matrix->intValue(row, 0) ? ui::ControlState::On
                                                                                : ui::ControlState::Off);
        }
        // The window list may have changed without an edit in the table, for example through an
        // import, so the table and both maps are renewed on each refresh.
        tabs->table->reloadData();
        tabs->fullscreenMap->setNeedsDisplay(true);
        tabs->advancedMap->setNeedsDisplay(true);
    });
    return {window};
}
}  // namespace

JEXO_REGISTER_INTERFACE(ProjCanvas, buildProjCanvasInterface)
