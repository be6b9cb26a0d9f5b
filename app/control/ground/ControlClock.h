#pragma once
// The clock of the control model: monotonic seconds. Tests replace it to step time by hand.

#include <functional>

namespace controlclock {
double now();
// nullptr restores the steady clock.
void setNowForTesting(std::function<double()> fn);
}  // namespace controlclock
