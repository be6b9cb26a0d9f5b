// The interfaces of a layer's tabs: each builds the tab's content view and connects its
// outlets and actions.

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/effects/views/VidFXScrollView.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/panels/CompositeeTab.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/render/panels/LayerGroupTab.h"
#include "app/render/panels/LayerSrcTab.h"
#include "app/render/services/RenderSettings.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace {
// The content width, the height of one row and the room for a row's label, in points. Rows count
// down from the top while y grows upward.
constexpr double kWidth = 320, kRow = 28, kLabelWidth = 84;

// A labelled field on row `row` from the top of a content view `height` high; its action runs
// fn on the tab while the tab lives.
template <class Tab>
Ref<ui::TextField> field(const Ref<ui::View>& content, double height, int row, const char* title, const Ref<Tab>& tab,
                         void (Tab::*fn)()) {
    // With a height of 112, row 0 gets y = 112 - 4 - 28 = 80 and row 2 gets 112 - 4 - 84 = 24.
    const double y = height - 4 - kRow * (row + 1);
    Ref<ui::TextField> label = ui::TextField::labelWithString(title);
    label->setFrame(gfx::Rect(4, y + 2, kLabelWidth, 20));
    // The margin below is the flexible one, so a row keeps its distance from the top when the
    // content grows.
    label->setAutoresizingMask(ui::kViewMinYMargin);
    content->addSubview(label);
    Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(kLabelWidth + 8, y, 96, 24));
    f->setAutoresizingMask(ui::kViewMinYMargin);
    // The tab keeps the field and the field keeps its action, so a strong reference to the tab in
    // the action would form a cycle that holds them all alive.
    WeakRef<Tab> weak = tab;
    f->setAction(ui::Action([weak, fn](Object*) {
        if (Ref<Tab> t = weak.lock()) (t.get()->*fn)();
    }));
    content->addSubview(f);
    return f;
}

// The content of a tab `rows` rows high (and `below` points more under them) whose first two
// rows are its render size fields.
template <class Tab>
Ref<ui::View> sizeTabContent(const Ref<Tab>& tab, int rows, void (Tab::*used)(), double below = 0) {
    const double height = rows * kRow + below;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, height));
    tab->sizeFields.width = field(content, height, 0, "Width", tab, used);
    tab->sizeFields.height = field(content, height, 1, "Height", tab, used);
    // Callers go on adding their own rows to this same view after the tab has it as its content.
    tab->setContentView(content);
    return content;
}

std::vector<Ref<Object>> buildSrcTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<LayerSrcTab>(owner);
    // The builders take a plain Object, so an owner of another class is turned away here with an
    // empty list and nothing built.
    if (!tab) return {};
    // The source's own controls (a file player's sources menu and panel) under the fields.
    Ref<LayerSrcController> src = tab->controller();
    // The controls are those of the file player there is at build time. Without one the extra
    // height is 0 and the tab is just its rows.
    Ref<LayerFrameSource> source = src ? src->filePlayer() : nullptr;
    Ref<ui::View> controls = source ? source->uiView(kWidth) : nullptr;
    Ref<ui::View> content =
        sizeTabContent(tab, 4, &LayerSrcTab::sizeFieldUsed, controls ? controls->frame().height() : 0);
    // The content is four rows high though three are filled. With controls 60 high it measures
    // 172, and this field's bottom lies at 172 - 4 - 84 = 84, which leaves 24 points above the
    // controls.
    tab->fpsField = field(content, content->frame().height(), 2, "FPS", tab, &LayerSrcTab::fpsFieldUsed);
    // Grown taller than its rows (a taller pane), the tab keeps its rows at the top.
    if (controls) {
        controls->setFrameOrigin({0, 0});
        controls->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
        content->addSubview(controls);
    }
    return {content};
}

