#pragma once
// Retrying an open that fails now and then for reasons outside the process.

#include <chrono>
#include <thread>

namespace retry {

// Calls `open` until its result tests true, at most `attempts` times, pausing 1, 2, 4, … ms between tries.
// Returns the last result.
template <class Open>
auto briefly(Open&& open, int attempts = 5) -> decltype(open()) {
    auto result = open();
    for (int i = 1; i < attempts && !result; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << (i - 1)));
        result = open();
    }
    return result;
}

}  // namespace retry
