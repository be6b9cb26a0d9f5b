/*
 * Holds the installed outputs and a counter by which senders notice their replacement.
 */
#include "app/control/senders/SenderOutputs.h"

#include <atomic>

#include "platform/foundation/LockedValue.h"

namespace {
LockedValue<Ref<SenderOutputs>>& outputsSlot() {
    static LockedValue<Ref<SenderOutputs>> slot;
    return slot;
}
std::atomic<uint64_t> sharedGeneration_{0};
}  // namespace

Ref<SenderOutputs> SenderOutputs::shared() { return outputsSlot().get(); }

void SenderOutputs::setShared(const Ref<SenderOutputs>& outputs) {
    outputsSlot().set(outputs);
    // Moved after the slot is set; otherwise a sender could cache an old port under the new
    // generation.
    sharedGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t SenderOutputs::sharedGeneration() { return sharedGeneration_.load(std::memory_order_acquire); }