std::vector<Ref<Object>> buildFXTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<LayerFXTab>(owner);
    if (!tab) return {};
    // The tab is laid out downward from 300: the effect list at 272 to 296, the library row at 244
    // to 268, the presets at 220 to 240, and the chain from 216 down to 0. Only the chain grows
    // with the height; the others keep to the top. A new row has to move the offsets of those
    // below it.
    const double height = 300;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, height));
    Ref<ui::PopUpButton> list = ui::PopUpButton::initWithFrame(gfx::Rect(4, height - 28, kWidth - 8, 24));
    list->addItemWithTitle("Add Effect");
    // The menu may show display names, so the filter names are kept here in the order they are
    // added. "Add Effect" goes in first, which puts the first name one place after it.
    tab->effectListNames = LayerFXTab::listedEffectNames();
    for (const std::string& name : tab->effectListNames) {
        // A filter without a display name, or with an empty or non-string one, is listed under its
        // filter name.
        const Value display = CIFilter::classAttributesForName(name)[kCIAttributeFilterDisplayName];
        list->addItemWithTitle(display.isString() && !display.toString().empty() ? display.toString() : name);
    }
    list->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    WeakRef<LayerFXTab> weak = tab;
    list->setAction(ui::Action([weak](Object*) {
        if (Ref<LayerFXTab> t = weak.lock()) t->effectListUsed();
    }));
    content->addSubview(list);
    tab->effectListPopUpButton = list;
    // Without a controller the tab still gets its effect list, but no library row, presets or
    // chain.
    if (Ref<LayerFXController> fx = tab->controller()) {
        // The library row: its effects and chains by category, Save and Assets.
        const double row = height - 56, button = 60;
        tab->assetPopUpControl =
            PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(4, row, kWidth - 16 - 2 * button, 24));
        tab->assetPopUpControl->showModel(fx->assetPopUpButton());
        tab->assetPopUpControl->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
        content->addSubview(tab->assetPopUpControl);
        // The pop-up is 320 - 16 - 120 = 184 wide and ends at 188. The buttons start at 192 and
        // 192 + 64 = 256, and the second ends at 316, 4 points short of the edge.
        double x = kWidth - 8 - 2 * button;
        // Each slot is the address of one of the tab's own fields, so the loop body both makes the
        // control and stores it in the tab.
        for (auto [slot, model, title] : {std::tuple{&tab->saveAssetControl, fx->saveAssetButton(), "Save"},
                                          std::tuple{&tab->showAssetsControl, fx->showAssetsButton(), "Assets"}}) {
            *slot = ButtonUIObjectControl::initWithFrame(gfx::Rect(x, row, button, 24), model);
            (*slot)->setTitle(title);
            (*slot)->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMinYMargin);
            content->addSubview(*slot);
            x += button + 4;
        }
        // The chain's local presets, below the library row.
        if (Ref<LocalPresetUIObject> presets = fx->localPresetItem()) {
            tab->presetStrip =
                LocalPresetUIObjectControl::initWithFrame(gfx::Rect(4, height - 80, kWidth - 8, 20), presets);
            tab->presetStrip->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
            content->addSubview(tab->presetStrip);
        }
        Ref<VidFXScrollView> chainView = fx->scrollView();
        if (chainView) {
            // The controller hands out this view with whatever frame it has, so it is fitted to
            // the space under the presets before it goes in.
            chainView->setFrame(gfx::Rect(0, 0, kWidth, height - 84));
            chainView->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
            content->addSubview(chainView);
            tab->chainScrollView = chainView;
        }
    }
    tab->setContentView(content);
    return {content};
}

std::vector<Ref<Object>> buildCompositeeTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<CompositeeTab>(owner);
    Ref<CompositeeController> controller = tab ? tab->controller() : nullptr;
    Ref<CompositeeControllerView> view = controller ? controller->tabView() : nullptr;
    // A missing tab, controller or view all end here, before anything is set on the tab.
    if (!view) return {};
    // The content takes the view's own size instead of kWidth, and from then on the view fills it
    // in both directions.
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(gfx::Point{0, 0}, view->frame().size));
    view->setFrameOrigin({0, 0});
    view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    content->addSubview(view);
    tab->setControllerView(view);
    tab->setContentView(content);
    return {content};
}

// A button control of a controller's model, clicks not inspecting it.
Ref<ButtonUIObjectControl> buttonControl(const Ref<ui::View>& content, const gfx::Rect& frame,
                                         const Ref<ButtonUIObject>& model, const char* title) {
    Ref<ButtonUIObjectControl> b = ButtonUIObjectControl::initWithFrame(frame, model);
    b->setTitle(title);
    b->setTitle2(title);
    b->setPreventClickInspect(true);
    b->setAutoresizingMask(ui::kViewMinYMargin);
    content->addSubview(b);
    return b;
}

