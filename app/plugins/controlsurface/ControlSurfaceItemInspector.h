#pragma once
// The inspectors of a control surface's items, one pane per kind: "Ctl. Surf. Slider" (range,
// "Normalized" and "OSCQuery Normalized"), "Ctl. Surf. Button" ("Toggle", "Mutex Group" and the
// group's name), "Ctl. Surf. PopUp Button" (what the pop-up publishes and what it answers over
// OSCQuery), "Ctl. Surf. Multi-Button" ("Toggle", "Mutex", columns, rows, both publish types), "Ctl. Surf.
// Multi-Slider" (columns, rows, range, fill, both scales), "Ctl. Surf. Position" (width,
// height, both scales) and "Ctl. Surf. Color Wheel" ("Publish RGB", "Publish HSV"); each also
// has "Label" and the label's field, and titles itself "(<key>)". A text field has none.
//
// Selecting an item's row in "Control Surface Options" (a double click on the item on its
// canvas selects it) inspects the item in its kind's pane and leaves every other; a text that
// is no number, a minimum not below the maximum (or a maximum not above the minimum) and a size
// that is not positive are refused and the field shows the stored value again. Main thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/inspectors/InspectorObject.h"
#include "app/plugins/controlsurface/ControlSurfaceView.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TextField.h"

// What an item inspector inspects: one item of a canvas, by key.
class ControlSurfaceItemRef : public Object, public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<ControlSurfaceItemRef> make(const Ref<ControlSurfaceView>& canvas, const std::string& key);
    Ref<ControlSurfaceView> canvas() const { return canvas_.lock(); }
    const std::string& key() const { return key_; }
    Ref<InspectorObject> inspectorInstance() const override;

protected:
    ControlSurfaceItemRef() = default;

private:
    WeakRef<ControlSurfaceView> canvas_;
    std::string key_;
};

class ControlSurfaceItemInspector : public InspectorObject {
    friend struct ::ObjectFactory;

public:
    enum class Pane { Slider, Button, PopUp, ButtonGrid, SliderGrid, Position, Color };
    static Ref<ControlSurfaceItemInspector> shared(Pane pane);
    // The pane of an item kind; none for a text field and the kinds a canvas does not make.
    static std::optional<Pane> paneFor(UIBuilder::Kind kind);
    // Inspects a canvas's item in its pane, leaving every pane; answers the pane (nullptr: none).
    static Ref<ControlSurfaceItemInspector> inspectItem(const Ref<ControlSurfaceView>& canvas, const std::string& key);
    // Every pane leaves its item; or only an item of that canvas.
    static void uninspectCSItems();
    static void uninspectItemsOf(const ControlSurfaceView* canvas);
    // The pane showing an item of that canvas shows it again at the next refresh.
    static void refreshItemsOf(const ControlSurfaceView* canvas);

    bool refresh() override;
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }

    Pane pane() const { return pane_; }
    // The inspected item's canvas and key (none, "" while nothing is inspected).
    Ref<ControlSurfaceView> canvas() const;
    std::string key() const;
    // The pane's title, "(<key>)".
    std::string title() const;
    // The pane's controls by title: check boxes ("Label", "Normalized", ...), fields ("Label
    // Text", "Min", "Max", "Fill", "Columns", "Rows", "Width", "Height", "Group") and menus
    // ("Send", "OSCQuery"); nullptr for a title the pane has not.
    Ref<ui::Button> checkBox(const std::string& title) const;
    Ref<ui::TextField> field(const std::string& title) const;
    Ref<ui::PopUpButton> menu(const std::string& title) const;
    Ref<ui::Stepper> stepper(const std::string& title) const;
    // Every control's title, in the pane's order.
    std::vector<std::string> controlTitles() const;
    // A number as the panes' fields show it ("%g"), and a field's whole text as a finite number
    // (trailing blanks allowed; nothing for anything else).
    static std::string shownNumber(double v);
    static std::optional<double> parsedNumber(const std::string& text);

protected:
    ControlSurfaceItemInspector() = default;

private:
    struct Control {
        std::string title;
        Ref<ui::Button> box{};
        Ref<ui::TextField> text{};
        Ref<ui::PopUpButton> popUp{};
        Ref<ui::Stepper> stepper{};  // beside the field, when the field has one
        // Shows the item's setting; applies the control's to the item.
        std::function<void(ControlSurfaceView&, const std::string&)> show{}, used{};
    };
    void build(Pane pane);
    void addBox(const std::string& title, std::function<bool(ControlSurfaceView&, const std::string&)> get,
                std::function<void(ControlSurfaceView&, const std::string&, bool)> set);
    void addField(const std::string& title, std::function<std::string(ControlSurfaceView&, const std::string&)> get,
                  std::function<void(ControlSurfaceView&, const std::string&, const std::string&)> set);
    void addMenu(const std::string& title, const std::vector<std::string>& items,
                 std::function<int(ControlSurfaceView&, const std::string&)> get,
                 std::function<void(ControlSurfaceView&, const std::string&, int)> set);
    // Gives the last field made a stepper over lo to hi that steps its number.
    void addStepperToLastField(double lo, double hi);
    void addLabel();
    void used(size_t index);
    Pane pane_ = Pane::Slider;
    std::vector<Control> controls_;
};
