#pragma once
// A thread per display that calls back once per refresh. Pacing is a steady-clock timer at the
// display's refresh rate (XRandR mode rate, else 60 Hz), since there is no vblank to wait for
// off-screen or under Xvfb.
//
// Lifetime rules: stop() joins the thread, and no callback starts after stop() returns. stop()
// (or start()) from inside the callback does not block: the thread ends when the callback
// returns. Dropping the last reference from inside the callback is allowed too.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Object.h"

namespace gl {

// One refresh, in the manner of a video time stamp. Host times are steady-clock nanoseconds
// (DisplayLink::hostTime()); video times count refresh periods since the link started, in
// videoTimeScale units per second.
struct DisplayLinkTime {
    int64_t hostTime = 0;
    int64_t videoTime = 0;
    int32_t videoTimeScale = 0;
    int64_t videoRefreshPeriod = 0;
    double rateScalar = 1.0;
};

class DisplayLink : public Object {
    friend struct ::ObjectFactory;

public:
    // now: the refresh that just happened; outputTime: the next one, when the frame being
    // prepared will be shown. Runs on the link's thread.
    using Callback =
        std::function<void(DisplayLink& link, const DisplayLinkTime& now, const DisplayLinkTime& outputTime)>;
    // Runs first thing on every thread the link starts (thread priority is already raised where
    // the system allows), so per-thread state is made for each start, not only the first.
    using ThreadStartHandler = std::function<void()>;

    // A link for a display of Screens::list(); -1 means the main display. nullptr for an
    // unknown ID.
    static Ref<DisplayLink> createWithDisplay(int32_t displayID);
    // A link at a fixed rate (1/1000 ... 1000 Hz), nullptr outside that range.
    static Ref<DisplayLink> createWithRefreshRate(double hertz);

    static int64_t hostTime();
    static constexpr int32_t kVideoTimeScale = 1000000000;

    void setCallback(Callback callback);
    void setThreadStartHandler(ThreadStartHandler handler);

    bool start();
    void stop();
    bool isRunning() const;

    int32_t displayID() const { return displayID_; }
    double refreshRate() const { return rate_; }

    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    DisplayLink(int32_t displayID, double rate);

private:
    struct State;
    static void run(std::shared_ptr<State> state, uint64_t generation);

    int32_t displayID_;
    double rate_;
    std::shared_ptr<State> state_;
};

}  // namespace gl
