#include "app/control/senders/SenderOutputs.h"

#include "app/control/support/LockedSlot.h"

namespace {
LockedSlot<Ref<SenderOutputs>>& outputsSlot() {
    static LockedSlot<Ref<SenderOutputs>> slot;
    return slot;
}
}  // namespace

Ref<SenderOutputs> SenderOutputs::shared() { return outputsSlot().get(); }

void SenderOutputs::setShared(const Ref<SenderOutputs>& outputs) { outputsSlot().set(outputs); }
