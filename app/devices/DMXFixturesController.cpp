/*
 * Keeps a fixture definition, its modes pop-up and a panel of controls in step. The pop-up's index
 * is copied into the definition, and the panel is then rebuilt from the descriptions of the mode
 * the definition reports as selected. Code that changes the list of modes therefore refills the
 * menu first, settles the selection next and rebuilds the panel last. Panel values live in the UI
 * builder's items, so they are loaded after a rebuild, once the items exist. Most entry points
 * return early once the controller is deleted.
 */
#include "app/devices/DMXFixturesController.h"

#include <algorithm>

#include "app/devices/DMXFixturesInspectors.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

Ref<DMXFixturesController> DMXFixturesController::make() {
    auto c = makeObject<DMXFixturesController>();
    c->definition_ = DMXFixtureDefinition::make();
    c->uiBuilder_ = UIBuilder::make();
    c->uiBuilder_->setPads(4, 4, 4, 4);
    // A mode of value channels makes no controls: the empty panel points to its inspector.
    c->uiBuilder_->setShowInspectInstructions(true);
    c->definition_->setUIBuilder(c->uiBuilder_);
    c->modesButton_ = PopUpButtonUIObject::make();
    // Bound before the menu is first filled, so the action is in place for later choices.
    bindModelAction(c->modesButton_, c,
                    [](DMXFixturesController& owner, PopUpButtonUIObject&) { owner.modesButtonUsed(); });
    c->localPresetControl_ = LocalPresetUIObject::make();
    c->localPresetControl_->setTriggerOnMain(true);
    c->localPresetControl_->setPresetTypeString(kPresetType);
    // Registered under the same key that prepareToBeDeleted() uses to take the target out again.
    c->localPresetControl_->addPresetTarget(c, kPresetTarget);
    c->populateModesMenu();
    return c;
}

void DMXFixturesController::prepareToBeDeleted() {
    if (deleted()) return;
    // Leaves the inspector while the controller is still intact; the inspector also marks its
    // tables for a reload, so they drop this controller's rows.
    if (inspected()) DMXFixturesControllerInspector::shared()->uninspectThisObject(selfRef<Object>());
    // The send passes stop before the panel goes.
    definition_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
    localPresetControl_->removePresetTargetForKey(kPresetTarget);
    localPresetControl_->prepareToBeDeleted();
    uiBuilder_->prepareToBeDeleted();
    modesButton_->prepareToBeDeleted();
}

bool DMXFixturesController::setNumberOfChannels(int64_t n) {
    if (deleted() || !definition_->setNumberOfChannels(n)) return false;
    // The definition already has the new N here, but the panel still holds the old items. Their
    // values must be taken before populateUIBuilder() replaces them, then loaded into the new
    // ones. Going from 8 channels to 4 keeps the values of "Element 1" to "Element 4" where these
    // keys have items on both sides.
    const Value kept = createLocalPresetSnapshot();
    populateUIBuilder();
    loadLocalPresetSnapshot(kept);
    return true;
}

void DMXFixturesController::populateModesMenu() {
    if (deleted()) return;
    // Read before the menu is emptied. The selection is kept by index, not by title: with index 2
    // selected and two modes left, the index no longer fits and the first mode is taken.
    const int selected = modesButton_->selectedItemIndex();
    modesButton_->removeAllItems();
    const auto modes = definition_->fixtureModes();
    for (const auto& mode : modes) modesButton_->addItemWithTitle(mode->label());
    const int at = selected >= 0 && size_t(selected) < modes.size() ? selected : 0;
    if (!modes.empty()) modesButton_->selectItemAtIndex(at, true);
}

bool DMXFixturesController::removeFixtureMode(const Ref<DMXFixtureMode>& mode) {
    if (deleted()) return false;
    // Both the index and the mode itself are noted before the removal, because afterwards the
    // definition can no longer tell which mode was shown.
    const int shownIndex = std::max(0, modesButton_->selectedItemIndex());
    const Ref<DMXFixtureMode> shown = definition_->selectedMode();
    if (!definition_->removeFixtureMode(mode)) return false;
    const auto modes = definition_->fixtureModes();
    const auto at = std::find(modes.begin(), modes.end(), shown);
    // With modes A, B, C and C shown at 2, removing A finds C again at 1. Removing C itself gives
    // min(2, 1) = 1, so B is shown. The list is not empty here, since removing the last mode is
    // refused.
    const int index = at != modes.end() ? int(at - modes.begin()) : std::min(shownIndex, int(modes.size()) - 1);
    populateModesMenu();
    // populateModesMenu() kept the old index, which may now name another mode, so the computed one
    // is set over it. The call below then brings the definition and panel in line even if the
    // index did not change.
    modesButton_->selectItemAtIndex(index, true);
    modesButtonUsed();
    return true;
}

void DMXFixturesController::modesButtonUsed() {
    if (deleted()) return;
    // No selection (a negative index) counts as the first mode.
    definition_->setSelectedModeIndex(std::max(0, modesButton_->selectedItemIndex()));
    populateUIBuilder();
}

