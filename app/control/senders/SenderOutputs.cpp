#include "app/control/senders/SenderOutputs.h"

#include "platform/foundation/LockedValue.h"

namespace {
LockedValue<Ref<SenderOutputs>>& outputsSlot() {
    static LockedValue<Ref<SenderOutputs>> slot;
    return slot;
}
}  // namespace

Ref<SenderOutputs> SenderOutputs::shared() { return outputsSlot().get(); }

void SenderOutputs::setShared(const Ref<SenderOutputs>& outputs) { outputsSlot().set(outputs); }
