#pragma once
// One control of an OSCQuery client's panel as its own inspector sees it: the key, the item
// type, the user label (shown instead of the remote node's name while it is on), for a slider,
// a 2-D position and a multi-slider whether its send nodes get normalised values ("Normalised",
// on by default) or values in its range, the publish type of a pop-up, a multi-button or a
// colour (how the panel mirrors it into the main address space, OSCQueryClientView) and a
// multi-slider's fill. It is the delegate of the control's slider, button, pop-up or text field
// and the inspect follower of its element: a receiver that would listen to the control's own
// send node (or below it) is refused, and inspecting the control (a click, Shift-click) brings
// its inspector along. Settings any thread; inspection on the main thread.
//
// The inspectors: "OSCQuery Slider", "OSCQuery Button", "OSCQuery PopUp Button", "OSCQuery
// String", "OSCQuery Color Wheel", "OSCQuery Position", "OSCQuery Multi-Slider" and "OSCQuery
// Multi-Button", one each for the program; only one client control is inspected at a time.

#include <atomic>
#include <mutex>
#include <string>

#include "app/elements/base/ElementBox.h"
#include "app/elements/text/StringElementTextField.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class OSCQueryClientView;
class ElementBox;

class OSCQClientItem : public Object,
                       public InspectableObjectProtocol,
                       public KXSliderDelegateProtocol,
                       public ButtonUIObjDelegateProtocol,
                       public PUBUIObjDelegateProtocol,
                       public StringElementTextFieldDelegate,
                       public ElementInspectFollower {
    friend struct ::ObjectFactory;

public:
    static Ref<OSCQClientItem> make(const Ref<OSCQueryClientView>& view, const std::string& key, int32_t itemType);

    const std::string& key() const { return key_; }
    int32_t itemType() const { return itemType_; }
    Ref<OSCQueryClientView> view() const { return view_.lock(); }
    // The remote node's name: the last path component of the key's address.
    std::string title() const;

    // The label (ignored when empty) and its switch; the control's name follows.
    bool useLabel() const;
    std::string label() const;
    void setUseLabel(bool flag);
    void setLabel(const std::string& label);
    // Shows the label or the title on the control.
    void applyLabel();
    bool publishNormalized() const { return publishNormalized_.load(); }
    // Marks the control for publishing when it changed.
    void setPublishNormalized(bool flag);
    // Pop-up: 0 the chosen index, 1 one on/off node per item, 2 the chosen title. Multi-button:
    // 0 the normalised index of the last button switched on, 1 that index, 2 one on/off node per
    // button. Colour: bits 1 (R, G, B and A nodes) and 2 (H, S, V and A nodes). Others: 0. A type
    // out of range is refused; a change rebuilds the send nodes.
    int32_t publishType() const { return publishType_.load(); }
    static int32_t maxPublishType(int32_t itemType);
    bool setPublishType(int32_t type);
    // A multi-slider's fill (0..1, clamped by its group); 0 for other kinds.
    double fillValue() const;
    void setFillValue(double v);

    // The data-source drags the control offers, from its send node: by kind a number, an index
    // or an on/off state, a colour wheel its colour, a grid's cells their own nodes (a
    // multi-button's cells its send node unless it publishes one node per button).
    void updateDragSourceSnapshots();

    Ref<InspectorObject> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    // Lets every client control go, then inspects this one with its slider or button.
    static void inspectThisObject(const Ref<OSCQClientItem>& item);
    static void uninspectThisObject(const Ref<OSCQClientItem>& item);

    void inspectDidChange(SliderUIObject* slider) override;
    void inspectDidChange(ButtonUIObject* button) override;
    void inspectDidChange(PopUpButtonUIObject* popUp) override;
    void inspectDidChange(StringElementTextField* field) override;
    void elementInspectDidChange(ElementBox* element, bool inspected) override;
    // Shift toggles the control's inspection; a plain press inspects it.
    void elementPressed(ElementBox* element, bool shift) override;
    bool isReceiverPathSafeForPopUpButton(KXNodeReceiver* receiver, const std::string& path,
                                          PopUpButtonUIObject* popUp) override;
    bool isReceiverPathSafeForSlider(FloatNodeReceiver* receiver, const std::string& path,
                                     SliderUIObject* slider) override;
    bool isReceiverPathSafeForButton(BoolNodeReceiver* receiver, const std::string& path,
                                     ButtonUIObject* button) override;
    // False (logged) for a path at or below the control's send node.
    bool isPathSafe(const std::string& path, const char* caller) const;

protected:
    OSCQClientItem(const Ref<OSCQueryClientView>& view, std::string key, int32_t itemType);

private:
    // The model's inspection changed: the item follows it.
    void followModel(bool modelInspected);
    // The slider, button, pop-up or text field of the control; nullptr for elements whose
    // inner control is no item.
    Ref<KXUIObject> model() const;
    // Inspects (or lets go) the control's inner control: its item, group or wheel (a position
    // shows its own flag).
    void inspectInner(bool flag);
    // The colour wheel's and the grid cells' snapshots; false for other kinds.
    bool updateElementDragSourceSnapshots(const OSCQueryClientView& view);

    WeakRef<OSCQueryClientView> view_;
    const std::string key_;
    const int32_t itemType_;
    std::atomic<bool> inspected_{false}, publishNormalized_{true};
    std::atomic<int32_t> publishType_{0};
    mutable std::mutex labelLock_;
    std::string label_;
    bool useLabel_ = false;
};

// The pane of one kind of client control: a label switch and field, and by kind the
// "Normalised" switch (sliders, positions, multi-sliders), the publish-type rows (pop-ups and
// multi-buttons), the "Publish RGB" and "Publish HSV" switches (colours) and the "Fill" field
// (multi-sliders, in the range's units: an expression or a number).
class OSCQItemInspector : public OneObjectInspector<OSCQClientItem> {
    friend struct ::ObjectFactory;

public:
    // The pane of an item type (nullptr for none).
    static Ref<OSCQItemInspector> forItemType(int32_t itemType);
    // Every pane, in the order they let their controls go.
    static const std::vector<Ref<OSCQItemInspector>>& all();
    bool refresh() override;

    void labelItemUsed(ui::View* sender);
    void normalizeToggleUsed();
    void publishTypeRowUsed(int32_t row);
    void publishButtonUsed();
    void fillValueFieldUsed();

    const Ref<ui::Button>& labelToggle() const { return labelToggle_; }
    const Ref<ui::TextField>& labelField() const { return labelField_; }
    // nullptr on the panes without them.
    const Ref<ui::Button>& normalizeToggle() const { return normalizeToggle_; }
    const std::vector<Ref<ui::Button>>& publishTypeRows() const { return publishTypeRows_; }
    const Ref<ui::Button>& publishRGBButton() const { return publishRGBButton_; }
    const Ref<ui::Button>& publishHSVButton() const { return publishHSVButton_; }
    const Ref<ui::TextField>& fillValueField() const { return fillValueField_; }
    long numberOfRowsInTableView(ui::TableView*) override { return 0; }
    // What a kind's pane holds.
    struct Kind;

protected:
    OSCQItemInspector() = default;

private:
    void buildViews(const Kind& kind);
    Ref<ui::Button> labelToggle_, normalizeToggle_, publishRGBButton_, publishHSVButton_;
    std::vector<Ref<ui::Button>> publishTypeRows_;
    Ref<ui::TextField> labelField_, fillValueField_;
};
