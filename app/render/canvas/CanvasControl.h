#pragma once
// What the shell and the output setup ask of the canvas, without the canvas's header (which
// pulls in the whole render subsystem); what they read of it is RenderContext. Every call does
// nothing without a canvas, except start, which makes it. Main thread.

#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class CanvasDisplayPtr;
class Layer;
class LayerFXController;
class SliderUIObject;

namespace canvascontrol {

// Makes the canvas (once), in the driver mode the settings ask for, with no displays: in the
// timer mode the canvas's own thread renders from here on, when display-driven nothing renders
// until the output setup loads a display that drives the render.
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

// The layer list's edits of the tree. The canvas moves inserted layers out of their old places
// (no group: the top level; index clamped) and refuses to put a group into its own descendants.
void insertLayers(const std::vector<Ref<Layer>>& layers, long index, const Ref<Layer>& inLayer);
// A deleted group's children move up into its place.
void deleteLayer(const Ref<Layer>& layer);
void deleteAllLayers();
// "Layer %d" and "Group %d" with the first free number; "" without a canvas.
std::string uniqueLayerName();
std::string uniqueGroupName();
// Any thread (the master fader follows its receivers); non-finite values are ignored.
void setMasterOpacity(double opacity);
// Whether the canvas's master opacity follows a preset recall's fade. Any thread.
void setFadeSnapshot(bool flag);
// The canvas's own snapshot ("name", "grp", "fdSnp", "GrpCtrlr", "lyrs", "FXCtrlr") and its
// load (its controllers and "fdSnp", not its layers).
Value createSnapshot();
void loadSnapshot(const Value& snap);
// Removes every master effect.
void removeMasterEffects();
// The canvas's master effects (nullptr without a canvas).
Ref<LayerFXController> masterEffects();
// The layer list's master fader (the canvas's opacity control), set by the layer list when it
// makes it; nullptr before, or once it is gone. Any thread.
void setMasterFader(const Ref<SliderUIObject>& fader);
Ref<SliderUIObject> masterFader();

}  // namespace canvascontrol
