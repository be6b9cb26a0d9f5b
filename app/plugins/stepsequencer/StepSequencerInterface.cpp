// The step sequencer's window content: the step grid over a bar of the tracks pop-up, the add-track menu (its
// items' tags are the track types), the steps field and the mutate and delete buttons, with the
// transport along the bottom and the preset strip along the top (placed by the plug-in once it has
// made them); and the panes of the "Step Sequencer Controls" and "Step Sequencer Track" inspectors.

#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/stepsequencer/StepSequencer.h"
#include "app/plugins/stepsequencer/StepSequencerGLView.h"
#include "app/plugins/stepsequencer/StepSequencerInspectors.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// Bottom edge of the control bar in the panel. The grid starts 28 above it, at 128, and leaves 24
// free at the top, so in the 324-high frame it is 172 high and ends at 300.
constexpr double kBarY = 100;

// Builds the panel for a StepSequencer and gives an empty list for another owner. The handlers
// below capture weak references and lock them on each call, so none of them keeps the controller
// or a view alive and a late click does nothing. The content view goes to the plug-in as well as
// into the result.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<StepSequencer>(owner);
    if (!plugin) return {};
    Ref<StepSequencerController> controller = plugin->sequencerController();
    WeakRef<StepSequencerController> weak = controller;
    const gfx::Rect frame(0, 0, 520, 324);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    auto grid =
        StepSequencerGLView::initWithFrame(gfx::Rect(0, kBarY + 28, frame.width(), frame.height() - kBarY - 28 - 24));
    grid->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    grid->setDatasource(controller);
    content->addSubview(grid);
    WeakRef<StepSequencerGLView> weakGrid = grid;
    // A controller change only marks the sprites as out of date here. The grid is captured weakly
    // because it is itself given the controller as datasource, and a strong capture could tie the
    // two together.
    controller->setChangeHandler([weakGrid] {
        if (auto g = weakGrid.lock()) g->setSpritesNeedUpdate(true);
    });

    // The grid's right-click menu, on the track clicked.
    auto menu = ui::Menu::initWithTitle();
    // Each item captures its own type, but the track is asked for when the item is chosen, through
    // lastClickedTrack, so one menu serves all tracks and needs no rebuilding when tracks come or
    // go.
    for (int64_t type : {kSSTrackNumber, kSSTrackIndex, kSSTrackBoolean, kSSTrackColor, kSSTrackString})
        menu->addItemWithTitle(std::string("Make ") + StepSequencerTrack::labelForType(type),
                               ui::Action([weak, weakGrid, type](Object*) {
                                   auto c = weak.lock();
                                   auto g = weakGrid.lock();
                                   if (c && g) c->setTrackToType(g->lastClickedTrack(), type);
                               }));
    menu->addSeparatorItem();
    menu->addItemWithTitle("Delete Track", ui::Action([weak, weakGrid](Object*) {
                               auto c = weak.lock();
                               auto g = weakGrid.lock();
                               if (c && g) c->deleteTrack(g->lastClickedTrack());
                           }));
    menu->addItemWithTitle("Mutate", ui::Action([weak](Object*) {
                               if (auto c = weak.lock()) c->mutateTracks();
                           }));
    grid->setTrackContextualMenu(menu);

    // The tracks pop-up and the mutate button show the controller's item models.
    auto tracks = KXPopUpButton::initWithFrame(gfx::Rect(4, kBarY, 160, 22));
    // The view's own item model is dropped before its link joins the controller's, so the menu has
    // one source of items. updateTracksMenu runs after that, with this view already attached.
    tracks->deleteLocalPopUpButtonUIObject();
    controller->tracksMenu()->addView(tracks->viewLink());
    content->addSubview(tracks);
    controller->updateTracksMenu();

    // Item 0 acts as the button's title. After each use the action selects it again, whether or
    // not a track was added, so the control goes back to reading Add Track.
    auto add = ui::PopUpButton::initWithFrame(gfx::Rect(168, kBarY, 110, 22));
    add->addItemWithTitle("Add Track");
    for (int64_t type : {kSSTrackNumber, kSSTrackIndex, kSSTrackBoolean, kSSTrackColor, kSSTrackString}) {
        add->addItemWithTitle(StepSequencerTrack::labelForType(type));
        add->lastItem()->setTag(long(type));
    }
    add->selectItemAtIndex(0);
    WeakRef<ui::PopUpButton> weakAdd = add;
    add->setAction(ui::Action([weak, weakAdd](Object*) {
        auto c = weak.lock();
        auto b = weakAdd.lock();
        auto item = b ? b->selectedItem() : nullptr;
        if (c && item && item->tag() > 0) c->addTrackByType(item->tag());
        if (b) b->selectItemAtIndex(0);
    }));
    content->addSubview(add);

    auto steps = ui::TextField::initWithFrame(gfx::Rect(282, kBarY, 44, 22));
    steps->setEditable(true);
    steps->setStringValue(std::to_string(controller->numberOfSteps()));
    WeakRef<ui::TextField> weakSteps = steps;
    // Text that does not begin with a number leaves the count alone; the field is then rewritten
    // from the controller, so it shows the count in force. "12abc" asks for 12 steps, "-3" for 0
    // and "abc" changes nothing. Clamping is done as long, before the cast to int, so a huge entry
    // ends at kMaxSteps and cannot wrap.
    steps->setAction(ui::Action([weak, weakSteps](Object*) {
        auto c = weak.lock();
        auto f = weakSteps.lock();
        if (!c || !f) return;
        const std::string text = f->stringValue();
        char* end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        if (end != text.c_str()) c->setNumberOfSteps(int(std::clamp(n, 0L, long(StepSequencerController::kMaxSteps))));
        f->setStringValue(std::to_string(c->numberOfSteps()));
    }));
    content->addSubview(steps);

    auto mutate = KXButton::initWithFrame(gfx::Rect(330, kBarY, 70, 22));
    mutate->deleteLocalButtonUIObject();
    controller->mutateButton()->addView(mutate->viewLink());
    content->addSubview(mutate);
    // Deletes the track the controller reports as viewed, whereas the contextual menu's item of
    // the same name deletes the track last clicked in the grid.
    auto remove = ui::Button::buttonWithTitle("Delete Track", ui::Action([weak](Object*) {
                                                  if (auto c = weak.lock()) c->deleteTrack(c->viewedTrackTag());
                                              }));
    remove->setFrame(gfx::Rect(404, kBarY, 100, 22));
    content->addSubview(remove);

    plugin->setContentView(content);
    plugin->setDefaultViewSize(frame.size);
    plugin->setMinViewSize(gfx::Size{320, 200});
    return {content};
}
constexpr double kWidth = 284;

