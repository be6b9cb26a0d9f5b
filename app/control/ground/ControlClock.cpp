#include "app/control/ground/ControlClock.h"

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
}  // namespace

double now() {
    std::shared_ptr<std::function<double()>> fn;
    {
        std::lock_guard lk(lock());
        fn = override();
    }
    if (fn) return (*fn)();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void setNowForTesting(std::function<double()> fn) {
    std::lock_guard lk(lock());
    override() = fn ? std::make_shared<std::function<double()>>(std::move(fn)) : nullptr;
}
}  // namespace controlclock
