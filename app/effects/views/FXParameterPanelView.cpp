/*
 * Lays out one labelled row per panel item and ties its control to the panel. Construction
 * measures the panel first, then builds the rows from the top down, then runs refresh to fill in
 * current values. Both measuring and building take row heights from rowHeightForKind, which is
 * what makes the rows fit the view. After that a toggle writes to the panel when clicked, while
 * panel changes show in toggles and text rows when refresh is called. The view holds the panel
 * weakly, so its owner must keep it alive.
 */
#include "app/effects/views/FXParameterPanelView.h"

#include "app/uiobjects/slider/SliderUIObject.h"

Ref<FXParameterPanelView> FXParameterPanelView::initWithPanel(const Ref<FXParameterPanel>& panel, double width) {
    if (!panel) return nullptr;
    Ref<FXParameterPanelView> view = makeObject<FXParameterPanelView>(gfx::Rect(0, 0, width, heightForPanel(*panel)));
    view->build(panel, width);
    view->refresh();
    return view;
}

// A kind not named here gets the plain 28-point row, as build's default gives it a text row. A new
// kind with a taller control needs a case in both switches, or the control is squeezed into 28
// points.
double FXParameterPanelView::rowHeightForKind(FXParameterPanel::Kind kind) {
    switch (kind) {
        case FXParameterPanel::Kind::TapInput:
        case FXParameterPanel::Kind::AudioInput:
        case FXParameterPanel::Kind::AudioFFTInput:
        case FXParameterPanel::Kind::AudioSpectrum:
        case FXParameterPanel::Kind::OSCNode: return kTapRowHeight;
        case FXParameterPanel::Kind::PopUp: return kPopUpRowHeight;
        case FXParameterPanel::Kind::ButtonGrid:
        case FXParameterPanel::Kind::SliderGrid: return kGridRowHeight;
        case FXParameterPanel::Kind::Color: return kColorRowHeight;
        case FXParameterPanel::Kind::Rectangle: return kRectangleRowHeight;
        case FXParameterPanel::Kind::Position: return 54;
        case FXParameterPanel::Kind::String: return 41;
        default: return kRowHeight;
    }
}

double FXParameterPanelView::heightForPanel(const FXParameterPanel& panel) {
    // The 8 points are a 4-point margin above and below the rows. A slider and a toggle need 8 +
    // 28 + 28 = 64; a panel without items is 8 high.
    double height = 8;
    for (const std::string& key : panel.keys())
        if (const auto kind = panel.kindForKey(key)) height += rowHeightForKind(*kind);
    return height;
}

void FXParameterPanelView::build(const Ref<FXParameterPanel>& panel, double width) {
    panel_ = panel;
    keys_.clear();
    // The y axis points up, so rows are placed by moving top downwards. In the 64-point view
    // above, top starts at 60, the first row sits at 32 and the second at 4, which leaves the
    // bottom margin.
    double top = frame().height() - 4;
    for (const std::string& key : panel->keys()) {
        const auto kind = panel->kindForKey(key);
        if (!kind) continue;  // removed meanwhile
        keys_.push_back(key);
        const double rowHeight = rowHeightForKind(*kind);
        top -= rowHeight;
        Ref<ui::TextField> label = ui::TextField::labelWithString(key);
        // Measured from the row's upper edge, so in a tall row the key stands beside the top of
        // the control and not at its middle.
        label->setFrame(gfx::Rect(4, top + rowHeight - 26, kLabelWidth, 20));
        addSubview(label);
        // At a width of 300 the control starts at 104 and is 192 wide, ending 4 points short of
        // the right edge. The 4 points taken off the height separate it from the row above.
        const gfx::Rect control(kLabelWidth + 8, top, width - kLabelWidth - 12, rowHeight - 4);
        Row row;
        switch (*kind) {
            case FXParameterPanel::Kind::Slider: row = makeSliderRow(panel, key, control); break;
            case FXParameterPanel::Kind::Toggle: row = makeToggleRow(panel, key, control); break;
            case FXParameterPanel::Kind::TapInput:
            case FXParameterPanel::Kind::AudioInput:
            case FXParameterPanel::Kind::AudioFFTInput: row = makeTapRow(panel, key, control); break;
            case FXParameterPanel::Kind::AudioSpectrum: row = makeAudioSpectrumRow(panel, key, control); break;
            case FXParameterPanel::Kind::OSCNode: row = makeOSCNodeRow(panel, key, control); break;
            case FXParameterPanel::Kind::PopUp: row = makePopUpRow(panel, key, control); break;
            case FXParameterPanel::Kind::ButtonGrid:
            case FXParameterPanel::Kind::SliderGrid: row = makeGridRow(panel, key, control); break;
            case FXParameterPanel::Kind::Color: row = makeColorRow(panel, key, control); break;
            case FXParameterPanel::Kind::Rectangle: row = makeRectangleRow(panel, key, control); break;
            case FXParameterPanel::Kind::Position: row = makePositionRow(panel, key, control); break;
            case FXParameterPanel::Kind::String: row = makeStringRow(panel, key, control); break;
            default: row = makeTextRow(panel, key, control); break;
        }
        if (row.control) addSubview(row.control);
        rows_[key] = std::move(row);
    }
}

