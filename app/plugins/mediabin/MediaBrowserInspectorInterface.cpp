// The pane of "Media Bin Options": a tab view of the trigger table, the navigation table, the
// layer and page lists with the clip switches, the send table with the state sender's output,
// and the display options.

#include "app/elements/inspectors/InspectorPages.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/menus/KXTablePopUpCell.h"
#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
using namespace inspectorpages;
using I = MediaBrowserInspector;
// Every page is laid out to this height, and the tab view adds 30 and the pane 60 for their own
// margins: 300 gives a tab view of 330 and a pane of 360. The sending page counts its lower rows
// up from it, so a change here moves them too.
constexpr double kPageHeight = 300;
constexpr double kWidth = kPaneWidth;

void label(const Ref<ui::View>& in, const char* text, double x, double y, double w = 90) {
    place(in, ui::TextField::labelWithString(text), x, y, w);
}

// An item pop-up whose choices, a receiver's too, act on the main thread (they change the page).
template <size_t N>
Ref<KXPopUpButton> mainPopUp(const Ref<ui::View>& in, const char* const (&titles)[N], ui::Action a, double x, double y,
                             double w) {
    Ref<KXPopUpButton> p = itemPopUp(in, titles, x, y, w);
    p->setAction(a);
    p->setTriggerOnMain(true);
    return p;
}
// The device pop-up's placeholder until the outputs fill it.
constexpr const char* kNoItems[] = {""};

// The order in this builder matters: rowsPage makes the table and the shared controls, the steps
// after it adjust them, and the controller is stored in the inspector once it is complete.
Ref<ui::View> triggersPage(const Ref<I>& i) {
    using C = MBInspectorTriggerItemController;
    auto c = C::make();
    auto [page, y] = rowsPage(c, i, kPageHeight, "Source", 110, &c->layerColumn, "Layer", 70, KXTablePopUpCell::make());
    c->nameColumn = ui::TableColumn::initWithIdentifier("name");
    c->nameColumn->setTitle("#");
    c->nameColumn->setWidth(24);
    c->nameColumn->setEditable(false);
    c->tableView->addTableColumn(c->nameColumn);
    c->deleteAllButton = itemButton(page, "Clear", act(c, &C::deleteAllButtonUsed), 4, y, 60);
    c->ignoreReceiversIfNotVisibleButton = check(page, "Ignore when hidden", act(c, &C::ignoreButtonUsed), 70, y, 170);
    // The shared page may leave this pop-up unset, hence the test. Its titles are replaced as a
    // whole, so that an index chosen here counts in mbtrigger::kDetectKindTitles.
    if (c->detectKindButton) {
        // The grid's own kinds, with MIDI notes only.
        c->detectKindButton->removeAllItems();
        for (const char* t : mbtrigger::kDetectKindTitles) c->detectKindButton->addItemWithTitle(std::string(t));
        // Index 0 agrees with the controller's kind_, which starts at 0, so the pop-up shows the
        // kind the first arming takes.
        c->detectKindButton->selectItemAtIndex(0, false);
        c->detectKindButton->setAction(act(c, &C::detectKindUsed));
    }
    if (c->detectStylePUB) c->detectStylePUB->selectItemAtIndex(1, false);
    // A toggle stays down after the press, as continuous and range runs go on until they are
    // ended.
    c->detectButton->setButtonType(KXButton::kToggle);
    c->installSourceColumn();
    c->registerRowDrags();
    // Comes after rowsPage has made the layer column, because this call builds the menu that
    // column offers.
    c->awakeFromNib();
    i->itemController = c;
    return page;
}

Ref<ui::View> controlPage(const Ref<I>& i) {
    auto c = MBInspectorNavController::make();
    auto [page, y] = rowsPage(c, i, kPageHeight, "Source", 120, &c->nameColumn, "Name", 110);
    // The rows are the fixed names of kNavRowNames, so none can be added or deleted; the shared
    // page's buttons are hidden where it made them.
    for (const auto& b : {c->addButton, c->deleteButton})
        if (b) b->setHidden(true);
    (void)y;
    c->installSourceColumn();
    c->awakeFromNib();
    i->navController = c;
    return page;
}

Ref<ui::View> menusPage(const Ref<I>& i) {
    using C = MBInspectorLayerController;
    auto c = C::make();
    // A weak reference: the inspector owns this controller through layerController, and a strong
    // one back would keep both alive for good.
    c->inspector = i;
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    c->menuSelectionMenu = mainPopUp(page, mbinspector::kListTitles, act(c, &C::menuSelectionMenuUsed), 4, 4, 100);
    // Settings of the shown list, kept plain: no item description, nothing a show maps.
    button(page, "All On", act(c, &C::enableAllLayers), 110, 4, 70);
    button(page, "All Off", act(c, &C::disableAllLayers), 184, 4, 70);
    auto table = KXNSTableView::initWithFrame(gfx::Rect(0, 28, kWidth - 8, 150));
    table->setHeaderVisible(true);
    table->setDataSource(c);
    table->setDelegate(c);
    c->menuItemsTableView = table;
    c->layerNameColumn = column(table, "itemName", "Name", 180, false);
    c->activeButtonColumn = column(table, "active", "On", 40);
    page->addSubview(table);
    // The four switches share one action, so the wiring does not tell which was pressed; the
    // outlets kept here do.
    c->stopOnNoteOffButton = check(page, "Stop on note off", act(c, &C::switchesUsed), 4, 186);
    c->stopOnEmptyFileButton = check(page, "Eject on empty clip", act(c, &C::switchesUsed), 140, 186);
    c->autoAddLayersButton = check(page, "Add new layers", act(c, &C::switchesUsed), 4, 210);
    c->autoAddPagesButton = check(page, "Add new pages", act(c, &C::switchesUsed), 140, 210);
    label(page, "Voices", 4, 236, 60);
    // A setting the refresh shows again: its choice goes on with the index chosen.
    c->voiceModePopUpButton = itemPopUp(page, mbinspector::kVoiceModeTitles, 70, 236, 140);
    // The mode is the index in kVoiceModeTitles, so "Cycle Layers" arrives as 1. Reordering those
    // titles would change the mode a choice sets.
    applyChoiceOnMain(c->voiceModePopUpButton, c, &C::voiceModeChosen);
    c->registerRowDrags();
    i->layerController = c;
    return page;
}

