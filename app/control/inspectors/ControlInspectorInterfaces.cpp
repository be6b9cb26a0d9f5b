// The interfaces of the control inspectors: the receiver inspectors (boolean, string, colour,
// decimal), the numeric-effect chain inspector and the cue data-source inspector with its two
// table controllers. Controls sit top down in rows of 24 points.

#include "app/control/inspectors/BoolNodeReceiverInspector.h"
#include "app/control/inspectors/ColorNodeReceiverInspector.h"
#include "app/control/inspectors/CueValueDataSourceInspector.h"
#include "app/control/inspectors/FloatNodeReceiverInspector.h"
#include "app/control/inspectors/InspectorItemControls.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/inspectors/StringNodeReceiverInspector.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/SimpleLevelView.h"
#include "platform/foundation/Dispatch.h"

namespace {
// The OSC and MIDI pages of the decimal inspector both use this list, so an index means the same
// mode in either pop-up.
constexpr const char* kEndlessItems[] = {"Absolute", "Relative: 2's complement", "Relative: signed bit",
                                         "Relative: binary offset"};

// Places controls into one view, each bound to a handler of the owner.
template <class Owner>
struct Builder {
    // Builder is an aggregate, filled in declaration order as in {inspector, togglePage, 4}, so
    // reordering these three fields breaks the places that create one.
    Ref<Owner> owner;
    Ref<ui::View> in;
    // Top of the next free row. Panes start at 24; tab pages pass a smaller start because they
    // have their own coordinates.
    int y = 24;

    using Handler = void (Owner::*)(Object*);
    ui::Action action(Handler h) const { return ui::Action::bind(owner, h); }
    // Returns the free row and moves on by one: the first calls on a pane give 24, 48 and 72. To
    // put several controls side by side, call it once and pass the result to each of them.
    int row() {
        int r = y;
        y += 24;
        return r;
    }
    template <class V>
    Ref<V> place(const Ref<V>& v, int x, int w, int at) {
        // This frame replaces the one given at creation, so creators can pass a zero origin. A
        // height of 20 in rows of 24 leaves a gap of 4.
        v->setFrame(gfx::Rect(x, at, w, 20));
        in->addSubview(v);
        return v;
    }
    // A negative at takes a new row; a given one places the field there and leaves y alone.
    Ref<ui::TextField> field(Handler h, int x = 8, int w = 200, int at = -1) {
        auto f = ui::TextField::initWithFrame(gfx::Rect(0, 0, w, 20));
        f->setAction(action(h));
        return place(f, x, w, at < 0 ? row() : at);
    }
    // The fixed width of 150 lets a checkbox at 8 end at 158, which is why a second control in its
    // row can start at 160 or 164.
    Ref<ui::Button> check(const char* title, Handler h, int x = 8, int at = -1) {
        auto b = ui::Button::checkboxWithTitle(title, action(h));
        return place(b, x, 150, at < 0 ? row() : at);
    }
    // An item control's action: a receiver moves it on its own thread, the handler runs on main.
    // A pop-up's choice is taken where it is made: a refresh that showed the old setting before
    // the handler runs is undone (quietly), so the handler reads the choice.
    ui::Action onMain(Handler h) const {
        ui::Action bound = action(h);
        return ui::Action(owner, [bound](Object* sender) {
            // The sender arrives as a raw pointer and the handler may run later, so this reference
            // keeps the control alive until then.
            Ref<Object> keep = sender ? sender->shared_from_this() : nullptr;
            const InspectorItemPopUp* chosenIn = dynamic_cast<InspectorItemPopUp*>(sender);
            // A plain button gives -1, which skips the restoring step below.
            const long chosen = chosenIn ? chosenIn->selectedIndex() : -1;
            dispatch::asyncMainOrNow([bound, keep, chosen] {
                // If entry 2 was picked and a refresh has put entry 0 back meanwhile, entry 2 is
                // shown again before the handler reads the pop-up. An unchanged pop-up is left
                // alone.
                if (auto* popUp = dynamic_cast<InspectorItemPopUp*>(keep.get());
                    popUp && chosen >= 0 && popUp->selectedIndex() != chosen)
                    popUp->showIndex(chosen);
                bound.perform(keep.get());
            });
        });
    }
    // An item control, or nullptr without the item-control layer.
    Ref<ui::View> placeItem(const Ref<ui::View>& v, int x, int w, int at) { return v ? place(v, x, w, at) : nullptr; }
    // Takes an explicit row, unlike itemPopUp(), so the caller must have called row() first.
    Ref<ui::View> itemButton(const char* title, Handler h, int x, int at) {
        return placeItem(inspectoritems::makeButton(gfx::Rect(0, 0, 110, 20), title, onMain(h)), x, 110, at);
    }
    template <size_t N>
    Ref<ui::View> itemPopUp(const char* const (&titles)[N], Handler h, int x, int at = -1) {
        // The row argument below is evaluated even when makePopUp() gives nothing, so the controls
        // that follow keep their places without the item-control layer.
        const std::vector<std::string> items(std::begin(titles), std::end(titles));
        return placeItem(inspectoritems::makePopUp(gfx::Rect(0, 0, 160, 20), items, onMain(h)), x, 160,
                         at < 0 ? row() : at);
    }
    // No action is bound here: a picker reports to its delegate, which the boolean inspector sets
    // to itself in awakeFromNib().
    Ref<OSCNSPopUpButton> picker(int x, int at) {
        return place(OSCNSPopUpButton::initWithFrame(gfx::Rect(0, 0, 100, 20)), x, 100, at);
    }
};

Ref<InspectorObjectView> paneFor(const Ref<InspectorObject>& inspector, int height) {
    // The pane and the inspector are linked in both directions here, before the builders add
    // controls. The width is the same for the inspectors built below; the height is chosen to hold
    // their rows.
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 284, height));
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    return pane;
}

