#pragma once
// A control's one-frame flash asked for from receiver threads: the main thread takes the control
// out of its window and back and hides it while another thread fires it (the thread checker's
// run stays clean), then each state is checked on its own.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/ui/View.h"

namespace uitest {

// fire: what a receiver does (any thread); clearFlash and flashing: the control's flag.
inline void checkFlashesOnlyWhileShown(ui::View& parent, const Ref<ui::View>& control,
                                       const std::function<void()>& fire, const std::function<void()>& clearFlash,
                                       const std::function<bool()>& flashing) {
    auto place = [&](bool inWindow, bool hidden) {
        if (inWindow)
            parent.addSubview(control);
        else
            control->removeFromSuperview();
        control->setHidden(hidden);
        dispatch::drainMainQueue();
    };
    std::atomic<bool> done{false};
    std::atomic<int> fired{0};
    std::thread receiver([&] {
        while (!done) {
            fire();
            ++fired;
        }
    });
    for (int i = 0; i < 200 || fired.load() < 200; ++i) place(i % 2 == 1, i % 3 == 0);
    done = true;
    receiver.join();

    struct Step {
        const char* what;
        bool inWindow, hidden, flashes;
    };
    const Step steps[] = {
        {"out of its window", false, false, false},
        {"hidden in its window", true, true, false},
        {"shown in its window", true, false, true},
    };
    for (const Step& s : steps) {
        place(s.inWindow, s.hidden);
        clearFlash();
        std::thread(fire).join();
        EXPECT_EQ(flashing(), s.flashes) << s.what;
    }
}

}  // namespace uitest
