#pragma once
// The X server's top-level windows that can be captured: mapped windows with a title, each
// with its application's name (the class part of WM_CLASS, else the instance part). Reads the
// server named by DISPLAY; no server gives no windows.

#include <cstdint>
#include <string>
#include <vector>

namespace x11windows {
struct TopWindow {
    int32_t number = 0;  // the window's id
    std::string title;
    std::string application;
};
// Whether an X server can be reached.
bool available();
// In stacking order, bottom first; untitled windows are left out, and a window without a
// class takes its title as its application's name.
std::vector<TopWindow> topLevelWindows();
}  // namespace x11windows
