#include "app/uiobjects/button/ButtonUIObject.h"

#include "app/foundation/controls/KXButton.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"

namespace {
// Applies a velocity from a snapshot: its integer value, else the fallback.
int32_t velocityFrom(const Value& v, int32_t fallback) { return v.isNumber() ? int32_t(v.toInt()) : fallback; }
}  // namespace

Ref<ButtonUIObject> ButtonUIObject::make() { return makeItem<ButtonUIObject>(); }

std::string ButtonUIObject::description() const { return "<ButtonUIObject " + title() + ">"; }

void ButtonUIObject::prepareToBeDeleted() {
    if (deleted()) return;
    if (inspected()) uninspectThisObject(this);
    KXUIObject::prepareToBeDeleted();
}

// ---- image tiles -------------------------------------------------------------------------------

Value ButtonUIObject::getRelevantColorDict() const {
    Value set = KXButton::_buttonColorDict()->valueAt(
        {inspected() ? "selected" : "unselected", usingAReceiver() ? "sync" : "unsync"});
    return set.isDictionary() ? set : Value();
}

std::optional<std::array<ui::Color, 3>> ButtonUIObject::stateTextColors(const Value& colorDict) {
    std::array<ui::Color, 3> colors;
    const char* keys[3] = {"offFontAttribs", "transitionFontAttribs", "onFontAttribs"};
    for (size_t i = 0; i < 3; ++i) {
        std::optional<ui::Color> color = keyedarchive::colorFromValue(colorDict[keys[i]]["NSColor"]);
        if (!color) return std::nullopt;
        colors[i] = *color;
    }
    return colors;
}

Ref<ButtonImageTileDict> ButtonUIObject::_allocColorDictForImage(const Ref<ui::Image>& image) {
    if (!image) return nullptr;
    const Value theme = KXButton::_buttonColorDict()->copyValue();
    ButtonImageTileDict::Entries entries;
    for (const char* selection : {"selected", "unselected"})
        for (const char* sync : {"sync", "unsync"})
            if (auto c = stateTextColors(theme[selection][sync]))
                entries[{selection, sync}] = image->tintBWImageTileWithColors((*c)[0], (*c)[1], (*c)[2]);
    return ButtonImageTileDict::make(std::move(entries));
}

void ButtonUIObject::useThisImageTile(const Ref<ui::Image>& image, gfx::Size tileSize) {
    if (deleted()) return;
    imageTiles_.useThisImageTile(image, tileSize);
    allViewsNeedRender();
}

void ButtonUIObject::useThisImageTileDict(const Ref<ButtonImageTileDict>& dict, gfx::Size tileSize) {
    if (deleted()) return;
    imageTiles_.useThisImageTileDict(dict, tileSize);
    allViewsNeedRender();
}

// ---- state -------------------------------------------------------------------------------------

void ButtonUIObject::setBoolValueAndOutput(bool value, bool output) {
    if (deleted()) return;
    if (buttonType() != kMomentary) {
        const bool old = value_.exchange(value);
        if (output) bang();
        echoThroughReceivers(value);
        if (old != value) allViewsNeedRender();
        return;
    }
    if (!value) return;
    if (output) bang();
    echoThroughReceivers(true);
    allViewsNeedRender();  // the press flash
}

void ButtonUIObject::toggle() {
    if (deleted()) return;
    setBoolValueAndOutput(buttonType() == kToggle ? !boolValue() : true, true);
}

void ButtonUIObject::echoThroughReceivers(bool value) {
    const int32_t off = echoNoteOffVel(), on = echoNoteOnVel();
    receiverArray()->lockForEach(
        [&](const Ref<KXNodeReceiver>& r) { r->echoBoolValMIDINoteOffMIDINoteOn(value, off, on); });
}

std::string ButtonUIObject::title() const {
    std::lock_guard lock(titleLock_);
    return title_;
}

void ButtonUIObject::setTitle(const std::string& title) {
    if (deleted()) return;
    {
        std::lock_guard lock(titleLock_);
        title_ = title;
    }
    allViewsNeedRender();
}

std::string ButtonUIObject::title2() const {
    std::lock_guard lock(titleLock_);
    return title2_;
}

