// The panes of the slider and button inspectors: the item's own fields on top, then a tab
// view of table pages, each a table over a row of buttons. Rows of 24 points, top down.

#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/ColorItemInspector.h"
#include "app/elements/inspectors/InspectorPages.h"
#include "app/elements/inspectors/LPInspector.h"
#include "app/elements/inspectors/MBGInspector.h"
#include "app/elements/inspectors/MSGInspector.h"
#include "app/elements/inspectors/PUBInspector.h"
#include "app/elements/inspectors/PUBItemOutlineView.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/elements/inspectors/TextItemInspector.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
using namespace inspectorpages;
// Pages and tables inside a pane are 8 points narrower, 276, so the column widths and control
// positions below have to add up to no more than that.
constexpr int kWidth = kPaneWidth;

// The Target column takes its 50 points out of Source: 150 + 50 + 40 for the On column comes to
// the same 240 as 200 + 40 without it, so the table is filled alike in both forms. targetColumn is
// left unset when sliderTargets is false.
Ref<ui::View> receiverPage(const Ref<CellInspectorReceiverController>& c, const Ref<InspectorObject>& inspector,
                           bool sliderTargets, double height) {
    using C = CellInspectorReceiverController;
    // At a height of 340 the table spans 4 to 284, the learning row starts at 288 and the returned
    // y is 314. Where the controller has a style pop-up as well as add and delete buttons, that
    // pop-up would start at 212 or later and end at 276 or later, past the limit of 272. The
    // learning row then moves up to 262 and the table ends at 258, but y stays 314.
    auto [page, y] = sliderTargets ? rowsPage(c, inspector, height, "Source", 150, &c->targetColumn, "Target", 50)
                                   : rowsPage(c, inspector, height, "Source", 200);
    c->ignoreReceiversIfNotVisibleButton = check(page, "Ignore if not visible", act(c, &C::ignoreUsed), 4, y, 170);
    // Called last, when the table, the columns and the buttons are all assigned, as objects loaded
    // from a nib are woken only after their outlets are connected.
    c->awakeFromNib();
    return page;
}

// Has one row of controls and no learning, so it does not go through rowsPage. At a height of 340
// the table spans 4 to 308 and the buttons 312 to 332, which gives the table 24 points more than a
// rowsPage table.
Ref<ui::View> senderPage(const Ref<CellInspectorSenderController>& c, const Ref<InspectorObject>& inspector,
                         double height) {
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, height));
    c->inspector = inspector;
    c->tableView = KXNSTableView::initWithFrame(gfx::Rect(0, 4, kWidth - 8, height - 36));
    c->tableView->setHeaderVisible(true);
    c->tableView->setDataSource(c);
    c->tableView->setDelegate(c);
    page->addSubview(c->tableView);
    c->addColumns(60, 160);
    const double y = height - 28;
    // The method belongs to a base class of the controller. That works because act deduces the
    // owner's type and the method's class separately, and holds the controller weakly as the type
    // it was given.
    c->addButton = itemButton(page, "+", act(c, &DataProviderSenderController::newButtonUsed), 4, y, 32);
    c->deleteButton = itemButton(page, "-", act(c, &DataProviderSenderController::deleteButtonUsed), 40, y, 32);
    c->awakeFromNib();
    return page;
}

// The columns take 120 + 90 + 40 = 250 of the 276 points. In the second row Update ends at 68,
// Buttons runs from 72 to 150 and Ignore hidden from 152 to 272, so a longer title there needs
// another one shortened.
Ref<ui::View> presetsPage(const Ref<CellInspectorPresetsController>& c, const Ref<InspectorObject>& inspector,
                          double height) {
    using C = CellInspectorPresetsController;
    auto [page, y] = rowsPage(c, inspector, height, "Trigger", 120, &c->nameColumn, "Name", 90);
    c->updateButton = itemButton(page, "Update", act(c, &C::updateButtonUsed), 4, y, 64);
    c->showPresetButton = check(page, "Buttons", act(c, &C::showPresetButtonUsed), 72, y, 78);
    c->ignoreReceiversIfNotVisibleButton = check(page, "Ignore hidden", act(c, &C::ignoreUsed), 152, y, 120);
    c->awakeFromNib();
    return page;
}

