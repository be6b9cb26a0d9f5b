#pragma once
// Shared by the video-input tests: waiting for another thread's frames with a generous bound.

#include <chrono>
#include <thread>

namespace videoiotest {
// Polls until pred() holds or 20 s pass; answers pred().
template <class Pred>
bool waitUntil(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
}  // namespace videoiotest
