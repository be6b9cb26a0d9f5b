#pragma once
// Notification names the control model posts and observes, and the way a learning
// notification carries the node that was hit.

#include "app/foundation/ground/ColorFamily.h"  // kHardwareLearnFlagChangedNotification
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCNode.h"

inline constexpr const char* kPresetStartNotification = "PresetStartNotification";
inline constexpr const char* kPresetDoneNotification = "PresetDoneNotification";

// Learning notifications: posted when a hardware event reaches a node of the main address
// space; the node travels in objectInfo under kDetectedNodeKey.
inline constexpr const char* KXMIDIDetectNotification = "KXMIDIDetectNotification";
inline constexpr const char* KXOSCDetectNotification = "KXOSCDetectNotification";
inline constexpr const char* KXKeyDetectNotification = "KXKeyDetectNotification";
inline constexpr const char* KXButtonDetectNotification = "KXButtonDetectNotification";
inline constexpr const char* KXDMXDetectedNotification = "KXDMXDetectedNotification";
inline constexpr const char* kDetectedNodeKey = "node";

namespace controlnotes {
// The node a learning notification carries, or nullptr.
inline Ref<OSCNode> detectedNode(const Notification& note) {
    auto it = note.objectInfo.find(kDetectedNodeKey);
    return it == note.objectInfo.end() ? nullptr : std::dynamic_pointer_cast<OSCNode>(it->second);
}
// Posts a learning notification for a node (object: the message or port that hit it).
inline void postDetect(const char* name, const Ref<OSCNode>& node, const Ref<Object>& object = nullptr) {
    Notification note{name, object, Value(), {}};
    note.objectInfo[kDetectedNodeKey] = node;
    NotificationCenter::defaultCenter().post(note);
}
}  // namespace controlnotes
