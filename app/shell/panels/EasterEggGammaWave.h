#pragma once
// An animation of the main display's gamma tables: switched on, it remembers the display's
// tables and blends from them, over two seconds, into three cosine waves that drift along the
// table; switched off, the display's own tables come back. The display's tables are reached
// through a backend: none by default (the animation then stays off and says why), or the main
// screen's CRTC through XRandR (`displayBackend`), which also puts the tables back should the
// process crash while the animation is on.

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Object.h"

struct GammaTables {
    std::vector<float> red, green, blue;
};

class EasterEggGammaWave : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr uint32_t kMaxGammaCount = 512;
    static constexpr double kMinWriteInterval = 0.0375;
    static constexpr double kFadeInSeconds = 2.0;

    struct Backend {
        std::function<std::optional<uint32_t>()> displayID;  // the main screen's; nullopt: none
        // The display's tables into `old`: 0, or a number that says why they could not be read.
        std::function<int(uint32_t displayID, GammaTables& old)> read;
        std::function<void(const GammaTables&)> write;
        std::function<void()> restore;
    };
    using Clock = std::chrono::steady_clock;

    static Ref<EasterEggGammaWave> init(Backend backend = {});
    // The main screen's gamma ramp through XRandR.
    static Backend displayBackend();

    void enable();
    void disable();
    void toggle();
    // One animation step; writes at most every 37.5 ms.
    void update();
    bool isOn() const;

    // The tables for t seconds after the start, blended with the old tables.
    static GammaTables waveTables(const GammaTables& old, double t);
    // Tests move the clock.
    void setNowForTesting(std::function<Clock::time_point()> now) { now_ = std::move(now); }

protected:
    explicit EasterEggGammaWave(Backend backend) : backend_(std::move(backend)) {}

private:
    Clock::time_point now() const { return now_ ? now_() : Clock::now(); }

    mutable std::recursive_mutex propLock_;
    Backend backend_;
    std::optional<Clock::time_point> startDate_, lastChangeDate_;
    GammaTables old_;
    std::function<Clock::time_point()> now_;
};
