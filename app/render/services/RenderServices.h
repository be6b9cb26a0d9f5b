#pragma once
// What the canvas and the layers call in other subsystems once per frame. Those subsystems
// install their entries at start-up; until then each entry does nothing (the fade factor
// answers 1). Installing and calling are safe on any thread.

#include <functional>

namespace renderservices {

using Step = std::function<void()>;

enum class UpkeepStep {
    ControlTick,          // queues the clocks and the control passes on "DSProc" (none while one waits)
    WindowInputs,         // queues the window-capture inputs' upkeep on their thread
    SpriteDrawPass,       // queues the shared draw pass of the threaded sprite views
    CaptureInputsToTaps,  // capture inputs that smooth their rate publish their frame
    BlackmagicInputs,     // fetches new frames of the Blackmagic inputs
    CompositionPlugins,   // composition and video-buffer plug-ins render
    InspectorRender,      // the inspector chain's render callback
    GL4Housekeeping,      // frees idle buffers of the ISF back end, every frame
    ForceDisplayRefresh,  // the output setup rebuilds and reloads its displays (main thread)
};

void setStep(UpkeepStep step, Step fn);
void run(UpkeepStep step);

// The fade factor of a running preset recall (0...1); 1 when none is installed.
double presetFadingOpacityModifier();
void setPresetFadingOpacityModifier(std::function<double()> fn);

}  // namespace renderservices
