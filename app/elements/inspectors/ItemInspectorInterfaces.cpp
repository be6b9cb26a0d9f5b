// The panes of the slider and button inspectors: the item's own fields on top, then a tab
// view of table pages, each a table over a row of buttons. Rows of 24 points, top down.

#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/LPInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/elements/inspectors/TextItemInspector.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
constexpr int kWidth = 284;

template <class T, class B>
ui::Action act(const Ref<T>& owner, void (B::*method)(Object*)) {
    WeakRef<T> weak = owner;
    return ui::Action(std::static_pointer_cast<Object>(owner), [weak, method](Object* sender) {
        if (auto o = weak.lock()) ((*o).*method)(sender);
    });
}

template <class V>
Ref<V> place(const Ref<ui::View>& in, const Ref<V>& v, double x, double y, double w, double h = 20) {
    v->setFrame(gfx::Rect(x, y, w, h));
    in->addSubview(v);
    return v;
}

Ref<ui::Button> button(const Ref<ui::View>& in, const char* title, ui::Action a, double x, double y, double w = 64) {
    return place(in, ui::Button::buttonWithTitle(title, std::move(a)), x, y, w);
}

Ref<ui::Button> check(const Ref<ui::View>& in, const char* title, ui::Action a, double x, double y, double w = 130) {
    return place(in, ui::Button::checkboxWithTitle(title, std::move(a)), x, y, w);
}

template <size_t N>
Ref<ui::PopUpButton> popUp(const Ref<ui::View>& in, const char* const (&titles)[N], double x, double y, double w) {
    auto p = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, w, 20));
    for (const char* t : titles) p->addItemWithTitle(t);
    return place(in, p, x, y, w);
}

Ref<ui::TableColumn> column(const Ref<KXNSTableView>& table, const char* id, const char* title, double width,
                            bool editable = true) {
    auto c = ui::TableColumn::initWithIdentifier(id);
    c->setTitle(title);
    c->setWidth(width);
    c->setEditable(editable);
    table->addTableColumn(c);
    return c;
}

// A page with a table of the controller's rows.
template <class C>
Ref<ui::View> tablePage(const Ref<C>& c, const Ref<InspectorObject>& inspector, double height) {
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, height));
    c->inspector = inspector;
    c->tableView = KXNSTableView::initWithFrame(gfx::Rect(0, 4, kWidth - 8, height - 60));
    c->tableView->setHeaderVisible(true);
    c->tableView->setDataSource(c);
    c->tableView->setDelegate(c);
    page->addSubview(c->tableView);
    return page;
}

// Add, delete and the learning controls under a table.
template <class C>
void tableButtons(const Ref<ui::View>& page, const Ref<C>& c, double y, bool detect) {
    c->addButton = button(page, "+", act(c, &C::newButtonUsed), 4, y, 32);
    c->deleteButton = button(page, "-", act(c, &C::deleteButtonUsed), 40, y, 32);
    if (!detect) return;
    if constexpr (requires { &C::detectButtonUsed; }) {
        c->detectButton = button(page, "Detect", act(c, &C::detectButtonUsed), 76, y, 64);
        c->detectKindButton = popUp(page, kReceiverDetectKindTitles, 144, y, 64);
    }
}

// A page of rows that each have a source path and an enabled flag, with a column between them
// (when given), the add, delete and learning controls, and a second row of controls at y + 26.
struct RowsPage {
    Ref<ui::View> view;
    double y;
};
template <class C>
RowsPage rowsPage(const Ref<C>& c, const Ref<InspectorObject>& inspector, double height, const char* pathTitle,
                  double pathWidth, Ref<ui::TableColumn>* middle = nullptr, const char* middleTitle = "",
                  double middleWidth = 0) {
    auto page = tablePage(c, inspector, height);
    c->pathColumn = column(c->tableView, "path", pathTitle, pathWidth);
    if (middle) *middle = column(c->tableView, middleTitle, middleTitle, middleWidth);
    c->enabledColumn = column(c->tableView, "enabled", "On", 40);
    const double y = height - 52;
    tableButtons(page, c, y, true);
    if constexpr (requires { c->detectStylePUB; })
        c->detectStylePUB = popUp(page, cellinspector::kDetectStyleTitles, 212, y, 64);
    return {page, y + 26};
}

