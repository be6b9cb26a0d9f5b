#pragma once
// What the window toolkit asks of the layers built on it (the application shell, the UI
// objects, the control model and the project). Those layers install their answers at start-up;
// until then each service answers its neutral value (no hardware-learn mode, no window lock, no
// preset restore) and each action does nothing. Readers and setters are safe on any thread.

#include <typeinfo>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Hook.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"

namespace appservices {

// Hardware-learn mode and the colour that marks learnable controls.
extern Hook<bool()> hardwareLearnFlag;
ui::Color hlmColor();
void setHlmColor(const ui::Color& color);

// The window lock: while on, modular windows neither move nor resize, close buttons and the
// open-in-new-window buttons are neither drawn nor act, and tabs cannot be dragged.
bool windowLock();
void setWindowLock(bool locked);

// Empties the inspectors of low-level controls (a press on an empty background).
extern Hook<void()> uninspectLowLevelUIItems;
// The same, leaving the items of the given class inspected (a selection grown by one item).
extern Hook<void(const std::type_info& except)> uninspectLowLevelUIItemsExceptClass;

// Publishes a key event that no view kept as a key message of the main address space.
extern Hook<void(const ui::Event& event)> keyPressed;

// True from the start to the end of a workspace-preset recall.
extern Hook<bool()> restoringPreset;

// The main window's menu bar, which other windows keep clear of (the zero rectangle without a
// main window).
extern Hook<gfx::Rect()> menuBarFrame;

}  // namespace appservices
