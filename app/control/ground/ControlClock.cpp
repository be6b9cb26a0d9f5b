#include "app/control/ground/ControlClock.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace controlclock {
namespace {
std::mutex& lock() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<std::function<double()>>& override() {
    static auto* fn = new std::shared_ptr<std::function<double()>>;
    return *fn;
}
// Whether a test clock is set: every pass of every control thread reads the clock, so without
// one a reading only loads this flag and writes nothing that the threads share.
std::atomic<bool>& overridden() {
    static std::atomic<bool> flag{false};
    return flag;
}
}  // namespace

double now() {
    if (overridden().load(std::memory_order_acquire)) {
        std::shared_ptr<std::function<double()>> fn;
        {
            std::lock_guard lk(lock());
            fn = override();
        }
        if (fn) return (*fn)();
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void setNowForTesting(std::function<double()> fn) {
    std::lock_guard lk(lock());
    override() = fn ? std::make_shared<std::function<double()>>(std::move(fn)) : nullptr;
    overridden().store(override() != nullptr, std::memory_order_release);
}
}  // namespace controlclock
