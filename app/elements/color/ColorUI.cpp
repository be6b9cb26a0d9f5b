#include "app/elements/color/ColorUI.h"

#include <cmath>

#include "app/elements/color/ColorUIControl.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"

namespace {
bool allFinite(const ColorUI::RGBA& c) {
    for (double v : c)
        if (!std::isfinite(v)) return false;
    return true;
}
}  // namespace

Ref<ColorUI> ColorUI::make() { return makeItem<ColorUI>(); }

void ColorUI::generalInit() { KXUIObject::generalInit(); }

void ColorUI::prepareToBeDeleted() {
    if (deleted()) return;
    if (inspected()) uninspectThisObject(this);
    KXUIObject::prepareToBeDeleted();
}

// ---- colour ------------------------------------------------------------------------------------

void ColorUI::setComponent(int index, double v) {
    if (deleted()) return;
    {
        std::lock_guard lock(valLock_);
        rgba_[size_t(index)] = v;
    }
    allViewsNeedRender();
    outputColor(true);
}

void ColorUI::setRawRGBColor(double red, double green, double blue, double alpha) {
    if (deleted()) return;
    {
        std::lock_guard lock(valLock_);
        rgba_ = {red, green, blue, alpha};
    }
    allViewsNeedRender();
    outputColor(true);
}

ColorUI::RGBA ColorUI::rawRGBColor() const {
    std::lock_guard lock(valLock_);
    return rgba_;
}

ui::Color ColorUI::color() const {
    const RGBA c = rawRGBColor();
    return ui::Color{c[0], c[1], c[2], c[3]};
}

void ColorUI::outputColor(bool echo) {
    if (deleted()) return;
    const RGBA c = rawRGBColor();
    const OSCColor colour{c[0], c[1], c[2], c[3]};
    if (senderArray()->count() > 0)
        senderArray()->lockForEach([&](const Ref<DataSender>& s) {
            if (!s->enabled()) return;
            if (s->dataSenderType() == kDataSenderTypeOSC) {
                if (auto osc = s->oscSender(); osc && osc->oscType() == OSCSenderType::Color) osc->sendColor(colour);
            } else if (s->dataSenderType() == kDataSenderTypeDMX) {
                if (auto dmx = s->dmxSender(); dmx && dmx->dmxType() == DMXSenderType::Color) dmx->sendColor(colour);
            }
        });
    if (echo && receiverArray()->lockCount() > 0)
        receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { r->echoColorVals(c[0], c[1], c[2], c[3]); });
}

// ---- snapshots ---------------------------------------------------------------------------------

Value ColorUI::createLocalSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createLocalSnapshot();
    const RGBA c = rawRGBColor();
    if (auto data = keyedarchive::archive(keyedarchive::colorValue(ui::Color{c[0], c[1], c[2], c[3]})))
        snap.set("colorData", Value(*data));
    return snap;
}

std::optional<ColorUI::RGBA> ColorUI::colorFromSnapshot(const Value& snap) {
    Value stored = snap.has("colorData") ? snap["colorData"] : snap["color"];
    if (stored.isNull()) return std::nullopt;
    bool foreign = false;
    std::optional<Value> decoded;
    if (stored.isData())
        decoded = keyedarchive::unarchive(stored.asData(), &foreign);
    else
        decoded = keyedarchive::unarchiveStored(stored);
    std::optional<ui::Color> c;
    if (decoded && keyedarchive::isColorValue(*decoded)) c = keyedarchive::colorFromValue(*decoded);
    if (!c) {
        KXLog("\t\terr: stored colour is not an RGB or grey colour%s, ignored %s", foreign ? " (foreign class)" : "",
              "-[ColorUI loadLocalSnapshot:andOutput:]");
        return std::nullopt;
    }
    RGBA out{c->red, c->green, c->blue, c->alpha};
    if (!allFinite(out)) return std::nullopt;
    return out;
}

void ColorUI::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted() || !snap.isDictionary()) return;
    KXUIObject::loadLocalSnapshotAndOutput(snap, output);
    if (std::optional<RGBA> c = colorFromSnapshot(snap)) {
        {
            std::lock_guard lock(valLock_);
            rgba_ = *c;
        }
        allViewsNeedRender();
        if (output)
            if (auto d = colorDelegate()) d->colorUIUpdated(this);
    }
    refreshInspectorTables();
}