Ref<ui::View> receiverPage(const Ref<CellInspectorReceiverController>& c, const Ref<InspectorObject>& inspector,
                           bool sliderTargets, double height) {
    using C = CellInspectorReceiverController;
    auto [page, y] = sliderTargets ? rowsPage(c, inspector, height, "Source", 150, &c->targetColumn, "Target", 50)
                                   : rowsPage(c, inspector, height, "Source", 200);
    c->ignoreReceiversIfNotVisibleButton = check(page, "Ignore if not visible", act(c, &C::ignoreUsed), 4, y, 170);
    c->awakeFromNib();
    return page;
}

Ref<ui::View> senderPage(const Ref<CellInspectorSenderController>& c, const Ref<InspectorObject>& inspector,
                         double height) {
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, height));
    c->inspector = inspector;
    c->tableView = KXNSTableView::initWithFrame(gfx::Rect(0, 4, kWidth - 8, height - 36));
    c->tableView->setHeaderVisible(true);
    c->tableView->setDataSource(c);
    c->tableView->setDelegate(c);
    page->addSubview(c->tableView);
    c->typeColumn = column(c->tableView, "type", "Type", 60);
    c->outputColumn = column(c->tableView, "output", "Output", 160);
    c->enabledColumn = column(c->tableView, "enabled", "On", 40);
    const double y = height - 28;
    c->addButton = button(page, "+", act(c, &DataProviderSenderController::newButtonUsed), 4, y, 32);
    c->deleteButton = button(page, "-", act(c, &DataProviderSenderController::deleteButtonUsed), 40, y, 32);
    c->awakeFromNib();
    return page;
}

Ref<ui::View> presetsPage(const Ref<CellInspectorPresetsController>& c, const Ref<InspectorObject>& inspector,
                          double height) {
    using C = CellInspectorPresetsController;
    auto [page, y] = rowsPage(c, inspector, height, "Trigger", 120, &c->nameColumn, "Name", 90);
    c->updateButton = button(page, "Update", act(c, &C::updateButtonUsed), 4, y, 64);
    c->showPresetButton = check(page, "Buttons", act(c, &C::showPresetButtonUsed), 72, y, 80);
    c->ignoreReceiversIfNotVisibleButton = check(page, "Ignore hidden", act(c, &C::ignoreUsed), 156, y, 120);
    c->awakeFromNib();
    return page;
}

Ref<ui::View> marksPage(const Ref<SliderInspectorMarksController>& c, const Ref<InspectorObject>& inspector,
                        double height) {
    using C = SliderInspectorMarksController;
    auto [page, y] = rowsPage(c, inspector, height, "Trigger", 140, &c->valColumn, "Value", 70);
    c->lockMarksButton = check(page, "Lock", act(c, &C::marksButtonUsed), 4, y, 60);
    c->autoSpaceMarksButton = button(page, "Space", act(c, &C::autoSpaceButtonUsed), 68, y, 64);
    c->echoItemsButton = check(page, "Echo", act(c, &C::echoItemsButtonUsed), 136, y, 70);
    c->awakeFromNib();
    return page;
}

Ref<InspectorObjectView> paneFor(const Ref<InspectorObject>& inspector, double height) {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, height));
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    return pane;
}

constexpr double kPageHeight = 340;

// The receive, send and presets pages every item inspector has.
struct SharedPages {
    Ref<ui::View> receive, send, presets;
};
template <class I>
SharedPages sharedPages(const Ref<I>& i, bool sliderTargets, bool receivers = true) {
    SharedPages pages;
    if (receivers) {
        i->valueController = CellInspectorReceiverController::make(sliderTargets);
        pages.receive = receiverPage(i->valueController, i, sliderTargets, kPageHeight);
        i->valueTable = i->valueController->tableView;
    }
    i->senderController = CellInspectorSenderController::make();
    pages.send = senderPage(i->senderController, i, kPageHeight);
    i->senderTable = i->senderController->tableView;
    i->presetsController = CellInspectorPresetsController::make();
    pages.presets = presetsPage(i->presetsController, i, kPageHeight);
    i->presetsTable = i->presetsController->tableView;
    return pages;
}

