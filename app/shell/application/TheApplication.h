#pragma once
// The application object's class side: the process-wide hardware-learn flag and colour, the
// user and recording folders, the reachability test of the update host, and the event filter
// that every window event passes first (Command edit shortcuts, Command-Shift-L for the lock
// screen, and the swallowing of clicks and Command keys while the lock screen is up).

#include <string>

#include "platform/ui/Color.h"

namespace ui {
class Event;
}

class TheApplication {
public:
    // Class initialisation (once): hardware-learn flag off and its colour, the filter module,
    // the user and recording folders, and the event filter on the window system.
    static void initialize();

    static bool hardwareLearnFlag();
    // Posts "HardwareLearnFlagChangedNotification" only when the value changes.
    static void setHardwareLearnFlag(bool flag);
    static ui::Color hlmColor();

    // "UserPath" ("~/Library/Application Support/JEXO/" mapped to the user folder) and
    // "UserVideoCaptureDirectoryPath" (the movies folder), tilde expanded; a missing key is
    // registered and stored on first use.
    static std::string customUserPath();
    static std::string customRecordingDest();
    // Create the folders when missing; false when a folder cannot be made.
    static bool verifyUserPath();
    static bool verifyRecordingDest();
    static const char* const kUserSubfolders[8];

    // The update host (the "updateHost" setting) resolves and a route to it exists. NO without
    // the setting.
    static bool isInternetAvailable();

    // The event filter: true when the event was handled or swallowed here.
    static bool sendEvent(const ui::Event& e);

    // Empty a group of inspectors: the number-effect chains; the library items, media pages,
    // assets and parameter panels; the layers' panels and parameter panels; the library items
    // and pages, the layers' panels and the preview; the video inputs' tabs and the preview;
    // the plug-ins and parameter panels. Main thread.
    static void uninspectNumFXChains();
    static void uninspectAssets();
    static void uninspectLayers();
    static void uninspectFiles();
    static void uninspectVideoInputs();
    static void uninspectPlugins();
};