// Puts a table inside a scroll view, adds the scroll view to the given parent and returns the
// table itself, since callers still have to set its data source and delegate. Each column is an
// identifier, a title and a width. The identifier "step" is special: that column is read-only,
// while the others can be edited.
Ref<ui::TableView> table(const Ref<ui::View>& in, const gfx::Rect& frame,
                         std::initializer_list<std::tuple<const char*, const char*, double>> columns) {
    auto scroll = ui::ScrollView::initWithFrame(frame);
    scroll->setHasVerticalScroller(true);
    auto t = ui::TableView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height()));
    for (const auto& [id, title, width] : columns) {
        auto c = ui::TableColumn::initWithIdentifier(id);
        c->setTitle(title);
        c->setWidth(width);
        c->setEditable(std::string(id) != "step");
        t->addTableColumn(c);
    }
    scroll->setDocumentView(t);
    in->addSubview(scroll);
    return t;
}

// Detect and its kind pop-up: item controls that do not inspect on a click; Detect acts on the
// main thread.
template <class I>
void detectKinds(const Ref<ui::View>& in, const Ref<I>& inspector, double y) {
    // Both inspectors share this because the template asks only for two fields, detectKindButton
    // and detectButton, and a detectButtonUsed method. The controls are 22 high from y, with
    // Detect starting 4 to the right of the pop-up.
    auto kinds = KXPopUpButton::initWithFrame(gfx::Rect(8, y, 120, 22));
    std::vector<std::string> titles(std::begin(kReceiverDetectKindTitles), std::end(kReceiverDetectKindTitles));
    kinds->addItemsWithTitles(titles);
    kinds->selectItemAtIndex(0, false);
    kinds->setPreventClickInspect(true);
    in->addSubview(kinds);
    inspector->detectKindButton = kinds;
    auto detect = KXButton::initWithFrame(gfx::Rect(132, y, 70, 22));
    detect->setTitle("Detect");
    detect->setTitle2("Detect");
    detect->setTriggerOnMain(true);
    detect->setPreventClickInspect(true);
    detect->setAction(ui::Action::bind(inspector, &I::detectButtonUsed));
    in->addSubview(detect);
    inspector->detectButton = detect;
}

