/*
 * Keeps the list of renderers the user can pick from and the index of the current one, and carries
 * that choice between runs through the user defaults. The list and index live in one shared state,
 * built on first use by probing the renderers and matching the saved name and index against them.
 * Setting an index updates that state and then writes name and index back to the defaults.
 * preferSavedDevice() applies the same saved choice to the GPU devices without building the shared
 * state.
 */
#include "kits/glkit/GLVirtualScreen.h"

#include <algorithm>

#include <atomic>
#include <mutex>

#include "platform/bufferpool/GLScene.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/Context.h"
#include "platform/gl/Devices.h"

struct GLVirtualScreen::State {
    std::atomic<int32_t> current{0};
    std::mutex namesLock;
    std::vector<std::string> names;
};

namespace {
struct SavedChoice {
    std::optional<std::string> name;
    std::optional<int64_t> index;
};

SavedChoice savedChoice() {
    const UserDefaults& defaults = UserDefaults::standard();
    const Value name = defaults.objectForKey(GLVirtualScreen::kRendererNameKey);
    const Value index = defaults.objectForKey(GLVirtualScreen::kRendererIndexKey);
    SavedChoice saved;
    // A missing value or one of another type leaves its field empty, which savedRendererIndex()
    // treats as no saved choice.
    if (name.isString()) saved.name = name.asString();
    if (index.isNumber()) saved.index = index.toInt();
    return saved;
}

std::vector<std::string> probeRendererNames() {
    // Several GPUs: the ones EGL offers. One (or none enumerated): the renderer contexts get.
    std::vector<std::string> names = gl::deviceNames();
    if (names.size() > 1) return names;
    names.clear();
    // The display's driver, whose name the start-up has read already.
    const std::optional<std::string> renderer = gl::Context::driverStrings().renderer;
    if (!renderer) return names;
    // Each virtual screen of the pixel format is one renderer of the display.
    const int32_t screens = GLScene::defaultPixelFormat()->virtualScreenCount();
    // The clamp matters because a negative count cast to size_t would ask for a huge list. All
    // entries carry the same name here, so only the saved index tells them apart.
    names.assign(size_t(std::max(screens, 0)), *renderer);
    return names;
}
}  // namespace

GLVirtualScreen::State& GLVirtualScreen::state() {
    // The initializer runs once even when several threads arrive together. The object is never
    // deleted, so it stays usable while other statics are destroyed at exit.
    static State* const s = [] {
        auto* st = new State;
        st->names = probeRendererNames();
        const SavedChoice saved = savedChoice();
        st->current = indexForSavedRenderer(st->names, saved.name, saved.index);
        return st;
    }();
    return *s;
}

int32_t GLVirtualScreen::indexForSavedRenderer(const std::vector<std::string>& names,
                                               const std::optional<std::string>& savedName,
                                               const std::optional<int64_t>& savedIndex) {
    return savedRendererIndex(names, savedName, savedIndex).value_or(0);
}

std::optional<int32_t> GLVirtualScreen::savedRendererIndex(const std::vector<std::string>& names,
                                                           const std::optional<std::string>& savedName,
                                                           const std::optional<int64_t>& savedIndex) {
    if (!savedName || !savedIndex || *savedIndex == kNotFound) return std::nullopt;
    // The range is tested in 64 bits before the lookup and the narrowing cast. The saved index
    // wins while its name still matches: with names A, B, B and saved B at 2, the answer is 2, not
    // the first B.
    if (*savedIndex >= 0 && *savedIndex < int64_t(names.size()) && names[size_t(*savedIndex)] == *savedName)
        return int32_t(*savedIndex);
    // The renderer may have moved: with names A, B and saved B at 0, the answer is 1. Among
    // duplicates the first is taken.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == *savedName) return int32_t(i);
    return std::nullopt;
}

std::optional<gl::DeviceSetting> GLVirtualScreen::preferSavedDevice() {
    return preferSavedDevice(gl::devices(), "/sys");
}

std::optional<gl::DeviceSetting> GLVirtualScreen::preferSavedDevice(const std::vector<gl::Device>& devices,
                                                                    const std::string& sysRoot) {
    // With one device (or none enumerated) the renderers are that device's: nothing to choose.
    if (devices.size() < 2) return std::nullopt;
    const std::vector<std::string> names = gl::displayNames(devices);
    const SavedChoice saved = savedChoice();
    const std::optional<int32_t> index = savedRendererIndex(names, saved.name, saved.index);
    // Unlike indexForSavedRenderer(), there is no fallback to 0, so without a match no device is
    // preferred.
    if (!index) return std::nullopt;
    // Relies on displayNames() giving one name per device, in the same order.
    const gl::Device& device = devices[size_t(*index)];
    std::optional<gl::DeviceSetting> setting = gl::preferDevice(device, sysRoot);
    if (setting)
        KXLog("GPU %s chosen: %s=%s", device.name.c_str(), setting->variable.c_str(), setting->value.c_str());
    else
        KXLog(
            "err: the chosen GPU %s cannot be selected before start (not a PCI device, or the environment "
            "names another)",
            device.name.c_str());
    return setting;
}

int32_t GLVirtualScreen::currentVirtualScreenIndex() { return state().current.load(); }

void GLVirtualScreen::setCurrentVirtualScreenIndex(int32_t index) {
    State& s = state();
    std::string name;
    {
        std::lock_guard lock(s.namesLock);
        // An index outside the list changes neither the state nor the defaults; with an empty list
        // even 0 is refused.
        if (index < 0 || size_t(index) >= s.names.size()) return;
        // Copied so that the lock is released before the defaults are written.
        name = s.names[size_t(index)];
    }
    s.current = index;
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(kRendererNameKey, Value(name));
    defaults.setObject(kRendererIndexKey, Value(static_cast<long long>(index)));
    defaults.synchronize();
}

std::vector<std::string> GLVirtualScreen::rendererNames() {
    State& s = state();
    std::lock_guard lock(s.namesLock);
    return s.names;
}
