#pragma once
// The colour editors of the themed families: a colour well per entry of the manager's layout
// and, per font group, a font name field, a size slider and a size label. The controls show
// the manager's shown values; every edit stores the control's value there and runs the
// manager's colorAttributeChanged / fontAttributeChanged with the control's outlet name.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/ground/ColorFamily.h"
#include "platform/ui/Action.h"
#include "platform/ui/View.h"

namespace ui {
class ColorWell;
class PopUpButton;
class Slider;
class TextField;
class Button;
}  // namespace ui

class ColorEditorView : public ui::View {
public:
    // Builds the editor for the manager's layout and makes it the manager's view.
    static Ref<ColorEditorView> makeForManager(const Ref<ThemeColorManager>& manager);

    // Shows the manager's shown values (after pushColorsToUI) in the controls.
    void showValues();

    Ref<ThemeColorManager> manager() const { return manager_.lock(); }
    Ref<ui::ColorWell> well(const std::string& outlet) const;
    Ref<ui::TextField> textField(const std::string& outlet) const;  // font names and size labels
    Ref<ui::Slider> slider(const std::string& outlet) const;
    // A check box by outlet, a push button by title.
    Ref<ui::Button> button(const std::string& outlet) const;
    // Adds a check box below the other controls whose state (0 or 1) is the outlet's shown value;
    // `then` runs after each click.
    void addCheckbox(const std::string& outlet, const std::string& title, std::function<void(ThemeColorManager&)> then);
    // A titled slider over min...max with its value label (the labelOutlet's shown text) in a
    // row below the others; a move stores the value as the outlet's shown value, then runs then.
    void addSlider(const std::string& outlet, const std::string& labelOutlet, const std::string& title, double min,
                   double max, std::function<void(ThemeColorManager&)> then);
    // A pop-up whose chosen index is the outlet's shown value, in a row below the others.
    void addChoice(const std::string& outlet, const std::vector<std::string>& titles,
                   std::function<void(ThemeColorManager&)> then);
    // Push buttons side by side in a row below the others; each runs its action on a click.
    void addPushButtons(const std::vector<std::pair<std::string, std::function<void(ThemeColorManager&)>>>& buttons);
    Ref<ui::PopUpButton> popUp(const std::string& outlet) const;

    void viewDidMoveToWindow() override;

protected:
    explicit ColorEditorView(const gfx::Rect& frame) : ui::View(frame) {}
    friend struct ::ObjectFactory;

private:
    // Makes room for one more row at the bottom (the controls above keep their distance from
    // the top) and answers its frame.
    gfx::Rect addRow();
    // Runs fn with the manager and then shows the values, while both live.
    ui::Action managerAction(std::function<void(ThemeColorManager&, Object* sender)> fn);

    WeakRef<ThemeColorManager> manager_;
    std::map<std::string, Ref<ui::PopUpButton>> popUps_;
    std::map<std::string, Ref<ui::Button>> pushButtons_;  // by title
    std::map<std::string, Ref<ui::ColorWell>> wells_;
    std::map<std::string, Ref<ui::TextField>> fields_;
    std::map<std::string, Ref<ui::Slider>> sliders_;
    std::map<std::string, Ref<ui::Button>> buttons_;
};

namespace coloreditor {
// The interface builder: the owner must be a ThemeColorManager (otherwise nothing is made).
// `finish` adds a family's own controls. Off the main thread the editor is made later on it.
std::vector<Ref<Object>> build(const Ref<Object>& owner, const std::function<void(ColorEditorView&)>& finish = {});
}  // namespace coloreditor
