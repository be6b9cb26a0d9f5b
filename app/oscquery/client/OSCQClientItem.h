#pragma once
// One control of an OSCQuery client's panel as its own inspector sees it: the key, the item
// type, the user label (shown instead of the remote node's name while it is on) and, for a
// slider, whether its send node gets the normalised value ("Normalised", on by default) or
// the value in its range. It is the delegate of the control's slider or button: a receiver
// that would listen to the control's own send node (or below it) is refused, and inspecting
// the control (a click, Shift-click) brings its inspector along. Settings any thread;
// inspection on the main thread.
//
// The inspectors: "OSCQuery Slider", "OSCQuery Button", "OSCQuery PopUp Button", "OSCQuery
// String", "OSCQuery Color Wheel", "OSCQuery Position", "OSCQuery Multi-Slider" and "OSCQuery
// Multi-Button", one each for the program; only one client control is inspected at a time.

#include <atomic>
#include <mutex>
#include <string>

#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class OSCQueryClientView;
class ElementBox;

class OSCQClientItem : public Object,
                       public InspectableObjectProtocol,
                       public KXSliderDelegateProtocol,
                       public ButtonUIObjDelegateProtocol {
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
    void setPublishNormalized(bool flag);

    // The data-source drags the control offers, from its send node.
    void updateDragSourceSnapshots();

    Ref<InspectorObject> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    // Lets every client control go, then inspects this one with its slider or button.
    static void inspectThisObject(const Ref<OSCQClientItem>& item);
    static void uninspectThisObject(const Ref<OSCQClientItem>& item);

    void inspectDidChange(SliderUIObject* slider) override;
    void inspectDidChange(ButtonUIObject* button) override;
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
    Ref<KXUIObject> model() const;

    WeakRef<OSCQueryClientView> view_;
    const std::string key_;
    const int32_t itemType_;
    std::atomic<bool> inspected_{false}, publishNormalized_{true};
    mutable std::mutex labelLock_;
    std::string label_;
    bool useLabel_ = false;
};

// The pane of one kind of client control: a label switch and field, and for sliders the
// "Normalised" switch.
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

    const Ref<ui::Button>& labelToggle() const { return labelToggle_; }
    const Ref<ui::TextField>& labelField() const { return labelField_; }
    // nullptr but on the slider's pane.
    const Ref<ui::Button>& normalizeToggle() const { return normalizeToggle_; }
    long numberOfRowsInTableView(ui::TableView*) override { return 0; }

protected:
    OSCQItemInspector() = default;

private:
    void buildViews(bool withNormalize);
    Ref<ui::Button> labelToggle_, normalizeToggle_;
    Ref<ui::TextField> labelField_;
};
