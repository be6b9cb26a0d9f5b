#pragma once
// The process-wide choice of GL renderer: every context and scene the kit and the application
// make is set to currentVirtualScreenIndex(), so that all run on one GPU and share objects. The
// choice is kept in the user defaults by renderer name and by index, so it survives a change
// in the order of the renderers; a new index applies to contexts made afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

private:
    struct State;
    static State& state();
};
