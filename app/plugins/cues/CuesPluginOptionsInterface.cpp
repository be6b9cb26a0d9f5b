// The pane of "Cues Inspector": a tab view of the data-source table over its + and − bar, the
// navigation table, the timing settings and the playback options with the CSV buttons.

#include "app/control/mirror/OSCSendDrag.h"
#include "app/elements/inspectors/InspectorPages.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/plugins/cues/CuesPluginOptions.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
using namespace inspectorpages;
using I = CuesPluginOptionsInspector;

// An item pop-up (not inspected on a click) whose choice is applied on the main thread.
template <size_t N>
Ref<KXPopUpButton> choicePopUp(const Ref<ui::View>& page, const char* const (&titles)[N], double x, double y, double w,
                               const Ref<I>& i, void (I::*chosen)(long)) {
    // The reported choice is the item's index, so the order of titles carries meaning: the
    // time-signature and display setters take 0 to 4 and 0 to 5, matching their five and six
    // titles. Reordering a title array changes what a click selects.
    Ref<KXPopUpButton> p = itemPopUp(page, titles, x, y, w);
    applyChoiceOnMain(p, i, chosen);
    return p;
}
// Shared by the four tabs; the surrounding tab view and pane add their own margins to it, so a
// taller page needs no other height changed.
constexpr double kPageHeight = 300;
constexpr double kWidth = kPaneWidth;

Ref<ui::View> dataSourcePage(const Ref<I>& i) {
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    auto c = CuesPluginOptionsInspectorDSController::make();
    // This back reference is weak while the inspector holds the controller strongly through
    // dsController, so the two do not keep each other alive.
    c->inspector = i;
    // The table runs from 4 to 274 and the bar below starts at 276, so the two heights have to
    // change together.
    c->tableView = KXNSTableView::initWithFrame(gfx::Rect(0, 4, kWidth - 8, kPageHeight - 30));
    c->tableView->setHeaderVisible(true);
    c->tableView->setAllowsMultipleSelection(true);
    c->tableView->setDataSource(c);
    c->tableView->setDelegate(c);
    // The returned columns are kept because the table's callbacks receive a column object and have
    // to tell name, type and fade apart.
    c->nameColumn = column(c->tableView, "name", "Name", 120);
    c->typeColumn = column(c->tableView, "type", "Type", 60);
    c->interpolationColumn = column(c->tableView, "interpolation", "Fade", 90);
    // Its own rows move or copy; remote values and nodes from the OSCQuery browser become data sources.
    WeakRef<CuesPluginOptionsInspectorDSController> weak = c;
    // The list names the drag types the table takes, the first function fills the pasteboard when
    // a drag starts, and the second handles a drop. Both answer false once the controller is gone.
    c->tableView->setRowDrags({{cuesinspector::kDataSourceDragType, kOSCSendDragValueType, kOSCSendDragNodeType},
                               [weak](const std::vector<long>& rows, ui::Pasteboard& pb) {
                                   auto o = weak.lock();
                                   return o && o->writeRowsToPasteboard(rows, pb);
                               },
                               [weak](const ui::Pasteboard& pb, long row) {
                                   auto o = weak.lock();
                                   // Drops arriving here are passed as falling above the row, not
                                   // onto it, and as not being an exact copy.
                                   return o && o->acceptDrop(pb, row, false, false);
                               }});
    page->addSubview(c->tableView);
    c->bottomBar = BottomBarPlusMinus::initWithFrame(gfx::Rect(0, kPageHeight - 24, kWidth - 8, 20));
    c->bottomBar->setDelegate(c);
    page->addSubview(c->bottomBar);
    // The inspector is the strong owner of the controller; the local reference ends with this
    // function.
    i->dsController = c;
    return page;
}

Ref<ui::View> navigationPage(const Ref<I>& i) {
    auto c = CuesPluginOptionsInspectorNavController::make();
    // The binding also fills nameColumn through the pointer, so the controller has its column
    // before awakeFromNib runs.
    auto [page, y] = rowsPage(c, i, kPageHeight, "Source", 120, &c->nameColumn, "Name", 100);
    (void)y;  // three fixed rows: the page has no add and delete buttons
    c->awakeFromNib();
    i->navController = c;
    return page;
}

Ref<ui::TextField> field(const Ref<ui::View>& in, const Ref<I>& i, void (I::*used)(Object*), double x, double y,
                         double w) {
    // The empty frame is a placeholder; place gives the field its position and width.
    auto f = place(in, ui::TextField::initWithFrame({}), x, y, w);
    f->setEditable(true);
    f->setAction(act(i, used));
    return f;
}

void label(const Ref<ui::View>& in, const char* text, double x, double y, double w = 90) {
    place(in, ui::TextField::labelWithString(text), x, y, w);
}

Ref<ui::View> timingPage(const Ref<I>& i) {
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    label(page, "Sync to", 4, 8, 60);
    // The list's sync pop-up model shows here too (refresh), so it drops its own.
    i->timeSyncPickerPUB = place(page, KXPopUpButton::initWithFrame({}), 70, 8, 200);
    // Done at build time, before any list's model is shown in this pop-up, so what is dropped is
    // the model the control was created with.
    i->timeSyncPickerPUB->deleteLocalPopUpButtonUIObject();
    i->slaveToSyncButton = check(page, "Slave to sync", act(i, &I::slaveToSyncButtonUsed), 4, 32, 120);
    i->resumeOnDropoutButton = check(page, "Resume on dropout", ui::Action(), 130, 32, 140);
    label(page, "Start time", 4, 60);
    i->startTimeField = field(page, i, &I::startTimeFieldUsed, 100, 60, 110);
    label(page, "Sync offset", 4, 84);
    i->syncOffsetField = field(page, i, &I::syncOffsetFieldUsed, 100, 84, 110);
    label(page, "Time signature", 4, 112);
    i->timeSignatureModeButton =
        choicePopUp(page, cuesinspector::kTimeSignatureTitles, 100, 112, 120, i, &I::timeSignatureModeButtonUsed);
    label(page, "Display", 4, 136);
    i->displayModeButton =
        choicePopUp(page, cuesinspector::kDisplayModeTitles, 100, 136, 150, i, &I::displayModeButtonUsed);
    // Unlike the plain captions, this one is kept in an outlet, so its text can be changed from
    // "BPM" after the page is built.
    i->signatureUnitsField = place(page, ui::TextField::labelWithString("BPM"), 4, 164, 40);
    // The frame-rate and tempo fields occupy exactly the same place. Both exist from the start,
    // and moving one means moving the other.
    i->displayFPSField = field(page, i, &I::displayFPSFieldUsed, 48, 164, 60);
    i->defaultBPMField = field(page, i, &I::beatsFieldUsed, 48, 164, 60);
    label(page, "Beats", 4, 188, 40);
    // Tempo, beats and divisions share one action, which receives the sender and so can tell which
    // field was edited.
    i->clockBeatsPerMeasureField = field(page, i, &I::beatsFieldUsed, 48, 188, 40);
    label(page, "Divisions", 96, 188, 60);
    i->clockDivisionsField = field(page, i, &I::beatsFieldUsed, 160, 188, 40);
    return page;
}

Ref<ui::View> optionsPage(const Ref<I>& i) {
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth - 8, kPageHeight));
    i->loopPlaybackButton = check(page, "Loop", act(i, &I::loopPlaybackButtonUsed), 4, 8, 120);
    i->autoPauseButton = check(page, "Pause at cues", act(i, &I::autoPauseButtonUsed), 130, 8, 140);
    i->autoFollowButton = check(page, "Follow time", act(i, &I::autoFollowButtonUsed), 4, 32, 120);
    i->autoMarksButton = check(page, "Slider marks", act(i, &I::autoMarksButtonUsed), 130, 32, 140);
    // Both publish switches run the same action, since together they stand for the list's single
    // colour mode.
    i->publishRGBAButton = check(page, "Publish RGBA", act(i, &I::colorModeButtonUsed), 4, 56, 120);
    i->publishHSVAButton = check(page, "Publish HSVA", act(i, &I::colorModeButtonUsed), 130, 56, 140);
    i->preloadMediaButton = check(page, "Preload media", act(i, &I::preloadMediaButtonUsed), 4, 80, 120);
    label(page, "Clips show", 4, 108, 80);
    i->clipDisplayPUB = choicePopUp(page, cuesinspector::kClipDisplayTitles, 100, 108, 120, i, &I::clipDisplayPUBUsed);
    i->exportButton = button(page, "Export CSV\u2026", act(i, &I::exportToCSVButtonUsed), 4, 140, 120);
    i->importButton = button(page, "Import CSV\u2026", act(i, &I::mergeWithCSVButtonUsed), 130, 140, 120);
    return page;
}

std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    // The registry hands over a plain Object; an owner of another type gets no views rather than a
    // half-built pane.
    auto i = std::dynamic_pointer_cast<I>(owner);
    if (!i) return {};
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, kPageHeight + 60));
    // The item order has to follow the inspector's Tab enum, data sources 0 to options 3, because
    // tabs are addressed by index. Building the pages also fills the inspector's outlets, so
    // nothing before this point may use them.
    i->tabView = KXNSTabView::initWithFrame(gfx::Rect(2, 24, kWidth - 4, kPageHeight + 30),
                                            {KXNSTabViewItem::initWithIdentifier("ds", "Data", dataSourcePage(i)),
                                             KXNSTabViewItem::initWithIdentifier("nav", "Nav", navigationPage(i)),
                                             KXNSTabViewItem::initWithIdentifier("time", "Timing", timingPage(i)),
                                             KXNSTabViewItem::initWithIdentifier("opts", "Options", optionsPage(i))});
    // The inspector owns the tab view and the tab view owns this action, so a strong capture would
    // form a cycle.
    WeakRef<I> weak = i;
    i->tabView->setAction(ui::Action(std::static_pointer_cast<Object>(i), [weak](Object*) {
        if (auto strong = weak.lock()) strong->tabViewElementChanged();
    }));
    // Clicking these shows them, not their own models, in the inspector.
    i->tabView->setPreventClickInspect(true);
    // Has to follow the construction of the tab view, because timingPage is what creates this
    // pop-up.
    i->timeSyncPickerPUB->setPreventClickInspect(true);
    pane->addSubview(i->tabView);
    // Comes after the action is installed and the pages exist, so a change handler run by the
    // selection finds its outlets set.
    i->tabView->selectTabViewItemAtIndex(0);
    // The link is made in both directions: the pane learns which inspector it shows, and the
    // inspector which pane is its own.
    pane->setObject(i);
    i->setObjectView(pane);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(CuesPluginOptionsInspector, buildInspector)
