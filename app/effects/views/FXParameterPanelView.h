#pragma once
// The controls of a parameter panel, one row per item in the panel's order: a label with the
// key, then the item's control: a slider control of the item's slider model, a check box for a
// toggle, an element's box (its pop-up) for a tap, audio, audio-FFT, audio-spectrum or
// address-space node input, and, for the kinds that have no control yet, the value as text.
// Rows are as tall as their kind needs (rowHeightForKind). Moving a control sets the panel's
// value, so the panel's host picks it up at its next render. Made for the items the panel has
// when the view is made; main thread.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/effects/coreimage/FXParameterPanel.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class FXParameterPanelView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static constexpr double kRowHeight = 28;
    // A pop-up element's box (its title strip over the pop-up) and 4 points.
    static constexpr double kPopUpRowHeight = 31;
    static constexpr double kLabelWidth = 96;
    // Rows of the inputs shown as an element's box (title strip and pop-up).
    static constexpr double kTapRowHeight = 40;
    // Four rows of 17 points under the element's title.
    static constexpr double kGridRowHeight = 4 * 17 + 24;
    static constexpr double kColorRowHeight = 108;
    static constexpr double kRectangleRowHeight = 112;
    // A view as wide as given and as tall as its rows; nullptr for no panel.
    static Ref<FXParameterPanelView> initWithPanel(const Ref<FXParameterPanel>& panel, double width);
    // The height of a row showing an item of this kind (its control plus 4 points).
    static double rowHeightForKind(FXParameterPanel::Kind kind);
    // The height of a view of these items.
    static double heightForPanel(const FXParameterPanel& panel);

    Ref<FXParameterPanel> panel() const { return panel_.lock(); }
    // The keys shown, in order.
    const std::vector<std::string>& keys() const { return keys_; }
    // Shows the panel's current values in the controls.
    void refresh();
    Ref<SliderUIObjectControl> sliderForKey(const std::string& key) const;
    Ref<ui::Button> toggleForKey(const std::string& key) const;
    // The pop-up control inside a pop-up element's box.
    Ref<PopUpButtonUIObjectControl> popUpForKey(const std::string& key) const;
    // The control view of a key's row, whatever its kind; nullptr for an unknown key.
    Ref<ui::View> controlForKey(const std::string& key) const;

protected:
    explicit FXParameterPanelView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    // What a row's control is: its view and what refresh() runs for it (may be empty).
    struct Row {
        Ref<ui::View> control;
        std::function<void()> refresh;
    };
    void build(const Ref<FXParameterPanel>& panel, double width);
    // One maker per kind: the control of a key's row in the given frame.
    Row makeSliderRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    Row makeToggleRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    Row makeTextRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    Row makeTapRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    Row makeAudioSpectrumRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    Row makeOSCNodeRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    Row makePopUpRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    // A button or slider grid: its element box over the grid's cells.
    Row makeGridRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    Row makeColorRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    Row makeRectangleRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    // An element box with the position element's pad and sliders.
    Row makePositionRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);
    // An element box with the string element's text field.
    Row makeStringRow(const Ref<FXParameterPanel>& panel, const std::string& key, const gfx::Rect& frame);

    WeakRef<FXParameterPanel> panel_;
    std::vector<std::string> keys_;
    std::map<std::string, Row> rows_;
};