void ButtonUIObject::setTitle2(const std::string& title) {
    if (deleted()) return;
    {
        std::lock_guard lock(titleLock_);
        title2_ = title;
    }
    allViewsNeedRender();
}

void ButtonUIObject::setButtonType(int64_t type) {
    if (deleted()) return;
    if (type == kMomentary && buttonType() != kMomentary && boolValue()) setBoolValueAndOutput(false, true);
    buttonType_.store(type);
}

void ButtonUIObject::setEchoNoteOnVel(int32_t velocity) {
    echoNoteOnVel_.store(velocity);
    echoThroughReceivers(boolValue());
}

void ButtonUIObject::setEchoNoteOffVel(int32_t velocity) {
    echoNoteOffVel_.store(velocity);
    echoThroughReceivers(boolValue());
}

// ---- snapshots -----------------------------------------------------------------------------------

Value ButtonUIObject::createLocalSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createLocalSnapshot();
    if (!snap.isDictionary()) snap = Value::dictionary();
    if (buttonType() != kMomentary) snap.set("val", boolValue());
    return snap;
}

Value ButtonUIObject::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createSnapshot();
    if (!snap.isDictionary()) snap = Value::dictionary();
    if (echoNoteOnVel() != 127) snap.set("echNOn", echoNoteOnVel());
    if (echoNoteOffVel() != 0) snap.set("echNOff", echoNoteOffVel());
    return snap;
}

void ButtonUIObject::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted()) return;
    if (snap.isDictionary()) {
        echoNoteOnVel_.store(velocityFrom(snap["echNOn"], 127));
        echoNoteOffVel_.store(velocityFrom(snap["echNOff"], 0));
    }
    KXUIObject::loadSnapshotAndOutput(snap, output);
}

void ButtonUIObject::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted()) return;
    KXUIObject::loadLocalSnapshotAndOutput(snap, output);
    if (!snap.isDictionary()) return;
    if (const Value& v = snap["val"]; buttonType() != kMomentary && v.isNumber())
        setBoolValueAndOutput(v.toBool(), output);
}

bool ButtonUIObject::defaultState() const {
    return KXUIObject::defaultState() && (buttonType() == kMomentary || boolValue() == defaultValue());
}

void ButtonUIObject::resetToDefaultAndOutput(bool output) {
    if (deleted()) return;
    KXUIObject::resetToDefaultAndOutput(output);
    setBoolValueAndOutput(defaultValue(), output);
    allViewsSpritesNeedUpdate();
}

// ---- receivers -----------------------------------------------------------------------------------

Ref<KXNodeReceiver> ButtonUIObject::makeReceiverWithSrc(const std::string& src, bool enabled) {
    return BoolNodeReceiver::createWithSrc(src, enabled);
}

void ButtonUIObject::setUIItemDescription(const std::string& description) {
    KXUIObject::setUIItemDescription(description + " -> '" + title() + "' Button");
}

void ButtonUIObject::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) {
    if (deleted() || !receiver || skipReceivedValBecauseMouseDownOrNotVisible()) return;
    lastReceivedValue_.store(value);
    setBoolValueAndOutput(value, true);
}

void ButtonUIObject::boolReceiverToggleReceived(BoolNodeReceiver* receiver) {
    if (deleted() || !receiver || skipReceivedValBecauseMouseDownOrNotVisible()) return;
    toggle();
}

void ButtonUIObject::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    if (!deleted() && receiver && !skipReceivedValBecauseNotVisible()) receiver->resendLastEchoMsg();
}

// ---- inspection ----------------------------------------------------------------------------------

ReceiverInspectorSlot& ButtonUIObject::inspectorInstance() {
    static auto* slot = new ReceiverInspectorSlot;
    return *slot;
}

void ButtonUIObject::inspectThisObject(const Ref<ButtonUIObject>& button) {
    if (!button || !button->enabled()) return;
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObject(button);
}

void ButtonUIObject::uninspectThisObject(const ButtonUIObject* button) {
    if (button) inspectorInstance().uninspectThisObject(button);
}

void ButtonUIObject::uninspectAll() { inspectorInstance().uninspectAll(); }

Ref<Object> ButtonUIObject::firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }
