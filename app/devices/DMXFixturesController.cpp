#include "app/devices/DMXFixturesController.h"

#include "app/devices/DMXFixturesInspectors.h"
#include "app/effects/core/VidFXTapInput.h"
#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/popup/PopUpElement.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/taps/KXAudioSpectrumReceiver.h"
#include "app/elements/taps/TapElement.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Dispatch.h"

Ref<DMXFixturesController> DMXFixturesController::make() {
    auto c = makeObject<DMXFixturesController>();
    c->definition_ = DMXFixtureDefinition::make();
    c->modesButton_ = PopUpButtonUIObject::make();
    bindModelAction(c->modesButton_, c,
                    [](DMXFixturesController& owner, PopUpButtonUIObject&) { owner.modesButtonUsed(); });
    c->populateModesMenu();
    return c;
}

void DMXFixturesController::prepareToBeDeleted() {
    if (deleted()) return;
    if (inspected()) DMXFixturesControllerInspector::shared()->uninspectThisObject(selfRef<Object>());
    // The send passes stop before the controls go.
    definition_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
    for (auto& control : controls_) control.model->prepareToBeDeleted();
    controls_.clear();
    modesButton_->prepareToBeDeleted();
    controlsRebuilt_ = nullptr;
}

bool DMXFixturesController::setNumberOfChannels(int64_t n) {
    if (deleted() || !definition_->setNumberOfChannels(n)) return false;
    const Value kept = createLocalPresetSnapshot();
    populateUIBuilder();
    loadLocalPresetSnapshot(kept);
    return true;
}

void DMXFixturesController::populateModesMenu() {
    if (deleted()) return;
    const int selected = modesButton_->selectedItemIndex();
    modesButton_->removeAllItems();
    const auto modes = definition_->fixtureModes();
    for (const auto& mode : modes) modesButton_->addItemWithTitle(mode->label());
    const int at = selected >= 0 && size_t(selected) < modes.size() ? selected : 0;
    if (!modes.empty()) modesButton_->selectItemAtIndex(at, true);
}

void DMXFixturesController::modesButtonUsed() {
    if (deleted()) return;
    definition_->setSelectedModeIndex(std::max(0, modesButton_->selectedItemIndex()));
    populateUIBuilder();
}

Ref<Object> DMXFixturesController::makeControl(const Ref<DMXChannelDescription>& description) {
    const std::string key = description->key();
    Ref<ElementBox> element;
    switch (description->dataType()) {
        case dmxfixture::kButton: {
            Ref<ButtonUIObject> button = ButtonUIObject::make();
            button->setKey(key);
            button->setTitle(key);
            button->setTitle2(key);
            button->setButtonType(ButtonUIObject::kToggle);
            bindModelAction(button, selfRef<DMXFixturesController>(),
                            [key](DMXFixturesController& owner, ButtonUIObject& b) {
                                owner.definition_->trigger(key, DMXFixtureValue::ofNumber(b.doubleValue()));
                            });
            return button;
        }
        case dmxfixture::kPopUp: element = PopUpElement::make(); break;
        case dmxfixture::kColor: element = ColorElementRGB::make(); break;
        case dmxfixture::kPosition: element = PositionElement::make(); break;
        case dmxfixture::kTap:
            if (Ref<VidFXTapInput> tap = vidfxservices::makeTapInput()) element = TapElement::initWithReceiver(tap);
            break;
        case dmxfixture::kSpectrum: element = KXAudioSpectrumReceiver::make(); break;
        default: return nullptr;
    }
    if (!element) return nullptr;
    element->setKey(key);
    element->setTitle(key);
    element->setDelegate(selfRef<Object>());
    return element;
}

void DMXFixturesController::populateUIBuilder() {
    if (deleted()) return;
    std::vector<Control> old;
    old.swap(controls_);
    const Ref<DMXFixtureMode> mode = definition_->selectedMode();
    const int n = definition_->numberOfChannels();
    if (mode)
        for (const auto& d : mode->descriptionsForChannelsInRange(0, n)) {
            const std::string key = d->key();
            if (controlForKey(key)) continue;  // keys are unique in the panel
            if (Ref<Object> model = makeControl(d)) controls_.push_back({key, d->dataType(), model});
        }
    for (auto& control : old) control.model->prepareToBeDeleted();
    WeakRef<DMXFixturesController> weak = selfRef<DMXFixturesController>();
    dispatch::asyncMainOrNow([weak] {
        if (Ref<DMXFixturesController> c = weak.lock(); c && !c->deleted() && c->controlsRebuilt_)
            c->controlsRebuilt_();
    });
}