// The tab view of the pages, at y in the pane; a change of page runs the page change.
template <class I>
void installTabView(const Ref<I>& i, const Ref<ui::View>& pane, double y, std::vector<Ref<KXNSTabViewItem>> items) {
    i->tabView = KXNSTabView::initWithFrame(gfx::Rect(2, y, kWidth - 4, kPageHeight + 30), std::move(items));
    WeakRef<I> weak = i;
    i->tabView->setAction(ui::Action(std::static_pointer_cast<Object>(i), [weak](Object*) {
        if (auto strong = weak.lock()) strong->tabViewElementChanged();
    }));
    i->tabView->setPreventClickInspect(true);
    pane->addSubview(i->tabView);
}

// Two velocity fields with their labels.
template <class T>
void velocityFields(const Ref<ui::View>& in, const Ref<T>& owner, void (T::*used)(Object*), Ref<ui::TextField>& on,
                    Ref<ui::TextField>& off, const char* onTitle, const char* offTitle) {
    on = place(in, ui::TextField::initWithFrame({}), 120, 8, 50);
    off = place(in, ui::TextField::initWithFrame({}), 120, 32, 50);
    for (const auto& f : {on, off}) f->setAction(act(owner, used));
    place(in, ui::TextField::labelWithString(onTitle), 8, 8, 108);
    place(in, ui::TextField::labelWithString(offTitle), 8, 32, 108);
}

// The echo page of an item with note-on and note-off velocities (page 1 for momentary buttons).
template <class I>
Ref<ui::View> echoPage(const Ref<I>& i) {
    i->echoController = CellInspectorEchoController::make();
    i->echoController->inspector = i;
    auto& e = *i->echoController;
    auto velocities = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 16, 80));
    velocityFields(velocities, i->echoController, &CellInspectorEchoController::echoItemUsed, e.echoMIDINoteOnVelField,
                   e.echoMIDINoteOffVelField, "Note on", "Note off");
    auto momentary = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 16, 80));
    place(momentary, ui::TextField::labelWithString("Momentary buttons echo on and off only"), 8, 8, 250);
    e.echoTabView = KXNSTabView::initWithFrame(gfx::Rect(0, 4, kWidth - 12, 120),
                                               {KXNSTabViewItem::initWithIdentifier("vel", "Velocities", velocities),
                                                KXNSTabViewItem::initWithIdentifier("mom", "Momentary", momentary)},
                                               KXNSTabView::kNoTabsNoBorder);
    auto echo = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    echo->addSubview(e.echoTabView);
    return echo;
}

std::vector<Ref<Object>> buildSliderInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<SliderInspector>(owner);
    if (!i) return {};
    using S = SliderInspector;
    auto pane = paneFor(i, 470);
    auto field = [&](double x, double y, double w) {
        auto f = ui::TextField::initWithFrame(gfx::Rect(x, y, w, 20));
        f->setAction(act(i, &S::sliderValFieldUsed));
        return place(pane, f, x, y, w);
    };
    i->minEnvField = field(8, 24, 84);
    i->valueField = field(100, 24, 84);
    i->maxEnvField = field(192, 24, 84);
    constexpr const char* kModes[] = {"Linear", "Logarithmic"};
    i->sliderModePopUpButton = popUp(pane, kModes, 8, 48, 110);
    i->sliderModePopUpButton->setAction(act(i, &S::sliderModePopUpButtonUsed));
    i->lockUIButton = check(pane, "Lock", act(i, &S::lockUIUsed), 126, 48, 60);
    i->echoReceiversButton = check(pane, "Echo", act(i, &S::echoReceiverUIItemUsed), 192, 48, 70);
    i->smoothGlobalToggle = check(pane, "Global smoothing", act(i, &S::smoothElementUsed), 8, 72, 130);
    i->smoothSlider = place(pane, ui::Slider::initWithFrame(gfx::Rect(0, 0, 80, 20)), 140, 72, 80);
    i->smoothSlider->setRange(0, 10);
    i->smoothSlider->setAction(act(i, &S::smoothElementUsed));
    i->smoothField = field(226, 72, 50);
    i->smoothField->setAction(act(i, &S::smoothElementUsed));

    auto pages = sharedPages(i, true);
    i->marksController = SliderInspectorMarksController::make();
    auto marks = marksPage(i->marksController, i, kPageHeight);
    i->marksTable = i->marksController->tableView;
    auto settings = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    velocityFields(settings, i, &S::echoVelocityUIItemUsed, i->echoMarkMIDINoteOnVelField,
                   i->echoMarkMIDINoteOffVelField, "Mark note on", "Mark note off");
    installTabView(i, pane, 100,
                   {KXNSTabViewItem::initWithIdentifier("rcv", "Receiving", pages.receive),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", pages.send),
                    KXNSTabViewItem::initWithIdentifier("mrk", "Marks", marks),
                    KXNSTabViewItem::initWithIdentifier("prs", "Presets", pages.presets),
                    KXNSTabViewItem::initWithIdentifier("set", "Echo", settings)});
    return {pane};
}

