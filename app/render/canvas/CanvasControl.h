#pragma once
// What the shell and the output setup ask of the canvas, without the canvas's header (which
// pulls in the whole render subsystem); what they read of it is RenderContext. Every call does
// nothing without a canvas, except start, which makes it. Main thread.

#include <vector>

#include "platform/foundation/Object.h"

class CanvasDisplayPtr;
class Layer;

namespace canvascontrol {

// Makes the canvas (once). No output setup exists yet, so no display can drive the render: the
// canvas's own thread does, with no displays.
void start();
// The displays the canvas renders to from now on (the old ones stop and close).
void loadDisplays(const std::vector<Ref<CanvasDisplayPtr>>& displays);
// Before the process ends: the displays' links stop, their windows close, the render thread pauses.
void stop();
// Every layer writes its current values back into the file it plays.
void updateFileAttributes();
// The size and rate go back to the defaults.
void newProject();
// A test-pattern layer of the canvas size, named like a new layer, on top; nullptr without a canvas.
Ref<Layer> addTestPatternLayer();

}  // namespace canvascontrol
