#pragma once
// A process-wide answer function that tests install instead of a modal UI.

#include <mutex>

namespace ui::detail {
template <class Fn>
class TestHook {
public:
    void set(Fn fn) {
        std::lock_guard<std::mutex> guard(lock_);
        fn_ = std::move(fn);
    }
    Fn get() const {
        std::lock_guard<std::mutex> guard(lock_);
        return fn_;
    }

private:
    mutable std::mutex lock_;
    Fn fn_;
};
}  // namespace ui::detail