FXParameterPanelView::Row FXParameterPanelView::makeSliderRow(const Ref<FXParameterPanel>& panel,
                                                              const std::string& key, const gfx::Rect& frame) {
    // The slider model's own control: its edits reach the panel through the model.
    Ref<SliderUIObjectControl> slider = SliderUIObjectControl::make(frame);
    // Without a model the slider is still shown but stays unconnected. No refresh function is
    // returned, because the model keeps the control up to date.
    if (Ref<SliderUIObject> model = panel->sliderForKey(key)) model->addView(slider->viewLink());
    return {slider, {}};
}

FXParameterPanelView::Row FXParameterPanelView::makeToggleRow(const Ref<FXParameterPanel>& panel,
                                                              const std::string& key, const gfx::Rect& frame) {
    Ref<ui::Button> toggle = ui::Button::checkboxWithTitle("", {});
    // The action is stored in the button, so a strong reference to the button inside it would form
    // a cycle and neither would be freed. With a weak panel reference, a click after the panel is
    // gone does nothing.
    WeakRef<FXParameterPanel> weakPanel = panel;
    WeakRef<ui::Button> weakToggle = toggle;
    toggle->setAction(ui::Action([weakPanel, weakToggle, key](Object*) {
        Ref<FXParameterPanel> p = weakPanel.lock();
        Ref<ui::Button> b = weakToggle.lock();
        if (p && b) p->setValueForKey(CIValue(b->state() == ui::ControlState::On), key);
    }));
    toggle->setFrame(frame);
    auto refresh = [weakPanel, weakToggle, key] {
        Ref<FXParameterPanel> p = weakPanel.lock();
        Ref<ui::Button> b = weakToggle.lock();
        if (!p || !b) return;
        const ui::ControlState state = p->valueForKey(key).boolValue() ? ui::ControlState::On : ui::ControlState::Off;
        // Sets the state only on a difference, so repeated refreshes do not touch an unchanged
        // check box.
        if (b->state() != state) b->setState(state);
    };
    return {toggle, refresh};
}

FXParameterPanelView::Row FXParameterPanelView::makeTextRow(const Ref<FXParameterPanel>& panel, const std::string& key,
                                                            const gfx::Rect& frame) {
    Ref<ui::TextField> text = ui::TextField::labelWithString("");
    // The control frame is 4 points lower than the row, so 22 here puts the text on the same line
    // as the label, which uses 26 from the row's edge.
    text->setFrame(gfx::Rect(frame.x(), frame.y() + frame.height() - 22, frame.width(), 20));
    WeakRef<FXParameterPanel> weakPanel = panel;
    WeakRef<ui::TextField> weakText = text;
    auto refresh = [weakPanel, weakText, key] {
        Ref<FXParameterPanel> p = weakPanel.lock();
        Ref<ui::TextField> t = weakText.lock();
        if (!p || !t) return;
        // The value is shown in its property-list form; one that has none appears as an empty
        // string.
        const Value v = p->valueForKey(key).propertyList();
        const std::string shown = v.isNull() ? std::string() : v.debugString();
        if (t->stringValue() != shown) t->setStringValue(shown);
    };
    return {text, refresh};
}

void FXParameterPanelView::refresh() {
    // Runs in key order, not display order, so a row's refresh must not depend on another row
    // having run. The test is needed because calling an empty std::function throws.
    for (const auto& [key, row] : rows_)
        if (row.refresh) row.refresh();
}

Ref<ui::View> FXParameterPanelView::controlForKey(const std::string& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.control;
}

Ref<SliderUIObjectControl> FXParameterPanelView::sliderForKey(const std::string& key) const {
    // The cast gives nullptr for an unknown key as well as for a row whose control is of another
    // type, so callers cannot tell the two apart; controlForKey can.
    return std::dynamic_pointer_cast<SliderUIObjectControl>(controlForKey(key));
}

Ref<ui::Button> FXParameterPanelView::toggleForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<ui::Button>(controlForKey(key));
}
