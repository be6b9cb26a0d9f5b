#include "app/render/controllers/CompositeeControllerView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>

#include "app/assets/AssetMgrCompModes.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"

namespace {
constexpr double kLabelWidth = 84;

bool on(const ui::Button& b) { return b.state() == ui::ControlState::On; }
ui::ControlState state(bool flag) { return flag ? ui::ControlState::On : ui::ControlState::Off; }

std::optional<double> number(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

Ref<CompositeeControllerView> CompositeeControllerView::initWithController(
    const Ref<CompositeeController>& controller) {
    if (!controller) return nullptr;
    Ref<CompositeeControllerView> view = makeObject<CompositeeControllerView>();
    view->controller_ = controller;
    view->build();
    view->buildElementControls();
    // The handler runs on the changing thread and never holds the view there: the view ends on
    // the main thread. One refresh is queued for any number of changes posted before it runs.
    WeakRef<CompositeeControllerView> weak = view;
    auto queued = std::make_shared<std::atomic<bool>>(false);
    auto queueRefresh = [weak, queued](const Notification&) {
        if (queued->exchange(true)) return;
        dispatch::main()->async([weak, queued] {
            *queued = false;
            if (Ref<CompositeeControllerView> v = weak.lock()) v->refresh();
        });
    };
    view->changedToken_ = NotificationCenter::defaultCenter().addObserver(kCompositeeControllerChangedNotification,
                                                                          controller, queueRefresh);
    view->refresh();
    return view;
}

void CompositeeControllerView::build() {
    WeakRef<CompositeeControllerView> weak = selfRef<CompositeeControllerView>();
    // An action on the view and its controller while both live.
    auto act = [weak](void (*fn)(CompositeeControllerView&, CompositeeController&)) {
        return ui::Action([weak, fn](Object*) {
            Ref<CompositeeControllerView> v = weak.lock();
            Ref<CompositeeController> c = v ? v->controller() : nullptr;
            if (c) fn(*v, *c);
        });
    };
    // The pages: rows from the top of the current page; each has a label on the left unless it
    // has no title.
    Ref<ui::View> page;
    int row = 0;
    // A tab view gives its pages its whole content area: they are made that size, so their rows
    // start at the top.
    auto newPage = [&](double width, double height) {
        page = ui::View::initWithFrame(gfx::Rect(0, 0, width, height));
        row = 0;
        return page;
    };
    auto nextRow = [&](const char* title) {
        const double y = page->frame().height() - 4 - kRow * (++row);
        if (title) {
            Ref<ui::TextField> label = ui::TextField::labelWithString(title);
            label->setFrame(gfx::Rect(4, y + 2, kLabelWidth, 20));
            page->addSubview(label);
        }
        return y;
    };
    auto controlFrame = [&](const char* title) {
        const double y = nextRow(title);
        return gfx::Rect(kLabelWidth + 8, y, page->frame().width() - kLabelWidth - 12, 24);
    };
    // A slider is the control of its model.
    auto slider = [&](const char* title, const Ref<SliderUIObject>& model) {
        Ref<SliderUIObjectControl> s = SliderUIObjectControl::make(controlFrame(title));
        if (model) model->addView(s->viewLink());
        page->addSubview(s);
        return s;
    };
    // The pop-ups of models show the controller's models, which fire its actions.
    auto modelPopUp = [&](const char* title, const Ref<PopUpButtonUIObject>& model) {
        Ref<PopUpButtonUIObjectControl> p = PopUpButtonUIObjectControl::initWithFrame(controlFrame(title));
        p->showModel(model);
        page->addSubview(p);
        return p;
    };
    const Ref<CompositeeController> owner = controller();
    const double pageWidth = kWidth - 6, innerWidth = pageWidth - 6;
    const double pageHeight = kTabsHeight - kTabStrip - 3, innerHeight = pageHeight - kTabStrip - 3;

    // Composition: opacity, visibility and the composition mode.
    Ref<ui::View> compositionPage = newPage(pageWidth, pageHeight);
    alphaSlider_ = slider("Opacity", owner->alphaSlider());
    const double y = nextRow(nullptr);
    // The visibility toggle is the controller's button model itself.
    hideButton_ = ButtonUIObjectControl::initWithFrame(gfx::Rect(4, y, 80, 24), owner ? owner->hideButton() : nullptr);
    hideButton_->setTitle("Visible");
    hideButton_->setTitle2("Visible");
    page->addSubview(hideButton_);
    useQuadButton_ = ui::Button::checkboxWithTitle(
        "Use Quad",
        act([](CompositeeControllerView& v, CompositeeController& c) { c.setUseQuad(on(*v.useQuadButton_)); }));
    useQuadButton_->setFrame(gfx::Rect(88, y, 96, 24));
    page->addSubview(useQuadButton_);
    // The pop-up shows the controller's model: its menu of submenus, receivers and presets.
    compModePopUpButton_ = modelPopUp("Comp Mode", owner->compModePopUpButton());

    // Crop: normalised x, y, width, height.
    Ref<ui::View> cropPage = newPage(pageWidth, pageHeight);
    const double cropY = nextRow("Crop");
    const double fieldWidth = (pageWidth - kLabelWidth - 12 - 3 * 4) / 4;
    for (int i = 0; i < 4; ++i) {
        cropFields_[i] =
            ui::TextField::initWithFrame(gfx::Rect(kLabelWidth + 8 + i * (fieldWidth + 4), cropY + 2, fieldWidth, 20));
        cropFields_[i]->setSendsActionOnEndEditing(true);
        cropFields_[i]->setAction(act([](CompositeeControllerView& v, CompositeeController&) { v.cropFieldUsed(); }));
        page->addSubview(cropFields_[i]);
    }
    buildCropElementBox(*cropPage, cropY);

    // Size and position, as a rectangle (modes and sliders) or as a corner-pin quad.
    Ref<ui::View> rectPage = newPage(innerWidth, innerHeight);
    posModePopUpButton_ = modelPopUp("Position", owner->posModePopUpButton());
    sizeModePopUpButton_ = modelPopUp("Size", owner->sizeModePopUpButton());
    // The ranges of the position sliders follow their models.
    xPosSlider_ = slider("X", owner->xPosSlider());
    yPosSlider_ = slider("Y", owner->yPosSlider());
    widthSlider_ = slider("Width", owner->widthSlider());
    heightSlider_ = slider("Height", owner->heightSlider());
    Ref<ui::View> quadPage = newPage(innerWidth, innerHeight);
    quadEditorButton_ = ui::Button::buttonWithTitle(
        "Edit Quad...", act([](CompositeeControllerView&, CompositeeController& c) { c.showQuadEditor(); }));
    quadEditorButton_->setFrame(gfx::Rect(4, nextRow(nullptr), 120, 24));
    page->addSubview(quadEditorButton_);

    // The tab views: the page and the style chosen go to the controller.
    sizeQuadTabView_ = KXNSTabView::initWithFrame(gfx::Rect(0, 0, pageWidth, pageHeight),
                                                  {KXNSTabViewItem::initWithIdentifier("rect", "Rectangle", rectPage),
                                                   KXNSTabViewItem::initWithIdentifier("quad", "Quad", quadPage)});
    sizeQuadTabView_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        if (!v.refreshing_) c.tabViewElementChanged(v.sizeQuadTabView_->selectedTabViewIndex());
    }));
    Ref<ui::View> sizePosPage = ui::View::initWithFrame(gfx::Rect(0, 0, pageWidth, pageHeight));
    sizePosPage->addSubview(sizeQuadTabView_);
    compCropSizePosTabView_ =
        KXNSTabView::initWithFrame(gfx::Rect(0, kPresetsHeight + kPanelHeight, kWidth, kTabsHeight),
                                   {KXNSTabViewItem::initWithIdentifier("comp", "Composition", compositionPage),
                                    KXNSTabViewItem::initWithIdentifier("crop", "Crop", cropPage),
                                    KXNSTabViewItem::initWithIdentifier("sizePos", "Size & Position", sizePosPage)});
    compCropSizePosTabView_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        if (!v.refreshing_) c.setCompCropSizePosTab(v.compCropSizePosTabView_->selectedTabViewIndex());
    }));
    addSubview(compCropSizePosTabView_);
    buildParameterArea();
}

