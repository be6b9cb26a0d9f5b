#pragma once
// Splits the X screen into XRandR monitors (as a second display plugged in beside the first).

#include <vector>

namespace xmonitors {
// Two monitors of width x height, the first (primary) at the left, kept until the process
// ends; false without an X server.
bool makeSideBySide(int width, int height);

struct Monitor {
    int x, y, width, height;  // from the X screen's top left
    bool primary;
};
// The monitors the X server reports, in its order.
std::vector<Monitor> monitors();
}  // namespace xmonitors