// The echo switch and destination pop-up of every receiver inspector.
template <class I>
void echoControls(Builder<I>& b, I& i) {
    // Both controls share one row and one handler. The pop-up starts with the single not-selected
    // entry, and the boolean inspector calls buildEchoMenusIfNeeded() before it shows the echo
    // settings.
    const int at = b.row();
    i.echoToggle = b.check("Echo", &I::echoItemUsed, 8, at);
    constexpr const char* kNoDest[] = {kNotSelectedTitle};
    i.echoDestPUB = b.itemPopUp(kNoDest, &I::echoItemUsed, 110, at);
}

// Source path, picker, learning and enable, as every receiver inspector starts.
template <class I>
void sourceControls(Builder<I>& b, I& i, bool detectKinds) {
    i.selectedItemName = b.field(&I::selectedItemNameUsed, 8, 160);
    // field() has already moved y on, so going back 24 puts the picker beside it: on a fresh pane
    // the field takes row 24, y becomes 48, and the picker lands on 24 again.
    i.dataSourcesPUB = b.picker(172, b.y - 24);
    const int at = b.row();
    i.detectButton = b.itemButton("Detect", &I::detectButtonUsed, 8, at);
    // The requires test lets this template compile for inspectors that have no detectKindButton
    // member; detectKinds then decides whether one that has it gets the pop-up. The pop-up shares
    // the Detect button's handler, so choosing a kind also starts detection.
    if constexpr (requires { i.detectKindButton; })
        if (detectKinds) i.detectKindButton = b.itemPopUp(kReceiverDetectKindTitles, &I::detectButtonUsed, 120, at);
    // This is the third row, so on a fresh pane the caller continues at 96.
    i.enableToggle = b.check("Enabled", &I::enableToggleUsed);
}

