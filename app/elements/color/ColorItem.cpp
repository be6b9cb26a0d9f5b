/*
 * Moves colours in and out of an item: received values and snapshots go in through storeRGBA, and
 * outputColor sends what rgbaColor returns to the senders and, with echo, to the receivers. The
 * subclass supplies the storage, so this code works in RGBA whatever form the item keeps. Incoming
 * colours must be finite in all four components. They are stored before the owner is told, because
 * tellOwnerOfChange carries no colour and the owner has to read it back.
 */
#include "app/elements/color/ColorItem.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"

namespace {
bool allFinite(const ColorItem::RGBA& c) {
    for (double v : c)
        if (!std::isfinite(v)) return false;
    return true;
}
}  // namespace

ui::Color ColorItem::color() const {
    const RGBA c = rgbaColor();
    return ui::Color{c[0], c[1], c[2], c[3]};
}

void ColorItem::outputColor(bool echo) {
    if (deleted()) return;
    // Read once, so that all senders and receivers of one call get the same colour even if another
    // thread sets a new one meanwhile.
    const RGBA c = rgbaColor();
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

Value ColorItem::createLocalSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createLocalSnapshot();
    const RGBA c = rgbaColor();
    // When archiving yields nothing the key is left out, so a later load finds no "colorData" here
    // instead of a broken one.
    if (auto data = keyedarchive::archive(keyedarchive::colorValue(ui::Color{c[0], c[1], c[2], c[3]})))
        snap.set("colorData", Value(*data));
    return snap;
}

std::optional<ColorItem::RGBA> ColorItem::colorFromSnapshot(const Value& snap) {
    Value stored = snap.has("colorData") ? snap["colorData"] : snap["color"];
    if (stored.isNull()) return std::nullopt;
    bool foreign = false;
    std::optional<Value> decoded;
    // Raw data is unarchived from its bytes; any other kind of value goes through unarchiveStored.
    // Only the first path can set the foreign flag that the log line reports.
    if (stored.isData())
        decoded = keyedarchive::unarchive(stored.asData(), &foreign);
    else
        decoded = keyedarchive::unarchiveStored(stored);
    std::optional<ui::Color> c;
    if (decoded && keyedarchive::isColorValue(*decoded)) c = keyedarchive::colorFromValue(*decoded);
    if (!c) {
        KXLog("\t\terr: stored colour is not an RGB or grey colour%s, ignored %s", foreign ? " (foreign class)" : "",
              "-[ColorItem loadLocalSnapshot:andOutput:]");
        return std::nullopt;
    }
    RGBA out{c->red, c->green, c->blue, c->alpha};
    if (!allFinite(out)) return std::nullopt;
    return out;
}

// The base loads its part even when the snapshot has no usable colour; the item then keeps its
// present colour and the result is false. Output here means telling the owner: this method does
// not call outputColor itself.
bool ColorItem::loadColorSnapshot(const Value& snap, bool output) {
    if (deleted() || !snap.isDictionary()) return false;
    KXUIObject::loadLocalSnapshotAndOutput(snap, output);
    std::optional<RGBA> c = colorFromSnapshot(snap);
    if (c) {
        storeRGBA(*c);
        allViewsNeedRender();
        if (output) tellOwnerOfChange();
    }
    refreshInspectorTables();
    return bool(c);
}

// ---- receivers and senders ---------------------------------------------------------------------

Ref<KXNodeReceiver> ColorItem::makeReceiverWithSrc(const std::string& src, bool enabled) {
    return ColorNodeReceiver::createWithSrc(src, enabled);
}

Ref<KXNodeReceiver> ColorItem::createNewReceiver() {
    Ref<KXNodeReceiver> r = KXUIObject::createNewReceiver();
    refreshInspectorTables();
    return r;
}

Ref<DataSender> ColorItem::createNewSender() {
    Ref<DataSender> s = createNewSenderWithTypes(SenderTypes<MIDISenderType>(), MIDISenderType::None,
                                                 DMXSenderType::Color, DMXSenderType::Color);
    if (!s) return nullptr;
    // The creation call above takes only MIDI and DMX types, so the OSC type is set separately;
    // outputColor passes over an OSC sender of another type.
    s->setOscSenderType(OSCSenderType::Color);
    refreshInspectorTables();
    return s;
}

void ColorItem::dataSourceDropHappened(const Value& dict) {
    if (deleted() || !dict["ColorNodeReceiver"].isDictionary()) return;
    // A drop loads into the first receiver, and a new one is made only when the list is empty.
    // Further receivers are left as they are.
    Ref<KXNodeReceiver> first = receiverArray()->lockFirstObject();
    if (!first) first = createNewReceiver();
    if (first) first->loadSnapshot(dict["ColorNodeReceiver"]);
}

void ColorItem::colorReceiverEnableFlagChanged(ColorNodeReceiver* receiver) {
    refreshInspectorTables();
    if (deleted() || !receiver || skipReceived()) return;
    // Only switching a receiver on can bang it; switching it off does no more than refresh the
    // inspector.
    if (outputOnReceiverUpdate() && receiver->enabled()) receiver->bang();
}

void ColorItem::colorReceiverValueReceived(ColorNodeReceiver* receiver, const OSCColor& value) {
    if (deleted() || skipReceived()) return;
    const RGBA c{value.red, value.green, value.blue, value.alpha};
    // One bad component drops the whole colour: (0.5, NaN, 0, 1) leaves the stored colour as it
    // was and tells nobody.
    if (!allFinite(c)) {
        // Any sender can repeat it at will: counted per receiver.
        static logging::RepeatedLines notFinite;
        notFinite.log(std::to_string(reinterpret_cast<uintptr_t>(receiver)),
                      "\t\terr: received colour is not finite, ignored -[ColorItem colorReceiver:valueReceived:]");
        return;
    }
    storeRGBA(c);
    tellOwnerOfChange();
    allViewsNeedRender();
    // Sent without echo, since the value came from a receiver's source and returning it there
    // could start an endless exchange.
    outputColor(false);
}

Value ColorItem::getRelevantColorDict() const {
    // The shared pointer must outlive the reference taken from it below, as it keeps the published
    // dictionary alive.
    std::shared_ptr<const Value> root = ButtonUIObject::_buttonColorDict()->published();
    const Value& set = (*root)[inspected() ? "selected" : "unselected"]["unsync"];
    return set.isDictionary() ? set : Value();
}

void ColorItem::refreshInspectorTables() const {
    if (inspected()) itemInspector().setNeedsRefresh();
}
