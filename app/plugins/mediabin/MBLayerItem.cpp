/*
 * Creates named layer entries and restores their offered state from snapshots.
 */
#include "app/plugins/mediabin/MBLayerItem.h"

#include "platform/foundation/Log.h"

Ref<MBLayerItem> MBLayerItem::createWithLayerName(const std::string& name) {
    if (name.empty()) return nullptr;
    Ref<MBLayerItem> item = makeObject<MBLayerItem>();
    item->setItemName(name);
    return item;
}

void MBLayerItem::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    // A wrong "layerName" stops the load, whereas a wrong "itemName" is merely logged by
    // loadActive() and "active" is still taken.
    if (snap.has("layerName") && snap["layerName"].toString() != itemName()) {
        KXLog("err:layer name mismatch on snapshot load for MBLayerItem");
        return;
    }
    loadActive(snap, "itemName", "MBLayerItem");
}