std::vector<Ref<Object>> buildBool(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<BoolNodeReceiverInspector>(owner);
    // An owner of another type yields an empty result and no pane, as in the other builders.
    if (!inspector) return {};
    using I = BoolNodeReceiverInspector;
    auto& i = *inspector;
    // The rows use 24 to 120, the radio buttons 144, the tab view 168 to 268, echo 272 and the
    // meter 296 to 306, so 330 holds them. A new row needs a taller pane.
    auto pane = paneFor(inspector, 330);
    Builder<I> b{inspector, pane};
    sourceControls(b, i, true);
    i.listItemField = b.field(&I::listItemIndexUsed, 8, 60);
    const int at = b.row();
    i.threshSlider = ui::Slider::initWithFrame(gfx::Rect(0, 0, 150, 20));
    // Matches the range to which threshControlUsed() clamps typed numbers. The slider and the
    // field share that handler, which tells them apart by sender.
    i.threshSlider->setRange(0, 1);
    i.threshSlider->setAction(b.action(&I::threshControlUsed));
    b.place(i.threshSlider, 8, 150, at);
    i.threshField = b.field(&I::threshControlUsed, 164, 60, at);
    // The array index carries the meaning: triggerMatrixUsed() and refresh() take index 0 as
    // toggle and index 1 as value. Both buttons read b.y without advancing it, so they stand side
    // by side, and the row() after the loop moves on once.
    for (int r = 0; r < 2; ++r) {
        i.triggerRows[r] =
            ui::Button::radioButtonWithTitle(r == 0 ? "Toggle" : "Value from input", b.action(&I::triggerMatrixUsed));
        b.place(i.triggerRows[r], r == 0 ? 8 : 112, r == 0 ? 100 : 150, b.y);
    }
    b.row();
    auto togglePage = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 80));
    Builder<I> t{inspector, togglePage, 4};
    // The pages have separate Latch buttons because a view sits in one parent at a time. Both call
    // the same handler, and refresh() updates both.
    i.toggleLatchButton = t.check("Latch", &I::latchButtonUsed);
    i.triggerOnRiseButton = t.check("On rise", &I::triggerOnRiseUsed);
    i.triggerOnFallButton = t.check("On fall", &I::triggerOnFallUsed);
    auto valuePage = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 80));
    Builder<I> v{inspector, valuePage, 4};
    i.valLatchButton = v.check("Latch", &I::latchButtonUsed);
    i.invertButton = v.check("Invert", &I::invertButtonUsed);
    // refresh() selects these pages by position, so their order is fixed: 0 toggle, 1 value, 2 the
    // empty page for receivers whose modes differ.
    i.triggerModeTabView = KXNSTabView::initWithFrame(
        gfx::Rect(2, b.y, 280, 100),
        {KXNSTabViewItem::initWithIdentifier("toggle", "Toggle", togglePage),
         KXNSTabViewItem::initWithIdentifier("value", "Value", valuePage),
         KXNSTabViewItem::initWithIdentifier("mixed", "Mixed", ui::View::initWithFrame({}))});
    pane->addSubview(i.triggerModeTabView);
    // The tab view is placed by hand, so y is moved by its height of 100 plus the usual gap of 4.
    b.y += 104;
    echoControls(b, i);
    i.levelView = SimpleLevelView::initWithFrame(gfx::Rect(8, b.row(), 268, 10));
    pane->addSubview(i.levelView);
    return {pane};
}

// Serves the string and colour inspectors, which have the same controls. Outlets and handlers are
// found by name in I, so a type that lacks one of them fails to compile.
template <class I>
std::vector<Ref<Object>> buildTyped(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    auto& i = *inspector;
    // Five rows, 24 to 120, with the last one ending at 140.
    auto pane = paneFor(inspector, 150);
    Builder<I> b{inspector, pane};
    sourceControls(b, i, false);
    i.listItemField = b.field(&I::listItemIndexUsed, 8, 60);
    echoControls(b, i);
    return {pane};
}

std::vector<Ref<Object>> buildFloat(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<FloatNodeReceiverInspector>(owner);
    if (!inspector) return {};
    using I = FloatNodeReceiverInspector;
    auto& i = *inspector;
    // The tab view starts at 96 and the rows go on from 220 to echo at 388, which ends at 408, so
    // 12 points remain.
    auto pane = paneFor(inspector, 420);
    Builder<I> b{inspector, pane};
    sourceControls(b, i, true);

    auto oscTab = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 100));
    // Four rows from 4 end at 96, which just fits the page height of 100; a fifth would not.
    Builder<I> o{inspector, oscTab, 4};
    i.normalizedToggle = o.check("Normalized", &I::normalizedToggleUsed);
    i.listItemField = o.field(&I::listItemIndexUsed, 8, 60);
    i.endlessOSCPopUpButton = o.itemPopUp(kEndlessItems, &I::endlessPopUpButtonUsed, 8);
    i.endlessOSCDeltaField = o.field(&I::endlessFieldUsed, 8, 80);
    auto midiTab = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 100));
    Builder<I> m{inspector, midiTab, 4};
    i.maxOutButton = m.check("Max out notes", &I::maxOutButtonUsed);
    // The MIDI page has its own pop-up and field, but they call the same handlers as those on the
    // OSC page, so a change to either handler affects both pages.
    i.endlessMIDIPopUpButton = m.itemPopUp(kEndlessItems, &I::endlessPopUpButtonUsed, 8);
    i.endlessMIDIDeltaField = m.field(&I::endlessFieldUsed, 8, 80);
    auto dsTab = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 100));
    Builder<I> d{inspector, dsTab, 4};
    // Second view of the Normalized setting, with the handler of the one on the OSC page.
    i.normalizedToggle2 = d.check("Normalized", &I::normalizedToggleUsed);
    i.nodeTypeTabView = KXNSTabView::initWithFrame(
        gfx::Rect(2, b.y, 280, 120), {KXNSTabViewItem::initWithIdentifier("osc", "OSC", oscTab),
                                      KXNSTabViewItem::initWithIdentifier("midi", "MIDI", midiTab),
                                      KXNSTabViewItem::initWithIdentifier("ds", "Data Source", dsTab),
                                      KXNSTabViewItem::initWithIdentifier("none", "", ui::View::initWithFrame({}))});
    pane->addSubview(i.nodeTypeTabView);
    b.y += 124;
    // The switch and the text field below it report to one handler, so exprItemUsed() runs for
    // either.
    i.exprButton = b.check("Expression", &I::exprItemUsed);
    i.exprField = b.field(&I::exprItemUsed, 8, 260);
    i.invertButton = b.check("Invert", &I::invertButtonUsed);
    i.scaleButton = b.check("Scale", &I::scaleButtonUsed);
    const int fx = b.row();
    i.numFXToggle = b.check("Number FX", &I::numFXToggleUsed, 8, fx);
    i.editNumFX = b.itemButton("Edit", &I::editNumFXUsed, 160, fx);
    i.skipDuplicatesButton = b.check("Skip duplicates", &I::skipDuplicatesButtonUsed);
    const int close = b.row();
    i.ignoreIfCloseButton = b.check("Ignore if close", &I::ignoreIfCloseButtonUsed, 8, close);
    i.ignoreDeltaField = b.field(&I::ignoreDeltaFieldUsed, 164, 80, close);
    echoControls(b, i);
    return {pane};
}

