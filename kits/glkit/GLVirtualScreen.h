#pragma once
// The process-wide choice of GL renderer: every context and scene the kit and the application
// make is set to currentVirtualScreenIndex(), so that all run on one GPU and share objects. The
// choice is kept in the user defaults by renderer name and by index, so it survives a change
// in the order of the renderers; a new index applies to contexts made afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gl/Devices.h"

class GLVirtualScreen {
public:
    static constexpr const char* kRendererNameKey = "virtualScreenRendererName";
    static constexpr const char* kRendererIndexKey = "virtualScreenRendererIndex";

    static int32_t currentVirtualScreenIndex();
    // Makes a valid index (0 <= index < number of renderers) current and saves it; any other
    // index changes nothing and writes nothing.
    static void setCurrentVirtualScreenIndex(int32_t index);
    // The GPUs EGL enumerates when there are several, else the one renderer of the engine's
    // contexts (its GL_RENDERER).
    static std::vector<std::string> rendererNames();

    // The index a saved choice selects among the renderers: the saved index when its renderer
    // still has the saved name, else the first renderer of that name, else 0 (also when
    // nothing was saved).
    static int32_t indexForSavedRenderer(const std::vector<std::string>& names,
                                         const std::optional<std::string>& savedName,
                                         const std::optional<int64_t>& savedIndex);
    // The renderer a saved choice names, as above, but nullopt when nothing was saved or no
    // renderer has the saved name.
    static std::optional<int32_t> savedRendererIndex(const std::vector<std::string>& names,
                                                     const std::optional<std::string>& savedName,
                                                     const std::optional<int64_t>& savedIndex);

    // At start-up, before the window system or the engine makes any GL display: when EGL offers
    // several devices and the saved choice names one, tells Mesa to open its contexts on it
    // (gl::preferDevice). Makes no context. Answers the setting applied.
    static std::optional<gl::DeviceSetting> preferSavedDevice();
    // The same over a given device list and sysfs root.
    static std::optional<gl::DeviceSetting> preferSavedDevice(const std::vector<gl::Device>& devices,
                                                              const std::string& sysRoot);

private:
    struct State;
    static State& state();
};
