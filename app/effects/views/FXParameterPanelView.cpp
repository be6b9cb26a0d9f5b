#include "app/effects/views/FXParameterPanelView.h"

#include "app/uiobjects/slider/SliderUIObject.h"

namespace {
constexpr double kLabelWidth = 96;
}  // namespace

Ref<FXParameterPanelView> FXParameterPanelView::initWithPanel(const Ref<FXParameterPanel>& panel, double width) {
    if (!panel) return nullptr;
    const double height = double(panel->keys().size()) * kRowHeight + 8;
    Ref<FXParameterPanelView> view = makeObject<FXParameterPanelView>(gfx::Rect(0, 0, width, height));
    view->build(panel, width);
    view->refresh();
    return view;
}

void FXParameterPanelView::build(const Ref<FXParameterPanel>& panel, double width) {
    panel_ = panel;
    keys_ = panel->keys();
    const double height = frame().height();
    WeakRef<FXParameterPanel> weakPanel = panel;
    int row = 0;
    for (const std::string& key : keys_) {
        const double y = height - 4 - kRowHeight * (++row);
        Ref<ui::TextField> label = ui::TextField::labelWithString(key);
        label->setFrame(gfx::Rect(4, y + 2, kLabelWidth, 20));
        addSubview(label);
        const gfx::Rect control(kLabelWidth + 8, y, width - kLabelWidth - 12, 24);
        const auto kind = panel->kindForKey(key);
        if (kind == FXParameterPanel::Kind::Slider) {
            // The slider model's own control: its edits reach the panel through the model.
            Ref<SliderUIObjectControl> slider = SliderUIObjectControl::make(control);
            if (Ref<SliderUIObject> model = panel->sliderForKey(key)) model->addView(slider->viewLink());
            addSubview(slider);
            sliders_[key] = slider;
        } else if (kind == FXParameterPanel::Kind::Toggle) {
            Ref<ui::Button> toggle = ui::Button::checkboxWithTitle("", {});
            WeakRef<ui::Button> weakToggle = toggle;
            toggle->setAction(ui::Action([weakPanel, weakToggle, key](Object*) {
                Ref<FXParameterPanel> p = weakPanel.lock();
                Ref<ui::Button> b = weakToggle.lock();
                if (p && b) p->setValueForKey(CIValue(b->state() == ui::ControlState::On), key);
            }));
            toggle->setFrame(control);
            addSubview(toggle);
            toggles_[key] = toggle;
        } else {
            Ref<ui::TextField> text = ui::TextField::labelWithString("");
            text->setFrame(gfx::Rect(control.x(), y + 2, control.width(), 20));
            addSubview(text);
            texts_[key] = text;
        }
    }
}

void FXParameterPanelView::refresh() {
    Ref<FXParameterPanel> panel = panel_.lock();
    if (!panel) return;
    for (const auto& [key, toggle] : toggles_) {
        const ui::ControlState state =
            panel->valueForKey(key).boolValue() ? ui::ControlState::On : ui::ControlState::Off;
        if (toggle->state() != state) toggle->setState(state);
    }
    for (const auto& [key, text] : texts_) {
        const Value v = panel->valueForKey(key).propertyList();
        const std::string shown = v.isNull() ? std::string() : v.debugString();
        if (text->stringValue() != shown) text->setStringValue(shown);
    }
}

Ref<SliderUIObjectControl> FXParameterPanelView::sliderForKey(const std::string& key) const {
    auto it = sliders_.find(key);
    return it == sliders_.end() ? nullptr : it->second;
}

Ref<ui::Button> FXParameterPanelView::toggleForKey(const std::string& key) const {
    auto it = toggles_.find(key);
    return it == toggles_.end() ? nullptr : it->second;
}
