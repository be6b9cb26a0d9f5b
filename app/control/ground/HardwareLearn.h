#pragma once
// The application's hardware-learn mode: while it is on, a learning receiver keeps taking
// every new hardware event as its source. Changing it posts
// "HardwareLearnFlagChangedNotification" (no object) on the calling thread.

namespace hardwarelearn {
bool hardwareLearnFlag();
void setHardwareLearnFlag(bool flag);
}  // namespace hardwarelearn