// Trigger, Value and On take 140 + 70 + 40 = 250 points. The second row is spaced by 4: Lock ends
// at 64, Space runs from 68 to 132 and Echo from 136 to 206.
Ref<ui::View> marksPage(const Ref<SliderInspectorMarksController>& c, const Ref<InspectorObject>& inspector,
                        double height) {
    using C = SliderInspectorMarksController;
    auto [page, y] = rowsPage(c, inspector, height, "Trigger", 140, &c->valColumn, "Value", 70);
    // The button exists only once rowsPage has made it, so its type is changed here and not
    // before. As a toggle it can stay on while a learn runs.
    c->detectButton->setButtonType(KXButton::kToggle);
    c->lockMarksButton = check(page, "Lock", act(c, &C::marksButtonUsed), 4, y, 60);
    c->autoSpaceMarksButton = itemButton(page, "Space", act(c, &C::autoSpaceButtonUsed), 68, y, 64);
    c->echoItemsButton = check(page, "Echo", act(c, &C::echoItemsButtonUsed), 136, y, 70);
    c->awakeFromNib();
    return page;
}

// Links the two in both directions: the pane knows which inspector it shows, and the inspector
// reaches its pane through objectView(), which is how a grid's refresh puts the key in the title.
// Callers place their first row at y 24 or lower.
Ref<InspectorObjectView> paneFor(const Ref<InspectorObject>& inspector, double height) {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, height));
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    return pane;
}

// The tab view adds 30 points to this. A pane therefore needs its tab view's y plus 370: the
// slider's 100 + 370 = 470 and the button's 50 + 370 = 420 are exact fits, so changing this value
// means changing the pane heights too.
constexpr double kPageHeight = 340;

// The receive, send and presets pages every item inspector has.
struct SharedPages {
    // receive stays null when the pages were built without receivers, so a caller that asked for
    // none must not put it in a tab.
    Ref<ui::View> receive, send, presets;
};
// Fills the inspector's shared outlets while it builds the pages. Without receivers,
// valueController and valueTable stay null, which the shared page code of ItemInspector checks
// for. The default sender controller is made anew at each call, as C++ evaluates default arguments
// per call, so two inspectors do not share one.
template <class I>
SharedPages sharedPages(const Ref<I>& i, bool sliderTargets, bool receivers = true,
                        Ref<CellInspectorSenderController> senders = CellInspectorSenderController::make()) {
    SharedPages pages;
    if (receivers) {
        // The controller and its page get the same flag, so that the controller made for slider
        // targets is the one whose Target column is created.
        i->valueController = CellInspectorReceiverController::make(sliderTargets);
        pages.receive = receiverPage(i->valueController, i, sliderTargets, kPageHeight);
        // The same table under a second name, for the code that works on the inspector without its
        // controller. It can be copied only after the page is built, because building the page is
        // what creates the table.
        i->valueTable = i->valueController->tableView;
    }
    i->senderController = std::move(senders);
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
    // The pages are complete by the time they arrive here, so a page change finds its tables and
    // controllers in place. The action is set after construction, so making the tab view cannot
    // run the page change through it.
    i->tabView = KXNSTabView::initWithFrame(gfx::Rect(2, y, kWidth - 4, kPageHeight + 30), std::move(items));
    WeakRef<I> weak = i;
    // The inspector owns the tab view and the tab view holds this action, so a strong capture in
    // the lambda would close a cycle that keeps both alive.
    i->tabView->setAction(ui::Action(std::static_pointer_cast<Object>(i), [weak](Object*) {
        if (auto strong = weak.lock()) strong->tabViewElementChanged();
    }));
    i->tabView->setPreventClickInspect(true);
    pane->addSubview(i->tabView);
}

// A velocity's field and stepper (0 to 127).
struct VelocityControls {
    // References to the owner's outlets, not copies: velocityFields stores the controls it makes
    // straight into the controller or inspector. The outlets have to outlive the call, which they
    // do as members of the owner.
    Ref<ui::TextField>& field;
    Ref<ui::Stepper>& stepper;
};

