// Pop-up snapshots as project files and per-file attributes carry them: any property list
// loads into a pop-up (full and local forms, with and without output) without crashing, leaves
// the selection on an existing position or none, the echo velocities within MIDI's range, and
// saves a snapshot that loads back to the same snapshot.
#include <cstdlib>

#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/PropertyList.h"

namespace {
void check(const Ref<PopUpButtonUIObject>& p) {
    int32_t n = p->menuItemCount(), i = p->selectedItemIndex();
    if (i < -1 || i >= n) std::abort();
    for (int32_t v : {p->echoNoteOnVel(), p->echoNoteOffVel()})
        if (v < 0 || v > 127) std::abort();
}

Ref<PopUpButtonUIObject> makePopUp() {
    auto p = PopUpButtonUIObject::make();
    p->addItemsWithTitles({"A", "B", "  C"});
    auto sub = KXMenuRep::make();
    sub->addItemsWithTitles({"D", "E"});
    p->addItemsFromMenuRepToItemWithTitle(sub, "B");
    return p;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    std::optional<Value> snap = plist::parse(bytes);
    if (!snap) return 0;
    Ref<PopUpButtonUIObject> p = makePopUp();
    p->loadSnapshot(*snap);
    check(p);
    p->loadLocalSnapshotAndOutput(*snap, false);
    check(p);
    Value saved = p->createSnapshot();
    Ref<PopUpButtonUIObject> q = makePopUp();
    q->loadSnapshot(saved);
    check(q);
    if (q->createSnapshot() != saved) std::abort();
    p->prepareToBeDeleted();
    q->prepareToBeDeleted();
    return 0;
}