void DMXFixturesController::populateUIBuilder() {
    if (deleted()) return;
    using K = UIBuilder::Kind;
    // Stays empty when there is no mode, and the rebuild below then clears the panel.
    std::vector<UIBuilder::ItemSpec> items;
    const Ref<DMXFixtureMode> mode = definition_->selectedMode();
    if (mode)
        for (const auto& d : mode->descriptionsForChannelsInRange(0, definition_->numberOfChannels())) {
            UIBuilder::ItemSpec spec{.key = d->key()};
            switch (d->dataType()) {
                case dmxfixture::kButton: spec.kind = K::Toggle; break;
                case dmxfixture::kPopUp: spec.kind = K::PopUp; break;
                case dmxfixture::kColor: spec.kind = K::Color; break;
                case dmxfixture::kPosition:
                    spec.kind = K::Position;
                    spec.initial = CIVector::vectorWithXY(0.5, 0.5);
                    break;
                case dmxfixture::kTap: spec.kind = K::TapInput; break;
                case dmxfixture::kSpectrum: spec.kind = K::AudioSpectrum; break;
                default: continue;  // values and the unused types get no item
            }
            // The default case above continues the loop over descriptions, so types without a
            // control never reach this line.
            items.push_back(std::move(spec));
        }
    // On the main thread at once; the panel's view follows its rebuilt notification.
    uiBuilder_->rebuildInterface(std::move(items));
}

Ref<Object> DMXFixturesController::controlForKey(const std::string& key) const {
    // The specific lookups come first and the general one last; the first that knows the key wins.
    if (Ref<Object> button = uiBuilder_->buttonForKey(key)) return button;
    if (Ref<Object> popUp = uiBuilder_->popUpElementForKey(key)) return popUp;
    if (Ref<Object> position = uiBuilder_->positionElementForKey(key)) return position;
    return uiBuilder_->elementForKey(key);
}

Value DMXFixturesController::createLocalPresetSnapshot() {
    if (deleted()) return Value();
    Value panel = uiBuilder_->createLocalPresetSnapshot();
    // An empty panel gives a dictionary without "uiBuilder", which loadLocalPresetSnapshot()
    // ignores. Null is returned just for a deleted controller.
    return panel.isNull() ? Value::dictionary() : Value::dictionary({{"uiBuilder", panel}});
}

void DMXFixturesController::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary() || snap["uiBuilder"].isNull()) return;
    uiBuilder_->loadLocalPresetSnapshot(snap["uiBuilder"]);
}

Value DMXFixturesController::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary();
    Value definition = definition_->createSnapshot();
    // The index is stored beside the definition as well as the pop-up's own snapshot, because
    // titles alone cannot tell two modes with the same label apart.
    definition.set("selectedMode", Value(definition_->selectedModeIndex()));
    snap.set("fixtureDefinition", definition);
    if (Value pub = modesButton_->createSnapshot(); !pub.isNull()) snap.set("modesButton", std::move(pub));
    snap.set("state", createLocalPresetSnapshot());
    if (Value presets = localPresetControl_->createSnapshot(); !presets.isNull())
        snap.set("lclPrsts", std::move(presets));
    return snap;
}

void DMXFixturesController::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    // Files without a definition keep the defaults.
    const bool defined = definition_->loadSnapshot(snap["fixtureDefinition"]);
    if (defined) {
        const Value& selected = snap["fixtureDefinition"]["selectedMode"];
        const int64_t at = selected.isNumber() ? selected.toInt() : 0;
        const size_t modes = definition_->fixtureModes().size();
        modesButton_->removeAllItems();  // the menu follows the loaded modes
        populateModesMenu();
        // With three loaded modes a stored 2 selects the third, while 3 or a negative number is
        // ignored and the choice made by populateModesMenu() stands.
        if (at > 0 && size_t(at) < modes) modesButton_->selectItemAtIndex(int32_t(at), true);
    }
    if (snap["modesButton"].isDictionary()) {
        const int kept = modesButton_->selectedItemIndex();
        modesButton_->loadSnapshotAndOutput(snap["modesButton"], true);
        // Labels may repeat: the stored index wins over the pop-up's choice by title.
        if (defined && kept >= 0 && kept != modesButton_->selectedItemIndex())
            modesButton_->selectItemAtIndex(kept, true);
    }
    // The panel follows the loaded modes also when the pop-up's selection stayed where it was.
    if (defined) modesButtonUsed();
    // Must follow the rebuild above: the values go to items by key, and before it the panel still
    // has the items of the previous mode.
    loadLocalPresetSnapshot(snap["state"]);
    if (snap["lclPrsts"].isDictionary()) localPresetControl_->loadSnapshotAndOutput(snap["lclPrsts"], false);
}

Ref<InspectorObject> DMXFixturesController::inspectorInstance() const {
    return DMXFixturesControllerInspector::shared();
}