// Two velocity fields with their steppers and labels.
template <class T>
void velocityFields(const Ref<ui::View>& in, const Ref<T>& owner, void (T::*used)(Object*), VelocityControls on,
                    VelocityControls off, const char* onTitle, const char* offTitle) {
    // The loop copies each pair, but the copied references still name the same outlets. The first
    // pass places the note-on field at y 8 and the second the note-off field at 8 + 24 = 32, the
    // heights given to the two labels after the loop.
    double y = 8;
    for (VelocityControls c : {on, off}) {
        c.field = place(in, ui::TextField::initWithFrame({}), 120, y, 50);
        c.stepper = place(in, ui::Stepper::initWithFrame({}), 172, y - 1, 15);
        // 127 is the highest value a MIDI velocity can carry in its seven bits.
        c.stepper->setRange(0, 127);
        // Field and stepper run the same method, which can tell them apart by the sender. T is
        // deduced from both the owner and the method, so the method has to be declared in the
        // owner's own class and not inherited.
        c.field->setAction(act(owner, used));
        c.stepper->setAction(act(owner, used));
        y += 24;
    }
    place(in, ui::TextField::labelWithString(onTitle), 8, 8, 108);
    place(in, ui::TextField::labelWithString(offTitle), 8, 32, 108);
}

// The echo page of an item with note-on and note-off velocities (page 1 for momentary buttons).
template <class I>
Ref<ui::View> echoPage(const Ref<I>& i) {
    // The controller is stored in the inspector before anything else, which keeps it alive for the
    // reference e below and for the controls that act on it.
    i->echoController = CellInspectorEchoController::make();
    i->echoController->inspector = i;
    auto& e = *i->echoController;
    auto velocities = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 16, 80));
    velocityFields(velocities, i->echoController, &CellInspectorEchoController::echoItemUsed,
                   {e.echoMIDINoteOnVelField, e.echoMIDINoteOnVelStepper},
                   {e.echoMIDINoteOffVelField, e.echoMIDINoteOffVelStepper}, "Note on", "Note off");
    auto momentary = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 16, 80));
    place(momentary, ui::TextField::labelWithString("Momentary buttons echo on and off only"), 8, 8, 250);
    // Without tabs the user cannot switch between the two pages, so code has to choose one. The
    // order counts: velocities are page 0 and the momentary note is page 1.
    e.echoTabView = KXNSTabView::initWithFrame(gfx::Rect(0, 4, kWidth - 12, 120),
                                               {KXNSTabViewItem::initWithIdentifier("vel", "Velocities", velocities),
                                                KXNSTabViewItem::initWithIdentifier("mom", "Momentary", momentary)},
                                               KXNSTabView::kNoTabsNoBorder);
    // The inner tab view ends at 124, which leaves the rest of the 340 points free for an
    // inspector's own controls, as the LP inspector's switch at y 130.
    auto echo = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    echo->addSubview(e.echoTabView);
    return echo;
}

