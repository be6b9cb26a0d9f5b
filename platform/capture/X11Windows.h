#pragma once
// The X server's top-level windows that can be captured: mapped windows with a title, each
// with its application's name (the class part of WM_CLASS, else the instance part). Reads the
// server named by DISPLAY; no server gives no windows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace x11windows {
struct TopWindow {
    int32_t number = 0;  // the window's id
    std::string title;
    std::string application;
    // Its place on the root window (origin top left) and whether it is shown.
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = true;
};
// Whether an X server can be reached.
bool available();
// In stacking order, bottom first; untitled windows are left out, and a window without a
// class takes its title as its application's name.
std::vector<TopWindow> topLevelWindows();

// Grabs windows' pixels on one connection, from one thread at a time. A window that closes
// during a grab is an error, not a crash.
class WindowGrabber {
public:
    WindowGrabber();
    ~WindowGrabber();
    WindowGrabber(const WindowGrabber&) = delete;
    WindowGrabber& operator=(const WindowGrabber&) = delete;
    // The window's pixels as BGRA rows from the top; false with the reason when it is gone,
    // unmapped or there is no server.
    bool grab(int32_t window, std::vector<uint8_t>& bgra, int& width, int& height, std::string& error);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};
}  // namespace x11windows
