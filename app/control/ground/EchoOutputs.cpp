/*
 * Holds the process-wide EchoOutputs behind a mutex; shared answers its own reference, so outputs
 * in use outlive a replacement by setShared.
 */
#include "app/control/ground/EchoOutputs.h"

#include <mutex>

namespace {
std::mutex& lock() {
    static auto* m = new std::mutex;
    return *m;
}
Ref<EchoOutputs>& slot() {
    static auto* s = new Ref<EchoOutputs>;
    return *s;
}
}  // namespace

Ref<EchoOutputs> EchoOutputs::shared() {
    std::lock_guard lk(lock());
    return slot();
}

void EchoOutputs::setShared(const Ref<EchoOutputs>& outputs) {
    std::lock_guard lk(lock());
    slot() = outputs;
}