// Makes three tab pages, fills each, and only then puts them in the tab view and hands the pane to
// the inspector. Tables, the steps field and the check boxes are stored on the inspector as they
// are made. An owner of another type gives an empty list.
std::vector<Ref<Object>> buildControllerInspector(const Ref<Object>& owner) {
    using I = StepSequencerControllerInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, 300));
    const gfx::Rect page(0, 0, kWidth - 8, 260);
    auto tracksPage = ui::View::initWithFrame(page), stepsPage = ui::View::initWithFrame(page),
         optionsPage = ui::View::initWithFrame(page);
    inspector->trackTable =
        table(tracksPage, gfx::Rect(4, 34, page.width() - 8, 222),
              {{"nodeName", "Track", 90}, {"trackType", "Type", 50}, {"rows", "Rows", 40}, {"fadeTime", "Fade", 50}});
    inspector->addTrackMenu = ui::PopUpButton::initWithFrame(gfx::Rect(4, 6, 90, 22));
    // The title has tag -1, which leaves 0 free for Number; the action below passes on tags of 0
    // and up.
    for (auto [title, tag] : std::initializer_list<std::pair<const char*, long>>{
             {"Add Track", -1}, {"Number", 0}, {"Index", 1}, {"Boolean", 2}, {"Color", 3}}) {
        inspector->addTrackMenu->addItemWithTitle(title);
        inspector->addTrackMenu->lastItem()->setTag(tag);
    }
    inspector->addTrackMenu->selectItemAtIndex(0);
    WeakRef<ui::PopUpButton> weakAdd = inspector->addTrackMenu;
    WeakRef<I> weak = inspector;
    inspector->addTrackMenu->setAction(ui::Action([weak, weakAdd](Object* sender) {
        auto i = weak.lock();
        auto b = weakAdd.lock();
        // The handler runs before the menu goes back to item 0, so the chosen item is still the
        // selected one while it works.
        if (i && b && b->selectedItem() && b->selectedItem()->tag() >= 0) i->addTrackMenuUsed(sender);
        if (b) b->selectItemAtIndex(0);
    }));
    tracksPage->addSubview(inspector->addTrackMenu);
    double x = 98;
    for (auto [title, h] : std::initializer_list<std::pair<const char*, void (I::*)(Object*)>>{
             {"Duplicate", &I::duplicateSelectedTracks}, {"-", &I::deleteSelectedTracks}}) {
        auto b = ui::Button::buttonWithTitle(title, ui::Action::bind(inspector, h));
        // A one-character title gets 28, a longer one 80, and x moves on by the width plus 4:
        // Duplicate covers 98 to 178 and "-" starts at 182.
        const double w = std::string(title).size() > 1 ? 80 : 28;
        b->setFrame(gfx::Rect(x, 6, w, 22));
        tracksPage->addSubview(b);
        x += w + 4;
    }
    inspector->numberOfStepsField = ui::TextField::initWithFrame(gfx::Rect(210, 6, 56, 22));
    inspector->numberOfStepsField->setEditable(true);
    inspector->numberOfStepsField->setAction(ui::Action::bind(inspector, &I::numberOfStepsFieldUsed));
    stepsPage->addSubview(inspector->numberOfStepsField);
    detectKinds(stepsPage, inspector, 6);
    inspector->stepTable = table(stepsPage, gfx::Rect(4, 34, page.width() - 8, 222),
                                 {{"step", "Step", 40}, {"path", "Jump Receiver", 150}, {"enabled", "On", 30}});
    inspector->stepSourceColumn = ReceiverSourceColumn::make(
        inspector->stepTable,
        [weak](long row) -> Ref<KXNodeReceiver> {
            auto i = weak.lock();
            auto c = i ? i->inspectedController() : nullptr;
            // Receivers are fetched anew for each row asked about, so the column follows whichever
            // controller is inspected. With no controller the list is empty, and the size check
            // then gives no receiver.
            const auto receivers = c ? c->stepReceivers() : std::vector<Ref<BoolNodeReceiver>>{};
            return row >= 0 && size_t(row) < receivers.size() ? receivers[size_t(row)] : nullptr;
        },
        {"path", true, "-[StepSequencerCIStepsController oscNodeChosen:]"});
    inspector->stepSourceColumn->setChoiceHandler([weak] {
        if (auto i = weak.lock()) i->setTablesNeedRefresh();
    });
    auto check = [&](const char* title, double y, void (I::*fn)(Object*)) {
        auto b = ui::Button::checkboxWithTitle(title, ui::Action::bind(inspector, fn));
        b->setFrame(gfx::Rect(8, y, 240, 20));
        optionsPage->addSubview(b);
        return b;
    };
    inspector->publishRGBAButton = check("Publish Color Tracks as R, G, B, A", 230, &I::publishButtonUsed);
    inspector->publishHSVAButton = check("Publish Color Tracks as H, S, V, A", 206, &I::publishButtonUsed);
    inspector->drawModeButton = check("Draw Mode: Keep The First Step", 170, &I::drawModeButtonUsed);
    inspector->drawValueLabelsButton = check("Draw Value Labels", 146, &I::drawValueModeButtonUsed);
    // The inspector answers for both tables, so its callbacks have to tell them apart. trackTable
    // and stepTable are set before this point, so both are known when the first question comes.
    for (const auto& t : {inspector->trackTable, inspector->stepTable}) {
        t->setDataSource(inspector);
        t->setDelegate(inspector);
    }
    inspector->tabView = KXNSTabView::initWithFrame(
        gfx::Rect(4, 4, kWidth - 8, 292), {KXNSTabViewItem::initWithIdentifier("tracks", "Tracks", tracksPage),
                                           KXNSTabViewItem::initWithIdentifier("steps", "Steps", stepsPage),
                                           KXNSTabViewItem::initWithIdentifier("options", "Options", optionsPage)});
    inspector->tabView->setPreventClickInspect(true);
    inspector->tabView->setAction(ui::Action([weak](Object*) {
        if (auto i = weak.lock()) i->tabViewElementChanged();
    }));
    pane->addSubview(inspector->tabView);
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    inspector->setUIItemDescription(inspector->uiItemDescription());
    return {pane};
}

