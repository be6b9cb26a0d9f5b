#pragma once
// The DMX fixtures plug-in's controller: the fixture definition the send passes write, the modes
// pop-up, and one control per channel description of the chosen mode (buttons, pop-ups, colour,
// position, tap and spectrum elements) whose changes it hands to the definition. The plug-in's
// window shows the controls; the fixtures inspector edits the definition. Main thread, except
// the controls' callbacks, which arrive on the thread that changed them.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/devices/DMXFixtureDefinition.h"
#include "app/elements/color/ColorElementDelegate.h"
#include "app/elements/popup/PopUpElementDelegate.h"
#include "app/foundation/inspectors/InspectorObject.h"

class PopUpButtonUIObject;

class DMXFixturesController : public Object,
                              public PopUpElementDelegate,
                              public ColorElementDelegate,
                              public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    // One control of the panel: a ButtonUIObject (type 3) or an element box (types 4-8).
    struct Control {
        std::string key;
        int64_t dataType;
        Ref<Object> model;
    };

    static Ref<DMXFixturesController> make();
    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    const Ref<DMXFixtureDefinition>& definition() const { return definition_; }
    const Ref<PopUpButtonUIObject>& modesButton() const { return modesButton_; }
    int numberOfChannels() const { return definition_->numberOfChannels(); }
    // N outside 1-512 is refused; otherwise every mode becomes N "Element %d" and the panel is
    // rebuilt, keeping the values of the controls whose keys survive.
    bool setNumberOfChannels(int64_t n);

    // The modes pop-up from the modes' labels, keeping the selection (the first when none).
    void populateModesMenu();
    void modesButtonUsed();
    // The controls of the descriptions of the chosen mode that start below N.
    void populateUIBuilder();
    std::vector<Control> controls() const { return controls_; }
    Ref<Object> controlForKey(const std::string& key) const;
    // Told after every rebuild of the controls (the plug-in's window lays them out again).
    void setControlsRebuilt(std::function<void()> fn) { controlsRebuilt_ = std::move(fn); }

    // {"fixtureDefinition", "modesButton", "state": {"uiBuilder": {key: control snapshot}}}.
    Value createSnapshot();
    // The definition first (when stored and valid), then the pop-up, then the controls.
    void loadSnapshot(const Value& snap);
    Value createLocalPresetSnapshot();
    void loadLocalPresetSnapshot(const Value& snap);

    // Inspection: the fixtures inspector shows one controller at a time.
    Ref<InspectorObject> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }

    void popUpElementUsed(PopUpElement* element) override;
    void colorElementUsed(ElementBox* element) override;

protected:
    DMXFixturesController() = default;

private:
    Ref<Object> makeControl(const Ref<DMXChannelDescription>& description);
    void triggerControl(const Control& control);
    void triggerAll();
    // {"uiBuilder": {key: snapshot}}: full snapshots for files, local ones for presets.
    Value panelSnapshot(bool full);
    void loadPanelSnapshot(const Value& snap, bool full);
    Ref<DMXFixtureDefinition> definition_;
    Ref<PopUpButtonUIObject> modesButton_;
    std::vector<Control> controls_;
    std::function<void()> controlsRebuilt_;
    std::atomic<bool> inspected_{false};
};
