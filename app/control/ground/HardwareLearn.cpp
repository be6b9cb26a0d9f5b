/*
 * Keeps the learn mode in one atomic flag.
 */
#include "app/control/ground/HardwareLearn.h"

#include <atomic>

#include "app/control/ground/ControlNotifications.h"

namespace hardwarelearn {
namespace {
std::atomic<bool> gHardwareLearnFlag{false};
}

bool hardwareLearnFlag() { return gHardwareLearnFlag.load(std::memory_order_acquire); }

void setHardwareLearnFlag(bool flag) {
    // Swaps and compares in one step, so of several threads setting the same new value only one
    // posts.
    if (gHardwareLearnFlag.exchange(flag) == flag) return;
    NotificationCenter::defaultCenter().post(kHardwareLearnFlagChangedNotification);
}
}  // namespace hardwarelearn