Ref<ui::View> sendingPage(const Ref<I>& i) {
    using C = MBInspectorSenderController;
    auto c = C::make();
    // The table page is 50 shorter than the tab, 250 of 300, which leaves the strip below it for
    // the state sender's row at y 256. Add and delete sit inside the table page, at y 200.
    auto page = tablePage(c, i, kPageHeight - 50);
    c->addColumns(60, 150);
    c->addButton = itemButton(page, "+", act(c, &C::newButtonUsed), 4, kPageHeight - 100, 32);
    c->deleteButton = itemButton(page, "-", act(c, &C::deleteButtonUsed), 40, kPageHeight - 100, 32);
    // The wrapper, not the table page, is what gets returned, since the "Pads" row lies below the
    // table page's lower edge.
    auto outer = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    outer->addSubview(page);
    label(outer, "Pads", 4, kPageHeight - 44, 40);
    c->syncDeviceTypeMenu =
        mainPopUp(outer, mbinspector::kProtocolTitles, act(c, &C::syncDeviceTypeMenuUsed), 48, kPageHeight - 44, 70);
    c->syncDeviceMenu = mainPopUp(outer, kNoItems, act(c, &C::syncDeviceMenuUsed), 122, kPageHeight - 44, 150);
    // The placeholder title is there only because a C++ array cannot have zero length. It goes
    // before awakeFromNib, which sets the menu up to follow the outputs.
    c->syncDeviceMenu->removeAllItems();
    c->awakeFromNib();
    i->senderController = c;
    return outer;
}

Ref<ui::View> optionsPage(const Ref<I>& i) {
    using C = MBInspectorDisplayController;
    auto c = C::make();
    c->inspector = i;
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    label(page, "Columns", 4, 8, 70);
    c->columnsField = place(page, ui::TextField::initWithFrame({}), 80, 8, 50);
    c->columnsField->setEditable(true);
    c->columnsField->setAction(act(c, &C::columnsFieldUsed));
    c->autoSizeButton = check(page, "Automatic", act(c, &C::switchesUsed), 140, 8);
    label(page, "Show", 4, 34, 70);
    c->displayModePopUpButton = itemPopUp(page, mbinspector::kDisplayModeTitles, 80, 34, 140);
    // As with the voice mode, the index is the value: "Icons and Names" arrives as 2.
    applyChoiceOnMain(c->displayModePopUpButton, c, &C::displayModeChosen);
    label(page, "Icon ratio", 4, 60, 70);
    c->iconAspectRatioField = place(page, ui::TextField::initWithFrame({}), 80, 60, 50);
    c->iconAspectRatioField->setEditable(true);
    c->iconAspectRatioField->setAction(act(c, &C::aspectFieldUsed));
    c->drawReceiverTitlesButton = check(page, "Receiver titles", act(c, &C::switchesUsed), 4, 88);
    c->preloadFilesButton = check(page, "Preload clips", act(c, &C::switchesUsed), 140, 88);
    c->skipClipsOnOtherLayersButton = check(page, "Skip clips on other layers", act(c, &C::switchesUsed), 4, 112, 200);
    i->displayController = c;
    return page;
}

std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<I>(owner);
    // An owner of another class gets no views, and nothing is built.
    if (!i) return {};
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, kPageHeight + 60));
    // The tabs must stand in the order of the Tab enum, kTriggers 0 to kOptions 4. The page
    // builders run left to right, as a braced list guarantees, and each stores its controller in
    // the inspector. All of them finish before tabView is assigned, so code run from a builder,
    // awakeFromNib included, still finds tabView unset.
    i->tabView =
        KXNSTabView::initWithFrame(gfx::Rect(2, 24, kWidth - 4, kPageHeight + 30),
                                   {KXNSTabViewItem::initWithIdentifier("triggers", "Triggers", triggersPage(i)),
                                    KXNSTabViewItem::initWithIdentifier("control", "Control", controlPage(i)),
                                    KXNSTabViewItem::initWithIdentifier("menus", "Menus", menusPage(i)),
                                    KXNSTabViewItem::initWithIdentifier("sending", "Sending", sendingPage(i)),
                                    KXNSTabViewItem::initWithIdentifier("options", "Options", optionsPage(i))});
    // The inspector owns the tab view, which holds this action; a strong capture would close a
    // cycle. Once the inspector is gone the action does nothing.
    WeakRef<I> weak = i;
    i->tabView->setAction(ui::Action(std::static_pointer_cast<Object>(i), [weak](Object*) {
        if (auto strong = weak.lock()) strong->tabViewElementChanged();
    }));
    i->tabView->setPreventClickInspect(true);
    pane->addSubview(i->tabView);
    // Selected only now, when the tab view, its action and all five controllers are in place for
    // tabViewElementChanged.
    i->tabView->selectTabViewItemAtIndex(0);
    pane->setObject(i);
    i->setObjectView(pane);
    // Naming reaches the tab view and the item controls of each tab, so it has to follow the
    // building of them all.
    i->resetUIItemDescription();
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(MediaBrowserInspector, buildInspector)
