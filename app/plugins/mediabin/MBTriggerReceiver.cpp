#include "app/plugins/mediabin/MBTriggerReceiver.h"

#include <iterator>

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

bool MBTriggerReceiver::startTriggerDetect(long kind) {
    if (kind < 0 || kind >= long(std::size(mbtrigger::kDetectKindTitles))) return false;
    if (kind == mbtrigger::kDetectMIDINotesOnly) {
        startMIDIDetectNotesOnly();
        return true;
    }
    // By index (notes only, above, stands in as MIDI).
    constexpr ReceiverDetectKind kKinds[] = {
        ReceiverDetectKind::All, ReceiverDetectKind::MIDI, ReceiverDetectKind::MIDI,  ReceiverDetectKind::OSC,
        ReceiverDetectKind::DMX, ReceiverDetectKind::Key,  ReceiverDetectKind::Button};
    detectNotesOnly_ = false;
    startDetect(kKinds[kind]);
    return true;
}

void MBTriggerReceiver::midiDetectNotification(const Notification& note) {
    if (objectDeleted() || !detectFlag()) return;
    Ref<OSCNode> node = controlnotes::detectedNode(note);
    if (!node) return;
    // Only while learning MIDI alone: a later all-kinds run (hardware learn) takes anything.
    // The input names a note's node "note [n]", a controller's "ctrl [n]".
    constexpr int32_t kLearningMIDI = 1;
    if (detectNotesOnly() && detectState() == kLearningMIDI && node->nodeName().rfind("note [", 0) != 0) return;
    BoolNodeReceiver::midiDetectNotification(note);
    // Learnt: a later MIDI run started elsewhere takes any message again.
    if (!detectFlag()) detectNotesOnly_ = false;
}
