/*
 * Creates pop-up entries and writes and reads their snapshots, with loadActive() as the part
 * subclasses share.
 */
#include "app/plugins/mediabin/MBMenuItemStub.h"

#include "platform/foundation/Log.h"

Ref<MBMenuItemStub> MBMenuItemStub::createWithName(const std::string& name) {
    Ref<MBMenuItemStub> item = makeObject<MBMenuItemStub>();
    item->setItemName(name);
    return item;
}

Value MBMenuItemStub::createSnapshot() const {
    Value snap = Value::dictionary({});
    const std::string name = itemName();
    if (!name.empty()) snap.set("itemName", Value(name));
    snap.set("active", Value(active()));
    return snap;
}

void MBMenuItemStub::loadActive(const Value& snap, const char* nameKey, const char* className) {
    if (!snap.isDictionary()) return;
    const std::string name = itemName();
    // A mismatch is only logged: "active" below still applies, and the entry keeps its own name.
    // An entry without a name accepts any.
    if (snap.has(nameKey) && !name.empty() && snap[nameKey].toString() != name)
        KXLog("err:item name mismatch on snapshot load for %s", className);
    if (snap.has("active")) setActive(snap["active"].toBool());
}

void MBMenuItemStub::loadSnapshot(const Value& snap) { loadActive(snap, "itemName", "MBMenuItemStub"); }
