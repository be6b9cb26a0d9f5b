#pragma once
// What the canvas and the layers call in other subsystems once per frame. Those subsystems
// install their hooks at start-up; until then each does nothing (the fade factor answers 1).
// Installing and calling are safe on any thread.

#include "platform/foundation/Hook.h"

namespace renderservices {

// The canvas's upkeep steps, run from its render pass (the display refresh at a screen change).
extern Hook<void()> controlTick;          // queues the clocks and the control passes on "DSProc" (none while one waits)
extern Hook<void()> windowInputs;         // queues the window-capture inputs' upkeep on their thread
extern Hook<void()> spriteDrawPass;       // queues the shared draw pass of the threaded sprite views
extern Hook<void()> captureInputsToTaps;  // capture inputs that smooth their rate publish their frame
extern Hook<void()> blackmagicInputs;     // fetches new frames of the Blackmagic inputs
extern Hook<void()> compositionPlugins;   // composition and video-buffer plug-ins render
extern Hook<void()> inspectorRender;      // the inspector chain's render callback
extern Hook<void()> gl4Housekeeping;      // frees idle buffers of the ISF back end, every frame
extern Hook<void()> forceDisplayRefresh;  // the output setup rebuilds and reloads its displays (main thread)

// The fade factor of a running preset recall (0...1).
extern Hook<double()> presetFadingOpacityModifier;
// The installed fade factor, or 1 when none is installed or it answers a non-finite value.
double presetFadeFactor();

}  // namespace renderservices
