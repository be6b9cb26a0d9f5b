#include "app/render/controllers/CompositeeControllerView.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/foundation/Dispatch.h"

namespace {
constexpr double kRow = 28, kLabelWidth = 84;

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

// The slider's value for a normalised position in (min, max), and back; a range without span
// keeps the position the controller has.
double pixelOf(double normalised, const ui::Slider& s) {
    return s.minValue() + normalised * (s.maxValue() - s.minValue());
}
std::optional<double> normalisedOf(const ui::Slider& s) {
    const double span = s.maxValue() - s.minValue();
    if (!(span > 0)) return std::nullopt;
    return (s.value() - s.minValue()) / span;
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
    view->changedToken_ = NotificationCenter::defaultCenter().addObserver(
        kCompositeeControllerChangedNotification, controller, [weak, queued](const Notification&) {
            if (queued->exchange(true)) return;
            dispatch::main()->async([weak, queued] {
                *queued = false;
                if (Ref<CompositeeControllerView> v = weak.lock()) v->refresh();
            });
        });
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
    // Rows from the top; each has a label on the left unless it has no title.
    int row = 0;
    auto nextRow = [&](const char* title) {
        const double y = kHeight - 4 - kRow * (++row);
        if (title) {
            Ref<ui::TextField> label = ui::TextField::labelWithString(title);
            label->setFrame(gfx::Rect(4, y + 2, kLabelWidth, 20));
            addSubview(label);
        }
        return y;
    };
    auto slider = [&](const char* title, double min, double max) {
        Ref<ui::Slider> s =
            ui::Slider::initWithFrame(gfx::Rect(kLabelWidth + 8, nextRow(title), kWidth - kLabelWidth - 12, 24));
        s->setRange(min, max);
        addSubview(s);
        return s;
    };
    auto popUp = [&](const char* title, const std::vector<std::string>& items) {
        Ref<ui::PopUpButton> p =
            ui::PopUpButton::initWithFrame(gfx::Rect(kLabelWidth + 8, nextRow(title), kWidth - kLabelWidth - 12, 24));
        p->addItemsWithTitles(items);
        addSubview(p);
        return p;
    };

    alphaSlider_ = slider("Opacity", 0, 1);
    alphaSlider_->setAction(
        act([](CompositeeControllerView& v, CompositeeController& c) { c.setOpacity(v.alphaSlider_->value()); }));

    const double y = nextRow(nullptr);
    hideButton_ = ui::Button::checkboxWithTitle(
        "Visible", act([](CompositeeControllerView& v, CompositeeController& c) { c.setVisible(on(*v.hideButton_)); }));
    hideButton_->setFrame(gfx::Rect(4, y, 80, 24));
    addSubview(hideButton_);
    useQuadButton_ = ui::Button::checkboxWithTitle(
        "Use Quad",
        act([](CompositeeControllerView& v, CompositeeController& c) { c.setUseQuad(on(*v.useQuadButton_)); }));
    useQuadButton_->setFrame(gfx::Rect(88, y, 96, 24));
    addSubview(useQuadButton_);
    quadEditorButton_ = ui::Button::buttonWithTitle(
        "Edit Quad...", act([](CompositeeControllerView&, CompositeeController& c) { c.showQuadEditor(); }));
    quadEditorButton_->setFrame(gfx::Rect(188, y, kWidth - 192, 24));
    addSubview(quadEditorButton_);

    std::vector<std::string> modes;
    for (const auto& item : CompositeeController::compModeMenu()) modes.push_back(item.title);
    compModePopUpButton_ = popUp("Comp Mode", modes);
    compModePopUpButton_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        if (!c.selectCompModeNamed(v.compModePopUpButton_->titleOfSelectedItem())) v.refresh();
    }));
    posModePopUpButton_ = popUp("Position", {"Offscreen", "Center", "Onscreen"});
    posModePopUpButton_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        const long index = v.posModePopUpButton_->indexOfSelectedItem();
        if (index >= 0) c.setPosMode(index);
    }));
    sizeModePopUpButton_ = popUp("Size", {"Fit", "Fill", "Stretch", "Copy"});
    sizeModePopUpButton_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        const long index = v.sizeModePopUpButton_->indexOfSelectedItem();
        if (index >= 0) c.setSizeMode(index);
    }));

    // The ranges of the position sliders follow the controller at each refresh.
    xPosSlider_ = slider("X", 0, 1);
    xPosSlider_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        if (std::optional<double> x = normalisedOf(*v.xPosSlider_)) c.setPosition({*x, c.position().y});
    }));
    yPosSlider_ = slider("Y", 0, 1);
    yPosSlider_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        if (std::optional<double> y = normalisedOf(*v.yPosSlider_)) c.setPosition({c.position().x, *y});
    }));
    widthSlider_ = slider("Width", 0, kMaxSizeMultiplier);
    widthSlider_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        c.setSizeMultiplier({v.widthSlider_->value(), c.sizeMultiplier().height});
    }));
    heightSlider_ = slider("Height", 0, kMaxSizeMultiplier);
    heightSlider_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        c.setSizeMultiplier({c.sizeMultiplier().width, v.heightSlider_->value()});
    }));

    const double cropY = nextRow("Crop");
    const double fieldWidth = (kWidth - kLabelWidth - 12 - 3 * 4) / 4;
    for (int i = 0; i < 4; ++i) {
        cropFields_[i] =
            ui::TextField::initWithFrame(gfx::Rect(kLabelWidth + 8 + i * (fieldWidth + 4), cropY + 2, fieldWidth, 20));
        cropFields_[i]->setSendsActionOnEndEditing(true);
        cropFields_[i]->setAction(act([](CompositeeControllerView& v, CompositeeController&) { v.cropFieldUsed(); }));
        addSubview(cropFields_[i]);
    }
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
    const Ref<Compositee>& comp = c->compositee();
    showParameterPanel(c->parameterPanel());
    alphaSlider_->setValue(comp->opacity());
    hideButton_->setState(state(comp->visible()));
    useQuadButton_->setState(state(comp->glQuadFlag()));
    const std::string mode = c->compModeTitle();
    if (!compModePopUpButton_->selectItemWithTitle(mode)) {
        // A mode registered since the menu was made.
        std::vector<std::string> titles;
        for (const auto& item : CompositeeController::compModeMenu()) titles.push_back(item.title);
        if (compModePopUpButton_->itemTitles() != titles) {
            compModePopUpButton_->removeAllItems();
            compModePopUpButton_->addItemsWithTitles(titles);
        }
        if (!compModePopUpButton_->selectItemWithTitle(mode)) compModePopUpButton_->selectItemAtIndex(kNotFound);
    }
    const int64_t posMode = c->posMode();
    posModePopUpButton_->selectItemAtIndex(posMode >= 0 && posMode <= 2 ? long(posMode) : kNotFound);
    sizeModePopUpButton_->selectItemAtIndex(long(comp->sizeMode()));

    const gfx::Point position = c->position();
    const auto [xMin, xMax] = c->xPosRange();
    const auto [yMin, yMax] = c->yPosRange();
    xPosSlider_->setRange(xMin, xMax);
    xPosSlider_->setValue(pixelOf(position.x, *xPosSlider_));
    yPosSlider_->setRange(yMin, yMax);
    yPosSlider_->setValue(pixelOf(position.y, *yPosSlider_));
    const gfx::Size multiplier = c->sizeMultiplier();
    widthSlider_->setValue(multiplier.width);
    heightSlider_->setValue(multiplier.height);

    const gfx::Rect crop = comp->cropRect();
    const double values[4] = {crop.x(), crop.y(), crop.width(), crop.height()};
    for (int i = 0; i < 4; ++i)
        if (!cropFields_[i]->isEditing()) cropFields_[i]->setStringValue(numberText(values[i]));
    refreshElementControls();
}
