#pragma once
// The controls of a parameter panel, one row per item in the panel's order: a labelled slider
// control of the item's slider model, a check box for a toggle, and, for the kinds that have no control yet
// (positions, rectangles, colours, tap inputs), the key and the value as text. Moving a control
// sets the panel's value, so the panel's host picks it up at its next render. Made for the
// items the panel has when the view is made; main thread.

#include <map>
#include <string>
#include <vector>

#include "app/effects/coreimage/FXParameterPanel.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class FXParameterPanelView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static constexpr double kRowHeight = 28;
    // A view as wide as given and as tall as its rows; nullptr for no panel.
    static Ref<FXParameterPanelView> initWithPanel(const Ref<FXParameterPanel>& panel, double width);

    Ref<FXParameterPanel> panel() const { return panel_.lock(); }
    // The keys shown, in order.
    const std::vector<std::string>& keys() const { return keys_; }
    // Shows the panel's current values in the controls.
    void refresh();
    Ref<SliderUIObjectControl> sliderForKey(const std::string& key) const;
    Ref<ui::Button> toggleForKey(const std::string& key) const;

protected:
    explicit FXParameterPanelView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    void build(const Ref<FXParameterPanel>& panel, double width);

    WeakRef<FXParameterPanel> panel_;
    std::vector<std::string> keys_;
    std::map<std::string, Ref<SliderUIObjectControl>> sliders_;
    std::map<std::string, Ref<ui::Button>> toggles_;
    std::map<std::string, Ref<ui::TextField>> texts_;
};
