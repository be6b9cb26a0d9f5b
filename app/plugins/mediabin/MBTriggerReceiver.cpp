#include "app/plugins/mediabin/MBTriggerReceiver.h"

#include "app/control/ground/ControlNotifications.h"

Ref<MBTriggerReceiver> MBTriggerReceiver::createWithSrc(const std::string& src, bool enabled) {
    return makeReceiver<MBTriggerReceiver>(src, enabled);
}

Value MBTriggerReceiver::createSnapshot() {
    Value snap = BoolNodeReceiver::createSnapshot();
    if (const std::string name = layerName(); !name.empty() && snap.isDictionary()) snap.set("layerName", Value(name));
    return snap;
}

void MBTriggerReceiver::loadSnapshotAndOutput(const Value& snap, bool output) {
    BoolNodeReceiver::loadSnapshotAndOutput(snap, output);
    if (snap.isDictionary() && snap["layerName"].isString()) setLayerName(snap["layerName"].toString());
}

void MBTriggerReceiver::startMIDIDetect() {
    detectNotesOnly_ = false;
    KXNodeReceiver::startMIDIDetect();
}

void MBTriggerReceiver::startMIDIDetectNotesOnly() {
    detectNotesOnly_ = true;
    KXNodeReceiver::startMIDIDetect();
}

void MBTriggerReceiver::midiDetectNotification(const Notification& note) {
    if (objectDeleted() || !detectFlag()) return;
    Ref<OSCNode> node = controlnotes::detectedNode(note);
    if (!node) return;
    if (detectNotesOnly() && node->fullName().find("note") == std::string::npos) return;
    BoolNodeReceiver::midiDetectNotification(note);
}
