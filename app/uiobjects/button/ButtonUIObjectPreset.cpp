/*
 * Stores with a button preset which parts a trigger restores, and carries that flag through
 * snapshots. While the preset is inspected, a new snapshot or flag marks the shared inspector slot
 * for refresh.
 */
#include "app/uiobjects/button/ButtonUIObjectPreset.h"

Ref<ButtonUIObjectPreset> ButtonUIObjectPreset::createWithObject(const Ref<KXUIObject>& item) {
    return makePreset<ButtonUIObjectPreset>(item);
}

ReceiverInspectorSlot& ButtonUIObjectPreset::buttonPresetInspector() {
    static auto* slot = new ReceiverInspectorSlot;
    return *slot;
}

void ButtonUIObjectPreset::inspectThroughClass() {
    buttonPresetInspector().inspectThisObject(shared_from_this());
    KXUIObjectPreset::inspectThroughClass();
}

void ButtonUIObjectPreset::uninspectThroughClass() {
    buttonPresetInspector().uninspectThisObject(this);
    KXUIObjectPreset::uninspectThroughClass();
}

Value ButtonUIObjectPreset::createSnapshot() {
    Value snap = KXUIObjectPreset::createSnapshot();
    // The base may have nothing to store, yet a flag other than 7 still needs a dictionary to live
    // in.
    if (snap.isNull()) snap = Value::dictionary();
    if (presetUpdateFlag() != kRestoreAll) snap.set("prstUpdFl2", presetUpdateFlag());
    return snap;
}

void ButtonUIObjectPreset::loadSnapshot(const Value& snap) {
    if (objectDeleted() || snap.isNull()) return;
    KXUIObjectPreset::loadSnapshot(snap);
    // Starting at 7 means that a snapshot with neither key replaces whatever flag was set before.
    // An old "prstUpdFl" of 1 becomes 1 | 4 = 5.
    int32_t flag = kRestoreAll;
    if (snap["prstUpdFl2"].isNumber())
        flag = static_cast<int32_t>(snap["prstUpdFl2"].toInt());
    else if (snap["prstUpdFl"].isNumber())
        flag = static_cast<int32_t>(snap["prstUpdFl"].toInt()) | kRestoreReceivers;
    setPresetUpdateFlag(flag);
}

void ButtonUIObjectPreset::setSnap(const Value& snap) {
    KXUIObjectPreset::setSnap(snap);
    if (inspected()) buttonPresetInspector().setNeedsRefresh();
}

void ButtonUIObjectPreset::setPresetUpdateFlag(int32_t flag) {
    presetUpdateFlag_.store(flag);
    if (inspected()) buttonPresetInspector().setNeedsRefresh();
}