// Builds the pane from the top down, storing each control in the inspector's outlets, and returns
// the pane as the only top-level object. An owner that is not a SliderInspector gets an empty list
// and nothing is built.
std::vector<Ref<Object>> buildSliderInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<SliderInspector>(owner);
    if (!i) return {};
    using S = SliderInspector;
    auto pane = paneFor(i, 470);
    // Gives every field it makes the value handler; a field with another purpose needs its action
    // set again afterwards.
    auto field = [&](double x, double y, double w) {
        auto f = ui::TextField::initWithFrame(gfx::Rect(x, y, w, 20));
        f->setAction(act(i, &S::sliderValFieldUsed));
        return place(pane, f, x, y, w);
    };
    // Three fields of 84 with gaps of 8 fill the 284 points between margins of 8: 8 to 92, 100 to
    // 184 and 192 to 276.
    i->minEnvField = field(8, 24, 84);
    i->valueField = field(100, 24, 84);
    i->maxEnvField = field(192, 24, 84);
    // The value curve is an item control ("... -> Slider Mode") that a click does not inspect.
    i->sliderModePopUpButton = place(pane, KXPopUpButton::initWithFrame({}), 8, 48, 110);
    // The order is part of the contract, since sliderModeChosen gets an index and not a title: 0
    // for Linear, 1 for Logarithmic.
    i->sliderModePopUpButton->addItemsWithTitles({"Linear", "Logarithmic"});
    i->sliderModePopUpButton->selectItemAtIndex(0, false);
    i->sliderModePopUpButton->setPreventClickInspect(true);
    // Set after the first item is selected, so the initial selection cannot count as a choice. A
    // choice may come from a receiver on another thread; its index is read at once and handed to
    // sliderModeChosen on the main thread.
    applyChoiceOnMain(i->sliderModePopUpButton, i, &S::sliderModeChosen);
    i->lockUIButton = check(pane, "Lock", act(i, &S::lockUIUsed), 126, 48, 60);
    i->echoReceiversButton = check(pane, "Echo", act(i, &S::echoReceiverUIItemUsed), 192, 48, 70);
    // The switch, the slider and the field of this row share one handler, so a change to any of
    // them runs the same code.
    i->smoothGlobalToggle = check(pane, "Global smoothing", act(i, &S::smoothElementUsed), 8, 72, 142);
    i->smoothSlider = place(pane, ui::Slider::initWithFrame(gfx::Rect(0, 0, 70, 20)), 152, 72, 70);
    i->smoothSlider->setRange(0, 10);
    i->smoothSlider->setAction(act(i, &S::smoothElementUsed));
    i->smoothField = field(226, 72, 50);
    // Takes the place of the value handler that the field helper has just set; without this line
    // typing a smoothing time would run sliderValFieldUsed.
    i->smoothField->setAction(act(i, &S::smoothElementUsed));

    auto pages = sharedPages(i, true);
    i->marksController = SliderInspectorMarksController::make();
    auto marks = marksPage(i->marksController, i, kPageHeight);
    i->marksTable = i->marksController->tableView;
    auto settings = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    // These velocities are for the marks and their outlets belong to the inspector itself, so it
    // is the owner here, where the echo page of other items uses an echo controller.
    velocityFields(settings, i, &S::echoVelocityUIItemUsed,
                   {i->echoMarkMIDINoteOnVelField, i->echoMarkMIDINoteOnVelStepper},
                   {i->echoMarkMIDINoteOffVelField, i->echoMarkMIDINoteOffVelStepper}, "Mark note on", "Mark note off");
    // showLearnPage finds its page by the title and not by the identifier: "Receiving" by default
    // for a press on the item, "Presets" for a preset's row. Renaming either tab here without
    // changing that method would stop learn mode from opening the page.
    installTabView(i, pane, 100,
                   {KXNSTabViewItem::initWithIdentifier("rcv", "Receiving", pages.receive),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", pages.send),
                    KXNSTabViewItem::initWithIdentifier("mrk", "Marks", marks),
                    KXNSTabViewItem::initWithIdentifier("prs", "Presets", pages.presets),
                    KXNSTabViewItem::initWithIdentifier("set", "Echo", settings)});
    return {pane};
}

// The echo switch sits alone above the tab view, which starts at 50 and ends at the pane's 420.
// The receive page has no Target column, and the "Receiving" and "Presets" titles are again the
// ones showLearnPage looks for.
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

// Has no receive page: sharedPages is told to leave it out, and the navigation page built here
// holds the rows with source paths instead. Presets is the first tab.
std::vector<Ref<Object>> buildLPInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<LPInspector>(owner);
    if (!i) return {};
    using L = LPInspector;
    auto pane = paneFor(i, 420);
    i->echoPresetsButton = check(pane, "Echo", act(i, &L::echoPresetsButtonUsed), 8, 24, 80);
    auto pages = sharedPages(i, false, false);
    i->navController = LPInspectorNavController::make();
    using N = LPInspectorNavController;
    // rowsPage creates the table, writes the middle column to nameColumn through the pointer and
    // returns the page with the y of its second row, so the controller must exist before this call
    // and the switch can be placed only after it.
    auto [nav, y] =
        rowsPage(i->navController, i, kPageHeight, "Source", 120, &i->navController->nameColumn, "Name", 100);
    i->navController->skipDupNavTriggersButton =
        check(nav, "Skip repeated", act(i->navController, &N::skipDupNavTriggersButtonUsed), 4, y, 130);
    i->navController->awakeFromNib();
    i->navTable = i->navController->tableView;
    auto echo = echoPage(i);
    // Placed on the echo page under the inner tab view, which ends at 124, so it shows whichever
    // velocity page is chosen. Its action goes to the inspector and not to the echo controller.
    i->disableWriteToggle = check(echo, "Disable after write", act(i, &L::disableWriteUsed), 8, 130, 160);
    installTabView(i, pane, 50,
                   {KXNSTabViewItem::initWithIdentifier("prs", "Presets", pages.presets),
                    KXNSTabViewItem::initWithIdentifier("nav", "Navigation", nav),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", pages.send),
                    KXNSTabViewItem::initWithIdentifier("ech", "Echo", echo)});
    return {pane};
}

