// The media bin's window content, a split view: in the pages pane at the left the search field,
// the pages list and its bar; in the grid pane the bin's local preset strip on top, the clip
// grid in a scroll view filling the rest, under it the pages pop-up beside the manual trigger
// button (shown in the button quantisation modes), under those the item pop-ups of the target
// layer, quantisation and the similarity controls, and at the bottom the play buttons and the
// grid's filter.

#include <type_traits>

#include "app/foundation/controls/RowDropTableView.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// An item control showing one of the grid's models.
template <class Control, class Model>
Ref<Control> itemControl(const Ref<Model>& model, const gfx::Rect& frame) {
    Ref<Control> control = Control::initWithFrame(frame);
    if constexpr (std::is_same_v<Control, KXPopUpButton>)
        control->deleteLocalPopUpButtonUIObject();
    else
        control->deleteLocalButtonUIObject();
    model->addView(control->viewLink());
    return control;
}
}  // namespace

JEXO_REGISTER_INTERFACE(MediaBrowser, [](const Ref<Object>& owner) -> std::vector<Ref<Object>> {
    auto bin = std::dynamic_pointer_cast<MediaBrowser>(owner);
    if (!bin) return {};
    // Wide enough for the grid pane's pop-ups and buttons with the pages pane at its widest.
    const gfx::Rect frame(0, 0, 560, 324);
    constexpr double kListWidth = 100;
    constexpr double kBarHeight = 18;
    Ref<KXNSSplitView> content = KXNSSplitView::initWithFrame(frame);
    content->setVertical(true);
    content->setDividerThickness(KXNSSplitView::kDividerThickness);
    Ref<ui::View> pagesPane = ui::View::initWithFrame(gfx::Rect(0, 0, kListWidth, frame.height()));
    const double binWidth = frame.width() - kListWidth - KXNSSplitView::kDividerThickness;
    Ref<ui::View> binPane = ui::View::initWithFrame(gfx::Rect(0, 0, binWidth, frame.height()));
    // The pages list at the left, its plus and minus bar under it.
    constexpr double kFieldHeight = 22;
    Ref<ui::ScrollView> listScroll =
        ui::ScrollView::initWithFrame(gfx::Rect(0, kBarHeight, kListWidth, frame.height() - kBarHeight - kFieldHeight));
    listScroll->setHasVerticalScroller(true);
    listScroll->setAutoresizingMask(ui::kViewHeightSizable);
    Ref<RowDropTableView> table = RowDropTableView::initWithFrame(gfx::Rect(0, 0, kListWidth, 100));
    Ref<ui::TableColumn> name = ui::TableColumn::initWithIdentifier(MediaBrowserPagesController::kNameColumn);
    name->setTitle("Pages");
    name->setWidth(kListWidth - 4);
    name->setEditable(true);
    table->addTableColumn(name);
    listScroll->setDocumentView(table);
    listScroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    pagesPane->addSubview(listScroll);
    Ref<BottomBarPlusMinus> bar = BottomBarPlusMinus::initWithFrame(gfx::Rect(0, 0, kListWidth, kBarHeight));
    bar->setAutoresizingMask(ui::kViewWidthSizable);
    pagesPane->addSubview(bar);
    // The search field over the list, its kind menu behind the glass at its left.
    constexpr double kGlassWidth = 22;
    Ref<ui::Button> glass = ui::Button::buttonWithTitle("\u25BE");
    glass->setFrame(gfx::Rect(0, frame.height() - kFieldHeight, kGlassWidth, kFieldHeight));
    glass->setAutoresizingMask(ui::kViewMinYMargin);
    pagesPane->addSubview(glass);
    Ref<ui::TextField> field = ui::TextField::initWithFrame(
        gfx::Rect(kGlassWidth, frame.height() - kFieldHeight, kListWidth - kGlassWidth, kFieldHeight));
    field->setPlaceholderString("Search");
    field->setAutoresizingMask(ui::kViewMinYMargin | ui::kViewWidthSizable);
    pagesPane->addSubview(field);
    // Under the grid: the play buttons and the grid's filter.
    constexpr double kButtonsHeight = 24;
    Ref<ui::View> buttons = ui::View::initWithFrame(gfx::Rect(0, 0, binWidth, kButtonsHeight));
    buttons->setAutoresizingMask(ui::kViewWidthSizable);
    binPane->addSubview(buttons);
    Ref<ui::View> popUps = ui::View::initWithFrame(gfx::Rect(0, kButtonsHeight, binWidth, kButtonsHeight));
    popUps->setAutoresizingMask(ui::kViewWidthSizable);
    binPane->addSubview(popUps);
    Ref<ui::View> pagesRow = ui::View::initWithFrame(gfx::Rect(0, 2 * kButtonsHeight, binWidth, kButtonsHeight));
    pagesRow->setAutoresizingMask(ui::kViewWidthSizable);
    binPane->addSubview(pagesRow);
    // The local preset strip on top.
    constexpr double kPresetsHeight = 20;
    Ref<LocalPresetControl> presets =
        LocalPresetControl::initWithFrame(gfx::Rect(0, frame.height() - kPresetsHeight, binWidth, kPresetsHeight));
    presets->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    binPane->addSubview(presets);
    bin->setLocalPresetControl(presets);
    // The clip grid fills the rest.
    Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(
        gfx::Rect(0, 3 * kButtonsHeight, binWidth, frame.height() - 3 * kButtonsHeight - kPresetsHeight));
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    Ref<MediaBrowserTriggerView> grid =
        MediaBrowserTriggerView::initWithFrame(gfx::Rect(0, 0, binWidth - 15, frame.height()));
    grid->setAutoresizingMask(ui::kViewWidthSizable);
    scroll->setDocumentView(grid);
    binPane->addSubview(scroll);
    content->addSubview(pagesPane);
    content->addSubview(binPane);
    content->setPositionOfDividerAtIndex(kListWidth, 0);
    bin->setSplitView(content, pagesPane, binPane);
    WeakRef<MediaBrowserTriggerView> weakGrid = grid;
    // The four pop-ups fill the bin's width with the pages pane at its widest; the pages pop-up
    // heads the row above them.
    double px = 2;
    for (auto [which, model, width] : {std::tuple{MediaBrowser::kLayerPopUp, grid->layerPopUpButton(), 100.0},
                                       {MediaBrowser::kQuantizationPopUp, grid->quantizationPopUpButton(), 110.0},
                                       {MediaBrowser::kMetadataLayerPopUp, grid->metadataLayerPopUpButton(), 86.0},
                                       {MediaBrowser::kMetadataModePopUp, grid->metadataModePopUpButton(), 86.0}}) {
        Ref<KXPopUpButton> p = itemControl<KXPopUpButton>(model, gfx::Rect(px, 1, width, kButtonsHeight - 2));
        popUps->addSubview(p);
        bin->setWindowPopUp(which, p);
        px += width + 2;
    }
    constexpr double kPagesWidth = 100;
    Ref<KXPopUpButton> pagesPopUp =
        itemControl<KXPopUpButton>(grid->pagesPopUpButton(), gfx::Rect(2, 1, kPagesWidth, kButtonsHeight - 2));
    pagesRow->addSubview(pagesPopUp);
    bin->setWindowPopUp(MediaBrowser::kPagesPopUp, pagesPopUp);
    // The manual trigger button beside it, shown in the button quantisation modes.
    Ref<MBTriggerButton> trigger = grid->quantizedTriggerButton();
    Ref<KXButton> triggerButton = itemControl<KXButton>(trigger, gfx::Rect(kPagesWidth + 6, 1, 60, kButtonsHeight - 2));
    triggerButton->setHidden(trigger->hidden());
    WeakRef<KXButton> weakTrigger = triggerButton;
    trigger->setHiddenHandler([weakTrigger](bool hidden) {
        dispatch::asyncMainOrNow([weakTrigger, hidden] {
            if (Ref<KXButton> b = weakTrigger.lock()) b->setHidden(hidden);
        });
    });
    pagesRow->addSubview(triggerButton);
    bin->setWindowTriggerButton(triggerButton);
    double x = 2;
    // The play buttons show the grid's button items: a click inspects and presses one, a right
    // click binds its receiver to a node.
    for (const Ref<ButtonUIObject>& model : {grid->playPrevButton(), grid->playNextButton(), grid->playRandButton(),
                                             grid->sortButton(), grid->playRandomByMetadataButton()}) {
        Ref<ButtonUIObjectControl> b =
            ButtonUIObjectControl::initWithFrame(gfx::Rect(x, 1, 50, kButtonsHeight - 2), model);
        buttons->addSubview(b);
        x += 52;
    }
    Ref<ui::TextField> filter = ui::TextField::initWithFrame(gfx::Rect(x + 4, 1, 120, kButtonsHeight - 2));
    filter->setPlaceholderString("Filter");
    filter->setAction(ui::Action([weakGrid](Object* sender) {
        auto* f = dynamic_cast<ui::TextField*>(sender);
        if (Ref<MediaBrowserTriggerView> g = weakGrid.lock(); g && f) g->searchFieldUsed(f->stringValue());
    }));
    buttons->addSubview(filter);
    bin->setFilterField(filter);
    bin->setContentView(content);
    bin->setTriggerView(grid);
    Ref<MediaBrowserPagesController> pages = MediaBrowserPagesController::make(table, grid);
    bar->setDelegate(pages);
    bin->setPagesController(pages);
    Ref<MediaBrowserSearchController> search = MediaBrowserSearchController::make(pages);
    bin->setSearchController(search, field);
    WeakRef<MediaBrowserSearchController> weakSearch = search;
    WeakRef<ui::Button> weakGlass = glass;
    glass->setAction(ui::Action([weakSearch, weakGlass](Object*) {
        Ref<MediaBrowserSearchController> s = weakSearch.lock();
        Ref<ui::Button> b = weakGlass.lock();
        if (s && b) s->searchFieldMenu()->popUpMenuPositioningItem(nullptr, {0, b->bounds().height()}, b.get());
    }));
    bin->setSearchKindButton(glass);
    field->setAction(ui::Action([weakSearch](Object* sender) {
        auto* f = dynamic_cast<ui::TextField*>(sender);
        if (Ref<MediaBrowserSearchController> s = weakSearch.lock(); s && f) s->searchFieldUsed(f->stringValue());
    }));
    return {content};
})