// Builds a single pane without tabs: the publish box on top, the step table in the middle and the
// detect controls at the bottom.
std::vector<Ref<Object>> buildTrackInspector(const Ref<Object>& owner) {
    using I = StepSequencerTrackInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, 240));
    detectKinds(pane, inspector, 6);
    inspector->publishNormalizedButton = ui::Button::checkboxWithTitle(
        "Publish Normalized", ui::Action::bind(inspector, &I::publishNormalizedButtonUsed));
    inspector->publishNormalizedButton->setFrame(gfx::Rect(8, 214, 200, 20));
    pane->addSubview(inspector->publishNormalizedButton);
    inspector->stepTable = table(pane, gfx::Rect(4, 34, kWidth - 8, 176),
                                 {{"step", "Step", 40}, {"path", "Value Receiver", 150}, {"enabled", "On", 30}});
    inspector->stepTable->setDataSource(inspector);
    inspector->stepTable->setDelegate(inspector);
    WeakRef<I> weak = inspector;
    inspector->stepSourceColumn =
        ReceiverSourceColumn::make(inspector->stepTable,
                                   [weak](long row) -> Ref<KXNodeReceiver> {
                                       // The chain is followed afresh for each row, from inspector
                                       // to track to step to receiver, and a link that is gone
                                       // ends it as null, meaning no receiver.
                                       auto i = weak.lock();
                                       auto t = i ? i->inspectedTrack() : nullptr;
                                       auto step = t ? t->steps()->lockObjectAtIndex(row) : nullptr;
                                       return step ? step->valueReceiver() : nullptr;
                                   },
                                   {"path", false, "-[StepSequencerTIColReceiversController oscNodeChosen:]"});
    inspector->stepSourceColumn->setChoiceHandler([weak] {
        if (auto i = weak.lock()) i->setTablesNeedRefresh();
    });
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    inspector->setUIItemDescription(inspector->uiItemDescription());
    return {pane};
}
}  // namespace

// Ties each class to its builder. The builders check the owner's type themselves, so a mismatch
// yields no views.
JEXO_REGISTER_INTERFACE(StepSequencer, buildPanel)
JEXO_REGISTER_INTERFACE(StepSequencerControllerInspector, buildControllerInspector)
JEXO_REGISTER_INTERFACE(StepSequencerTrackInspector, buildTrackInspector)
