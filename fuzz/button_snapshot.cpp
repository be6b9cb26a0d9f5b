// Button snapshots as project files carry them, and the archived "colors" default: any
// property list loads into a toggle (full and local forms, with and without output) and into
// the button colours without crashing, leaves the echo velocities within MIDI's range, keeps
// every colour of the dictionary a colour, and saves a snapshot that loads back to itself.
#include <cstdlib>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonColors.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/PropertyList.h"

namespace {
void check(const Ref<ButtonUIObject>& b) {
    for (int32_t v : {b->echoNoteOnVel(), b->echoNoteOffVel()})
        if (v < 0 || v > 127) std::abort();
}

Ref<ButtonUIObject> makeToggle() {
    auto b = ButtonUIObject::make();
    b->setButtonType(ButtonUIObject::kToggle);
    return b;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    std::optional<Value> snap = plist::parse(bytes);
    if (!snap) return 0;
    Ref<ButtonUIObject> b = makeToggle();
    b->loadSnapshot(*snap);
    check(b);
    b->loadLocalSnapshotAndOutput(*snap, false);
    check(b);
    Value saved = b->createSnapshot();
    Ref<ButtonUIObject> c = makeToggle();
    c->loadSnapshot(saved);
    check(c);
    if (c->createSnapshot() != saved) std::abort();
    b->prepareToBeDeleted();
    c->prepareToBeDeleted();

    auto dict = ColorDict::make(ButtonUIObject::_generateDefaultColorDict());
    dict->mergeStoredTheme(buttoncolors::checkedStoredColors((*snap)["buttonColorDict"]));
    for (const char* selection : {"selected", "unselected"})
        for (const char* sync : {"sync", "unsync"})
            for (const char* key : {"offFillColor", "onFillColor", "presetFill"})
                if (!keyedarchive::isColorValue(dict->valueAt({selection, sync, key}))) std::abort();
    return 0;
}
