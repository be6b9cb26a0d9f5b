/*
 * Sets up the process-wide state of the application and filters window events before the windows
 * handle them. initialize() does the one-time work and then installs sendEvent as the event
 * filter. The two folder settings come from the user defaults through folderSetting, which writes
 * a default back when there is none, and the verify methods create what those settings name.
 * sendEvent decides from the lock screen's state and the Command modifiers; its true ends the
 * event there, and its false lets it go on.
 */
#include "app/shell/application/TheApplication.h"

#include <dlfcn.h>
#include <netdb.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "app/control/ground/HardwareLearn.h"
#include "app/foundation/ground/AppServices.h"
#include "app/shell/lockscreen/LockScreenController.h"
#include "platform/basics/KXLogger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

const char* const TheApplication::kUserSubfolders[8] = {"qcFX",           "qcTextSources", "plugins",   "qcCompModes",
                                                        "qcImageSources", "qcSources",     "templates", "LUTs"};

namespace {
constexpr const char* kUserPathKey = "UserPath";
constexpr const char* kRecordingPathKey = "UserVideoCaptureDirectoryPath";

const ui::Color kHlmColor = ui::Color::deviceRGB(0, 0, 0.75, 1.0);

// The stored folder, or the default registered and stored when the key is missing.
std::string folderSetting(const char* key, const std::string& fallback) {
    // A value that is not a string, or is an empty one, counts as missing and is overwritten by
    // the fallback. The path is stored with a tilde and a closing slash, and expanded only on
    // return, so the stored setting does not spell out the home folder.
    UserDefaults& defaults = UserDefaults::standard();
    Value v = defaults.objectForKey(key);
    if (!v.isString() || v.toString().empty()) {
        const std::string stored = paths::abbreviateWithTilde(fallback) + "/";
        defaults.registerDefaults({{key, Value(stored)}});
        defaults.setObject(key, Value(stored));
        defaults.synchronize();
        v = Value(stored);
    }
    return paths::expandTilde(v.toString());
}

// create_directories also returns false for a folder that already exists, so the result is taken
// from is_directory instead. The error_code overloads keep a failure from throwing.
bool makeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

void loadFilterModule() {
    const std::string path = paths::frameworksFolder() + "/Tintworks.so";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        KXLog("\t\tERR: tintworksPath nil, %s", __func__);
        return;
    }
    // RTLD_GLOBAL makes the module's symbols available to libraries loaded later, and RTLD_NOW
    // makes an unresolved symbol fail here rather than at its first call. The handle is not kept,
    // so the module stays loaded until the process ends.
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL))
        KXLog("\t\terr: %s loading %s in %s", dlerror(), path.c_str(), __func__);
}

// Sends a standard edit action to the key window's first responder; true when one took it.
bool sendEditAction(const std::string& key) {
    if (!ui::Application::exists()) return false;
    ui::Window* key_window = ui::Application::sharedApplication()->keyWindow();
    if (!key_window) return false;
    auto* text = dynamic_cast<ui::TextView*>(key_window->firstResponder());
    // Select all is the one action carried out here. Other keys give false, so sendEvent passes a
    // plain Command-C on to the window.
    if (text && key == "a") {
        text->selectAll();
        return true;
    }
    return false;
}

// Whatever is not one of the three key types counts as a mouse event, so an event type added later
// is swallowed while the lock screen is up unless it is listed here.
bool isMouseEvent(ui::EventType t) {
    switch (t) {
        case ui::EventType::KeyDown:
        case ui::EventType::KeyUp:
        case ui::EventType::FlagsChanged: return false;
        default: return true;
    }
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
}  // namespace

void TheApplication::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        hardwarelearn::setHardwareLearnFlag(false);
        appservices::setHlmColor(kHlmColor);
        loadFilterModule();
        verifyUserPath();
        verifyRecordingDest();
        UserDefaults::standard().setObject("ApplePersistenceIgnoreState", Value(true));
    });
    // Outside the call_once, so each call installs the filter again, while the settings and
    // folders above are handled just once.
    ui::Application::eventFilter.install([](const ui::Event& e) { return sendEvent(e); });
}

bool TheApplication::hardwareLearnFlag() { return hardwarelearn::hardwareLearnFlag(); }
void TheApplication::setHardwareLearnFlag(bool flag) { hardwarelearn::setHardwareLearnFlag(flag); }
ui::Color TheApplication::hlmColor() { return kHlmColor; }

std::string TheApplication::customUserPath() { return folderSetting(kUserPathKey, paths::userFolder()); }
std::string TheApplication::customRecordingDest() { return folderSetting(kRecordingPathKey, paths::moviesFolder()); }

bool TheApplication::verifyUserPath() {
    const std::string root = customUserPath();
    if (root.empty()) {
        KXLog("\terr: couldn't get user folder %s", __func__);
        return false;
    }
    bool ok = makeFolder(root);
    // makeFolder stands before `&& ok` so that it runs for each subfolder even after one has
    // failed; the other way round, the first failure would skip the rest.
    for (const char* sub : kUserSubfolders) ok = makeFolder(root + "/" + sub) && ok;
    return ok;
}

bool TheApplication::verifyRecordingDest() {
    const std::string dest = customRecordingDest();
    if (dest.empty()) {
        KXLog("\terr: couldn't get custom movie rec dest %s", __func__);
        return false;
    }
    return makeFolder(dest);
}

bool TheApplication::isInternetAvailable() {
    const std::string host = UserDefaults::standard().stringForKey("updateHost");
    // Without a host, or under test, the answer is false before any name lookup is made.
    if (host.empty() || paths::underTest()) return false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The lookup is synchronous and can hold up the caller while the resolver waits. The socket
    // type is set so that each address is not listed once per type.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        KXLog("\t\terr: couldn't create target, %s", __func__);
        return false;
    }
    freeaddrinfo(found);
    return true;
}

bool TheApplication::sendEvent(const ui::Event& e) {
    const bool locked = LockScreenController::isLockScreenActive();
    if (isMouseEvent(e.type)) return locked;
    if (e.type != ui::EventType::KeyDown) return false;
    // Drops the device-dependent bits, so that the exact comparisons below see only the modifiers
    // themselves.
    const uint32_t mods = e.modifierFlags & ui::kDeviceIndependentModifierFlagsMask;
    if (!(mods & ui::kCommandKeyMask)) return false;
    const std::string key = lower(e.charactersIgnoringModifiers);
    if (mods == ui::kCommandKeyMask) {
        if (locked) return true;
        if (key == "x" || key == "c" || key == "v" || key == "z" || key == "a") return sendEditAction(key);
        return false;
    }
    if (mods == (ui::kCommandKeyMask | ui::kShiftKeyMask)) {
        // Tested before `locked`, so Command-Shift-L still reaches the lock screen's menu item
        // while the lock screen is up. The key was lowercased above, so a capital L from the held
        // Shift matches too.
        if (key == "l") {
            Ref<ui::Menu> windows = LockScreenController::windowsMenu();
            if (!windows)
                KXLog("\t\tERR: windowsMenu nil in %s", __func__);
            else if (Ref<ui::MenuItem> item = windows->itemWithTitle(kLockMainScreenItemTitle))
                LockScreenController::lockScreenMenuItemUsed(item.get());
            return true;
        }
        if (locked) return true;
        if (key == "z") {
            sendEditAction("redo");
            return true;
        }
        return false;
    }
    // Command with other modifiers, such as Command-Option, is swallowed only while the lock
    // screen is up.
    return locked;
}