void CompositeeControllerView::cropFieldUsed() {
    Ref<CompositeeController> c = controller();
    if (!c) return;
    std::optional<double> v[4];
    for (int i = 0; i < 4; ++i) v[i] = number(cropFields_[i]->stringValue());
    const gfx::Rect before = c->compositee()->cropRect();
    if (v[0] && v[1] && v[2] && v[3]) cropTyped({*v[0], *v[1], *v[2], *v[3]});
    if (c->compositee()->cropRect() == before) refresh();
}

void CompositeeControllerView::refresh() {
    Ref<CompositeeController> c = controller();
    if (!c) return;
    // Selecting what the controller has tells it nothing.
    refreshing_ = true;
    if (compCropSizePosTabView_->selectedTabViewIndex() != c->compCropSizePosTab())
        compCropSizePosTabView_->selectTabViewItemAtIndex(long(c->compCropSizePosTab()));
    if (sizeQuadTabView_->selectedTabViewIndex() != c->sizeQuadTab())
        sizeQuadTabView_->selectTabViewItemAtIndex(long(c->sizeQuadTab()));
    refreshing_ = false;
    const Ref<Compositee>& comp = c->compositee();
    showParameterPanel(c->parameterPanel());
    useQuadButton_->setState(state(comp->glQuadFlag()));

    const gfx::Rect crop = comp->cropRect();
    const double values[4] = {crop.x(), crop.y(), crop.width(), crop.height()};
    for (int i = 0; i < 4; ++i)
        if (!cropFields_[i]->isEditing()) cropFields_[i]->setStringValue(numberText(values[i]));
    refreshElementControls();
}
