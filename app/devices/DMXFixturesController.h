#pragma once
// The DMX fixtures plug-in's controller: the fixture definition the send passes write, the modes
// pop-up, the panel (a UI builder with one item per channel description of the chosen mode:
// toggles, pop-ups, RGB colours, positions, taps and spectrum elements) whose used items the
// passes drain, and the panel's local preset list. The plug-in's window shows them; the
// fixtures inspector edits the definition. Main thread, except the send passes.

#include <atomic>
#include <string>

#include "app/devices/DMXFixtureDefinition.h"
#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/foundation/inspectors/InspectorObject.h"

class LocalPresetUIObject;
class PopUpButtonUIObject;
class UIBuilder;

class DMXFixturesController : public Object, public LocalPresetTargetProtocol, public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    // The key of the controller among the preset list's targets, and the list's preset type.
    static constexpr const char* kPresetTarget = "fxtrCtrl";
    static constexpr const char* kPresetType = "DMXF";

    static Ref<DMXFixturesController> make();
    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    const Ref<DMXFixtureDefinition>& definition() const { return definition_; }
    const Ref<PopUpButtonUIObject>& modesButton() const { return modesButton_; }
    const Ref<UIBuilder>& uiBuilder() const { return uiBuilder_; }
    const Ref<LocalPresetUIObject>& localPresetControl() const { return localPresetControl_; }
    int numberOfChannels() const { return definition_->numberOfChannels(); }
    // N outside 1-512 is refused; otherwise every mode becomes N "Element %d" and the panel is
    // rebuilt, keeping the values of the items whose keys survive.
    bool setNumberOfChannels(int64_t n);

    // The modes pop-up from the modes' labels, keeping the selection (the first when none).
    void populateModesMenu();
    void modesButtonUsed();
    // Removes a mode (never the last one); the mode shown stays shown, and when it is the one
    // removed, the mode now at its place (the last when it was last) is shown.
    bool removeFixtureMode(const Ref<DMXFixtureMode>& mode);
    // The panel's items for the descriptions of the chosen mode that start below N; a key
    // already in the panel makes no second item.
    void populateUIBuilder();
    // The model of a key's item (a button, a pop-up, position or other element); nil for none.
    Ref<Object> controlForKey(const std::string& key) const;

    // {"fixtureDefinition", "modesButton", "state": {"uiBuilder": the panel}, "lclPrsts"}.
    Value createSnapshot();
    // The definition first (when stored and valid), then the pop-up, the panel, the presets.
    void loadSnapshot(const Value& snap);
    // {"uiBuilder": the panel's local-preset snapshot}.
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;

    // Inspection: the fixtures inspector shows one controller at a time.
    Ref<InspectorObject> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }

protected:
    DMXFixturesController() = default;

private:
    Ref<DMXFixtureDefinition> definition_;
    Ref<PopUpButtonUIObject> modesButton_;
    Ref<UIBuilder> uiBuilder_;
    Ref<LocalPresetUIObject> localPresetControl_;
    std::atomic<bool> inspected_{false};
};