std::vector<Ref<Object>> buildButtonInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<ButtonInspector>(owner);
    if (!i) return {};
    using B = ButtonInspector;
    auto pane = paneFor(i, 420);
    i->echoItemsButton = check(pane, "Echo", act(i, &B::echoItemsButtonUsed), 8, 24, 80);
    auto pages = sharedPages(i, false);
    auto echo = echoPage(i);
    installTabView(i, pane, 50,
                   {KXNSTabViewItem::initWithIdentifier("rcv", "Receiving", pages.receive),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", pages.send),
                    KXNSTabViewItem::initWithIdentifier("prs", "Presets", pages.presets),
                    KXNSTabViewItem::initWithIdentifier("ech", "Echo", echo)});
    return {pane};
}

std::vector<Ref<Object>> buildLPInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<LPInspector>(owner);
    if (!i) return {};
    using L = LPInspector;
    auto pane = paneFor(i, 420);
    i->echoPresetsButton = check(pane, "Echo", act(i, &L::echoPresetsButtonUsed), 8, 24, 80);
    auto pages = sharedPages(i, false, false);
    i->navController = LPInspectorNavController::make();
    using N = LPInspectorNavController;
    auto [nav, y] =
        rowsPage(i->navController, i, kPageHeight, "Source", 120, &i->navController->nameColumn, "Name", 100);
    i->navController->skipDupNavTriggersButton =
        check(nav, "Skip repeated", act(i->navController, &N::skipDupNavTriggersButtonUsed), 4, y, 130);
    i->navController->awakeFromNib();
    i->navTable = i->navController->tableView;
    auto echo = echoPage(i);
    i->disableWriteToggle = check(echo, "Disable after write", act(i, &L::disableWriteUsed), 8, 130, 160);
    installTabView(i, pane, 50,
                   {KXNSTabViewItem::initWithIdentifier("prs", "Presets", pages.presets),
                    KXNSTabViewItem::initWithIdentifier("nav", "Navigation", nav),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", pages.send),
                    KXNSTabViewItem::initWithIdentifier("ech", "Echo", echo)});
    return {pane};
}
}  // namespace

void iteminspectors::installLearnFollowUp() {
    KXUIObjectControl::learnFollowUp.install([](const Ref<KXUIObject>& item, long presetRow) {
        if (std::dynamic_pointer_cast<SliderUIObject>(item))
            SliderInspector::install()->showLearnPage(presetRow);
        else if (std::dynamic_pointer_cast<ButtonUIObject>(item))
            ButtonInspector::install()->showLearnPage(presetRow);
    });
}

JEXO_REGISTER_INTERFACE(SliderInspector, buildSliderInspector)
JEXO_REGISTER_INTERFACE(ButtonInspector, buildButtonInspector)
JEXO_REGISTER_INTERFACE(LPInspector, buildLPInspector)

namespace {
// "String Field Inspector": the receive and send pages.
std::vector<Ref<Object>> buildTextItemInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<TextItemInspector>(owner);
    if (!i) return {};
    auto pane = paneFor(i, 400);
    auto pages = sharedPages(i, false);
    installTabView(i, pane, 24,
                   {KXNSTabViewItem::initWithIdentifier("rcv", "Receiving", pages.receive),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", pages.send)});
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(TextItemInspector, buildTextItemInspector)