std::vector<Ref<Object>> buildGroupTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<LayerGroupTab>(owner);
    if (!tab) return {};
    Ref<LayerGroupController> group = tab->controller();
    // The editor view below the rows: the size fields, the rate and handles rows of the
    // canvas, and the zoom row.
    constexpr double kEditorHeight = 200;
    const bool canvas = tab->isCanvasTab();
    // On the canvas rows 0 and 1 are the size, 2 the rate, 3 the handles and 4 the zoom, 340
    // points with the editor; on a layer row 2 is the zoom, 284 points in all. The zoom row's
    // bottom is at 196 either way (340 - 4 - 140, or 284 - 4 - 84), just over the scroll view's
    // top at 192.
    const int rows = canvas ? 5 : 3;
    Ref<ui::View> content = sizeTabContent(tab, rows, &LayerGroupTab::sizeFieldUsed, kEditorHeight);
    const double height = content->frame().height();
    // This must match the formula in field(), or the buttons would not line up with the labelled
    // rows.
    auto rowY = [&](int row) { return height - 4 - kRow * (row + 1); };
    // The canvas's tab sets its render rate unless the displays drive the render.
    if (canvas && !RenderSettings::displayDrivenRenderer()) {
        tab->rateField = field(content, height, 2, "FPS", tab, &LayerGroupTab::rateFieldUsed);
        // Called once the rate field is in place, so that the refresh finds it.
        tab->refreshFromModel();
    }
    // Without a controller the tab keeps its fields but has no handles, zoom or editor.
    if (!group) return {content};
    // The canvas starts at row 3 even when the rate field was left out, so row 2 then stays empty.
    int row = canvas ? 3 : 2;
    if (canvas) {
        tab->showHandlesLabel = ui::TextField::labelWithString("Output Handles");
        // Wider than the other rows' labels where its text needs it, the switch beside it.
        const double labelWidth = std::max(kLabelWidth, std::ceil(tab->showHandlesLabel->fittingSize().width));
        tab->showHandlesLabel->setFrame(gfx::Rect(4, rowY(row) + 2, labelWidth, 20));
        tab->showHandlesLabel->setAutoresizingMask(ui::kViewMinYMargin);
        content->addSubview(tab->showHandlesLabel);
        // A text 70 wide keeps the label at 84 and the switch at 92, in line with the fields; one
        // 90.3 wide makes the label 91 and moves the switch to 99.
        tab->showHandlesToggle = buttonControl(content, gfx::Rect(labelWidth + 8, rowY(row), 96, 24),
                                               group->showHandlesToggle(), "Show Handles");
        ++row;
    }
    tab->zoomInButton = buttonControl(content, gfx::Rect(4, rowY(row), 80, 24), group->zoomInButton(), "Zoom In");
    tab->zoomOutButton = buttonControl(content, gfx::Rect(88, rowY(row), 80, 24), group->zoomOutButton(), "Zoom Out");
    if (Ref<ui::View> editor = group->sublayerSpriteView()) {
        Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, kWidth, kEditorHeight - 8));
        scroll->setHasHorizontalScroller(true);
        scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
        // Read after the scroller is turned on, since a scroller can take room from the visible
        // part. The editor starts out exactly that large.
        const gfx::Size clip = scroll->contentSize();
        editor->setFrame(gfx::Rect(0, 0, clip.width, clip.height));
        scroll->setDocumentView(editor);
        content->addSubview(scroll);
        tab->sublayerSpriteView = editor;
    }
    return {content};
}
}  // namespace

// Ties each tab class to its builder. A builder must keep the shared signature: the owner comes in
// as an Object and the views built go out in a list.
JEXO_REGISTER_INTERFACE(LayerSrcTab, buildSrcTab)
JEXO_REGISTER_INTERFACE(LayerFXTab, buildFXTab)
JEXO_REGISTER_INTERFACE(CompositeeTab, buildCompositeeTab)
JEXO_REGISTER_INTERFACE(LayerGroupTab, buildGroupTab)