std::vector<Ref<Object>> buildNumFXChainInspector(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<NumFXChainInspector>(owner);
    if (!inspector) return {};
    auto pane = paneFor(inspector, 340);
    // Starts at 60 because the tab view added below ends at 58, and ends at 336 inside the pane of
    // 340.
    inspector->scrollView = ObjectChainScrollView::initWithFrame(gfx::Rect(2, 60, 280, 276));
    pane->addSubview(inspector->scrollView);
    // A receiver's choice adds to the chain and its views on the main thread, with the entry it chose.
    const ui::Action used = ui::Action::bind(inspector, &NumFXChainInspector::assetFXPopUpButtonUsed);
    inspector->assetFXPopUpButton = inspectoritems::makePopUp(
        gfx::Rect(8, 4, 200, 20), {NumFXChainInspector::kAddAssetTitle}, ui::Action(inspector, [used](Object* sender) {
            // As in Builder::onMain(), the reference keeps the pop-up alive until the queued block
            // has run.
            Ref<Object> keep = sender ? sender->shared_from_this() : nullptr;
            auto* popUp = dynamic_cast<InspectorItemPopUp*>(sender);
            const long chosen = popUp ? popUp->selectedIndex() : -1;
            dispatch::asyncMainOrNow([used, keep, chosen] {
                // The choice is put back before the handler runs, here without first comparing it
                // with the current entry. A sender that isn't a pop-up gives -1 and skips this.
                if (auto* p = dynamic_cast<InspectorItemPopUp*>(keep.get()); p && chosen >= 0) p->showIndex(chosen);
                used.perform(keep.get());
            });
        }));
    auto addTab = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 30));
    // Without the item-control layer there is no pop-up, and the Add page stays empty.
    if (inspector->assetFXPopUpButton) addTab->addSubview(inspector->assetFXPopUpButton);
    // Which tab shows is the chain's editability, never a click: a read-only chain shows the first.
    inspector->saveAsVsAddNewTabView = KXNSTabView::initWithFrame(
        gfx::Rect(2, 4, 280, 54),
        {KXNSTabViewItem::initWithIdentifier("saveAs", "Save As", ui::View::initWithFrame({})),
         KXNSTabViewItem::initWithIdentifier("add", "Add", addTab)},
        KXNSTabView::kNoTabsNoBorder);
    pane->addSubview(inspector->saveAsVsAddNewTabView);
    return {pane};
}

