#pragma once
// Lock-screen mode. While the mode is on ("lockMode"), the Windows menu carries "Lock Main
// Screen" (Command-Shift-L); choosing it covers the main screen with a borderless black window
// showing the chosen image ("lockModeImgFile") or the application's own. While that window
// exists the application swallows clicks and Command keys and refuses menu actions, open-file
// requests, template operations and file drags: each of those asks isLockScreenActive().
// Class state only, guarded by one lock; windows are made and ordered on the main thread.

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace ui {
class Menu;
class MenuItem;
}  // namespace ui
class LockScreenControllerWindow;

inline constexpr const char* kLockScreenEnableChangeNotification = "kLockScreenEnableChangeNotification";
inline constexpr const char* kLockMainScreenItemTitle = "Lock Main Screen";

class LockScreenController {
public:
    static void setLockScreenEnabled(bool enabled);
    static bool lockScreenEnabled();
    // Stored with the home folder abbreviated to "~"; nullopt removes the key.
    static void setLockScreenImageFilePath(const std::optional<std::string>& path);
    static std::optional<std::string> lockScreenImageFilePath();

    static void activateLockScreen();
    static void deactivateLockScreen();
    static bool isLockScreenActive();
    // Flips the item's check mark (anything but on becomes on) and locks or unlocks to match.
    static void lockScreenMenuItemUsed(ui::MenuItem* item);

    // The Windows menu of the main menu, nullptr when there is none.
    static Ref<ui::Menu> windowsMenu();
    // The lock window while the lock screen is up (tests).
    static Ref<LockScreenControllerWindow> lockWindow();
};