// The colour items' inspectors: a receive and a send page.
template <class I>
std::vector<Ref<Object>> buildColorItemInspector(const Ref<Object>& owner) {
    // One template serves both colour inspectors, and a failed cast returns an empty list. It
    // builds its two pages directly, since sharedPages would also make a presets page;
    // presetsController stays null, which the shared inspector code allows for.
    auto i = std::dynamic_pointer_cast<I>(owner);
    if (!i) return {};
    auto pane = paneFor(i, 400);
    i->valueController = CellInspectorReceiverController::make(false);
    auto receive = receiverPage(i->valueController, i, false, kPageHeight);
    i->valueTable = i->valueController->tableView;
    // A MIDI sender sends no colour: none, OSC and DMX.
    i->senderController = CellInspectorSenderControllerColorOnly::make();
    auto send = senderPage(i->senderController, i, kPageHeight);
    i->senderTable = i->senderController->tableView;
    // The tab view starts at 24, as no controls stand above it, and ends at 394 in the pane of
    // 400.
    installTabView(i, pane, 24,
                   {KXNSTabViewItem::initWithIdentifier("rcv", "Receiving", receive),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", send)});
    return {pane};
}
}  // namespace

// Connects a press in learn mode to the inspector of the pressed item's type. An item of none of
// the types below is ignored.
void iteminspectors::installLearnFollowUp() {
    KXUIObjectControl::learnFollowUp.install([](const Ref<KXUIObject>& item, long presetRow) {
        // The first matching cast wins, so a class derived from one tested here has to be tested
        // before it. A presetRow below 0 opens the receive page, any other the presets page with
        // that row selected; the colour items pass -1 whatever the row, having no presets page.
        if (std::dynamic_pointer_cast<SliderUIObject>(item))
            SliderInspector::install()->showLearnPage(presetRow);
        else if (std::dynamic_pointer_cast<ButtonUIObject>(item))
            ButtonInspector::install()->showLearnPage(presetRow);
        else if (std::dynamic_pointer_cast<PopUpButtonUIObject>(item))
            PUBInspector::install()->showLearnPage(presetRow);
        else if (std::dynamic_pointer_cast<ColorUI>(item))
            ColorUIInspector::install()->showLearnPage(-1);
        else if (std::dynamic_pointer_cast<ColorWheel>(item))
            ColorWheelInspector::install()->showLearnPage(-1);
    });
}

// The builders are in an unnamed namespace and cannot be named from another source file, so their
// registrations have to stand in this one, after the definitions.
JEXO_REGISTER_INTERFACE(SliderInspector, buildSliderInspector)
JEXO_REGISTER_INTERFACE(ButtonInspector, buildButtonInspector)
JEXO_REGISTER_INTERFACE(LPInspector, buildLPInspector)

// The pop-up inspector: the echo switch over the items page (an outline of the menu), the
// navigation, sending, presets and echo pages.
namespace {
// The items page is put together by hand, because its table is an outline with a data source of
// its own kind, while rowsPage always makes a plain table. The navigation page goes through
// rowsPage as elsewhere.
std::vector<Ref<Object>> buildPUBInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<PUBInspector>(owner);
    if (!i) return {};
    using P = PUBInspector;
    auto pane = paneFor(i, 420);
    i->echoItemsButton = check(pane, "Echo", act(i, &P::echoItemsButtonUsed), 8, 24, 80);
    auto pages = sharedPages(i, false, false);

    using C = PUBInspectorItemController;
    auto c = i->itemController = C::make();
    c->inspector = i;
    auto items = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    auto outline = PUBItemOutlineView::make(gfx::Rect(0, 4, kWidth - 8, kPageHeight - 60), c);
    outline->setHeaderVisible(true);
    outline->setAllowsMultipleSelection(true);
    // An outline asks its data source for a tree, so the controller is handed over explicitly as
    // that interface and not as the data source of a flat table.
    outline->setOutlineDataSource(std::static_pointer_cast<KXNSOutlineViewDataSource>(c));
    outline->setDelegate(c);
    items->addSubview(outline);
    // Assigned before the columns are added, since they go to c->tableView. From here on the
    // outline is treated like any other table of a controller.
    c->tableView = outline;
    c->nameColumn = column(c->tableView, "name", "Item", 100);
    c->pathColumn = column(c->tableView, "path", "Source", 120);
    c->enabledColumn = column(c->tableView, "enabled", "On", 40);
    // 340 - 52 = 288, just under the outline, which ends at 284. This is the same place rowsPage
    // gives its learning row.
    const double y = kPageHeight - 52;
    // The returned end of the row is not needed, because the style pop-up gets a fixed place in
    // the row below.
    tableButtons(items, c, y, true);
    c->detectButton->setButtonType(KXButton::kToggle);
    // Under the learning controls, wide enough for "Continuous".
    c->detectStylePUB = itemPopUp(items, cellinspector::kDetectStyleTitles, 168, y + 26, 96);
    c->ignoreReceiversIfNotVisibleButton =
        check(items, "Ignore if not visible", act(c, &C::ignoreUsed), 4, y + 26, 160);
    c->awakeFromNib();
    i->itemTable = outline;

    using N = PUBInspectorNavController;
    i->navController = N::make();
    // Called navY because y still holds the items page's button row. The columns take 120 + 100 +
    // 40 = 260 points.
    auto [nav, navY] =
        rowsPage(i->navController, i, kPageHeight, "Source", 120, &i->navController->nameColumn, "Name", 100);
    i->navController->ignoreReceiversIfNotVisibleButton =
        check(nav, "Ignore if not visible", act(i->navController, &N::ignoreUsed), 4, navY, 170);
    i->navController->awakeFromNib();
    i->navTable = i->navController->tableView;
    auto echo = echoPage(i);
    // There is no "Receiving" tab here, so for a press on the item itself learn mode depends on
    // receivePageTitle() naming one of these titles. A preset's row opens "Presets".
    installTabView(i, pane, 50,
                   {KXNSTabViewItem::initWithIdentifier("itm", "Items", items),
                    KXNSTabViewItem::initWithIdentifier("nav", "Navigation", nav),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", pages.send),
                    KXNSTabViewItem::initWithIdentifier("prs", "Presets", pages.presets),
                    KXNSTabViewItem::initWithIdentifier("ech", "Echo", echo)});
    return {pane};
}
}  // namespace