Ref<Object> DMXFixturesController::controlForKey(const std::string& key) const {
    for (const auto& control : controls_)
        if (control.key == key) return control.model;
    return nullptr;
}

void DMXFixturesController::triggerControl(const Control& control) {
    if (auto button = std::dynamic_pointer_cast<ButtonUIObject>(control.model))
        definition_->trigger(control.key, DMXFixtureValue::ofNumber(button->doubleValue()));
    else if (auto popUp = std::dynamic_pointer_cast<PopUpElement>(control.model))
        popUpElementUsed(popUp.get());
    else if (auto color = std::dynamic_pointer_cast<ColorElementRGB>(control.model))
        colorElementUsed(color.get());
}

void DMXFixturesController::triggerAll() {
    for (const auto& control : controls_) triggerControl(control);
}

void DMXFixturesController::popUpElementUsed(PopUpElement* element) {
    if (!element || deleted()) return;
    definition_->trigger(element->key(), DMXFixtureValue::ofIndex(element->popUpButton()->selectedItemIndex()));
}

void DMXFixturesController::colorElementUsed(ElementBox* element) {
    auto rgb = dynamic_cast<ColorElementRGB*>(element);
    if (!rgb || deleted()) return;
    const ui::Color c = rgb->color();
    definition_->trigger(rgb->key(), DMXFixtureValue::ofColor(c.red, c.green, c.blue));
}

Value DMXFixturesController::createLocalPresetSnapshot() { return panelSnapshot(false); }

Value DMXFixturesController::panelSnapshot(bool full) {
    Value panel = Value::dictionary();
    for (const auto& control : controls_) {
        Value snap;
        if (auto button = std::dynamic_pointer_cast<ButtonUIObject>(control.model))
            snap = full ? button->createSnapshot() : button->createLocalSnapshot();
        else if (auto element = std::dynamic_pointer_cast<ElementBox>(control.model))
            snap = element->createSnapshot();
        if (!snap.isNull()) panel.set(control.key, snap);
    }
    return Value::dictionary({{"uiBuilder", panel}});
}

void DMXFixturesController::loadLocalPresetSnapshot(const Value& snap) { loadPanelSnapshot(snap, false); }

void DMXFixturesController::loadPanelSnapshot(const Value& snap, bool full) {
    if (deleted() || !snap.isDictionary() || !snap["uiBuilder"].isDictionary()) return;
    const Value& panel = snap["uiBuilder"];
    for (const auto& control : controls_) {
        if (!panel.has(control.key)) continue;
        if (auto button = std::dynamic_pointer_cast<ButtonUIObject>(control.model))
            full ? button->loadSnapshotAndOutput(panel[control.key], true)
                 : button->loadLocalSnapshotAndOutput(panel[control.key], true);
        else if (auto element = std::dynamic_pointer_cast<ElementBox>(control.model))
            element->loadSnapshot(panel[control.key]);
        triggerControl(control);
    }
}

Value DMXFixturesController::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary();
    Value definition = definition_->createSnapshot();
    definition.set("selectedMode", Value(definition_->selectedModeIndex()));
    snap.set("fixtureDefinition", definition);
    if (Value pub = modesButton_->createSnapshot(); !pub.isNull()) snap.set("modesButton", pub);
    snap.set("state", panelSnapshot(true));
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
        if (at > 0 && size_t(at) < modes) modesButton_->selectItemAtIndex(int32_t(at), true);
    }
    if (snap["modesButton"].isDictionary()) {
        const int kept = modesButton_->selectedItemIndex();
        modesButton_->loadSnapshotAndOutput(snap["modesButton"], true);
        // Labels may repeat: the stored index wins over the pop-up's choice by title.
        if (defined && kept >= 0 && kept != modesButton_->selectedItemIndex())
            modesButton_->selectItemAtIndex(kept, true);
    }
    loadPanelSnapshot(snap["state"], true);
}

Ref<InspectorObject> DMXFixturesController::inspectorInstance() const {
    return DMXFixturesControllerInspector::shared();
}
