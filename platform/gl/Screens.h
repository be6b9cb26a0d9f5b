#pragma once
// The displays the display links pace themselves by, read without the window system: XRandR
// (loaded at run time) when $DISPLAY names a reachable X server, else one virtual screen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gl {

struct ScreenInfo {
    // The XRandR output ID, or kVirtualDisplayID.
    int32_t displayID = 0;
    // Global screen coordinates: origin at the bottom left of the main screen, y up.
    double x = 0, y = 0, width = 0, height = 0;
    double refreshRate = 0;
    std::string name;
    bool isMain = false;
};

class Screens {
public:
    static constexpr int32_t kVirtualDisplayID = 1;
    static constexpr double kDefaultRefreshRate = 60.0;

    // Main screen first, then left to right. Never empty.
    static std::vector<ScreenInfo> list();
    static ScreenInfo mainScreen();
    static std::optional<ScreenInfo> screenWithID(int32_t displayID);
    // The 1920 x 1080 screen at 60 Hz used when there is no X server.
    static ScreenInfo virtualScreen();
};

}  // namespace gl