// ---- receivers and senders ---------------------------------------------------------------------

Ref<KXNodeReceiver> ColorUI::makeReceiverWithSrc(const std::string& src, bool enabled) {
    return ColorNodeReceiver::createWithSrc(src, enabled);
}

Ref<KXNodeReceiver> ColorUI::createNewReceiver() {
    Ref<KXNodeReceiver> r = KXUIObject::createNewReceiver();
    refreshInspectorTables();
    return r;
}

Ref<DataSender> ColorUI::createNewSender() {
    Ref<DataSender> s = createNewSenderWithTypes(SenderTypes<MIDISenderType>(), MIDISenderType::None,
                                                 DMXSenderType::Color, DMXSenderType::Color);
    if (!s) return nullptr;
    s->setOscSenderType(OSCSenderType::Color);
    refreshInspectorTables();
    return s;
}

void ColorUI::dataSourceDropHappened(const Value& dict) {
    if (deleted() || !dict["ColorNodeReceiver"].isDictionary()) return;
    Ref<KXNodeReceiver> first = receiverArray()->lockFirstObject();
    if (!first) first = createNewReceiver();
    if (first) first->loadSnapshot(dict["ColorNodeReceiver"]);
}

bool ColorUI::colorReceiverIsPathSafe(ColorNodeReceiver* receiver, const std::string& path) {
    if (deleted()) return true;
    auto d = colorDelegate();
    return !d || d->isReceiverPathSafeForColorUI(receiver, path, this);
}

void ColorUI::colorReceiverEnableFlagChanged(ColorNodeReceiver* receiver) {
    refreshInspectorTables();
    if (deleted() || !receiver || skipReceivedValBecauseNotVisible()) return;
    if (outputOnReceiverUpdate() && receiver->enabled()) receiver->bang();
}

void ColorUI::colorReceiverValueReceived(ColorNodeReceiver*, const OSCColor& value) {
    if (deleted() || skipReceivedValBecauseNotVisible()) return;
    const RGBA c{value.red, value.green, value.blue, value.alpha};
    if (!allFinite(c)) {
        KXLog("\t\terr: received colour is not finite, ignored %s", "-[ColorUI colorReceiver:valueReceived:]");
        return;
    }
    {
        std::lock_guard lock(valLock_);
        rgba_ = c;
    }
    if (auto d = colorDelegate()) d->colorUIUpdated(this);
    allViewsNeedRender();
    outputColor(false);
}

// ---- inspection --------------------------------------------------------------------------------

void ColorUI::setInspected(bool flag) {
    const bool old = inspected();
    KXUIObject::setInspected(flag);
    if (old == flag) return;
    allViewsNeedRender();
    if (auto d = colorDelegate()) d->inspectDidChange(this);
}

Value ColorUI::getRelevantColorDict() const {
    std::shared_ptr<const Value> root = ButtonUIObject::_buttonColorDict()->published();
    const Value& set = (*root)[inspected() ? "selected" : "unselected"]["unsync"];
    return set.isDictionary() ? set : Value();
}

void ColorUI::refreshInspectorTables() const {
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

Ref<ColorUIDelegateProtocol> ColorUI::colorDelegate() const {
    return std::dynamic_pointer_cast<ColorUIDelegateProtocol>(delegate());
}

ReceiverInspectorSlot& ColorUI::inspectorInstance() {
    static auto* slot = new ReceiverInspectorSlot;
    return *slot;
}

void ColorUI::inspectThisObject(const Ref<ColorUI>& swatch) {
    appservices::uninspectLowLevelUIItems();
    if (swatch) inspectorInstance().inspectThisObject(swatch);
}

void ColorUI::inspectThisObjectToo(const Ref<ColorUI>& swatch) {
    appservices::uninspectLowLevelUIItems();
    if (swatch) inspectorInstance().inspectThisObjectToo(swatch);
}

void ColorUI::uninspectThisObject(const ColorUI* swatch) {
    if (swatch) inspectorInstance().uninspectThisObject(swatch);
}

void ColorUI::uninspectAll() { inspectorInstance().uninspectAll(); }

Ref<Object> ColorUI::firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }

void ColorUI::_renderAllColorUIs() { ColorUIControl::controlRenderList()->renderAll(); }