std::vector<Ref<Object>> buildCueValueDataSourceInspector(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<CueValueDataSourceInspector>(owner);
    if (!inspector) return {};
    auto pane = paneFor(inspector, 300);

    auto vals = CVDSInspectorValsController::make();
    // The controller holds its inspector weakly, so it doesn't keep it alive, and it finds its
    // data source through this link.
    vals->inspector = inspector;
    using V = CVDSInspectorValsController;
    auto valsTab = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 240));
    Builder<V> v{vals, valsTab, 4};
    // The order is fixed: modeButtonUsed() and refresh() take entry 1 as the list, and the pages
    // of modeTabView follow the same order.
    constexpr const char* kModes[] = {"Range", "List"};
    vals->modeButton = v.itemPopUp(kModes, &V::modeButtonUsed, 8);
    auto rangeTab = ui::View::initWithFrame(gfx::Rect(0, 0, 270, 180));
    Builder<V> r{vals, rangeTab, 4};
    // One row is taken for the checkbox and its field together. The Min and Max pairs share their
    // handlers, which tell them apart by comparing the sender with these outlets, so the outlets
    // must be assigned.
    const int min = r.row();
    vals->hasMinButton = r.check("Min", &V::rangeButtonUsed, 8, min);
    vals->minTextField = r.field(&V::textFieldUsed, 100, 100, min);
    const int max = r.row();
    vals->hasMaxButton = r.check("Max", &V::rangeButtonUsed, 8, max);
    vals->maxTextField = r.field(&V::textFieldUsed, 100, 100, max);
    auto listTab = ui::View::initWithFrame(gfx::Rect(0, 0, 270, 180));
    // Starts at 24 to clear the buttons, which are placed at 2 and end at 22.
    vals->tableView = KXNSTableView::initWithFrame(gfx::Rect(0, 24, 270, 150));
    vals->valColumn = ui::TableColumn::initWithIdentifier("val");
    // Makes the cells open for typing; the typed text goes to setObjectValue(), which checks it
    // against the source's type.
    vals->valColumn->setEditable(true);
    vals->tableView->addTableColumn(vals->valColumn);
    vals->tableView->setDataSource(vals);
    vals->tableView->setDelegate(vals);
    listTab->addSubview(vals->tableView);
    Builder<V> l{vals, listTab, 2};
    const int buttons = l.row();
    vals->addButton = l.itemButton("+", &V::newButtonUsed, 8, buttons);
    vals->deleteButton = l.itemButton("-", &V::deleteButtonUsed, 124, buttons);
    // The mode pop-up took the row at 4, so v.y is 28 here and the tab view ends at 228 within the
    // page of 240.
    vals->modeTabView = KXNSTabView::initWithFrame(gfx::Rect(2, v.y, 272, 200),
                                                   {KXNSTabViewItem::initWithIdentifier("range", "Range", rangeTab),
                                                    KXNSTabViewItem::initWithIdentifier("list", "List", listTab)});
    valsTab->addSubview(vals->modeTabView);

    auto senders = DataProviderSenderController::make();
    senders->inspector = inspector;
    using S = DataProviderSenderController;
    auto sendTab = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 240));
    // The buttons below sit at 4 and end at 24, so the table begins under them.
    senders->tableView = KXNSTableView::initWithFrame(gfx::Rect(0, 28, 276, 200));
    senders->addColumns(60, 160);
    senders->tableView->setDataSource(senders);
    senders->tableView->setDelegate(senders);
    sendTab->addSubview(senders->tableView);
    Builder<S> s{senders, sendTab, 4};
    const int sendButtons = s.row();
    senders->addButton = s.itemButton("+", &S::newButtonUsed, 8, sendButtons);
    senders->deleteButton = s.itemButton("-", &S::deleteButtonUsed, 124, sendButtons);

    inspector->tabView = KXNSTabView::initWithFrame(gfx::Rect(2, 20, 280, 270),
                                                    {KXNSTabViewItem::initWithIdentifier("vals", "Values", valsTab),
                                                     KXNSTabViewItem::initWithIdentifier("send", "Send", sendTab)});
    pane->addSubview(inspector->tabView);
    // The inspector gets a direct reference to the table as well as to its controller; both must
    // point to the same table.
    inspector->senderTable = senders->tableView;
    inspector->senderController = senders;
    inspector->valsController = vals;
    // Comes last because awakeFromNib() works on the outlets assigned above: the value controller
    // guards its buttons against click inspection and sets up row drags on its table.
    vals->awakeFromNib();
    senders->awakeFromNib();
    return {pane};
}
}  // namespace

// These entries pair inspector classes with the functions that build their panes. A builder casts
// its owner to its own inspector type, so a mismatched pair would compile and yield no interface.
JEXO_REGISTER_INTERFACE(BoolNodeReceiverInspector, buildBool)
JEXO_REGISTER_INTERFACE(StringNodeReceiverInspector, buildTyped<StringNodeReceiverInspector>)
JEXO_REGISTER_INTERFACE(ColorNodeReceiverInspector, buildTyped<ColorNodeReceiverInspector>)
JEXO_REGISTER_INTERFACE(FloatNodeReceiverInspector, buildFloat)
JEXO_REGISTER_INTERFACE(NumFXChainInspector, buildNumFXChainInspector)
JEXO_REGISTER_INTERFACE(CueValueDataSourceInspector, buildCueValueDataSourceInspector)
