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
    // The composition-mode menu is refilled.
    view->compModeListToken_ =
        NotificationCenter::defaultCenter().addObserver(kCompModeListChangedNotification, nullptr, queueRefresh);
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
    auto popUp = [&](const char* title, const std::vector<std::string>& items) {
        Ref<ui::PopUpButton> p = ui::PopUpButton::initWithFrame(controlFrame(title));
        p->addItemsWithTitles(items);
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
    compModePopUpButton_ = popUp("Comp Mode", {});
    // The pop-up chooses in its model, which fires the controller's action.
    compModePopUpButton_->setAction(
        act([](CompositeeControllerView& v, CompositeeController& c) { v.compModeChosen(c); }));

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
    // The mode pop-ups show the controller's models, which fire its actions.
    auto modelPopUp = [&](const char* title, const Ref<PopUpButtonUIObject>& model) {
        Ref<PopUpButtonUIObjectControl> p = PopUpButtonUIObjectControl::initWithFrame(controlFrame(title));
        p->showModel(model);
        page->addSubview(p);
        return p;
    };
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

void CompositeeControllerView::fillCompModePopUp(const PopUpButtonUIObject& model) {
    // The model's tree, flat: submenu titles as disabled headers, their items indented. The
    // window-system menu is made only when the tree changed.
    std::vector<Ref<KXMenuItemRep>> items;
    std::vector<CompModeEntry> entries;
    std::function<void(const KXMenuRep&, int)> list = [&](const KXMenuRep& level, int indentation) {
        for (const Ref<KXMenuItemRep>& item : level.itemArray()->lockCreateArrayCopy()) {
            if (item->isSeparatorItem()) {
                items.push_back(nullptr);
                entries.push_back({"", 0, false, true});
                continue;
            }
            Ref<KXMenuRep> below = item->submenu();
            entries.push_back({item->title().value_or(""), indentation, bool(below), false});
            items.push_back(below ? nullptr : item);
            if (below) list(*below, indentation + 1);
        }
    };
    {
        std::shared_lock lock(model.menuLock());
        if (Ref<KXMenuRep> root = model.buttonMenuRep()) list(*root, 0);
    }
    if (items == compModeItems_ && entries == compModeEntries_) return;
    Ref<ui::Menu> menu = ui::Menu::initWithTitle();
    for (const CompModeEntry& e : entries) {
        if (e.separator) {
            menu->addItem(ui::MenuItem::separatorItem());
            continue;
        }
        Ref<ui::MenuItem> entry = ui::MenuItem::initWithTitle(e.title);
        entry->setIndentationLevel(e.indentation);
        if (e.header) entry->setEnabled(false);
        menu->addItem(entry);
    }
    compModeItems_ = std::move(items);
    compModeEntries_ = std::move(entries);
    compModePopUpButton_->setMenu(menu);
}

void CompositeeControllerView::compModeChosen(CompositeeController& c) {
    const long index = compModePopUpButton_->indexOfSelectedItem();
    const Ref<KXMenuItemRep> item =
        index >= 0 && size_t(index) < compModeItems_.size() ? compModeItems_[size_t(index)] : nullptr;
    const Ref<PopUpButtonUIObject> model = c.compModePopUpButton();
    if (item && model) model->selectItem(item, true);
    if (!item || !model || model->selectedItem() != item) refresh();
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
    if (const Ref<PopUpButtonUIObject>& model = c->compModePopUpButton()) {
        fillCompModePopUp(*model);
        const Ref<KXMenuItemRep> chosen = model->selectedItem();
        const auto at = std::find(compModeItems_.begin(), compModeItems_.end(), chosen);
        if (chosen && at != compModeItems_.end())
            compModePopUpButton_->selectItemAtIndex(long(at - compModeItems_.begin()));
        else if (!compModePopUpButton_->selectItemWithTitle(c->compModeTitle()))
            compModePopUpButton_->selectItemAtIndex(kNotFound);
        compModePopUpButton_->setCustomArrowImage(model->customArrowImage());
    }

    const gfx::Rect crop = comp->cropRect();
    const double values[4] = {crop.x(), crop.y(), crop.width(), crop.height()};
    for (int i = 0; i < 4; ++i)
        if (!cropFields_[i]->isEditing()) cropFields_[i]->setStringValue(numberText(values[i]));
    refreshElementControls();
}
