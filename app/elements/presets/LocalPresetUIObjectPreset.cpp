/*
 * Puts a visibility gate in front of a preset's trigger receiver. Values and toggles reach the
 * base class only while skipping() is false, while the no-action callback applies a looser test of
 * its own.
 */
#include "app/elements/presets/LocalPresetUIObjectPreset.h"

#include "app/uiobjects/base/KXUIObject.h"

Ref<LocalPresetUIObjectPreset> LocalPresetUIObjectPreset::createWithObject(const Ref<KXUIObject>& list) {
    return makePreset<LocalPresetUIObjectPreset>(list);
}

void LocalPresetUIObjectPreset::initWithObject(const Ref<KXUIObject>& list) {
    KXUIObjectPreset::initWithObject(list);
    // Follows the base initialisation; a preset without a receiver is left as it is.
    if (Ref<BoolNodeReceiver> r = nodeReceiver()) r->setEchoAllowed(true);
}

bool LocalPresetUIObjectPreset::skipping() const {
    Ref<KXUIObject> list = item();
    return !list || list->deleted() || list->skipReceivedValBecauseNotVisible();
}

void LocalPresetUIObjectPreset::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) {
    if (!skipping()) KXUIObjectPreset::boolReceiverValueReceived(receiver, value);
}

void LocalPresetUIObjectPreset::boolReceiverToggleReceived(BoolNodeReceiver* receiver) {
    if (!skipping()) KXUIObjectPreset::boolReceiverToggleReceived(receiver);
}

// Looser than skipping(): with the list missing or deleted the call still goes to the base.
void LocalPresetUIObjectPreset::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    Ref<KXUIObject> list = item();
    if (list && list->skipReceivedValBecauseNotVisible()) return;
    KXUIObjectPreset::boolReceiverValReceivedButNoActionTaken(receiver);
}
