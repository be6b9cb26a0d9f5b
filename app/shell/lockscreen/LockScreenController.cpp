/*
 * Keeps the lock mode and image path in the user defaults, and the lock window in a process-wide
 * slot. Setting the mode stores it, posts a notification when the value changed, and brings the
 * menu item in line. Choosing that item opens or closes the window. A filled slot is what being
 * locked means; the stored mode is separate from it.
 */
#include "app/shell/lockscreen/LockScreenController.h"

#include <mutex>

#include "app/shell/lockscreen/LockScreenControllerWindow.h"
#include "platform/basics/KXLogger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"

namespace {
constexpr const char* kLockModeKey = "lockMode";
constexpr const char* kLockModeImgFileKey = "lockModeImgFile";

// Recursive because setLockScreenEnabled posts its notification with the lock held: an observer
// run on the same thread during the post can call isLockScreenActive, which would deadlock on a
// plain mutex.
std::recursive_mutex& classLock() {
    static std::recursive_mutex m;
    return m;
}
Ref<LockScreenControllerWindow>& lockWindowSlot() {
    static Ref<LockScreenControllerWindow> w;
    return w;
}

void updateWindowsMenu(bool enabled) {
    Ref<ui::Menu> menu = LockScreenController::windowsMenu();
    if (!menu) {
        KXLog("\t\tERR: windowsMenu nil");
        return;
    }
    Ref<ui::MenuItem> item = menu->itemWithTitle(kLockMainScreenItemTitle);
    if (!enabled) {
        if (item) menu->removeItem(item);
        if (!menu->items().empty() && menu->items().back()->isSeparatorItem()) menu->removeItem(menu->items().back());
        return;
    }
    // Enabling twice must not add a second item. The title is what finds the item again, here and
    // on removal.
    if (item) return;
    item = ui::MenuItem::initWithTitle(
        kLockMainScreenItemTitle, ui::Action([](Object* sender) {
            // For a sender that is not a menu item the cast gives null, and the handler then goes
            // by the window instead of a check mark.
            LockScreenController::lockScreenMenuItemUsed(dynamic_cast<ui::MenuItem*>(sender));
        }),
        "L");
    item->setKeyEquivalentModifierMask(ui::kCommandKeyMask | ui::kShiftKeyMask);
    menu->addSeparatorItem();
    menu->addItem(item);
}
}  // namespace

void LockScreenController::setLockScreenEnabled(bool enabled) {
    std::lock_guard<std::recursive_mutex> guard(classLock());
    UserDefaults& defaults = UserDefaults::standard();
    // Read before the new value is stored; afterwards a change could not be told from a repeat.
    const bool old = defaults.boolForKey(kLockModeKey);
    defaults.setObject(kLockModeKey, Value(enabled));
    defaults.synchronize();
    if (old != enabled) NotificationCenter::defaultCenter().post(kLockScreenEnableChangeNotification);
    // Runs without a change too, so setting the mode to its stored value still brings the menu in
    // line.
    updateWindowsMenu(enabled);
}

bool LockScreenController::lockScreenEnabled() { return UserDefaults::standard().boolForKey(kLockModeKey); }

void LockScreenController::setLockScreenImageFilePath(const std::optional<std::string>& path) {
    std::lock_guard<std::recursive_mutex> guard(classLock());
    UserDefaults& defaults = UserDefaults::standard();
    if (path)
        defaults.setObject(kLockModeImgFileKey, Value(paths::abbreviateWithTilde(*path)));
    else
        defaults.removeObjectForKey(kLockModeImgFileKey);
    defaults.synchronize();
}

// Gives the path as stored, so it may begin with "~" and must be expanded before use, as lockImage
// does. A stored value that is not a string counts as unset.
std::optional<std::string> LockScreenController::lockScreenImageFilePath() {
    Value v = UserDefaults::standard().objectForKey(kLockModeImgFileKey);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

void LockScreenController::activateLockScreen() {
    std::lock_guard<std::recursive_mutex> guard(classLock());
    if (lockWindowSlot()) return;
    Ref<LockScreenControllerWindow> w = LockScreenControllerWindow::init();
    // The slot stays empty when no window could be made, so the application does not count as
    // locked.
    if (!w) return;
    lockWindowSlot() = w;
    // Level 1000 holds until the application next becomes active or resigns; the window's own
    // observers then set 25.
    w->setLevel(1000);
    w->makeKeyAndOrderFront();
}

void LockScreenController::deactivateLockScreen() {
    Ref<LockScreenControllerWindow> w;
    {
        // The slot is emptied under the lock, but the window is closed after its release.
        // isLockScreenActive can thus already answer false while orderOut and close run, and the
        // local reference keeps the window alive until they are done.
        std::lock_guard<std::recursive_mutex> guard(classLock());
        w = std::move(lockWindowSlot());
        lockWindowSlot().reset();
    }
    if (w) {
        w->orderOut();
        w->close();
    }
}

bool LockScreenController::isLockScreenActive() {
    std::lock_guard<std::recursive_mutex> guard(classLock());
    return lockWindowSlot() != nullptr;
}

void LockScreenController::lockScreenMenuItemUsed(ui::MenuItem* item) {
    bool on = true;
    if (item) {
        on = item->state() != ui::ControlState::On;
        item->setState(on ? ui::ControlState::On : ui::ControlState::Off);
    } else {
        // Without an item there is no check mark to flip, so the presence of the window decides.
        on = !isLockScreenActive();
    }
    if (on)
        activateLockScreen();
    else
        deactivateLockScreen();
}

Ref<ui::Menu> LockScreenController::windowsMenu() {
    if (!ui::Application::exists()) return nullptr;
    Ref<ui::Menu> main = ui::Application::sharedApplication()->mainMenu();
    if (!main) return nullptr;
    Ref<ui::MenuItem> item = main->itemWithTitle("Windows");
    return item ? item->submenu() : nullptr;
}

Ref<LockScreenControllerWindow> LockScreenController::lockWindow() {
    std::lock_guard<std::recursive_mutex> guard(classLock());
    return lockWindowSlot();
}