namespace {
// "String Field Inspector": the receive and send pages.
std::vector<Ref<Object>> buildTextItemInspector(const Ref<Object>& owner) {
    // Passing a sender controller replaces the default one, which is then not made at all. The tab
    // view starts at 24 and ends at 394 of the 400 points.
    auto i = std::dynamic_pointer_cast<TextItemInspector>(owner);
    if (!i) return {};
    auto pane = paneFor(i, 400);
    // A text item sends strings, over OSC only.
    auto pages = sharedPages(i, false, true, CellInspectorSenderControllerOSCOnly::make());
    installTabView(i, pane, 24,
                   {KXNSTabViewItem::initWithIdentifier("rcv", "Receiving", pages.receive),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", pages.send)});
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(PUBInspector, buildPUBInspector)

// ---- the grid inspectors

namespace {
// The per-cell receivers of a grid, with the clear button and the ignore switch; Detect is a
// toggle that stays on while a continuous or range learn runs.
template <class C>
Ref<ui::View> gridReceiverPage(const Ref<C>& c, const Ref<InspectorObject>& inspector) {
    // Works for any controller rowsPage accepts; the two inspectors below call it with different
    // controller types, and the checks that follow adapt the page to what each one has.
    auto [page, y] = rowsPage(c, inspector, kPageHeight, "Source", 200);
    if (c->detectButton) c->detectButton->setButtonType(KXButton::kToggle);
    // Decided when the template is compiled: a controller without a clearButton member skips the
    // line, which would not compile for it. The ignore switch keeps its x of 72 either way, so the
    // space from 4 to 68 is empty without Clear.
    if constexpr (requires { c->clearButton; })
        c->clearButton = itemButton(page, "Clear", act(c, &C::clearButtonUsed), 4, y, 64);
    c->ignoreReceiversIfNotVisibleButton = check(page, "Ignore if not visible", act(c, &C::ignoreUsed), 72, y, 170);
    c->awakeFromNib();
    return page;
}

// Stores the two switches in the outlets passed by reference. The caller makes the actions,
// because act needs the concrete inspector type, which is reduced to InspectorObject here. The
// title switch must end up in titleButton, as uiItemUsed ignores every other sender.
Ref<InspectorObjectView> gridPaneHead(const Ref<InspectorObject>& i, Ref<ui::Button>& title, ui::Action titleUsed,
                                      Ref<ui::Button>& echo, ui::Action echoUsed) {
    auto pane = paneFor(i, 420);
    title = check(pane, "Titles", std::move(titleUsed), 8, 24, 80);
    echo = check(pane, "Echo", std::move(echoUsed), 96, 24, 80);
    return pane;
}

std::vector<Ref<Object>> buildMBGInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<MBGInspector>(owner);
    if (!i) return {};
    using M = MBGInspector;
    auto pane =
        gridPaneHead(i, i->titleButton, act(i, &M::uiItemUsed), i->echoItemsButton, act(i, &M::echoItemsButtonUsed));
    i->receiverController = MBGInspectorReceiverController::make();
    // The same controller under the outlet ItemInspector knows, so the shared code for refreshing
    // the page and taking up its selection works on it, while receiverController keeps the
    // specific type.
    i->valueController = i->receiverController;
    auto receive = gridReceiverPage(i->receiverController, i);
    i->valueTable = i->receiverController->tableView;
    i->navController = MBGInspectorNavController::make();
    using N = MBGInspectorNavController;
    auto [nav, y] =
        rowsPage(i->navController, i, kPageHeight, "Source", 120, &i->navController->nameColumn, "Name", 100);
    i->navController->ignoreReceiversIfNotVisibleButton =
        check(nav, "Ignore if not visible", act(i->navController, &N::ignoreUsed), 4, y, 170);
    i->navController->awakeFromNib();
    i->navTable = i->navController->tableView;
    // The send page is built directly, because this inspector shows no presets and its receive
    // page is the grid's own. presetsController stays null, which the shared code checks before
    // use.
    i->senderController = CellInspectorSenderController::make();
    auto send = senderPage(i->senderController, i, kPageHeight);
    i->senderTable = i->senderController->tableView;
    auto echo = echoPage(i);
    installTabView(i, pane, 50,
                   {KXNSTabViewItem::initWithIdentifier("rcv", "Triggers", receive),
                    KXNSTabViewItem::initWithIdentifier("nav", "Nav", nav),
                    KXNSTabViewItem::initWithIdentifier("snd", "Sending", send),
                    KXNSTabViewItem::initWithIdentifier("ech", "Echo", echo)});
    return {pane};
}

// The slider grid has a single page. Sender, preset and echo controllers stay unset, and the
// shared code passes over those that are null.
std::vector<Ref<Object>> buildMSGInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<MSGInspector>(owner);
    if (!i) return {};
    using M = MSGInspector;
    auto pane =
        gridPaneHead(i, i->titleButton, act(i, &M::uiItemUsed), i->echoItemsButton, act(i, &M::echoItemsButtonUsed));
    i->valueController = CellInspectorReceiverController::make();
    // Uses the grid's page and not receiverPage, so that Detect becomes a toggle for learns that
    // run over several cells.
    auto receive = gridReceiverPage(i->valueController, i);
    i->valueTable = i->valueController->tableView;
    installTabView(i, pane, 50, {KXNSTabViewItem::initWithIdentifier("rcv", "Receiving", receive)});
    return {pane};
}
}  // namespace

// The macro takes the inspector's class and its builder. The colour builders below are template
// instances with one type argument; a second one would bring a comma, which the preprocessor would
// read as the start of another macro argument.
JEXO_REGISTER_INTERFACE(MBGInspector, buildMBGInspector)
JEXO_REGISTER_INTERFACE(MSGInspector, buildMSGInspector)
JEXO_REGISTER_INTERFACE(ColorUIInspector, buildColorItemInspector<ColorUIInspector>)
JEXO_REGISTER_INTERFACE(ColorWheelInspector, buildColorItemInspector<ColorWheelInspector>)
JEXO_REGISTER_INTERFACE(TextItemInspector, buildTextItemInspector)
