#pragma once
// Profiling of the main dispatch queue: once set, the timer is called on the main thread after
// each block the queue ran, with the block's type (a lambda's type names the function it was
// written in) and how long it ran, and after each drain with the blocks it ran and how long it
// took. Null stops the calls.

#include <chrono>
#include <cstddef>
#include <typeinfo>

namespace dispatch {
struct MainQueueTimer {
    void (*block)(const std::type_info& type, std::chrono::steady_clock::duration ran) = nullptr;
    void (*drain)(size_t blocks, std::chrono::steady_clock::duration ran) = nullptr;
};
void setMainQueueTimer(const MainQueueTimer* timer);
}  // namespace dispatch
